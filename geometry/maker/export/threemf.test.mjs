import assert from 'node:assert/strict';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { describe, it } from 'node:test';
import { strFromU8, unzipSync } from 'fflate';
import { plateWithBlock } from './fixture.mjs';
import { missing, run, scratch } from './outside-tools.mjs';
import { write3mf } from './threemf.mjs';

const file = scratch('kvr-maker-3mf-');
// lib3mf, the format's reference reader, as the project's build wraps it.
const check3mf = path.resolve(new URL('.', import.meta.url).pathname, '../../..', process.env.VARNOK_BINARY_DIR ?? 'build', 'check-3mf');
const entries = (bytes) => Object.fromEntries(Object.entries(unzipSync(bytes)).map(([k, v]) => [k, strFromU8(v)]));
const all = (text, re) => [...text.matchAll(re)].map((m) => m.slice(1));

describe('3MF export', () => {
  it('holds the product as one object whose parts keep their names and colours', () => {
    const { '3D/3dmodel.model': model, 'Metadata/Slic3r_PE_model.config': config } = entries(write3mf(plateWithBlock()));
    assert.equal(all(model, /<object id="(\d+)"/g).length, 1);
    assert.deepEqual(all(model, /<item objectid="(\d+)"/g), [['2']]);
    assert.deepEqual(all(model, /displaycolor="([^"]+)"/g), [['#FFFFFFFF'], ['#D62828FF']]);
    // The plate has 16 welded corners and 32 faces, the block 8 and 12; the block's vertex numbers
    // come after the plate's.
    assert.equal(all(model, /<vertex /g).length, 24);
    const faces = all(model, /<triangle v1="(\d+)" v2="(\d+)" v3="(\d+)" pid="1" p1="(\d)"\/>/g).map((f) => f.map(Number));
    assert.equal(faces.length, 44);
    assert.ok(faces.slice(0, 32).every((f) => f[3] === 0 && Math.max(...f.slice(0, 3)) < 16));
    assert.ok(faces.slice(32).every((f) => f[3] === 1 && Math.min(...f.slice(0, 3)) >= 16));
    assert.deepEqual(all(config, /<volume firstid="(\d+)" lastid="(\d+)"><metadata type="volume" key="name" value="([^"]*)"\/><metadata type="volume" key="extruder" value="(\d)"/g),
      [['0', '31', 'Đế', '1'], ['32', '43', 'Màu 1 &lt;đỏ&gt;', '2']]);
    // Numbers as the float32 they stand for, shortest: 9.9, never 9.899999618530273, and every
    // corner read back is one of the product's own floats.
    assert.match(model, /<vertex x="9.9" y="-6" z="2"\/>/);
    const floats = new Set(plateWithBlock().parts.flatMap((p) => [...p.triangles]));
    for (const [text] of all(model, /(?:x|y|z)="([^"]+)"/g)) assert.ok(floats.has(Math.fround(Number(text))), text);
    assert.match(model, /x="6.6666665"/);
  });

  it('gives the same bytes for the same product in any time zone', () => {
    const zone = process.env.TZ;
    try {
      process.env.TZ = 'Pacific/Honolulu';
      const west = write3mf(plateWithBlock());
      process.env.TZ = 'Asia/Ho_Chi_Minh';
      const east = write3mf(plateWithBlock());
      assert.deepEqual(east, west);
    } finally {
      if (zone === undefined) delete process.env.TZ; else process.env.TZ = zone;
    }
  });

  it('opens in PrusaSlicer as one manifold piece of named parts at the product size', { skip: missing('prusa-slicer') }, () => {
    const product = plateWithBlock();
    writeFileSync(file('product.3mf'), write3mf(product));
    const info = run('prusa-slicer', ['--info', file('product.3mf')]);
    const value = (key) => all(info, new RegExp(`^${key} = (.*)$`, 'gm')).map(([v]) => v.trim());
    assert.deepEqual(value('manifold'), ['yes'], info);
    const { rong, cao, day } = product.measurements;
    [[rong, 'size_x'], [cao, 'size_y'], [day, 'size_z']].forEach(([mm, key]) => assert.ok(Math.abs(Number(value(key)[0]) - mm) < 1e-4, info));
    // Saved again by PrusaSlicer, the package shows how it read each part: its name, its extruder
    // and what it had to repair.
    run('prusa-slicer', ['--export-3mf', '-o', file('again.3mf'), file('product.3mf')]);
    const volumes = entries(readFileSync(file('again.3mf')))['Metadata/Slic3r_PE_model.config'];
    const read = volumes.split('<volume ').slice(1).map((v) => ({
      name: /key="name" value="([^"]*)"/.exec(v)[1],
      extruder: /key="extruder" value="(\d+)"/.exec(v)[1],
      repairs: all(v, /(\w+)="(\d+)"/g).filter(([k]) => /fixed|degenerate|removed|reversed|backwards/.test(k)).map(([, n]) => Number(n)),
    }));
    assert.deepEqual(read, [
      { name: 'Đế', extruder: '1', repairs: [0, 0, 0, 0, 0] },
      { name: 'Màu 1 &lt;đỏ&gt;', extruder: '2', repairs: [0, 0, 0, 0, 0] },
    ]);
  });

  it('reads in lib3mf without a warning', { skip: !existsSync(check3mf) && 'build/check-3mf is not built' }, () => {
    writeFileSync(file('reference.3mf'), write3mf(plateWithBlock()));
    const found = JSON.parse(run(check3mf, [file('reference.3mf')]));
    assert.deepEqual(found, { meshes: 1, componentsObjects: 0, components: 0, items: 1, vertices: 24, triangles: 44, baseGroups: 1, bases: 2, warnings: 0 });
  });
});
