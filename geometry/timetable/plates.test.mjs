// The plates of the timetable's 3MF: the board alone on the first plate, the loose pieces on
// plates of their own, each plate's content on a 256 mm bed without pieces overlapping, and every
// object still read by the slicer as manifold.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { before, describe, test } from 'node:test';
import { strFromU8, unzipSync } from 'fflate';
import { defaults, fontTable, session } from './harness.mjs';
import { BED, plateObjects } from './plates.mjs';

const BOARD = 'Bảng thời khóa biểu';
const TOLERANCE = 1e-3;

function hasSlicer() {
  try {
    execFileSync('prusa-slicer', ['--help'], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
}

const attrs = (tag) => Object.fromEntries([...tag.matchAll(/(\w+)="([^"]*)"/g)].map((m) => [m[1], m[2]]));

/// Each build item's name and box where its transform puts it, and the plates of the settings
/// as lists of object ids.
function readPackage(bytes) {
  const files = unzipSync(bytes);
  const model = strFromU8(files['3D/3dmodel.model']);
  const config = strFromU8(files['Metadata/model_settings.config']);
  const objects = new Map();
  for (const m of model.matchAll(/<object ([^>]*)>(.*?)<\/object>/gs)) {
    const a = attrs(m[1]);
    const vertices = [...m[2].matchAll(/<vertex ([^>]*)\/>/g)].map((v) => { const p = attrs(v[1]); return [+p.x, +p.y, +p.z]; });
    const components = [...m[2].matchAll(/<component objectid="(\d+)"/g)].map((c) => c[1]);
    objects.set(a.id, { name: a.name, vertices, components });
  }
  const points = (id) => {
    const o = objects.get(id);
    return [...o.vertices, ...o.components.flatMap(points)];
  };
  const items = [...model.matchAll(/<item ([^>]*)\/>/g)].map((m) => {
    const a = attrs(m[1]);
    const t = (a.transform ?? '1 0 0 0 1 0 0 0 1 0 0 0').split(' ').map(Number);
    assert.deepEqual(t.slice(0, 9), [1, 0, 0, 0, 1, 0, 0, 0, 1], 'items are only moved');
    const lo = [Infinity, Infinity, Infinity];
    const hi = [-Infinity, -Infinity, -Infinity];
    for (const p of points(a.objectid)) {
      for (let k = 0; k < 3; k++) {
        lo[k] = Math.min(lo[k], p[k] + t[9 + k]);
        hi[k] = Math.max(hi[k], p[k] + t[9 + k]);
      }
    }
    return { id: a.objectid, name: objects.get(a.objectid).name, lo, hi };
  });
  const plates = [...config.matchAll(/<plate>(.*?)<\/plate>/gs)].map((p) =>
    [...p[1].matchAll(/key="object_id" value="(\d+)"/g)].map((m) => m[1]));
  const plateNames = [...config.matchAll(/key="plater_name" value="([^"]*)"/g)].map((m) => m[1]);
  return { items, plates, plateNames, files };
}

const overlaps = (a, b) => a.lo[0] < b.hi[0] - TOLERANCE && b.lo[0] < a.hi[0] - TOLERANCE &&
  a.lo[1] < b.hi[1] - TOLERANCE && b.lo[1] < a.hi[1] - TOLERANCE;

/// The rules every package keeps: each item on exactly one plate, the board alone on the first,
/// each plate's content on the bed and standing on it, no two pieces of a plate overlapping.
function assertPlates({ items, plates, plateNames }, label) {
  assert.deepEqual(plates.flat().sort(), items.map((i) => i.id).sort(), `${label}: every item on one plate`);
  assert.deepEqual(plateNames, plates.map((_, i) => `Bàn ${i + 1}`), label);
  const byId = new Map(items.map((i) => [i.id, i]));
  const boards = items.filter((i) => i.name === BOARD);
  if (boards.length) assert.deepEqual(plates[0], boards.map((b) => b.id), `${label}: the board alone on plate 1`);
  plates.forEach((ids, p) => {
    const members = ids.map((id) => byId.get(id));
    for (const m of members) {
      assert.ok(m.lo[0] >= -TOLERANCE && m.lo[1] >= -TOLERANCE && m.hi[0] <= BED + TOLERANCE && m.hi[1] <= BED + TOLERANCE,
        `${label}: ${m.name} on plate ${p + 1} lies off the bed: ${m.lo} – ${m.hi}`);
      assert.ok(Math.abs(m.lo[2]) < TOLERANCE, `${label}: ${m.name} stands at z = ${m.lo[2]}`);
    }
    for (let a = 0; a < members.length; a++) {
      for (let b = a + 1; b < members.length; b++) {
        assert.ok(!overlaps(members[a], members[b]), `${label}: ${members[a].name} and ${members[b].name} overlap on plate ${p + 1}`);
      }
    }
  });
}

describe('the plates of the exported board', () => {
  let host;
  before(async () => {
    host = await session();
  });

  const cases = [
    { label: 'the catalog defaults: the board, then the name card', tweak: () => {}, plates: 2 },
    {
      label: 'subject cards and loose day labels share the loose plates',
      tweak: (s) => {
        s.monHoc.bat = true;
        s.ngay.tach = true;
      },
      plates: 2,
    },
    { label: 'a board without loose pieces is one plate', tweak: (s) => { s.khungTen.bat = false; }, plates: 1 },
  ];
  const slicer = hasSlicer();

  for (const { label, tweak, plates } of cases) {
    test(label, async () => {
      const settings = defaults();
      tweak(settings);
      await host.run({ settings, machine: 'bambu', stickers: null, _cacheKey: label }, fontTable(settings));
      const answer = await host.run({ operation: 'export', _cacheKey: label });
      const bytes = Uint8Array.from(answer.bytes);
      const read = readPackage(bytes);
      assert.equal(read.plates.length, plates, label);
      assertPlates(read, label);
      if (!slicer) return;
      const dir = mkdtempSync(join(tmpdir(), 'tt-plates-'));
      try {
        const file = join(dir, 'timetable.3mf');
        writeFileSync(file, bytes);
        const info = execFileSync('prusa-slicer', ['--info', file], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
        const manifold = info.match(/manifold = \w+/g) ?? [];
        assert.ok(manifold.length >= read.items.length, info.slice(0, 400));
        assert.deepEqual([...new Set(manifold)], ['manifold = yes'], info.slice(0, 400));
      } finally {
        rmSync(dir, { recursive: true, force: true });
      }
    });
  }
});

// A box of w × d × h at (x, y), as flat triangles (only its corners matter to the layout).
function box(x, y, w, d, h = 2) {
  const c = [[x, y, 0], [x + w, y + d, h]];
  return Float32Array.from([...c[0], ...c[1], ...c[0]]);
}

describe('laying loose pieces out on plates', () => {
  const board = (w, d) => ({ name: 'board', loose: false, parts: [{ name: 'Bảng nền', color: '#ffffff', triangles: box(0, 0, w, d, 6) }] });
  const cards = (n, w, d) => Array.from({ length: n }, (_, i) => ({
    name: `mon-${i}`, loose: true, parts: [{ name: 'Thẻ môn học', color: '#ffffff', triangles: box(10, -300 - i * 40, w, d) }],
  }));
  const cases = [
    { label: 'the board and a few cards', groups: [board(252, 210), ...cards(3, 30, 15)], plates: 2 },
    { label: 'more cards than one plate holds open further plates', groups: [board(252, 210), ...cards(150, 30, 15)], plates: 3 },
    { label: 'pieces too deep for a second row start new plates', groups: [board(100, 100), ...cards(5, 120, 130)], plates: 4 },
    { label: 'loose pieces without a board start at plate 1', groups: cards(2, 30, 15), plates: 1 },
  ];
  for (const { label, groups, plates } of cases) {
    test(label, () => {
      const objects = plateObjects(groups);
      const items = objects.map((o, i) => {
        const t = o.parts[0].triangles;
        return {
          id: String(i), name: o.name,
          lo: [t[0] + o.offset[0], t[1] + o.offset[1], t[2] + o.offset[2]],
          hi: [t[3] + o.offset[0], t[4] + o.offset[1], t[5] + o.offset[2]],
        };
      });
      const ids = [...new Set(objects.map((o) => o.plate))].sort((a, b) => a - b);
      assert.deepEqual(ids, Array.from({ length: plates }, (_, i) => i), `${label}: plates counted from 0 without a gap`);
      const plateLists = ids.map((p) => items.filter((_, i) => objects[i].plate === p).map((it) => it.id));
      assertPlates({ items, plates: plateLists, plateNames: plateLists.map((_, i) => `Bàn ${i + 1}`) }, label);
    });
  }
});
