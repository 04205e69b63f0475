import assert from 'node:assert/strict';
import { before, describe, it } from 'node:test';
import Module from 'manifold-3d';
import { buildCharmClick } from './charmclick.mjs';
import { buildClicky } from './clicky.mjs';
import { buildStrap } from './strap.mjs';
import { modeDefaults, square } from './test-support.mjs';

let M;
before(async () => {
  M = await Module();
  M.setup();
});

// A 30 mm face: a red 12 mm square holding a blue 4 mm one, and a green 4 mm square apart.
const picture = {
  outline: [square(30)],
  regions: [
    { color: '#ff0000', polygons: [square(12, -4)] },
    { color: '#0000ff', polygons: [square(4, -4)] },
    { color: '#00a000', polygons: [square(4, 9, 9)] },
  ],
};
// Each colour's visible area and a point where it shows.
const shown = { '#ff0000': [128, [-8, 0]], '#0000ff': [16, [-4, 0]], '#00a000': [16, [9, 9]] };

const builders = {
  clicky: (v) => buildClicky(M, { ...modeDefaults('clicky'), housing: false, ...v }, picture),
  strap: (v) => buildStrap(M, { ...modeDefaults('strap'), ...v }, picture),
  charmclick: (v) => buildCharmClick(M, { ...modeDefaults('charmclick'), ccChu: '', ...v }, picture, null),
};

const zSpan = (solid) => {
  const b = solid.boundingBox();
  return [b.min[2], b.max[2]];
};
// The colour of the highest part over (x, y): a thin column through each part.
function seenFromAbove(parts, [x, y]) {
  let best = -Infinity;
  let colour = null;
  for (const p of parts) {
    const column = M.Manifold.cube([0.05, 0.05, 200], true).translate([x, y, 0]);
    const hit = p.solid.intersect(column);
    if (!hit.isEmpty() && hit.boundingBox().max[2] > best) {
      best = hit.boundingBox().max[2];
      colour = p.color;
    }
    column.delete();
    hit.delete();
  }
  return colour;
}

const art = (p) => p.id.startsWith('Mau-') && p.role !== 'base';
const core = (p) => p.id.startsWith('Mau-') && p.role === 'base';

describe('layer-banded picture on the script bodies', () => {
  for (const [mode, build] of Object.entries(builders)) {
    it(`${mode}: every band one colour, the picture from above unchanged, volumes of the tiers`, () => {
      const plain = build({});
      const banded = build({ layerBand: true, layerH: '0.20', layerStep: 2 });
      const cored = build({ layerBand: true, bandCore: true, bandCap: 0.4, layerH: '0.20', layerStep: 2 });
      try {
        const foot = Math.min(...plain.parts.filter(art).map((p) => zSpan(p.solid)[0]));
        for (const made of [banded, cored]) {
          const spans = new Map();
          for (const p of made.parts.filter(art)) {
            const [lo, hi] = zSpan(p.solid);
            assert.ok(Math.abs(((hi - foot) / 0.2) - Math.round((hi - foot) / 0.2)) < 1e-3, `${p.id} tops on a whole layer`);
            spans.set(p.color, [lo, hi]);
          }
          assert.equal(spans.size, 3);
          const list = [...spans.values()];
          for (let i = 0; i < list.length; i += 1)
            for (let j = i + 1; j < list.length; j += 1)
              assert.ok(list[i][1] <= list[j][0] + 1e-4 || list[j][1] <= list[i][0] + 1e-4, 'two colours share layers');
          for (const [colour, [, at]] of Object.entries(shown)) assert.equal(seenFromAbove(made.parts, at), colour);
          assert.match(made.warnings.join(' '), /Tách tầng cao: 3 màu/);
        }
        // Without the core the art is the stepped art: each colour's area times its tier's top.
        const tops = new Map(banded.parts.filter(art).map((p) => [p.color, zSpan(p.solid)[1] - foot]));
        const stepped = Object.entries(shown).reduce((s, [c, [area]]) => s + area * tops.get(c), 0);
        const volume = (parts) => parts.reduce((s, p) => s + p.solid.volume(), 0);
        assert.ok(Math.abs(volume(banded.parts.filter(art)) - stepped) < 1e-3 * stepped);
        // With it the colours keep their top 0.4 mm, the base colour fills the rest.
        assert.ok(Math.abs(volume(cored.parts.filter(art)) - 160 * 0.4) < 1e-3 * 160);
        assert.ok(Math.abs(volume(cored.parts.filter((p) => art(p) || core(p))) - stepped) < 1e-3 * stepped);
        assert.ok(cored.parts.filter(core).every((p) => p.color === null && Math.abs(zSpan(p.solid)[0] - foot) < 1e-6));
      } finally {
        for (const made of [plain, banded, cored]) made.parts.forEach((p) => p.solid.delete());
      }
    });
  }
});

// Where each body carries the picture: from its bottom to its face.
const span = {
  clicky: (made) => [made.cap.under, made.cap.face],
  strap: (made) => [0, made.values.baseH],
  charmclick: (made) => [0, made.values.baseH],
};
const BODY = { clicky: ['Mat-tren'], strap: ['Than-duoi', 'Than-tren'], charmclick: ['De-ngam', 'De'] };
const volumeOf = (parts) => parts.reduce((s, p) => s + p.solid.volume(), 0);
// The colour of the lowest part under (x, y).
function seenFromBelow(parts, [x, y]) {
  let best = Infinity;
  let colour;
  for (const p of parts) {
    const column = M.Manifold.cube([0.05, 0.05, 200], true).translate([x, y, 0]);
    const hit = p.solid.intersect(column);
    if (!hit.isEmpty() && hit.boundingBox().min[2] < best) {
      best = hit.boundingBox().min[2];
      colour = p.color;
    }
    column.delete();
    hit.delete();
  }
  return colour;
}

describe('art modes on the script bodies', () => {
  // Each flush mode: where the colours lie from the body's bottom (b) to its face (f), with
  // flatTop 0.6, and whether a copy lies in the bottom layer.
  const flush = [
    ['phang', (b, f) => [f - 0.6, f], false],
    ['phang2', (b, f) => [f - 0.6, f], true],
    ['xuyen', (b, f) => [b, f], false],
  ];
  for (const [mode, build] of Object.entries(builders)) {
    it(`${mode}: a flush or through picture fills the body's room with the colours, shown on the faces it reaches`, () => {
      const raised = build({ artMode: 'noi' });
      const room = volumeOf(raised.parts.filter((p) => BODY[mode].includes(p.id)));
      try {
        const rows = [...flush.map(([artMode, at, copy]) => [artMode, {}, at, copy]), ...(mode === 'clicky' ? [] : [['phang2', { rimOn: true }, flush[1][1], true]])];
        for (const [artMode, more, at, copy] of rows) {
          const made = build({ artMode, flatTop: 0.6, ...more });
          const what = `${mode} ${artMode} ${JSON.stringify(more)}`;
          try {
            assert.deepEqual(made.warnings, [], what);
            const [b, f] = span[mode](made);
            const [lo, hi] = at(b, f);
            const top = made.parts.filter((p) => /^Mau-\d+$/.test(p.id));
            const bottom = made.parts.filter((p) => /^Mau-\d+-duoi$/.test(p.id));
            assert.equal(top.length, 3, what);
            for (const p of top) assert.deepEqual(zSpan(p.solid).map((z) => Math.round(z * 1e4) / 1e4), [lo, hi].map((z) => Math.round(z * 1e4) / 1e4), `${what} ${p.id}`);
            assert.equal(bottom.length, copy ? 3 : 0, what);
            for (const p of bottom) assert.ok(Math.abs(zSpan(p.solid)[0] - b) < 1e-4 && Math.abs(zSpan(p.solid)[1] - b - 0.6) < 1e-4, `${what} ${p.id}`);
            // The underlay takes the flush layers outside the picture in its own white part.
            const white = made.parts.filter((p) => p.id.startsWith('Vien-'));
            assert.equal(white.length, more.rimOn ? 2 : 0, what);
            assert.ok(white.every((p) => p.color === '#ffffff' && p.role === 'vien'), what);
            // Body, colours and underlay fill what the raised picture's body fills, none over another.
            const filling = made.parts.filter((p) => BODY[mode].includes(p.id) || p.id.startsWith('Mau-') || p.id.startsWith('Vien-'));
            const whole = M.Manifold.union(filling.map((p) => p.solid));
            assert.ok(Math.abs(volumeOf(filling) - room) < 1e-3 * room, `${what}: ${volumeOf(filling)} against ${room}`);
            assert.ok(Math.abs(whole.volume() - room) < 1e-3 * room, `${what}: parts overlap`);
            whole.delete();
            for (const [colour, [, xy]] of Object.entries(shown)) {
              assert.equal(seenFromAbove(filling, xy), colour, `${what}: ${colour} from above`);
              if (copy || artMode === 'xuyen') assert.equal(seenFromBelow(filling, xy), colour, `${what}: ${colour} from below`);
            }
          } finally {
            made.parts.forEach((p) => p.solid.delete());
          }
        }
      } finally {
        raised.parts.forEach((p) => p.solid.delete());
      }
    });

    it(`${mode}: a sunk picture lies artH deep in a layer over the face, with no colour parts`, () => {
      const made = build({ artMode: 'chim', artH: 0.8 });
      try {
        assert.deepEqual(made.warnings, []);
        assert.deepEqual(made.parts.filter((p) => p.id.startsWith('Mau-')), []);
        const [, f] = span[mode](made);
        const layer = made.parts.find((p) => p.id === 'Mat-tren').solid;
        assert.ok(Math.abs(zSpan(layer)[1] - f - 0.8) < 1e-4, `${mode}: layer to ${zSpan(layer)[1]}`);
        // At mid-layer only the face outside the picture: 900 mm² less 160 of colours.
        const slice = layer.slice(f + 0.4);
        assert.ok(Math.abs(slice.area() - 740) < 0.5, `${mode}: ${slice.area()} mm² of layer`);
        slice.delete();
        for (const [, [, [x, y]]] of Object.entries(shown)) {
          const probe = M.Manifold.cube([0.2, 0.2, 0.2], true).translate([x, y, f + 0.4]);
          assert.ok(made.parts.every((p) => p.solid.intersect(probe).isEmpty()), `${mode}: open at ${x}, ${y}`);
          probe.delete();
        }
      } finally {
        made.parts.forEach((p) => p.solid.delete());
      }
    });
  }

  it('says what it thinned, or left flat, where a mode asks more than the body holds', () => {
    const whole = { outline: [square(30)], regions: [{ color: '#ff0000', polygons: [square(40)] }] };
    const cases = [
      ['a keycap plate too thin for two 1 mm layers', () => buildClicky(M, { ...modeDefaults('clicky'), housing: false, artMode: 'phang2', flatTop: 1 }, picture), /Lớp màu mặt trên và mặt dưới được thu về 0.65 mm cho mặt cap còn lõi 0.3 mm/],
      ['a strap too thin for two 1 mm layers', () => buildStrap(M, { ...modeDefaults('strap'), baseH: 2, artMode: 'phang2', flatTop: 1 }, picture), /thu về 0.8 mm cho thân còn lõi 0.4 mm/],
      ['a picture over the whole face, sunk', () => buildStrap(M, { ...modeDefaults('strap'), artMode: 'chim' }, whole), /phủ kín mặt trên nên không còn chỗ để khoét chìm/],
    ];
    for (const [name, make, warning] of cases) {
      const made = make();
      try {
        assert.ok(made.warnings.some((w) => warning.test(w)), `${name}: ${made.warnings}`);
        for (const p of made.parts) assert.equal(p.solid.status(), 'NoError', `${name}: ${p.id}`);
      } finally {
        made.parts.forEach((p) => p.solid.delete());
      }
    }
  });
});
