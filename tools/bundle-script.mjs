// Bundles one geometry program into a single classic script, the form the native script host
// evaluates, and writes it gzip-compressed. Prelude files (classic scripts, such as an emscripten
// module that defines its factory as a global) are put before the bundle unchanged.
//   node tools/bundle-script.mjs <entry.mjs> <out.js.gz> [prelude.js]...
import { build } from 'esbuild';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname } from 'node:path';
import { gzipSync } from 'node:zlib';

// harfbuzzjs brings its WebAssembly module up with a top-level await as it is imported, which a
// classic script cannot hold, and would fetch the module's bytes itself. The programs bring it up
// from the bytes the host hands in: the await becomes an exported initialiser.
const HARFBUZZ_START = 'init(await createHarfBuzz());';
const harfbuzzStart = {
  name: 'harfbuzz-start',
  setup(b) {
    b.onLoad({ filter: /[\\/]harfbuzzjs[\\/]dist[\\/]index\.mjs$/ }, ({ path }) => {
      const source = readFileSync(path, 'utf8');
      if (!source.includes(HARFBUZZ_START)) throw new Error(`harfbuzzjs: no "${HARFBUZZ_START}" in ${path}`);
      const contents = source.replace(HARFBUZZ_START, 'export { init as initHarfBuzz, createHarfBuzz };');
      return { contents, loader: 'js' };
    });
  },
};

const [entry, out, ...preludes] = process.argv.slice(2);
if (!entry || !out) {
  console.error('usage: bundle-script.mjs <entry> <out.js.gz>');
  process.exit(2);
}

const result = await build({
  entryPoints: [entry],
  bundle: true,
  format: 'iife',
  platform: 'neutral',
  // The neutral platform resolves no package entry by default; the libraries the programs use
  // (opentype.js, node-qrcode and its helpers) name theirs only through these fields.
  mainFields: ['module', 'main'],
  write: false,
  legalComments: 'none',
  logLevel: 'warning',
  // Emscripten's loaders import node's modules only on their node path, which the host never
  // takes; leave those imports alone. They also locate the .wasm beside themselves through
  // import.meta.url, which a classic script lacks; the host hands the bytes in instead.
  // harfbuzzjs's loader asks for node's "module" the same way.
  external: ['node:*', 'module'],
  define: { 'import.meta.url': '"file:///geometry.js"' },
  plugins: [harfbuzzStart],
});
mkdirSync(dirname(out), { recursive: true });
const code = result.outputFiles[0].contents;
const whole = preludes.length === 0 ? code : Buffer.concat([...preludes.flatMap((f) => [readFileSync(f), Buffer.from('\n')]), code]);
writeFileSync(out, gzipSync(whole, { level: 9 }));
