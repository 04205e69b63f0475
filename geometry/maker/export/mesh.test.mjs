import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { num, weld } from './mesh.mjs';

describe('number text', () => {
  it('writes the shortest text that reads back to the same float32', () => {
    const cases = [
      [0.1, '0.1'], // the float32 of 0.1 is 0.100000001490116…
      [Math.fround(9.9), '9.9'],
      [1 / 3, '0.33333334'],
      [-2.5, '-2.5'],
      [-0, '0'],
      [16777217, '16777216'],
      [1e-7, '1e-7'],
      [123456.789, '123456.79'],
      [3.4028234663852886e38, '3.4028235e+38'],
    ];
    for (const [value, text] of cases) assert.equal(num(value), text, `${value}`);
  });

  it('reads back exactly, and no shorter text would, across every exponent', () => {
    const bits = new Uint32Array(1);
    const float = new Float32Array(bits.buffer);
    let seed = 7;
    const samples = [];
    for (let i = 0; i < 3000; i += 1) {
      seed = (Math.imul(seed, 1103515245) + 12345) >>> 0;
      bits[0] = seed;
      samples.push(float[0]);
    }
    // Powers of two, where the float's rounding interval is lopsided.
    for (let e = -149; e < 128; e += 1) samples.push(Math.fround(2 ** e));
    for (const f of samples.filter((v) => Number.isFinite(v) && v !== 0)) {
      const text = num(f);
      assert.equal(Math.fround(Number(text)), f, text);
      const digits = text.replace(/e.*$/, '').replace(/[-.]/g, '').replace(/^0+/, '').replace(/0+$/, '').length;
      for (let shorter = 1; shorter < digits; shorter += 1) {
        assert.notEqual(Math.fround(Number(f.toPrecision(shorter))), f, `${text} is not the shortest`);
      }
    }
  });

  it('refuses numbers a file cannot hold', () => {
    for (const v of [NaN, Infinity, -Infinity, 1e39]) assert.throws(() => num(v), /không hợp lệ/);
  });
});

describe('welding a part', () => {
  const square = (z) => [0, 0, z, 1, 0, z, 1, 1, z, 0, 0, z, 1, 1, z, 0, 1, z];

  it('joins corners whose float32 bits agree, and only those', () => {
    const cases = [
      ['a shared diagonal', square(0), 4],
      ['-0 against 0', [0, 0, 0, 1, 0, 0, 1, 1, 0, -0, 0, -0, 1, 1, 0, 0, 1, 0], 4],
      ['doubles that round to one float', [0.1, 0, 0, 1, 0, 0, 1, 1, 0, 0.1 + 1e-12, 0, 0, 1, 1, 0, 0, 1, 0], 4],
      ['one bit apart', [0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0, 1 + 2 ** -23, 1, 0, 0, 1, 0], 5],
    ];
    for (const [name, triangles, vertices] of cases) {
      const mesh = weld(Float32Array.from(triangles));
      assert.equal(mesh.positions.length / 3, vertices, name);
      assert.equal(mesh.faces.length, 6, name);
    }
  });

  it('keeps a float that is not exact as its float32', () => {
    const { positions } = weld([0.1, 0, 0, 1, 0, 0, 1, 1, 0]);
    assert.equal(positions[0], Math.fround(0.1));
  });

  it('drops a triangle left with a repeated corner', () => {
    const { faces } = weld([...square(0), 1, 1, 0, 1, 1, 0, 0, 0, 0]);
    assert.deepEqual([...faces], [0, 1, 2, 0, 2, 3]);
  });

  it('refuses a broken triangle list, naming the part', () => {
    for (const triangles of [[], [0, 0, 0, 1, 0, 0, 1, 1], [0, 0, 0, 1, NaN, 0, 1, 1, 0]]) {
      assert.throws(() => weld(triangles, 'Đế'), /Phần "Đế"/);
    }
  });
});
