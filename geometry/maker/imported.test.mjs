import assert from 'node:assert/strict';
import { before, describe, it } from 'node:test';
import Module from 'manifold-3d';
import { applyImport, IMPORT_NAME, MESSAGES } from './imported.mjs';
import { extent, volume } from './test-support.mjs';

let M;
before(async () => {
  M = await Module();
  M.setup();
});

const DEFAULTS = { impOp: 'them', impScale: 100, impX: 0, impY: 0, impZ: 0, impRX: 0, impRY: 0, impRZ: 0 };

// The twelve triangles of a box, wound outwards.
function box([x0, y0, z0], [x1, y1, z1]) {
  const c = (i) => [i & 1 ? x1 : x0, i & 2 ? y1 : y0, i & 4 ? z1 : z0];
  const quads = [[0, 2, 3, 1], [4, 5, 7, 6], [0, 1, 5, 4], [2, 6, 7, 3], [0, 4, 6, 2], [1, 3, 7, 5]];
  return quads.flatMap(([a, b, cc, d]) => [...c(a), ...c(b), ...c(cc), ...c(a), ...c(cc), ...c(d)]);
}

function binaryStl(triangles) {
  const n = triangles.length / 9;
  const view = new DataView(new ArrayBuffer(84 + 50 * n));
  view.setUint32(80, n, true);
  triangles.forEach((v, i) => view.setFloat32(84 + 50 * Math.floor(i / 9) + 12 + 4 * (i % 9), v, true));
  return new Uint8Array(view.buffer);
}

function textStl(triangles) {
  const lines = ['solid cube'];
  for (let t = 0; t < triangles.length; t += 9) {
    lines.push('  facet normal 0 0 0', '    outer loop');
    for (let k = 0; k < 9; k += 3) lines.push(`      vertex ${triangles.slice(t + k, t + k + 3).join(' ')}`);
    lines.push('    endloop', '  endfacet');
  }
  return Buffer.from(lines.concat('endsolid cube').join('\n'));
}

// The box as eight corners and six quads, as modelling programs write it.
function objBox([x0, y0, z0], [x1, y1, z1]) {
  const v = [];
  for (let i = 0; i < 8; i += 1) v.push(`v ${i & 1 ? x1 : x0} ${i & 2 ? y1 : y0} ${i & 4 ? z1 : z0}`);
  const f = ['1 3 4 2', '5 6 8 7', '1 2 6 5', '3 7 8 4', '1 5 7 3', '2 4 8 6'].map((q) => `f ${q.split(' ').map((n) => `${n}/${n}`).join(' ')}`);
  return Buffer.from(['# box', ...v, 'vn 0 0 1', ...f].join('\n'));
}

const mesh = (name, bytes) => ({ name, data: Buffer.from(bytes).toString('base64') });
const part = (name, triangles) => ({ name, color: '#ff0000', triangles: Float32Array.from(triangles) });

// A 20 x 20 x 3 body and a colour patch on it that reaches past the middle.
const product = () => [part('Đế / thân', box([-10, -10, 0], [10, 10, 3])), part('Mau-1', box([0, -4, 3], [8, 4, 4]))];

const near = (a, b, what) => assert.ok(Math.abs(a - b) < 1e-4, `${what}: ${a} against ${b}`);
const run = (file, changes = {}, parts = product()) => applyImport(M, parts, { ...DEFAULTS, ...changes }, file);

describe('an imported mesh', () => {
  const cube = box([0, 0, 0], [10, 10, 10]);
  const files = [
    ['binary STL', mesh('khoi.stl', binaryStl(cube))],
    ['text STL', mesh('KHOI.STL', textStl(cube))],
    ['OBJ with quad faces', mesh('khoi.obj', objBox([0, 0, 0], [10, 10, 10]))],
  ];
  for (const [kind, file] of files) {
    it(`from a ${kind} stands at its offsets from the product's middle and bottom, at its scale`, () => {
      const made = run(file, { impScale: 50, impX: 5, impY: -3, impZ: 2 });
      assert.equal(made.parts.length, 3);
      const added = made.parts[2];
      assert.equal(added.name, IMPORT_NAME);
      assert.match(added.color, /^#[0-9a-f]{6}$/);
      const { lo, size } = extent(added.triangles);
      [5, 5, 5].forEach((s, k) => near(size[k], s, `size ${k}`));
      [2.5, -5.5, 2].forEach((v, k) => near(lo[k], v, `corner ${k}`));
      near(volume(added.triangles), 125, 'volume');
    });
  }

  it('turns about X first, then Y, then Z', () => {
    const slab = mesh('slab.stl', binaryStl(box([0, 0, 0], [10, 4, 2])));
    for (const [turns, size] of [
      [{ impRZ: 90 }, [4, 10, 2]],
      [{ impRX: 90, impRZ: 90 }, [2, 10, 4]],
      [{ impRY: 90 }, [2, 4, 10]],
    ]) {
      const added = run(slab, turns).parts[2];
      extent(added.triangles).size.forEach((s, k) => near(s, size[k], `${JSON.stringify(turns)} axis ${k}`));
    }
  });

  it('welded: one part, the one it overlaps most, becomes the union', () => {
    // A 10 mm cube at the middle: 300 mm³ inside the body, 40 inside the colour patch.
    const made = run(files[0][1], { impOp: 'han' });
    assert.equal(made.parts.length, 2);
    near(volume(made.parts[0].triangles), 1200 + 1000 - 300, 'welded body');
    near(volume(made.parts[1].triangles), 64, 'colour patch untouched');
    assert.deepEqual(made.warnings, []);
  });

  it('subtracted: every part it touches loses the overlap', () => {
    const cube10 = mesh('c.stl', binaryStl(box([0, 0, 0], [10, 10, 10])));
    const made = run(cube10, { impOp: 'tru' });
    assert.equal(made.parts.length, 2);
    near(volume(made.parts[0].triangles), 1200 - 300, 'body');
    near(volume(made.parts[1].triangles), 64 - 40, 'colour patch');
  });

  it('that touches nothing is kept apart for welding and cuts nothing, with a warning', () => {
    const far = { impX: 60, impZ: 0 };
    const welded = run(files[0][1], { ...far, impOp: 'han' });
    assert.equal(welded.parts.length, 3);
    assert.equal(welded.warnings.length, 1);
    const cut = run(files[0][1], { ...far, impOp: 'tru' });
    assert.deepEqual(cut.parts.map((p) => volume(p.triangles)).map(Math.round), [1200, 64]);
    assert.equal(cut.warnings.length, 1);
  });
});

describe('a broken file', () => {
  const cube = box([0, 0, 0], [10, 10, 10]);
  const holed = cube.slice(9);
  const full = binaryStl(cube);
  const cases = [
    ['a cut-off binary STL', mesh('a.stl', full.subarray(0, full.length - 20)), 'them', MESSAGES.truncated],
    ['garbage', mesh('a.stl', Buffer.from('not a mesh at all')), 'them', MESSAGES.unreadable],
    ['a letter for a coordinate', mesh('a.stl', Buffer.from(String(textStl(cube)).replace('vertex 0 0 0', 'vertex 0 x 0'))), 'them', MESSAGES.notNumber],
    ['an OBJ without faces', mesh('a.obj', Buffer.from('v 0 0 0\nv 1 0 0\n')), 'them', MESSAGES.empty],
    ['an OBJ face past its corners', mesh('a.obj', Buffer.from('v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 4\n')), 'them', MESSAGES.badIndex],
    ['a hole, to weld', mesh('a.stl', binaryStl(holed)), 'han', MESSAGES.notClosed],
    ['a hole, to subtract', mesh('a.stl', textStl(holed)), 'tru', MESSAGES.notClosed],
    ['data that is not Base64', { name: 'a.stl', data: 'ab$=' }, 'them', MESSAGES.base64],
  ];
  for (const [what, file, op, message] of cases) {
    it(`${what} answers its message`, () => assert.throws(() => run(file, { impOp: op }), { message }));
  }

  it('with a hole is still added apart when asked for, with a warning', () => {
    const made = run(mesh('a.stl', binaryStl(holed)));
    assert.equal(made.parts.length, 3);
    assert.equal(made.parts[2].triangles.length, holed.length);
    assert.equal(made.warnings.length, 1);
  });
});
