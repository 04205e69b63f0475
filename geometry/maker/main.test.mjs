// The Maker geometry program under node, with the core's WebAssembly build from the build tree
// put before it as the script host puts it.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';
import vm from 'node:vm';

const CORE = new URL('../../build/maker-core/maker-core.js', import.meta.url);
const FONT = new URL('../../node_modules/@expo-google-fonts/be-vietnam-pro/700Bold/BeVietnamPro_700Bold.ttf', import.meta.url);
vm.runInThisContext(readFileSync(CORE, 'utf8'));
globalThis.__kvr_font_bytes = { BeVietnamProBold: new Uint8Array(readFileSync(FONT)) };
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

test('a text typed with combining marks builds as its composed form', () => {
  const values = { size: 20 };
  const composed = build({ mode: 'keychain', values, image: image(), text: { s: 'Ấy', font: 'BeVietnamProBold' } });
  const decomposed = build({ mode: 'keychain', values, image: image(), text: { s: 'A\u0302\u0301y', font: 'BeVietnamProBold' } });
  assert.deepEqual(decomposed.parts, composed.parts);
});

test('requests the core cannot build, and exports of builds it does not hold, fail by name', () => {
  assert.throws(() => build({ mode: 'strap', values: {}, image: image() }), /Dây đeo/);
  assert.throws(() => build({ mode: 'keychain', values: { layerBand: true }, image: image() }), /dải lớp màu/);
  assert.throws(() => build({ mode: 'keychain', values: {}, image: { width: 2, height: 2, rgba: 'AAAA' } }), (e) => e.message.length > 0);
  assert.throws(() => globalThis.__kvr_build({ _cacheKey: 'none', format: '3mf', operation: 'export' }), /không còn trong bộ nhớ/);
});
