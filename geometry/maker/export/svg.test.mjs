import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { before, describe, it } from 'node:test';
import Module from 'manifold-3d';
import { plateWithBlock } from './fixture.mjs';
import { missing, run, scratch } from './outside-tools.mjs';
import { writeSvg } from './svg.mjs';

const file = scratch('kvr-maker-svg-');
// manifold-3d only makes a fixture here; the writer needs no geometry library.
let M;
before(async () => {
  M = await Module();
  M.setup();
});

// At 254 dpi a millimetre is ten pixels.
function render(name, product) {
  writeFileSync(file(`${name}.svg`), writeSvg(product));
  run('xmllint', ['--noout', file(`${name}.svg`)]);
  run('rsvg-convert', ['-d', '254', '-p', '254', '-o', file(`${name}.png`), file(`${name}.svg`)]);
  return file(`${name}.png`);
}

// One pixel as RRGGBBAA.
const colourAt = (png, x, y) => run('convert', [png, '-alpha', 'on', '-crop', `1x1+${x}+${y}`, '-format', '%[hex:u.p{0,0}]', 'info:']);

describe('SVG export', () => {
  it('is sized in millimetres by the product and its view box', () => {
    const text = new TextDecoder().decode(writeSvg(plateWithBlock()));
    assert.match(text, /<svg [^>]*width="20mm" height="12mm" viewBox="-10.1 -6 20 12"/);
  });

  const tools = missing('xmllint') || missing('rsvg-convert') || missing('convert');
  it('renders at true size with the hole open and the higher colour on top, whatever the part order', { skip: tools }, () => {
    const built = plateWithBlock();
    const reversed = { ...built, parts: [...built.parts].reverse() };
    for (const [name, product] of [['as built', built], ['parts reversed', reversed]]) {
      const png = render(name.replace(' ', '-'), product);
      assert.equal(run('identify', ['-format', '%w %h', png]), '200 120', name);
      // Pixel centres in millimetres: the hole's middle, the block's middle, a plate corner.
      const pixel = (x, y) => colourAt(png, x, y);
      assert.deepEqual([pixel(35, 60), pixel(117, 58), pixel(5, 5)], ['00000000', 'D62828FF', 'FFFFFFFF'], name);
    }
  });

  it('draws a part whole where its upper faces lie over its lower ones', { skip: tools }, () => {
    // Seen from the side a "⊐": a floor, a wall at one end, and a roof over half the floor.
    const box = (x, y, z, at) => M.Manifold.cube([x, y, z]).translate(at);
    const solid = M.Manifold.union([box(10, 6, 1, [0, 0, 0]), box(1, 6, 2, [0, 0, 1]), box(6, 6, 1, [0, 0, 3])]);
    const { vertProperties: v, triVerts: t, numProp } = solid.getMesh();
    const triangles = new Float32Array(t.length * 3);
    t.forEach((corner, i) => triangles.set(v.subarray(corner * numProp, corner * numProp + 3), 3 * i));
    solid.delete();
    const png = render('overhang', { parts: [{ name: 'Đế', color: '#457b9d', triangles }], measurements: { rong: 10, cao: 6, day: 4 } });
    assert.equal(run('identify', ['-format', '%w %h', png]), '100 60');
    const pixel = (x, y) => colourAt(png, x, y);
    assert.deepEqual([pixel(30, 30), pixel(80, 30)], ['457B9DFF', '457B9DFF']);
  });
});
