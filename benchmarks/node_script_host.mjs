// The reference side of benchmarks/script_build_vs_node.mjs: the geometry program the executable
// embeds (build/geometry/PRODUCT.js.gz, the very bytes), run under node the way the native job
// runs it in JavaScriptCore, and spoken to the way `varnok-invoke --steps -` is spoken to, so that
// both sides of the benchmark are timed by the same code.
//
//   node benchmarks/node_script_host.mjs timetable|text [BUILD_DIR] [PROGRAM]
//
// Standard input holds one step a line, {"tag": T, "argsFile": FILE, "out": FILE?}: FILE is the
// command's own arguments ({connection, request, projectId, jobId}, as build_local_timetable or
// build_local_text take them). Each build does what the native job does around the program: it
// reads the arguments, makes the script request with its cache key (the digest of the request's
// JSON text), copies every font and WebAssembly module into the context as fresh arrays (the host
// copies them into the engine for every build), evaluates the build and takes the answer as JSON
// text. The fonts come from the font pack the executable reads. The answer line is {"tag": T,
// "chars": N} (the length of the answer's JSON text), or {"tag": T, "error": TEXT}; with "out"
// the JSON text is also written to that file, for a comparison outside the timing. PROGRAM runs
// another gzip-compressed program in place of the built one; when it leaves the program's own
// time of a build in `__kvr_program_ms`, the answer line carries it as "programMs".
import { createHash } from "node:crypto";
import { openSync, readFileSync, readSync, writeFileSync } from "node:fs";
import path from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";
import { createContext, runInContext } from "node:vm";
import { gunzipSync } from "node:zlib";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const product = process.argv[2];
const buildDir = path.resolve(root, process.argv[3] ?? "build");
if (product !== "timetable" && product !== "text") {
  console.error("usage: node benchmarks/node_script_host.mjs timetable|text [BUILD_DIR]");
  process.exit(2);
}

// The host's shim script, the one the native side evaluates before every program.
function hostShims() {
  const source = readFileSync(path.join(root, "src/native_js/shims.cpp"), "utf8");
  const start = source.indexOf('R"js(') + 5;
  return source.slice(start, source.indexOf(')js"', start));
}

// The pack's table of contents, then each font the builds ask for, read from its place in the
// pack once and kept (the native side keeps the whole pack in memory once it has read it).
const packFile = path.join(buildDir, "resources/fonts-characters.kvrpack");
const packFd = openSync(packFile, "r");
const head = Buffer.alloc(12);
readSync(packFd, head, 0, 12, 0);
const tocLength = head.readUInt32LE(8);
const tocBytes = Buffer.alloc(tocLength);
readSync(packFd, tocBytes, 0, tocLength, 12);
const toc = JSON.parse(tocBytes.toString("utf8"));
const fonts = new Map();
function packFont(name) {
  if (fonts.has(name)) return fonts.get(name);
  const entry = toc.find((f) => f.name === name);
  if (!entry) throw new Error(`${name} is not in the font pack`);
  const bytes = Buffer.alloc(entry.length);
  readSync(packFd, bytes, 0, entry.length, 12 + tocLength + entry.offset);
  fonts.set(name, bytes);
  return bytes;
}
const modules = {
  "__manifold.wasm": readFileSync(path.join(root, "node_modules/manifold-3d/manifold.wasm")),
  "__harfbuzz.wasm": readFileSync(path.join(root, "node_modules/harfbuzzjs/dist/harfbuzz.wasm")),
};

// The font file names a request needs, as the native job's font set picks them.
const catalogs = {
  timetable: JSON.parse(readFileSync(path.join(root, "data/timetable-catalog.json"), "utf8")),
  text: JSON.parse(readFileSync(path.join(root, "data/text-catalog.json"), "utf8")),
};
function fontNames(request) {
  if (product === "timetable") {
    const s = request.settings;
    const codes = [s.ngay.font, s.tieuDe.font, s.monHoc.font, s.khungTen.the.font, s.nhanBuoi.font];
    return [...new Set(codes.map((code) => catalogs.timetable.fonts.find((f) => f.ma === code).tep))].sort();
  }
  const p = request.parameters;
  const wanted = [p.fontData ? "" : (p.font ?? "BeVietnamProBold"), p.fontPhu ?? ""].filter(Boolean);
  return [...new Set(wanted.map((n) => (/\.(ttf|otf)$/.test(n) ? n : `${n}.ttf`)))].sort();
}

// The request the program receives, beside its cache key.
function scriptRequest(request) {
  const key = createHash("sha256").update(JSON.stringify(request)).digest("hex");
  if (product === "timetable") {
    return { settings: request.settings, machine: request.machine, stickers: request.stickers, _cacheKey: key, _binary: true };
  }
  return { parameters: request.parameters, revision: request.revision, _cacheKey: key };
}

const context = createContext({});
runInContext(hostShims(), context);
const program = process.argv[4] ?? path.join(buildDir, "geometry", `${product}.js.gz`);
runInContext(gunzipSync(readFileSync(program)).toString("utf8"), context);
// Arrays of the program's own realm, as the host makes them.
const Bytes = runInContext("Uint8Array", context);

async function build(args) {
  const request = scriptRequest(args.request);
  const table = {};
  for (const name of fontNames(args.request)) table[name] = new Bytes(packFont(name));
  for (const [name, bytes] of Object.entries(modules)) table[name] = new Bytes(bytes);
  context.__kvr_font_bytes = table;
  context.__kvr_request = JSON.stringify(request);
  return runInContext(
    "Promise.resolve(globalThis.__kvr_build(JSON.parse(globalThis.__kvr_request))).then((x) => JSON.stringify(x))",
    context,
  );
}

// One build at a time, in the order the steps come, as one job slot runs them.
let queue = Promise.resolve();
createInterface({ input: process.stdin }).on("line", (line) => {
  if (!line.trim()) return;
  const step = JSON.parse(line);
  queue = queue.then(async () => {
    let answer;
    try {
      const text = await build(JSON.parse(readFileSync(step.argsFile, "utf8")));
      if (step.out) writeFileSync(step.out, text);
      answer = { tag: step.tag, chars: text.length, programMs: context.__kvr_program_ms };
    } catch (e) {
      answer = { tag: step.tag, error: String(e?.message ?? e) };
    }
    process.stdout.write(`${JSON.stringify(answer)}\n`);
  });
});
