// Test support: the timetable script bundled the way the build embeds it, run in a bare context
// of node's engine as the native host runs it (the fonts and the kernel handed in as
// `__kvr_font_bytes`), and readers for what it answers.
import { build } from 'esbuild';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createContext, runInContext } from 'node:vm';

export const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const catalog = JSON.parse(readFileSync(join(ROOT, 'data/timetable-catalog.json'), 'utf8'));
const fontList = JSON.parse(readFileSync(join(ROOT, 'tools/fonts-characters.json'), 'utf8')).fonts;

export function defaults() {
  return JSON.parse(JSON.stringify(catalog.defaults));
}

/// The font files a request's settings name, as the build job hands them in (catalog file names).
export function fontTable(settings) {
  const table = { '__manifold.wasm': new Uint8Array(readFileSync(join(ROOT, 'node_modules/manifold-3d/manifold.wasm'))) };
  const values = [settings.ngay.font, settings.tieuDe.font, settings.monHoc.font, settings.khungTen.the.font, settings.nhanBuoi.font];
  for (const value of values) {
    const entry = catalog.fonts.find((f) => f.ma === value);
    if (!entry) continue;
    const source = fontList.find((f) => f.name === entry.tep);
    if (!source || !source.source) throw new Error(`no installed source for ${entry.tep}`);
    table[entry.tep] = new Uint8Array(readFileSync(join(ROOT, source.source)));
  }
  return table;
}

let bundled = null;

/// The script as one classic script (the form tools/bundle-script.mjs writes, before gzip).
export async function bundle() {
  if (bundled) return bundled;
  const result = await build({
    entryPoints: [join(ROOT, 'geometry/timetable/main.mjs')],
    bundle: true,
    format: 'iife',
    platform: 'neutral',
    write: false,
    logLevel: 'silent',
    external: ['node:*'],
    define: { 'import.meta.url': '"file:///geometry.js"' },
  });
  bundled = result.outputFiles[0].text;
  return bundled;
}

/// A session: one context with the script loaded, answering build and export requests.
export async function session() {
  const context = createContext({});
  runInContext(await bundle(), context);
  return {
    async run(request, fonts = {}) {
      context.__kvr_font_bytes = fonts;
      context.__kvr_request = JSON.parse(JSON.stringify(request));
      const answer = await runInContext('Promise.resolve(globalThis.__kvr_build(globalThis.__kvr_request))', context);
      // Through JSON, as the host takes the answer.
      return JSON.parse(JSON.stringify(answer));
    },
  };
}

/// The parts of a build reply with their float32 triangles.
export function readReply(answer) {
  const { previewHeader: header, previewData } = answer;
  const bytes = Buffer.from(previewData, 'base64');
  const floats = new Float32Array(bytes.buffer, bytes.byteOffset, bytes.length / 4);
  let at = 0;
  const parts = header.parts.map((part, i) => {
    const n = header.triangleCounts[i];
    const triangles = floats.subarray(at, at + n);
    at += n;
    return { ...part, triangles };
  });
  return { header, parts, floats: floats.length };
}

export function bounds(triangles) {
  const min = [Infinity, Infinity, Infinity];
  const max = [-Infinity, -Infinity, -Infinity];
  for (let i = 0; i < triangles.length; i++) {
    const a = i % 3;
    if (triangles[i] < min[a]) min[a] = triangles[i];
    if (triangles[i] > max[a]) max[a] = triangles[i];
  }
  return { min, max };
}

/// A binary STL of float32 triangles.
export function stl(triangles) {
  const n = triangles.length / 9;
  const out = Buffer.alloc(84 + 50 * n);
  out.writeUInt32LE(n, 80);
  for (let t = 0; t < n; t++) {
    const at = 84 + 50 * t;
    for (let k = 0; k < 9; k++) out.writeFloatLE(triangles[t * 9 + k], at + 12 + 4 * k);
  }
  return out;
}

/// admesh's account of an STL, checked without letting it mend anything.
export function admesh(triangles) {
  const dir = mkdtempSync(join(tmpdir(), 'tt-admesh-'));
  const file = join(dir, 'part.stl');
  writeFileSync(file, stl(triangles));
  const text = execFileSync('admesh', ['--no-check', file], { encoding: 'utf8' });
  const text2 = execFileSync('admesh', [file], { encoding: 'utf8' });
  void text;
  const field = (label) => {
    const m = text2.match(new RegExp(`${label}\\s*:\\s*(\\d+)`));
    return m ? Number(m[1]) : NaN;
  };
  return {
    text: text2,
    degenerate: field('Degenerate facets'),
    edgesFixed: field('Edges fixed'),
    facetsRemoved: field('Facets removed'),
    facetsAdded: field('Facets added'),
    reversed: field('Facets reversed'),
    backwards: field('Backwards edges'),
  };
}

/// The board size the native check computes, when the tool is built.
export function nativeLayout(request) {
  const tool = [join(ROOT, 'build/timetable-check'), process.env.VARNOK_TIMETABLE_CHECK].find((p) => p && existsSync(p));
  if (!tool) return null;
  const dir = mkdtempSync(join(tmpdir(), 'tt-check-'));
  const file = join(dir, 'request.json');
  writeFileSync(file, JSON.stringify(request));
  const out = execFileSync(tool, [file], { encoding: 'utf8' });
  return JSON.parse(out.split('\n')[0]);
}
