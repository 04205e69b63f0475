import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { before, describe, it } from 'node:test';
import Module from 'manifold-3d';
import { plateWithBlock, prism, rect } from './fixture.mjs';
import { admesh, missing, run, scratch } from './outside-tools.mjs';
import { writeScad } from './scad.mjs';

const file = scratch('kvr-maker-scad-');

let M;
before(async () => {
  M = await Module();
  M.setup();
});

function box(product) {
  const lo = [Infinity, Infinity, Infinity];
  const hi = [-Infinity, -Infinity, -Infinity];
  for (const { triangles } of product.parts) {
    for (let i = 0; i < triangles.length; i += 1) {
      lo[i % 3] = Math.min(lo[i % 3], triangles[i]);
      hi[i % 3] = Math.max(hi[i % 3], triangles[i]);
    }
  }
  return lo.map((v, a) => [v, hi[a]]);
}

const noRepairs = { 'Degenerate facets': 0, 'Edges fixed': 0, 'Facets removed': 0, 'Facets added': 0, 'Facets reversed': 0, 'Backwards edges': 0 };

describe('OpenSCAD export', () => {
  it('lists every face clockwise seen from outside, as OpenSCAD expects', () => {
    const text = new TextDecoder().decode(writeScad(plateWithBlock(), M));
    // The preview's two coloured parts, then the rendered solid of both.
    const bodies = [...text.matchAll(/polyhedron\(points=(\[.*?\]),\s*faces=(\[.*?\])\);/gs)];
    assert.equal(bodies.length, 3);
    // The signed volume over counter-clockwise faces; clockwise faces make it negative.
    const volumes = bodies.map(([, p, f]) => {
      const points = JSON.parse(p);
      return JSON.parse(f).reduce((sum, [a, b, c]) => {
        const [[ax, ay, az], [bx, by, bz], [cx, cy, cz]] = [points[a], points[b], points[c]];
        return sum + (ax * (by * cz - bz * cy) - ay * (bx * cz - bz * cx) + az * (bx * cy - by * cx)) / 6;
      }, 0);
    });
    const block = (20 / 3 + 3.3) * 6.3 * 1.2;
    [-462, -block, -462 - block].forEach((v, i) => assert.ok(Math.abs(volumes[i] - v) < 1e-3, `${volumes}`));
    assert.match(text, /^\/\/ Varnok Maker, .* mm\nif \(\$preview\) \{\n  color\("/);
  });

  const tools = missing('openscad') || missing('admesh');
  // A block that overhangs the plate's edge and another standing apart: the program must render
  // whole shapes however the parts meet.
  const overhanging = plateWithBlock();
  overhanging.parts.push({ name: 'Màu 2', color: '#1d3557', role: null, triangles: prism(rect(8.4, 4.2, 12.7, 7.3), null, 1.5, 2.7) });
  overhanging.parts.push({ name: 'Màu 3', color: '#1d3557', role: null, triangles: prism(rect(20, 0, 21.5, 1), null, 0, 0.3) });
  const cases = [['plate with a block on top', plateWithBlock(), 1], ['an overhanging and a separate part', overhanging, 2]];
  for (const [name, product, pieces] of cases) {
    it(`renders ${name} to a closed mesh of the product's size`, { skip: tools }, () => {
      const key = name.replace(/\W+/g, '-');
      writeFileSync(file(`${key}.scad`), writeScad(product, M));
      run('openscad', ['-o', file(`${key}.stl`), file(`${key}.scad`)]);
      const report = admesh(file(`${key}.stl`));
      assert.deepEqual(report.repairs, noRepairs);
      assert.equal(report.disconnected, 0);
      assert.equal(report.pieces, pieces);
      report.box.forEach((range, axis) => range.forEach((v, end) => assert.ok(Math.abs(v - box(product)[axis][end]) <= 0.01, `${report.box} against ${box(product)}`)));
    });
  }
});
