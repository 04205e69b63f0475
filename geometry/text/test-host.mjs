// The text program under node the way the native host runs it: bundled into one classic script,
// evaluated in a bare context after the host's own shim script, with the font table and the
// WebAssembly libraries handed in as `__kvr_font_bytes` before each build.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { createContext, runInContext } from 'node:vm';
import { gunzipSync } from 'node:zlib';
import { extent, hostShims, libraryFont } from '../maker/test-support.mjs';

export { libraryFont };

export const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const catalog = JSON.parse(readFileSync(path.join(ROOT, 'data/text-catalog.json'), 'utf8'));
const WASM = readFileSync(path.join(ROOT, 'node_modules/manifold-3d/manifold.wasm'));
const SHAPER = readFileSync(path.join(ROOT, 'node_modules/harfbuzzjs/dist/harfbuzz.wasm'));

export function bundle() {
  const dir = mkdtempSync(path.join(tmpdir(), 'kvr-text-'));
  const out = path.join(dir, 'text.js.gz');
  try {
    execFileSync('node', [path.join(ROOT, 'tools/bundle-script.mjs'), path.join(ROOT, 'geometry/text/main.mjs'), out]);
    return readFileSync(out);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

// A loaded program: build(request, fonts) answers what `__kvr_build` resolves with, or throws
// the program's error text as an Error.
export function session(program = bundle()) {
  const context = createContext({});
  runInContext(hostShims(), context);
  runInContext(gunzipSync(program).toString('utf8'), context);
  // Arrays of the program's own realm, as the host makes them.
  const Bytes = runInContext('Uint8Array', context);
  return {
    async build(request, fonts = {}) {
      const table = { '__manifold.wasm': new Bytes(WASM), '__harfbuzz.wasm': new Bytes(SHAPER) };
      for (const [name, bytes] of Object.entries(fonts)) table[name] = new Bytes(bytes);
      context.__kvr_font_bytes = table;
      context.__kvr_request = JSON.stringify(request);
      const text = await runInContext(
        'Promise.resolve(globalThis.__kvr_build(JSON.parse(globalThis.__kvr_request))).then((x) => JSON.stringify(x))',
        context,
      );
      return JSON.parse(text);
    },
  };
}

export const preset = (product, changes = {}) => ({ ...catalog.presets[product], ...changes });

// The box round a built part's corners, and its size along each axis.
export const box = (part) => extent(part.triangles);
