// Slabs stacked into one mesh without a boolean: the same closed solid as their union wherever
// neighbouring outlines keep clear of each other, and no answer where they do not.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { describe, it } from 'node:test';

import { Arena, loadManifold } from '../common/manifold-sync.mjs';
import { slab } from './dish.mjs';
import { closedStack, edgesPaired, meshVolume, stackSlabs } from './stack.mjs';

const MANIFOLD = new URL('../../node_modules/manifold-3d/manifold.wasm', import.meta.url);
globalThis.__kvr_font_bytes = { '__manifold.wasm': new Uint8Array(readFileSync(MANIFOLD)) };
const M = await loadManifold();

const square = (c, half) => [
  [c - half, c - half],
  [c + half, c - half],
  [c + half, c + half],
  [c - half, c + half],
];

describe('stackSlabs', () => {
  // Each floor: [outer half-width, inner half-width or 0, lo, hi], squares about one centre.
  const cases = [
    { name: 'shrinking upwards, as a bevel', floors: [[10, 0, 0, 1], [9, 0, 1, 1.5], [8, 0, 1.5, 2]], closes: true },
    { name: 'rings growing and overhanging, as a dish wall', floors: [[9, 7, 0, 1], [10, 7, 1, 2], [10, 6, 2, 3], [9.5, 6.5, 3, 4]], closes: true },
    { name: 'the same outline twice, its walls made one from foot to top', floors: [[10, 5, 0, 1], [10, 5, 1, 2]], closes: true, corners: 16 },
    { name: 'two rings side by side, each growing and overhanging', floors: [[9, 7, 0, 1], [10, 7, 1, 2], [10, 6, 2, 3]], twin: 30, closes: true },
    { name: 'outlines that cross', floors: [[10, 0, 0, 1], [10, 0, 1, 2, 3]], closes: false },
    { name: 'a gap between two slabs', floors: [[10, 0, 0, 1], [9, 0, 1.5, 2]], closes: false },
  ];
  for (const c of cases)
    it(c.name, () => {
      const arena = new Arena();
      const t = (x) => arena.t(x);
      try {
        const floors = c.floors.map(([outer, inner, lo, hi, shift = 0]) => {
          const polygons = [];
          for (const at of c.twin ? [shift, shift + c.twin] : [shift]) {
            polygons.push(square(at, outer));
            if (inner) polygons.push(square(at, inner).reverse());
          }
          return { section: t(new M.CrossSection(polygons, 'EvenOdd')), lo, hi };
        });
        const stacked = stackSlabs(M, t, floors);
        const mesh = closedStack(M, t, floors);
        if (!c.closes) {
          assert.equal(stacked, null);
          assert.equal(mesh, null, 'the mesh alone is refused as well');
          return;
        }
        assert.ok(mesh, 'the mesh alone closes');
        if (c.corners) assert.equal(mesh.verts.length / 3, c.corners);
        assert.ok(stacked, 'the slabs close as one mesh');
        const union = t(M.Manifold.union(floors.map((f) => t(slab(f.section, f.lo, f.hi)))));
        assert.equal(stacked.status(), 'NoError');
        assert.equal(stacked.genus(), union.genus());
        assert.ok(Math.abs(stacked.volume() - union.volume()) < 1e-6 * union.volume());
        assert.ok(Math.abs(meshVolume(mesh) - union.volume()) < 1e-6 * union.volume());
        const apart = t(t(stacked.subtract(union)).add(t(union.subtract(stacked))));
        assert.ok(apart.volume() < 1e-6 * union.volume(), 'the same solid as the union');
      } finally {
        arena.free();
      }
    });
});

describe('edgesPaired', () => {
  // A tetrahedron, turned outwards, and the ways a mesh fails to close.
  const closed = [0, 2, 1, 0, 1, 3, 1, 2, 3, 0, 3, 2];
  const cases = [
    ['a closed tetrahedron', closed, true],
    ['a triangle missing', closed.slice(3), false],
    ['a triangle turned the other way', [0, 1, 2, ...closed.slice(3)], false],
    ['a triangle given twice', [...closed, 0, 2, 1], false],
    ['a corner index past the corners', [...closed.slice(0, 9), 0, 3, 4], false],
    ['two corners of a triangle one index', [...closed, 0, 0, 1], false],
  ];
  for (const [name, tris, expected] of cases) it(name, () => assert.equal(edgesPaired(Uint32Array.from(tris), 4), expected));
});
