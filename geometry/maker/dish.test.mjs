// The dish's roundings through the whole geometry program (the core's WebAssembly build from the
// build tree, then the wall cut here): each rounding moves the wall's volume by what its profile
// adds or takes along the edge, too much of one is lowered with a warning, and raised art keeps
// off the fillet's foot.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { buildInCore } from './core.mjs';
import { loadProgram, volume } from './test-support.mjs';

await loadProgram();

// 40 x 40 pixels, a red disc wider than the dish's round floor on a light background.
function image() {
  const side = 40;
  const px = [];
  for (let y = 0; y < side; y += 1)
    for (let x = 0; x < side; x += 1) {
      const red = (x - 19.5) ** 2 + (y - 19.5) ** 2 < 19.8 ** 2;
      px.push(red ? 230 : 240, red ? 20 : 240, red ? 20 : 240, 255);
    }
  return { width: side, height: side, rgba: Buffer.from(px).toString('base64') };
}

// A 40 mm round dish: 1 mm a pixel, wall 2.4 mm thick and 6 mm high on a 2 mm floor.
const DISH = { size: 40, outline: 'circle', artMode: 'phang', baseH: 2, diaVachDay: 2.4, diaVachCao: 6, diaBoDay: 0 };

async function dish(values) {
  const built = await globalThis.__kvr_build({ mode: 'dia', values: { ...DISH, ...values }, image: image() });
  const wall = built.parts.find((p) => p.role === 'vach');
  assert.ok(wall, 'the dish has its wall');
  return { ...built, wall };
}

// Every edge, by its corners' exact floats, met once each way.
function closed(t) {
  const edges = new Map();
  const key = (a, b) => `${t[a]},${t[a + 1]},${t[a + 2]}|${t[b]},${t[b + 1]},${t[b + 2]}`;
  for (let i = 0; i < t.length; i += 9)
    for (let k = 0; k < 3; k += 1) {
      const id = key(i + 3 * k, i + 3 * ((k + 1) % 3));
      edges.set(id, (edges.get(id) ?? 0) + 1);
    }
  for (const [id, n] of edges) {
    const [a, b] = id.split('|');
    if (n !== 1 || edges.get(`${b}|${a}`) !== 1) return false;
  }
  return true;
}

// The greatest distance from the dish's centre of any corner of the parts.
function reach(parts, cx, cy) {
  let r = 0;
  for (const { triangles: t } of parts)
    for (let i = 0; i < t.length; i += 3) r = Math.max(r, Math.hypot(t[i] - cx, t[i + 1] - cy));
  return r;
}

describe('dish roundings', async () => {
  // The smallest fillet stands for a square corner, so that both sides of a comparison are cut here.
  const plain = await dish({ diaBoDay: 0.1 });
  const body = plain.parts.find((p) => p.role === 'base');
  const xs = body.triangles.filter((_, i) => i % 3 === 0);
  const ys = body.triangles.filter((_, i) => i % 3 === 1);
  const R = (Math.max(...xs) - Math.min(...xs)) / 2;
  const cx = (Math.max(...xs) + Math.min(...xs)) / 2;
  const cy = (Math.max(...ys) + Math.min(...ys)) / 2;
  const inner = 2 * Math.PI * R;
  const outer = 2 * Math.PI * (R + DISH.diaVachDay);
  const ROUND = 1 - Math.PI / 4;
  const CHAMFER = 0.5;

  // Each rounding's profile area (a quarter round leaves 1 − π/4 of r², a chamfer half of it) swept
  // along the edges it runs on: the fillet adds to the wall, the other two take from it.
  const rows = [
    ['floor fillet, round', { diaBoDay: 2 }, ROUND * 4 * inner],
    ['floor fillet, chamfer', { diaBoDay: 2, diaBoKieu: 'vat' }, CHAMFER * 4 * inner],
    ['outer bottom edge, round', { diaBoDay: 0.1, diaBoNgoai: 1.5 }, -ROUND * 2.25 * outer],
    ['outer bottom edge, chamfer', { diaBoDay: 0.1, diaBoNgoai: 1.5, diaBoNgoaiKieu: 'vat' }, -CHAMFER * 2.25 * outer],
    ['rim, round', { diaBoDay: 0.1, diaBoMieng: 1 }, -ROUND * (inner + outer)],
    ['rim, chamfer', { diaBoDay: 0.1, diaBoMieng: 1, diaBoMiengKieu: 'vat' }, -CHAMFER * (inner + outer)],
  ];
  for (const [label, values, expected] of rows)
    it(`${label} moves the wall's volume by its profile along the edge`, async () => {
      const { wall, warnings } = await dish(values);
      assert.ok(closed(wall.triangles), 'the wall is a closed mesh');
      const change = volume(wall.triangles) - volume(plain.wall.triangles);
      assert.ok(Math.abs(change - expected) < 0.1 * Math.abs(expected), `${change} mm³, expected about ${expected}`);
      assert.deepEqual(warnings, []);
    });

  it('the wall alone, cut from the core\'s dish record as the native host asks for it, is the whole build\'s wall', async () => {
    const values = { ...DISH, diaBoDay: 2, diaBoMieng: 1, diaBoMiengKieu: 'vat' };
    const whole = await dish(values);
    const core = buildInCore(JSON.stringify({ mode: 'dia', values, image: image() }), null);
    const alone = await globalThis.__kvr_build({ operation: 'dishWall', dish: core.dish });
    assert.deepEqual(Array.from(alone.triangles), Array.from(whole.wall.triangles));
  });

  it('a rim rounding past half the wall is lowered to leave 0.2 mm flat, and says so', async () => {
    const asked = await dish({ diaBoDay: 0.1, diaBoMieng: 2 });
    const most = await dish({ diaBoDay: 0.1, diaBoMieng: (DISH.diaVachDay - 0.2) / 2 });
    assert.equal(asked.warnings.length, 1);
    assert.match(asked.warnings[0], /Bo cạnh trên thành đĩa.*2\.0 xuống 1\.1 mm/);
    assert.deepEqual(asked.wall.triangles, most.wall.triangles);
  });

  it('an outer rounding deeper than the wall less 0.4 mm is lowered, and says so', async () => {
    const asked = await dish({ diaBoDay: 0.1, diaBoNgoai: 5 });
    const most = await dish({ diaBoDay: 0.1, diaBoNgoai: DISH.diaVachDay - 0.4 });
    assert.match(asked.warnings.join(' '), /Bo góc ngoài đáy.*5\.0 xuống 2\.0 mm/);
    assert.deepEqual(asked.wall.triangles, most.wall.triangles);
  });

  it('raised art steps back from the fillet foot, flat art runs under it', async () => {
    // The colour parts are the ones without a role.
    const colours = (built) => built.parts.filter((p) => !p.role);
    const raised = await dish({ artMode: 'noi', diaBoDay: 3 });
    const flat = await dish({ artMode: 'phang', diaBoDay: 3 });
    assert.ok(reach(colours(raised), cx, cy) < R - 3 + 1, 'raised art keeps off the fillet');
    assert.ok(reach(colours(flat), cx, cy) > R - 1, 'flat art reaches the wall');
  });
});
