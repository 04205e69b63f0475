// What the Maker tests share: the catalog the script's own bodies take their values from, the
// whole geometry program brought up under node as the script host brings it up, the small
// pictures and outlines they build from, and the measures they take of what comes out.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import vm from 'node:vm';
import { parse } from 'opentype.js/dist/opentype.mjs';

export const catalog = JSON.parse(readFileSync(new URL('../../data/maker-catalog.json', import.meta.url), 'utf8'));

// The script host's own shim script (TextEncoder, TextDecoder, atob and the like), which it
// evaluates in every context before a program: node's bare contexts lack the same things.
export function hostShims() {
  const source = readFileSync(new URL('../../src/native_js/shims.cpp', import.meta.url), 'utf8');
  const start = source.indexOf('R"js(') + 5;
  return source.slice(start, source.indexOf(')js"', start));
}

// The library font files the pack is made from, by their table names. A font that a web font
// package holds only in pieces is read from the pack the build joined it into, in the build folder
// under test (test.sh builds its own), else a developer's build/.
const packList = JSON.parse(readFileSync(new URL('../../tools/fonts-characters.json', import.meta.url), 'utf8')).fonts;
const PACK = new URL(`${process.env.VARNOK_BINARY_DIR ?? 'build'}/resources/fonts-characters.kvrpack`, new URL('../../', import.meta.url));
let pack = null;
function packed(name) {
  pack ??= readFileSync(PACK);
  const length = pack.readUInt32LE(8);
  const entry = JSON.parse(pack.subarray(12, 12 + length).toString('utf8')).find((f) => f.name === name);
  if (!entry) throw new Error(`${name} is not in ${PACK.pathname}`);
  const start = 12 + length + entry.offset;
  return new Uint8Array(pack.subarray(start, start + entry.length));
}
export function libraryFont(name) {
  const entry = packList.find((f) => f.name === name);
  if (!entry) throw new Error(`no library font ${name}`);
  return entry.source ? new Uint8Array(readFileSync(new URL(`../../${entry.source}`, import.meta.url))) : packed(name);
}

// The characters of `text` (NFC, blanks aside) that a font cannot draw, as its character map
// says: neither the character itself, nor its letter with all its marks, nor its letter with the
// first marks composed and the last mark apart. What a test expects a build to name, read by a
// reader of the font's own.
export function lackingLetters(bytes, text) {
  const font = parse(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength), { lowMemory: true });
  const has = (chars) => [...chars].every((c) => font.charToGlyphIndex(c) !== 0);
  return [...text.normalize('NFC')].filter((ch) => {
    if (/\s/u.test(ch) || has(ch)) return false;
    const parts = [...ch.normalize('NFD')];
    return !has(parts) && !has([parts.slice(0, -1).join('').normalize('NFC'), parts.at(-1)]);
  });
}

// A mode's values as the page starts it: the common defaults under the mode's own preset.
export const modeDefaults = (mode) => ({ ...catalog.V, ...catalog.MODEPRESET[mode] });

// The core's module: the build folder's, or another build of it (the AddressSanitizer one) named
// by VARNOK_MAKER_CORE.
const ROOT = new URL('../../', import.meta.url);
export const CORE = process.env.VARNOK_MAKER_CORE
  ? new URL(process.env.VARNOK_MAKER_CORE, new URL(`file://${process.cwd()}/`))
  : new URL(`${process.env.VARNOK_BINARY_DIR ?? 'build'}/maker-core/maker-core.js`, ROOT);

// Defines `VarnokMakerCore` as the host does, its instances writing what they report on their
// error stream (a sanitizer's report, emscripten's own checks) to `report`, which the script's own
// module object leaves silent.
export function loadCore(report = (text) => process.stderr.write(`${text}\n`)) {
  vm.runInThisContext(readFileSync(CORE, 'utf8'));
  const factory = globalThis.VarnokMakerCore;
  globalThis.VarnokMakerCore = (m) => factory(Object.assign(m, { printErr: report }));
  return factory;
}
const MANIFOLD = new URL('../../node_modules/manifold-3d/manifold.wasm', import.meta.url);
const FONT = new URL('../../node_modules/@expo-google-fonts/be-vietnam-pro/700Bold/BeVietnamPro_700Bold.ttf', import.meta.url);

// The default font's file, fresh for each name the program is to find it under.
export const boldFont = () => new Uint8Array(readFileSync(FONT));

// The geometry program as the script host puts it together: the core's WebAssembly build from
// the build tree first, then the fonts and the solid library handed in as `__kvr_font_bytes`,
// then the program itself, which answers on `globalThis.__kvr_build`.
export async function loadProgram(fonts = {}) {
  loadCore();
  globalThis.__kvr_font_bytes = { ...fonts, '__manifold.wasm': new Uint8Array(readFileSync(MANIFOLD)) };
  await import('./main.mjs');
}

// 40 x 40 pixels: a red square on a light background, or two red halves a gap apart.
export function squareImage(gap = 0) {
  const side = 40;
  const px = [];
  for (let y = 0; y < side; y += 1)
    for (let x = 0; x < side; x += 1) {
      const red = x >= 8 && x < 32 && y >= 8 && y < 32 && (gap === 0 || Math.abs(x - 19.5) > gap / 2);
      px.push(red ? 230 : 240, red ? 20 : 240, red ? 20 : 240, 255);
    }
  return { width: side, height: side, rgba: Buffer.from(px).toString('base64') };
}

// A picture of a few coloured shapes on a transparent ground, as a drawing program saves one: a
// red disc, a blue square and a green bar, their edges smoothed (4 x 4 samples a pixel), so that the
// traced outline has the small steps of a real picture.
export function shapesImage(side) {
  const px = Buffer.alloc(side * side * 4);
  const colour = (u, v) => {
    if ((u - 0.35) ** 2 + (v - 0.35) ** 2 < 0.04) return [220, 30, 40, 255];
    if (u > 0.55 && u < 0.85 && v > 0.2 && v < 0.5) return [30, 60, 200, 255];
    if (u > 0.2 && u < 0.8 && v > 0.65 && v < 0.8) return [40, 170, 60, 255];
    return [0, 0, 0, 0];
  };
  for (let y = 0; y < side; y += 1)
    for (let x = 0; x < side; x += 1) {
      const sum = [0, 0, 0, 0];
      for (let sy = 0; sy < 4; sy += 1)
        for (let sx = 0; sx < 4; sx += 1) colour((x + (sx + 0.5) / 4) / side, (y + (sy + 0.5) / 4) / side).forEach((c, k) => (sum[k] += c / 16));
      sum.forEach((c, k) => (px[4 * (y * side + x) + k] = Math.round(c)));
    }
  return { width: side, height: side, rgba: px.toString('base64') };
}

// Outlines for traced pictures made by hand, counter-clockwise.
export const square = (s, x = 0, y = 0) => [[x - s / 2, y - s / 2], [x + s / 2, y - s / 2], [x + s / 2, y + s / 2], [x - s / 2, y + s / 2]];
export const circle = (r, n) => Array.from({ length: n }, (_, i) => [r * Math.cos((2 * Math.PI * i) / n), r * Math.sin((2 * Math.PI * i) / n)]);

// A body's build answer with its solids found by id, and a way to free them all once measured.
export function withSolids(made) {
  const part = (id) => made.parts.find((p) => p.id === id)?.solid;
  return { ...made, part, free: () => made.parts.forEach((p) => p.solid.delete()) };
}

// Every part a closed manifold that holds something.
export function assertSolids(parts, label) {
  for (const { id, solid } of parts) {
    assert.equal(solid.status(), 'NoError', `${id} ${label}`);
    assert.ok(solid.volume() > 0, id);
  }
}

// The bounds of a slice's holes: the corners of its clockwise rings.
export function holeBounds(slice) {
  const lo = [Infinity, Infinity];
  const hi = [-Infinity, -Infinity];
  for (const ring of slice.toPolygons()) {
    let area = 0;
    ring.forEach(([x, y], i) => {
      const [nx, ny] = ring[(i + 1) % ring.length];
      area += x * ny - nx * y;
    });
    if (area >= 0) continue;
    for (const p of ring) for (const a of [0, 1]) { lo[a] = Math.min(lo[a], p[a]); hi[a] = Math.max(hi[a], p[a]); }
  }
  return { lo, hi };
}

// The volume a closed mesh of nine floats per triangle holds.
export function volume(t) {
  let v = 0;
  for (let i = 0; i < t.length; i += 9)
    v += t[i] * (t[i + 4] * t[i + 8] - t[i + 5] * t[i + 7]) - t[i + 1] * (t[i + 3] * t[i + 8] - t[i + 5] * t[i + 6]) +
      t[i + 2] * (t[i + 3] * t[i + 7] - t[i + 4] * t[i + 6]);
  return v / 6;
}

// The box round a mesh's corners, and its size along each axis.
export function extent(triangles) {
  const lo = [Infinity, Infinity, Infinity];
  const hi = [-Infinity, -Infinity, -Infinity];
  triangles.forEach((v, i) => {
    lo[i % 3] = Math.min(lo[i % 3], v);
    hi[i % 3] = Math.max(hi[i % 3], v);
  });
  return { lo, hi, size: hi.map((h, k) => h - lo[k]) };
}
