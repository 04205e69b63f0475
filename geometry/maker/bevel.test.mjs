// Bevelled top edges through the whole geometry program (the core's WebAssembly build from the
// build tree, then the edges cut here): the top face shrinks by the ring the radius implies, each
// shape takes its profile's share of the edge, a stepped bevel has its steps, and a colour's own
// setting rules its part.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { boldFont, loadProgram, squareImage, volume } from './test-support.mjs';

await loadProgram({ BeVietnamProBold: boldFont() });

// A 40 mm keychain without its ring: 1 mm a pixel, a 2.4 mm body and 0.8 mm of raised art.
const KEYCHAIN = { size: 40, ringOn: false, baseH: 2.4, artH: 0.8 };

async function keychain(values, layers, text, gap = 0) {
  const request = { mode: 'keychain', values: { ...KEYCHAIN, ...values }, image: squareImage(gap) };
  if (layers) request.layers = layers;
  if (text) request.text = text;
  const built = await globalThis.__kvr_build(request);
  return { ...built, body: built.parts.find((p) => p.role === 'base'), art: built.parts.find((p) => !p.role) };
}

// Upward faces by height: {z: area}, downward ones, and the top face's perimeter (its edges met once).
function treads(t) {
  const byZ = new Map();
  const down = new Map();
  const edges = new Map();
  let top = -Infinity;
  for (let i = 2; i < t.length; i += 3) top = Math.max(top, t[i]);
  for (let i = 0; i < t.length; i += 9) {
    const z = t[i + 2];
    if (t[i + 5] !== z || t[i + 8] !== z) continue;
    const up = (t[i + 3] - t[i]) * (t[i + 7] - t[i + 1]) - (t[i + 4] - t[i + 1]) * (t[i + 6] - t[i]);
    if (up < 0) down.set(z, (down.get(z) ?? 0) - up / 2);
    if (up <= 0) continue;
    byZ.set(z, (byZ.get(z) ?? 0) + up / 2);
    if (z !== top) continue;
    for (let k = 0; k < 3; k += 1) {
      const a = i + 3 * k;
      const b = i + 3 * ((k + 1) % 3);
      const key = [`${t[a]},${t[a + 1]}`, `${t[b]},${t[b + 1]}`].sort().join('|');
      edges.set(key, (edges.get(key) ?? 0) + 1);
    }
  }
  let perimeter = 0;
  for (const [key, n] of edges) {
    if (n !== 1) continue;
    const [[x0, y0], [x1, y1]] = key.split('|').map((p) => p.split(',').map(Number));
    perimeter += Math.hypot(x1 - x0, y1 - y0);
  }
  return { byZ, down, top: byZ.get(top) ?? 0, perimeter };
}

describe('bevelled top edges', async () => {
  const plain = await keychain({});
  const flat = treads(plain.body.triangles);
  const P = flat.perimeter;

  // Each shape takes from the body its profile's area swept along the top edge: a quarter round
  // 1 − π/4 of r², a chamfer half of it, three steps of a quarter round somewhat more than the round.
  const rows = [
    ['quarter round', { topBevelShape: 'tron', topBevelR: 1 }, (1 - Math.PI / 4) * P],
    ['chamfer', { topBevelShape: 'vat', topBevelR: 1 }, 0.5 * P],
  ];
  for (const [label, values, expected] of rows)
    it(`a ${label} shrinks the top face by the ring of its radius and takes its profile from the edge`, async () => {
      const { body, warnings } = await keychain({ topBevel: true, ...values });
      const r = values.topBevelR;
      const ring = flat.top - treads(body.triangles).top;
      assert.ok(ring <= P * r && ring >= P * r - 4.5 * r * r, `${ring} mm² off the top, edge ${P} mm`);
      const taken = volume(plain.body.triangles) - volume(body.triangles);
      assert.ok(Math.abs(taken - expected) < 0.1 * expected, `${taken} mm³, expected about ${expected}`);
      assert.deepEqual(warnings, []);
    });

  it('a stepped bevel has as many steps as asked, each a whole number of print layers high', async () => {
    for (const seg of [2, 3]) {
      const { body } = await keychain({ topBevel: true, topBevelShape: 'bac', topBevelR: 0.6, topBevelSeg: seg, layerH: '0.20' });
      // Each step rises from a ledge: the ledges are the upward faces below the top.
      const heights = [...treads(body.triangles).byZ.keys()].sort((a, b) => a - b);
      assert.equal(heights.length - 1, seg, `upward faces at ${heights}`);
      for (let k = 1; k < heights.length; k += 1) {
        const layers = (heights[k] - heights[k - 1]) / 0.2;
        assert.ok(Math.abs(layers - Math.round(layers)) < 1e-3 && layers > 0.999, `step of ${layers} layers`);
      }
    }
  });

  it('art reaching the edge of a bevelled body keeps off its band, and is bevelled itself', async () => {
    const { body, art } = await keychain({ offset: 0, weld: 0, topBevel: true, topBevelR: 1 });
    const bodyTop = treads(body.triangles);
    const artFaces = treads(art.triangles);
    const footprint = [...artFaces.down.values()].reduce((a, b) => a + b, 0);
    assert.ok(footprint <= bodyTop.top * 1.001, `art ${footprint} mm² on a top of ${bodyTop.top} mm²`);
    assert.ok(artFaces.top < footprint - 0.5 * artFaces.perimeter, 'the art has its own bevel');
  });

  it("a colour's own bevel rules its part and leaves the body as it was", async () => {
    const red = plain.palette.findIndex((c) => c.r > 200 && c.g < 100);
    assert.ok(red >= 0);
    const own = await keychain({}, { bevels: { [`c${red}`]: { r: 0.5, shape: 'vat', seg: 1 } } });
    assert.deepEqual(own.body.triangles, plain.body.triangles);
    assert.ok(volume(own.art.triangles) < volume(plain.art.triangles) - 0.3 * 0.125 * P);
    const none = await keychain({ topBevel: true }, { bevels: { [red]: { shape: 'khong' } } });
    const art = treads(none.art.triangles);
    assert.equal(art.byZ.size, 1, 'one flat top, no steps');
  });

  it('merging the islands first leaves the edges across a narrow gap square', async () => {
    const values = { topBevel: true, topBevelR: 1, splitObj: false };
    const apart = await keychain(values, null, null, 2);
    const merged = await keychain({ ...values, bevelGop: true }, null, null, 2);
    const gained = treads(merged.art.triangles).top - treads(apart.art.triangles).top;
    // The two facing edges of the gap, 24 mm each, keep their full top.
    assert.ok(gained > 0.5 * 2 * 24, `${gained} mm² more top`);
  });

  it('text is bevelled with its own switch alone, strokes and plate', async () => {
    const text = { s: 'A', font: 'BeVietnamProBold' };
    const byRole = (built) => Object.fromEntries(built.parts.map((p) => [p.role, p.triangles]));
    const straight = byRole(await keychain({}, null, text));
    const body = byRole(await keychain({ topBevel: true }, null, text));
    const both = byRole(await keychain({ bevelChu: true, topBevelR: 0.5 }, null, text));
    for (const role of ['chu', 'chude']) {
      assert.deepEqual(body[role], straight[role], `${role} keeps its edges under the body's bevel`);
      assert.ok(volume(both[role]) < volume(straight[role]) - 0.01, `${role} is bevelled`);
      assert.ok(treads(both[role]).byZ.size > 2, `${role} has a bevelled top`);
    }
  });

  it('a flipped product is bevelled on the top of its design, which lies on the bed', async () => {
    const { body } = await keychain({ topBevel: true, topBevelShape: 'vat', topBevelR: 1 }, { flip: true });
    const mirrored = new Float32Array(body.triangles.length);
    // Turned back over (a half turn about x, so the winding stays).
    let top = -Infinity;
    for (let i = 2; i < body.triangles.length; i += 3) top = Math.max(top, body.triangles[i]);
    for (let i = 0; i < body.triangles.length; i += 9)
      for (let k = 0; k < 9; k += 3) {
        mirrored[i + k] = body.triangles[i + k];
        mirrored[i + k + 1] = -body.triangles[i + k + 1];
        mirrored[i + k + 2] = top - body.triangles[i + k + 2];
      }
    const ring = flat.top - treads(mirrored).top;
    assert.ok(ring <= P && ring >= P - 4.5, `${ring} mm² off the design's top`);
  });
});
