import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { before, describe, it } from 'node:test';
import { fileURLToPath } from 'node:url';
import { createContext, runInContext } from 'node:vm';
import { gunzipSync } from 'node:zlib';
import Module from 'manifold-3d';
import { plateWithBlock } from './fixture.mjs';
import { exportProduct, FORMATS } from './index.mjs';
import { scratch } from './outside-tools.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const ROOT = path.resolve(here, '../../..');
const file = scratch('kvr-maker-bundle-');

// The SCAD writer unites the parts with the solid library.
let M;
before(async () => {
  M = await Module();
  M.setup();
});

describe('exportProduct', () => {
  it('answers each format as bytes of its kind', () => {
    const starts = { '3mf': 'PK', svg: '<?xml', scad: '// Varnok' };
    for (const format of FORMATS) {
      const bytes = exportProduct(format, plateWithBlock(), M);
      assert.ok(bytes instanceof Uint8Array, format);
      assert.ok(new TextDecoder().decode(bytes.subarray(0, 9)).startsWith(starts[format]), format);
    }
  });

  it('refuses a format it does not write, naming it', () => {
    for (const format of ['stl', '3MF', '', undefined]) {
      assert.throws(() => exportProduct(format, plateWithBlock()), (e) => e instanceof Error && e.message.startsWith('Định dạng xuất Maker không được hỗ trợ: "' + String(format) + '"'));
    }
  });

  it('refuses a product it cannot write, in every format', () => {
    const bad = (change) => {
      const product = plateWithBlock();
      change(product);
      return product;
    };
    const cases = [
      ['no parts', bad((p) => { p.parts = []; }), /không có phần nào/],
      ['no product', null, /không có phần nào/],
      ['a colour that is not #rrggbb', bad((p) => { p.parts[1].color = 'red'; }), /Phần "Màu 1 <đỏ>" có màu không hợp lệ/],
      ['a part without triangles', bad((p) => { delete p.parts[0].triangles; }), /Phần "Đế" không có tam giác/],
      ['a cut triangle list', bad((p) => { p.parts[0].triangles = p.parts[0].triangles.subarray(1); }), /Phần "Đế" có số tọa độ/],
      ['a NaN corner', bad((p) => { p.parts[0].triangles[4] = NaN; }), /Phần "Đế" có tọa độ không hợp lệ/],
    ];
    for (const [name, product, message] of cases) {
      for (const format of FORMATS) assert.throws(() => exportProduct(format, product, M), message, `${name}, ${format}`);
    }
  });

  it('runs bundled in the bare context of the script host, with only its shims and the solid library', async () => {
    // The engine has no node and no browser: a writer that reached for either would fail here.
    const entry = file('entry.mjs');
    writeFileSync(entry, `import { exportProduct } from ${JSON.stringify(path.join(here, 'index.mjs'))};\n` +
      `import { plateWithBlock } from ${JSON.stringify(path.join(here, 'fixture.mjs'))};\n` +
      `import { loadManifold } from ${JSON.stringify(path.join(here, '../../common/manifold-sync.mjs'))};\n` +
      "globalThis.__sizes = () => loadManifold().then((M) => JSON.stringify(['3mf', 'svg', 'scad'].map((f) => exportProduct(f, plateWithBlock(), M).length)));\n");
    execFileSync('node', [path.join(ROOT, 'tools/bundle-script.mjs'), entry, file('entry.js.gz')]);
    const shims = readFileSync(path.join(ROOT, 'src/native_js/shims.cpp'), 'utf8');
    const start = shims.indexOf('R"js(') + 5;
    const context = createContext({});
    runInContext(shims.slice(start, shims.indexOf(')js"', start)), context);
    // The host hands the library's bytes as a Uint8Array of the script's own realm.
    context.__wasm = new Uint8Array(readFileSync(path.join(ROOT, 'node_modules/manifold-3d/manifold.wasm'))).buffer;
    runInContext("globalThis.__kvr_font_bytes = { '__manifold.wasm': new Uint8Array(__wasm) };", context);
    runInContext(gunzipSync(readFileSync(file('entry.js.gz'))).toString('utf8'), context);
    const expected = ['3mf', 'svg', 'scad'].map((f) => exportProduct(f, plateWithBlock(), M).length);
    assert.deepEqual(JSON.parse(await runInContext('__sizes()', context)), expected);
  });
});
