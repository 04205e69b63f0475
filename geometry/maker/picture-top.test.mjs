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
