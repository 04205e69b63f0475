// Bevelled top edges and text on the script's own bodies (clicky keycaps, straps, charm
// clickers), from a traced picture made by hand: each option moves the product by what its
// profile or its height says, what stands on a bevelled top keeps off its band, a text on the
// picture stands on the face with the art cut under it, and every part stays a closed mesh.
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { before, describe, it } from 'node:test';
import Module from 'manifold-3d';
import { buildScriptMode } from './modes.mjs';
import { admesh, missing, scratch } from './export/outside-tools.mjs';
import { extent, modeDefaults, square, volume } from './test-support.mjs';

let M;
before(async () => {
  M = await Module();
  M.setup();
});

// A 30 mm square body with a 12 mm red patch in its middle, palette colour 2.
const OUTLINE = [square(30)];
const REGIONS = [{ color: '#e63946', index: 2, polygons: [square(12)] }];
const BODY = { clicky: 'Mat-tren', strap: 'Than-tren', charmclick: 'De' };

function build(mode, values = {}, { bevels = {}, text = null } = {}) {
  const picture = {
    values: { ...modeDefaults(mode), size: 30, ringOn: false, ...values },
    outline: OUTLINE,
    regions: REGIONS,
    baseColor: '#ffffff',
    partNames: {},
    bevels,
    text,
  };
  const made = buildScriptMode(M, mode, picture, { size: 10, list: [{ name: 'A', regions: [{ outer: square(6), holes: [] }] }] });
  const part = (id) => made.parts.find((p) => p.name === id)?.triangles;
  return { ...made, part };
}

// The area of the upward faces at the part's highest height.
function topArea(t) {
  const top = extent(t).hi[2];
  let a = 0;
  for (let i = 0; i < t.length; i += 9) {
    if (t[i + 2] !== top || t[i + 5] !== top || t[i + 8] !== top) continue;
    a += ((t[i + 3] - t[i]) * (t[i + 7] - t[i + 1]) - (t[i + 4] - t[i + 1]) * (t[i + 6] - t[i])) / 2;
  }
  return a;
}

// Every part a closed manifold: rebuilt from its floats without merging anything but equal corners.
function assertClosed(parts, label) {
  for (const p of parts) {
    const index = new Map();
    const verts = [];
    const tris = new Uint32Array(p.triangles.length / 3);
    for (let i = 0; i < p.triangles.length; i += 3) {
      const key = `${p.triangles[i]},${p.triangles[i + 1]},${p.triangles[i + 2]}`;
      if (!index.has(key)) {
        index.set(key, verts.length / 3);
        verts.push(p.triangles[i], p.triangles[i + 1], p.triangles[i + 2]);
      }
      tris[i / 3] = index.get(key);
    }
    const solid = new M.Manifold(new M.Mesh({ numProp: 3, vertProperties: new Float32Array(verts), triVerts: tris }));
    assert.equal(solid.status(), 'NoError', `${label}: ${p.name}`);
    solid.delete();
  }
}

function stl(parts, file) {
  const n = parts.reduce((s, p) => s + p.triangles.length / 9, 0);
  const out = Buffer.alloc(84 + 50 * n);
  out.writeUInt32LE(n, 80);
  let at = 84;
  for (const p of parts)
    for (let i = 0; i < p.triangles.length; i += 9) {
      for (let k = 0; k < 9; k += 1) out.writeFloatLE(p.triangles[i + k], at + 12 + 4 * k);
      at += 50;
    }
  writeFileSync(file, out);
}

describe('bevelled tops of the script-built bodies', () => {
  // The quarter round takes (1 − π/4) r² along the top edge, the chamfer r²/2; the body's top
  // edge is the 120 mm square's rim (the charm's foot lies within it).
  const shapes = [
    ['quarter round', { topBevelShape: 'tron', topBevelR: 1 }, 1 - Math.PI / 4],
    ['chamfer', { topBevelShape: 'vat', topBevelR: 1 }, 0.5],
    ['small chamfer', { topBevelShape: 'vat', topBevelR: 0.4 }, 0.5],
  ];
  for (const mode of ['clicky', 'strap', 'charmclick'])
    it(`${mode}: each profile takes its share of the body's top edge, and the art keeps off the band`, () => {
      // Art as high as the largest radius, so that its own profile is whole.
      const plain = build(mode, { artH: 1.2 });
      const body = plain.part(BODY[mode]);
      for (const [label, values, share] of shapes) {
        const made = build(mode, { topBevel: true, artH: 1.2, ...values });
        assertClosed(made.parts, `${mode} ${label}`);
        const taken = volume(body) - volume(made.part(BODY[mode]));
        const r = values.topBevelR;
        const want = share * r * r * 120;
        assert.ok(Math.abs(taken - want) < 0.08 * want, `${mode} ${label}: ${taken} mm³ taken, expected ${want}`);
        // The art stands on the face, off the band: a 12 mm patch on a 30 mm face is not reached,
        // so it keeps its footprint and takes its own profile at its top.
        const art = made.part('Mau-1');
        assert.ok(topArea(art) < 144 - share * r * 40, `${mode} ${label}: art top ${topArea(art)}`);
        assert.deepEqual(made.warnings, [], `${mode} ${label}`);
      }
    });

  it("a colour's own bevel rules its part alone; 'khong' keeps it square under the common bevel", () => {
    const plain = build('strap');
    const own = build('strap', {}, { bevels: { c2: { r: 0.5, shape: 'vat', seg: 1 } } });
    assert.deepEqual(own.part('Than-tren'), plain.part('Than-tren'));
    const taken = volume(plain.part('Mau-1')) - volume(own.part('Mau-1'));
    assert.ok(Math.abs(taken - 0.125 * 48) < 0.5, `${taken} mm³ off the art`);
    const none = build('strap', { topBevel: true }, { bevels: { 2: { shape: 'khong' } } });
    assert.ok(Math.abs(volume(none.part('Mau-1')) - volume(plain.part('Mau-1'))) < 1e-3);
    assert.ok(volume(none.part('Than-tren')) < volume(plain.part('Than-tren')) - 1);
  });

  it('bevels the layer on top: the underlay over the body, the flush layer of a body, the keycaps and the ring', () => {
    const cases = [
      ['strap underlay', 'strap', { rimOn: true, rimH: 0.6, topBevelR: 0.5 }, 'Vien-ngoai', 'Than-tren'],
      ['strap flush picture', 'strap', { artMode: 'phang', flatTop: 1, topBevelR: 0.8 }, 'Than-tren', 'Than-duoi'],
      ['clicky flush picture', 'clicky', { artMode: 'phang', flatTop: 1, topBevelR: 0.8 }, 'Mat-tren', 'Vay'],
      ['charm clicker keycaps', 'charmclick', { topBevelR: 0.8 }, 'Keycap', 'Than-clicker'],
      ['charm clicker ring', 'charmclick', { ringOn: true, topBevelR: 0.8 }, 'Moc-treo', 'De-ngam'],
    ];
    for (const [label, mode, values, bevelled, kept] of cases) {
      const plain = build(mode, { artH: 1.2, ...values });
      const made = build(mode, { topBevel: true, artH: 1.2, ...values });
      assertClosed(made.parts, label);
      assert.ok(volume(made.part(bevelled)) < volume(plain.part(bevelled)) - 0.2, `${label}: ${bevelled} bevelled`);
      assert.deepEqual(made.part(kept), plain.part(kept), `${label}: ${kept} as it was`);
      assert.deepEqual(made.warnings, plain.warnings, label);
    }
  });

  it('says so when the top layer is thinner than the radius, and still bevels it', () => {
    const made = build('strap', { topBevel: true, topBevelR: 1.5, artMode: 'phang', flatTop: 0.6 });
    assert.ok(made.warnings.some((w) => /được hạ xuống 0.6 mm/.test(w)), `${made.warnings}`);
    assertClosed(made.parts, 'thin top');
  });

  it('leaves admesh nothing to repair', { skip: missing('admesh') }, () => {
    const file = scratch('bodies-');
    for (const mode of ['clicky', 'strap', 'charmclick']) {
      const made = build(mode, { topBevel: true, topBevelShape: 'bac', topBevelR: 0.8, ringOn: mode === 'charmclick' });
      for (const p of made.parts) {
        stl([p], file(`${mode}.stl`));
        const report = admesh(file(`${mode}.stl`));
        for (const [what, n] of Object.entries(report.repairs)) assert.equal(n, 0, `${mode} ${p.name}: ${what}`);
      }
    }
  });
});

describe('text on the script-built bodies', () => {
  // The core's placed text, by the 30 mm outline: a 10 × 4 mm text on its right, 2 mm apart, its
  // plate 1.2 mm wider all round; on the picture, centred on it.
  const placed = (side) => {
    const at = side === 'on' ? [0, 0] : [15 + 2 + 5, 0];
    return { text: [square(4, at[0] - 3, at[1]), square(4, at[0] + 3, at[1])], plate: [[[at[0] - 6.2, -3.2], [at[0] + 6.2, -3.2], [at[0] + 6.2, 3.2], [at[0] - 6.2, 3.2]]], ring: [], side, plateOn: true, plateH: 2, textH: 1.2, ringH: 0, warnings: [] };
  };

  it('beside the product it stands on the bed, clear of the whole product', () => {
    for (const [mode, values] of [['clicky', { housing: true }], ['strap', { rotObj: 90 }], ['charmclick', {}]]) {
      const plain = build(mode, values);
      const made = build(mode, values, { text: placed('right') });
      assertClosed(made.parts, mode);
      const whole = extent(plain.parts.flatMap((p) => Array.from(p.triangles)));
      const plate = extent(made.part('Chu-de'));
      const text = extent(made.part('Chu'));
      assert.ok(Math.abs(plate.lo[2] - whole.lo[2]) < 1e-4 && Math.abs(plate.hi[2] - whole.lo[2] - 2) < 1e-4, `${mode}: plate ${plate.lo[2]}..${plate.hi[2]}`);
      assert.ok(Math.abs(text.lo[2] - plate.hi[2]) < 1e-4 && Math.abs(text.hi[2] - text.lo[2] - 1.2) < 1e-4, `${mode}: text on the plate`);
      assert.ok(Math.abs(text.lo[0] - whole.hi[0] - 2) < 1e-3, `${mode}: text ${text.lo[0]} beside ${whole.hi[0]}`);
    }
  });

  it('on the picture it stands on the face above the art, the art cut under it', () => {
    const rows = [
      ['strap, on a plate', 'strap', {}, true, 'Than-tren'],
      ['strap, without a plate', 'strap', {}, false, 'Than-tren'],
      ['clicky', 'clicky', {}, true, 'Mat-tren'],
      ['charm clicker', 'charmclick', {}, true, 'De'],
    ];
    for (const [label, mode, values, plateOn, body] of rows) {
      const plain = build(mode, values);
      const made = build(mode, values, { text: { ...placed('on'), plateOn } });
      assertClosed(made.parts, label);
      const face = extent(plain.part(body)).hi[2];
      const artTop = extent(plain.part('Mau-1')).hi[2];
      const stand = extent(made.part(plateOn ? 'Chu-de' : 'Chu'));
      assert.ok(Math.abs(stand.lo[2] - face) < 1e-4, `${label}: stands at ${stand.lo[2]} on a face at ${face}`);
      const height = plateOn ? 2 : 1.2;
      assert.ok(Math.abs(stand.hi[2] - artTop - height) < 1e-4, `${label}: rises ${stand.hi[2]} over art at ${artTop}`);
      // The art under the stand (12.4 × 6.4 mm of plate, or the two letters) is cut away.
      const under = plateOn ? 12 * 6.4 : 2 * 16;
      const cut = volume(plain.part('Mau-1')) - volume(made.part('Mau-1'));
      assert.ok(Math.abs(cut - under * (artTop - face)) < 0.05 * under, `${label}: ${cut} mm³ of art cut`);
      if (plateOn) assert.ok(Math.abs(extent(made.part('Chu')).lo[2] - stand.hi[2]) < 1e-4, `${label}: text on its plate`);
    }
  });

  it('on a sunk picture it stands on the face, the layer round the picture cut under it', () => {
    for (const mode of ['clicky', 'strap', 'charmclick']) {
      const values = { artMode: 'chim', artH: 0.8 };
      const plain = build(mode, values);
      const made = build(mode, values, { text: placed('on') });
      assertClosed(made.parts, mode);
      const layer = (b) => b.part('Mat-tren');
      const face = extent(plain.part(BODY[mode])).hi[2] - (mode === 'clicky' ? 0.8 : 0);
      const stand = extent(made.part('Chu-de'));
      assert.ok(Math.abs(stand.lo[2] - face) < 1e-4 && Math.abs(stand.hi[2] - face - 0.8 - 2) < 1e-4, `${mode}: plate ${stand.lo[2]}..${stand.hi[2]} on ${face}`);
      // The 12.4 × 6.4 mm plate stands over the 12 mm picture: the layer loses the two 0.2 mm
      // strips beside it.
      const cut = volume(layer(plain)) - volume(layer(made));
      assert.ok(Math.abs(cut - 2 * 0.2 * 6.4 * 0.8) < 0.05, `${mode}: ${cut} mm³ of the layer cut`);
    }
  });

  it('text and plate take the bevel with their own switch alone', () => {
    const text = { text: placed('right') };
    const plain = build('strap', {}, text);
    const body = build('strap', { topBevel: true }, text);
    const both = build('strap', { bevelChu: true, topBevelR: 0.5 }, text);
    for (const id of ['Chu', 'Chu-de']) {
      assert.deepEqual(body.part(id), plain.part(id), `${id} keeps its edges under the body's bevel`);
      assert.ok(volume(both.part(id)) < volume(plain.part(id)) - 0.05, `${id} is bevelled`);
    }
    assertClosed(both.parts, 'bevelled text');
  });
});
