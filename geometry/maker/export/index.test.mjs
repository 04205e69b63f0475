import assert from 'node:assert/strict';
import { before, describe, it } from 'node:test';
import Module from 'manifold-3d';
import { plateWithBlock } from './fixture.mjs';
import { exportProduct, FORMATS } from './index.mjs';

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
      assert.throws(() => exportProduct(format, plateWithBlock(), M), (e) => e instanceof Error && e.message.startsWith('Định dạng xuất Maker không được hỗ trợ: "' + String(format) + '"'));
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
});
