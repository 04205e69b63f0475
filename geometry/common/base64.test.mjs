// The hand-written encoders against node's own, over the lengths where padding changes and
// over text beyond the Basic Multilingual Plane.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { base64, fromBase64, utf8 } from './base64.mjs';

test('Base64 matches the standard encoding at every padding length', () => {
  for (const length of [0, 1, 2, 3, 4, 5, 6, 8191, 8192, 8193, 30000]) {
    const bytes = Uint8Array.from({ length }, (_, i) => (i * 131 + 7) & 255);
    assert.equal(base64(bytes), Buffer.from(bytes).toString('base64'), `length ${length}`);
  }
});

test('UTF-8 bytes match the standard encoding', () => {
  for (const text of ['', 'THỜI KHOÁ BIỂU', 'Địa lý · Âm nhạc', 'x😀y', '\u0800\uffff', 'lone \ud800 surrogate']) {
    assert.deepEqual(Buffer.from(utf8(text)), Buffer.from(text, 'utf8'), JSON.stringify(text));
  }
});

test('Base64 decodes what it encodes and refuses what is not standard Base64', () => {
  for (const length of [1, 2, 3, 4, 5, 300]) {
    const bytes = Uint8Array.from({ length }, (_, i) => (i * 97 + 3) & 255);
    assert.deepEqual(fromBase64(base64(bytes)), bytes, `length ${length}`);
  }
  for (const bad of ['QUJD=', 'QU=D', 'QUJ*', 'Q', '=AAA', 'QUJD\n']) assert.equal(fromBase64(bad), null, bad);
});
