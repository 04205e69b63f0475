// Bundles one geometry program into a single classic script, the form the native script host
// evaluates, and writes it gzip-compressed. Prelude files (classic scripts, such as an emscripten
// module that defines its factory as a global) are put before the bundle unchanged.
//   node tools/bundle-script.mjs <entry.mjs> <out.js.gz> [prelude.js]...
import { build } from 'esbuild';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname } from 'node:path';
import { gzipSync } from 'node:zlib';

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
  external: ['node:*'],
  define: { 'import.meta.url': '"file:///geometry.js"' },
});
mkdirSync(dirname(out), { recursive: true });
const code = result.outputFiles[0].contents;
const whole = preludes.length === 0 ? code : Buffer.concat([...preludes.flatMap((f) => [readFileSync(f), Buffer.from('\n')]), code]);
writeFileSync(out, gzipSync(whole, { level: 9 }));
