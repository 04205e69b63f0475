// The Maker geometry program under node, with the core's WebAssembly build from the build tree
// put before it as the script host puts it.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';
import vm from 'node:vm';

const CORE = new URL('../../build/maker-core/maker-core.js', import.meta.url);
const FONT = new URL('../../node_modules/@expo-google-fonts/be-vietnam-pro/700Bold/BeVietnamPro_700Bold.ttf', import.meta.url);
vm.runInThisContext(readFileSync(CORE, 'utf8'));
const MANIFOLD = new URL('../../node_modules/manifold-3d/manifold.wasm', import.meta.url);
globalThis.__kvr_font_bytes = {
  BeVietnamProBold: new Uint8Array(readFileSync(FONT)),
  '__manifold.wasm': new Uint8Array(readFileSync(MANIFOLD)),
};
await import('./main.mjs');

// 48 x 48 pixels: a red square on a light background.
function image() {
  const side = 48;
  const px = [];
  for (let y = 0; y < side; y += 1)
    for (let x = 0; x < side; x += 1) {
      const red = x >= 10 && x < 38 && y >= 10 && y < 38;
      px.push(red ? 230 : 240, red ? 20 : 240, red ? 20 : 240, 255);
    }
  return { width: side, height: side, rgba: Buffer.from(px).toString('base64') };
}

const build = (request) => globalThis.__kvr_build(request);

test('a build answers the result the native side reads, and a kept key answers it again', () => {
  const request = { mode: 'keychain', values: { size: 20 }, image: image(), _cacheKey: 'a' };
  const first = build(request);
  assert.deepEqual(Object.keys(first).sort(), ['measurements', 'palette', 'parts', 'preview', 'warnings']);
  assert.equal(first.preview.width, 48);
  assert.equal(Buffer.from(first.preview.rgba, 'base64').length, 48 * 48 * 4);
  assert.ok(first.parts.some((p) => p.name === 'Đế / thân'), 'part names come through as UTF-8');
  for (const part of first.parts) {
    assert.ok(part.triangles.length > 0 && part.triangles.length % 9 === 0, part.name);
    assert.ok(part.triangles.every((v) => Math.fround(v) === v), 'every corner is a 32-bit float');
  }
  assert.deepEqual(build(request), first);
});

test('a kept build exports in every format with the empty font table an export gets', () => {
  build({ mode: 'keychain', values: { size: 20 }, image: image(), _cacheKey: 'every-format' });
  const fonts = globalThis.__kvr_font_bytes;
  globalThis.__kvr_font_bytes = {};
  try {
    for (const [format, head] of [['3mf', 'PK'], ['svg', '<'], ['scad', '//']]) {
      const { bytes } = build({ _cacheKey: 'every-format', format, operation: 'export' });
      assert.equal(Buffer.from(bytes.slice(0, 64)).toString('latin1').trimStart().slice(0, head.length), head, format);
    }
  } finally {
    globalThis.__kvr_font_bytes = fonts;
  }
});

test('a text typed with combining marks builds as its composed form', () => {
  const values = { size: 20 };
  const composed = build({ mode: 'keychain', values, image: image(), text: { s: 'Ấy', font: 'BeVietnamProBold' } });
  const decomposed = build({ mode: 'keychain', values, image: image(), text: { s: 'A\u0302\u0301y', font: 'BeVietnamProBold' } });
  assert.deepEqual(decomposed.parts, composed.parts);
});

test('requests the core cannot build, and exports of builds it does not hold, fail by name', () => {
  assert.throws(() => build({ mode: 'strap', values: { topBevel: true }, image: image() }), /vát mép/);
  assert.throws(() => build({ mode: 'dia', values: { diaBoDay: 2 }, image: image() }), /vách đĩa bo tròn/);
  assert.throws(() => build({ mode: 'keychain', values: {}, image: { width: 2, height: 2, rgba: 'AAAA' } }), (e) => e.message.length > 0);
  assert.throws(() => globalThis.__kvr_build({ _cacheKey: 'none', format: '3mf', operation: 'export' }), /không còn trong bộ nhớ/);
});

test('a product made of solids in the script answers the same result form, kept for its export', async () => {
  const made = await build({ mode: 'strap', values: {}, image: image(), _cacheKey: 's' });
  assert.deepEqual(Object.keys(made).sort(), ['measurements', 'palette', 'parts', 'preview', 'warnings']);
  assert.ok(made.parts.length > 1);
  for (const part of made.parts) {
    assert.match(part.color, /^#[0-9a-f]{6}$/i, part.name);
    assert.ok(part.triangles.length > 0 && part.triangles.length % 9 === 0, part.name);
  }
  // The colour regions keep the picture's red square.
  assert.ok(made.parts.some((p) => p.color.toLowerCase() !== made.parts[0].color.toLowerCase()));
  let low = Infinity, high = -Infinity;
  for (const p of made.parts)
    for (let i = 2; i < p.triangles.length; i += 3) low = Math.min(low, p.triangles[i]), high = Math.max(high, p.triangles[i]);
  assert.equal(low, 0);
  assert.ok(Math.abs(high - made.measurements.day) < 1e-6);
  const exported = await globalThis.__kvr_build({ _cacheKey: 's', format: '3mf', operation: 'export' });
  assert.ok(exported.bytes.length > 84);
});
