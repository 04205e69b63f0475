// Test support: the timetable script bundled the way the build embeds it, run in a bare context
// of node's engine as the native host runs it (the fonts and the kernel handed in as
// `__kvr_font_bytes`), and readers for what it answers.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createContext, runInContext } from 'node:vm';
import { gunzipSync } from 'node:zlib';
import { hostShims, libraryFont } from '../maker/test-support.mjs';

export const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const catalog = JSON.parse(readFileSync(join(ROOT, 'data/timetable-catalog.json'), 'utf8'));

export function defaults() {
  return JSON.parse(JSON.stringify(catalog.defaults));
}

/// The font files a request's settings name, as the build job hands them in (catalog file names).
export function fontTable(settings) {
  const table = {
    '__manifold.wasm': new Uint8Array(readFileSync(join(ROOT, 'node_modules/manifold-3d/manifold.wasm'))),
    '__harfbuzz.wasm': new Uint8Array(readFileSync(join(ROOT, 'node_modules/harfbuzzjs/dist/harfbuzz.wasm'))),
  };
  const values = [settings.ngay.font, settings.tieuDe.font, settings.monHoc.font, settings.khungTen.the.font, settings.nhanBuoi.font];
  for (const value of values) {
    if (value.startsWith('system:')) {
      // An installed font stands under its identifier; any font file serves the script.
      table[value] = new Uint8Array(readFileSync(join(ROOT, SYSTEM_FONT)));
      continue;
    }
    const entry = catalog.fonts.find((f) => f.ma === value);
    if (!entry) continue;
    table[entry.tep] = libraryFont(entry.tep);
  }
  return table;
}

const SYSTEM_FONT = 'node_modules/@expo-google-fonts/be-vietnam-pro/700Bold/BeVietnamPro_700Bold.ttf';

let bundled = null;

/// The script as one classic script, bundled by the build's own tool (tools/bundle-script.mjs).
export async function bundle() {
  if (bundled) return bundled;
  const dir = mkdtempSync(join(tmpdir(), 'kvr-timetable-'));
  const out = join(dir, 'timetable.js.gz');
  try {
    execFileSync('node', [join(ROOT, 'tools/bundle-script.mjs'), join(ROOT, 'geometry/timetable/main.mjs'), out]);
    bundled = gunzipSync(readFileSync(out)).toString('utf8');
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
  return bundled;
}

// Run in the context before the script: keeps the linear memory of every instance the script makes
// (the solid library's and the shaper's), so that a test can read how far their heaps have grown.
const MEMORY_WATCH = `{
  const Instance = WebAssembly.Instance;
  WebAssembly.Instance = function (module, imports) {
    const instance = new Instance(module, imports);
    const seen = [...Object.values(instance.exports), ...Object.values(imports ?? {}).flatMap((ns) => Object.values(ns))];
    const memory = seen.find((v) => v instanceof WebAssembly.Memory);
    if (memory) (globalThis.__kvr_memories ??= []).push(memory);
    return instance;
  };
}`;

/// A session: one context with the script loaded, answering build and export requests, and the
/// size in bytes of the WebAssembly heaps (0 before the first build).
export async function session() {
  const context = createContext({});
  runInContext(hostShims(), context);
  runInContext(MEMORY_WATCH, context);
  runInContext(await bundle(), context);
  return {
    heapBytes: () => (context.__kvr_memories ?? []).reduce((sum, m) => sum + m.buffer.byteLength, 0),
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

/// A binary STL of float32 triangles, each with its unit normal.
export function stl(triangles) {
  const n = triangles.length / 9;
  const out = Buffer.alloc(84 + 50 * n);
  out.writeUInt32LE(n, 80);
  for (let t = 0; t < n; t++) {
    const at = 84 + 50 * t;
    const p = triangles.subarray(t * 9, t * 9 + 9);
    const u = [p[3] - p[0], p[4] - p[1], p[5] - p[2]];
    const v = [p[6] - p[0], p[7] - p[1], p[8] - p[2]];
    const c = [u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]];
    const len = Math.hypot(...c) || 1;
    for (let k = 0; k < 3; k++) out.writeFloatLE(c[k] / len, at + 4 * k);
    for (let k = 0; k < 9; k++) out.writeFloatLE(p[k], at + 12 + 4 * k);
  }
  return out;
}

// The counts of admesh's report on what it had to mend.
function admeshCounts(text) {
  const field = (label) => {
    const m = text.match(new RegExp(`${label}\\s*:\\s*(\\d+)`));
    return m ? Number(m[1]) : NaN;
  };
  return {
    disconnected: field('Total disconnected facets'),
    degenerate: field('Degenerate facets'),
    edgesFixed: field('Edges fixed'),
    facetsRemoved: field('Facets removed'),
    facetsAdded: field('Facets added'),
    facetsReversed: field('Facets reversed'),
    backwardsEdges: field('Backwards edges'),
  };
}

/// What admesh had to mend in an STL of the triangles: every count is zero for a closed,
/// consistently oriented mesh without degenerate facets.
export function admesh(triangles) {
  const dir = mkdtempSync(join(tmpdir(), 'tt-admesh-'));
  const file = join(dir, 'part.stl');
  writeFileSync(file, stl(triangles));
  try {
    return admeshCounts(execFileSync('admesh', [file], { encoding: 'utf8' }));
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

/// admesh over many meshes at once, for a test of many builds: each mesh is written as it comes,
/// and `reports()` runs admesh on all of them (a few at a time, started from a small shell rather
/// than from this large process) and answers {label, counts} in the order they came.
export function admeshBatch() {
  const dir = mkdtempSync(join(tmpdir(), 'tt-admesh-'));
  const labels = [];
  return {
    add(label, triangles) {
      writeFileSync(join(dir, `${labels.length}.stl`), stl(triangles));
      labels.push(label);
    },
    reports() {
      try {
        execFileSync('sh', ['-c', 'find "$1" -name "*.stl" -print0 | xargs -0 -P 4 -n 1 sh -c \'admesh "$0" > "$0.txt"\'', 'sh', dir]);
        return labels.map((label, i) => ({ label, counts: admeshCounts(readFileSync(join(dir, `${i}.stl.txt`), 'utf8')) }));
      } finally {
        rmSync(dir, { recursive: true, force: true });
      }
    },
  };
}

/// Edges that do not pair up: every edge of a closed, oriented mesh is met once in each direction.
export function openEdges(triangles) {
  const key = (i) => `${triangles[i]},${triangles[i + 1]},${triangles[i + 2]}`;
  const edges = new Map();
  for (let t = 0; t < triangles.length; t += 9) {
    const k = [key(t), key(t + 3), key(t + 6)];
    for (let e = 0; e < 3; e++) {
      const a = k[e];
      const b = k[(e + 1) % 3];
      edges.set(`${a}|${b}`, (edges.get(`${a}|${b}`) ?? 0) + 1);
    }
  }
  let open = 0;
  for (const [edge, n] of edges) {
    const [a, b] = edge.split('|');
    if ((edges.get(`${b}|${a}`) ?? 0) !== n) open++;
  }
  return open;
}

/// The board size the native check computes, when the tool is built.
export function nativeLayout(request) {
  const tool = [join(ROOT, process.env.VARNOK_BINARY_DIR ?? 'build', 'timetable-check'), process.env.VARNOK_TIMETABLE_CHECK].find((p) => p && existsSync(p));
  if (!tool) return null;
  const dir = mkdtempSync(join(tmpdir(), 'tt-check-'));
  const file = join(dir, 'request.json');
  writeFileSync(file, JSON.stringify(request));
  const out = execFileSync(tool, [file], { encoding: 'utf8' });
  rmSync(dir, { recursive: true, force: true });
  return JSON.parse(out.split('\n')[0]);
}
