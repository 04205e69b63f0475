// Every product the catalog lets a maker ask for, built by the whole geometry program from a
// small picture of shapes: each mode's defaults, each preset, and each choice of each choice
// field its mode shows. Every build answers, and every part is a closed solid that admesh has
// nothing to repair in; each mode's default product also exports a 3MF the slicer reads as
// manifold, an SVG rsvg-convert draws and an OpenSCAD program that renders to one closed mesh of
// the preview's size; each art mode on the script's own bodies exports a manifold 3MF too. The 1280-pixel pictures belong to the benchmark.
// The table is long (minutes): the catalog-N test files each run one share of it, so that the test
// runner's processes take them side by side.
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { describe, it } from 'node:test';
import { admesh, missing, run, scratch } from './export/outside-tools.mjs';
import { boldFont, catalog, loadProgram, modeDefaults, shapesImage } from './test-support.mjs';

await loadProgram({ BeVietnamProBold: boldFont() });
const file = scratch('maker-catalog-');
const image = shapesImage(160);

// The processing resolution only tells the studio how large to load a picture.
const NOT_BUILT_HERE = new Set(['res']);
// A bevelled top on a lego plate, a shoe charm or a dish builds for minutes even on this picture:
// those belong to the benchmark.
const SLOW = new Set(['lego topBevelShape', 'charm topBevelShape', 'dia topBevelShape']);
const SCRIPT_BODIES = new Set(['clicky', 'strap', 'charmclick']);

function cases() {
  const out = [];
  for (const mode of Object.keys(catalog.MODENAME)) {
    out.push({ name: `${mode} defaults`, mode, values: {}, exports: true });
    catalog.PRESETS.forEach((p, i) => p.m === mode && out.push({ name: `${mode} preset ${i} ${p.nm}`, mode, values: p.v }));
    // Where the ring meets the charm's traced edge at a slant, its closing once left slivers.
    if (mode === 'charmclick') out.push({ name: 'charmclick ring at 60°', mode, values: { ringAngle: 60 } });
    // The charm tried on its clicker body, turned and lifted off it.
    if (mode === 'charmclick') out.push({ name: 'charmclick trial assembly', mode, values: {}, assembly: { x: 0, y: 2, z: 3, xoay: 90, lat: true }, threeMf: true });
    // The strap built from a text's letters, a line with marks and a line under it.
    if (mode === 'strap') out.push({ name: 'strap thanTu=chu with a text', mode, values: { thanTu: 'chu' }, text: { s: 'Việt\nNam', font: 'BeVietnamProBold' }, threeMf: true });
    for (const field of catalog.SPEC) {
      if (!field.id || !field.opts || NOT_BUILT_HERE.has(field.id) || SLOW.has(`${mode} ${field.id}`)) continue;
      if (field.mode && !field.mode.split(',').includes(mode)) continue;
      // The layer height tells the colour banding its steps: tried with the banding, on one mode.
      if (field.id === 'layerH' && mode !== 'keychain') continue;
      const extra = field.id === 'layerH' ? { layerBand: true } : {};
      for (const [choice] of field.opts) {
        if (String(modeDefaults(mode)[field.id]) === choice) continue;
        // The art modes the script lays on its own bodies also go through the slicer.
        const threeMf = field.id === 'artMode' && SCRIPT_BODIES.has(mode);
        out.push({ name: `${mode} ${field.id}=${choice}`, mode, values: { ...dependencies(field), ...extra, [field.id]: choice }, threeMf });
      }
    }
  }
  return out;
}

// The values a field's condition asks for (an "a=1" term turns its switch on), so that the choice
// reaches the product.
function dependencies(field) {
  const values = {};
  for (const term of String(field.dep ?? '').split('&')) {
    const m = /^(\w+)(=|>)(.+)$/.exec(term);
    if (!m) continue;
    const base = catalog.V[m[1]];
    if (m[2] === '>') values[m[1]] = Number(m[3]) + 1;
    else values[m[1]] = typeof base === 'boolean' ? m[3] === '1' : typeof base === 'number' ? Number(m[3]) : m[3];
  }
  return values;
}

function stl(triangles, path) {
  const n = triangles.length / 9;
  const out = Buffer.alloc(84 + 50 * n);
  out.writeUInt32LE(n, 80);
  for (let i = 0; i < n; i += 1) for (let k = 0; k < 9; k += 1) out.writeFloatLE(triangles[9 * i + k], 84 + 50 * i + 12 + 4 * k);
  writeFileSync(path, out);
}

const CLEAN = { 'Degenerate facets': 0, 'Edges fixed': 0, 'Facets removed': 0, 'Facets added': 0, 'Facets reversed': 0, 'Backwards edges': 0, disconnected: 0 };
const build = (request) => globalThis.__kvr_build(request);
const exported = async (key, format) => Buffer.from((await build({ _cacheKey: key, format, operation: 'export' })).bytes);

// Every case whose place in the table leaves `share` over `shares`, numbered from 1.
export function describeShare(share, shares) {
  describe(`every catalog choice on a picture of shapes, share ${share} of ${shares}`, { skip: missing('admesh') }, () => {
    cases().forEach((c, n) => {
      if (n % shares !== share - 1) return;
      caseTest(c, n);
    });
  });
}

function caseTest(c, n) {
  it(c.name, async () => {
    const key = `case-${n}`;
    const values = { ...modeDefaults(c.mode), ...c.values };
    let made;
    try {
      made = await build({ mode: c.mode, values, image, text: c.text ?? null, assembly: c.assembly ?? null, _cacheKey: key });
    } catch (e) {
      assert.fail(`${c.name}: ${e.message}`);
    }
    assert.ok(made.parts.length > 0);
    for (const [i, part] of made.parts.entries()) {
      const path = file(`${key}-${i}.stl`);
      stl(part.triangles, path);
      const report = admesh(path);
      assert.deepEqual({ ...report.repairs, disconnected: report.disconnected }, CLEAN, `${c.name}: part ${part.name}`);
    }
    if (!c.exports && !c.threeMf) return;
    if (!missing('prusa-slicer')) {
      const threeMf = file(`${key}.3mf`);
      writeFileSync(threeMf, await exported(key, '3mf'));
      const info = run('prusa-slicer', ['--info', threeMf]);
      assert.match(info, /manifold = yes/, c.name);
      assert.doesNotMatch(info, /manifold = no/, c.name);
    }
    if (!c.exports) return;
    if (!missing('rsvg-convert')) {
      const svg = file(`${key}.svg`);
      writeFileSync(svg, await exported(key, 'svg'));
      run('rsvg-convert', ['-o', file(`${key}.png`), svg]);
    }
    if (!missing('openscad')) {
      // The program renders to one closed mesh of the preview's size.
      const scad = file(`${key}.scad`);
      writeFileSync(scad, await exported(key, 'scad'));
      run('openscad', ['-o', file(`${key}-scad.stl`), scad]);
      const report = admesh(file(`${key}-scad.stl`));
      assert.deepEqual({ ...report.repairs, disconnected: report.disconnected }, { ...CLEAN }, `${c.name}: SCAD`);
      const sizes = report.box.map(([lo, hi]) => hi - lo);
      const { rong, cao, day } = made.measurements;
      [rong, cao, day].forEach((v, axis) => assert.ok(Math.abs(sizes[axis] - v) <= 0.01, `${c.name}: SCAD ${sizes} against ${[rong, cao, day]}`));
    }
  });
}
