// Seeded random mutation of 3MF packages through the page's 3MF readers (the export pipeline's
// normaliser, the device preparation, the four-head conversion and the SCAD template unpacker),
// run under node with happy-dom's XML parser, as the page runs them in the web view.
//   node tests/fuzz/page/fuzz-3mf.mjs SECONDS [SEED]
// Every input must end in a value or in an Error of the readers' own (a Vietnamese sentence, not
// a library's English):
// a TypeError, RangeError or any other thrown value is a fault of ours, and so is an input that
// takes more than a few seconds of processor time. The first finding is written to
// page-3mf-crash-<seed>-<n>.3mf and ends the run with status 1.
import { seeded } from "./random.mjs";
import { Window } from "happy-dom";
import { strToU8, unzipSync, zipSync } from "fflate";
import { readFileSync, readdirSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { Worker, isMainThread, parentPort, workerData } from "node:worker_threads";

// happy-dom keeps what its XML parser made for as long as its process lives (the web view frees it
// as garbage), so the inputs run in workers of CHUNK seconds each, one after another, each ended
// and its memory freed before the next starts.
const CHUNK = 20;
if (isMainThread) {
  const total = Number(process.argv[2] ?? 5);
  const first = Number(process.argv[3] ?? 20261216) >>> 0;
  const kinds = new Map();
  let runs = 0;
  let failed = false;
  for (let chunk = 0, left = total; left > 0 && !failed; chunk++, left -= CHUNK) {
    const worker = new Worker(new URL(import.meta.url), { workerData: { seconds: Math.min(CHUNK, left), seed: (first + chunk) >>> 0 } });
    const report = await new Promise((resolve) => {
      let last = null;
      worker.on("message", (m) => (last = m));
      worker.on("error", (e) => (last = { runs: 0, kinds: [], finding: `worker: ${e?.stack ?? e}` }));
      worker.on("exit", () => resolve(last ?? { runs: 0, kinds: [], finding: "worker ended without a report" }));
    });
    runs += report.runs;
    for (const [m, n] of report.kinds) kinds.set(m, (kinds.get(m) ?? 0) + n);
    if (report.finding) {
      console.error(report.finding);
      failed = true;
    }
  }
  console.log(`page-3mf: ${runs} runs in ${total} s (seed ${first}), ${kinds.size} distinct rejections`);
  if (process.env.VARNOK_FUZZ_VERBOSE) for (const [m, n] of [...kinds].sort((a, b) => b[1] - a[1])) console.log(`  ${n}\t${m}`);
  process.exit(failed ? 1 : 0);
}

const window = new Window();
globalThis.DOMParser = window.DOMParser;
globalThis.XMLSerializer = window.XMLSerializer;

const { normalise } = await import("../../../web/export/normalise-3mf.js");
const { prepareDeviceExport } = await import("../../../web/export/device-export.js");
const { convertToU1, U1_DEFAULTS } = await import("../../../web/export/u1-convert.js");
const { recolour3mf } = await import("../../../web/templates/scad3mf.js");
const { printerPresets } = await import("../../../web/export/presets.js");

// A fixed default seed, as the native driver has: a CI run covers the same inputs every time.
const { seconds } = workerData;
const seedUsed = workerData.seed;
const { random, below, pick } = seeded(seedUsed);

const corpusDir = join(dirname(fileURLToPath(import.meta.url)), "corpus-3mf");
const seeds = readdirSync(corpusDir).sort().map((name) => new Uint8Array(readFileSync(join(corpusDir, name))));

// Pieces that move an XML reader or a number parser off its usual path.
const TOKENS = [
  "<", ">", "&", "\"", "'", "&amp;", "&#0;", "&#xD800;", "]]>", "<!--", "<![CDATA[", "<?xml version=\"1.0\"?>",
  "<object id=\"1\" type=\"model\">", "</object>", "<mesh>", "<vertices>", "<triangle v1=\"0\" v2=\"1\" v3=\"9\"/>",
  "<item objectid=\"99\"/>", "<component objectid=\"1\"/>", "<basematerials id=\"1\">", "<base displaycolor=\"#GGGGGG\"/>",
  "pid=\"1\"", "pindex=\"-1\"", "p1=\"1e400\"", "transform=\"1 0 0 0 1 0 0 0 1 NaN 0 0\"", "NaN", "1e400", "-0",
  "99999999999999999999", "\u0000", "\uFFFF", "\uD800", "{", "}", "[", "]", "null", "\"filament_colour\":5",
  "\"printable_area\":[\"0x0\"]", "<plate>", "<metadata key=\"\" value=\"\"/>", "x", "",
];

function mutateText(source) {
  let s = source;
  for (let n = 1 + below(4); n > 0; n--) {
    const at = below(s.length + 1);
    switch (below(5)) {
      case 0: s = s.slice(0, at) + pick(TOKENS) + s.slice(at); break;
      case 1: s = s.slice(0, at) + s.slice(Math.min(s.length, at + 1 + below(64))); break;
      case 2: { const from = below(s.length + 1); s = s.slice(0, at) + s.slice(from, from + below(256)) + s.slice(at); break; }
      case 3: s = s.slice(0, at); break;
      default: s = s.slice(0, at) + String.fromCharCode(below(0x10000)) + s.slice(at + 1);
    }
  }
  return s;
}

function mutateBytes(bytes) {
  const out = Array.from(bytes);
  for (let n = 1 + below(8); n > 0; n--) {
    const at = below(out.length + 1);
    switch (below(4)) {
      case 0: if (out.length) out[at % out.length] ^= 1 << below(8); break;
      case 1: out.splice(at, 1 + below(16)); break;
      case 2: out.splice(at, 0, ...Array.from({ length: 1 + below(16) }, () => below(256))); break;
      default: out.length = at;
    }
  }
  return new Uint8Array(out);
}

// Mostly structure-aware (unzip, change an entry, zip again) so that the readers' own code is
// reached, not only the ZIP layer; sometimes raw bytes, so that the ZIP layer is exercised too.
function mutate(seed) {
  if (random() < 0.25) return mutateBytes(seed);
  let entries;
  try {
    entries = unzipSync(seed);
  } catch {
    return mutateBytes(seed);
  }
  const names = Object.keys(entries);
  const files = {};
  for (const name of names) files[name] = entries[name];
  for (let n = 1 + below(2); n > 0; n--) {
    const name = pick(names);
    const choice = below(10);
    if (choice === 0) delete files[name];
    else if (choice === 1) files[mutateText(name)] = files[name] ?? new Uint8Array();
    else files[name] = strToU8(mutateText(new TextDecoder().decode(entries[name])));
  }
  return zipSync(files, { level: 0 });
}

const READERS = [
  ["normalise", (bytes) => normalise(bytes, "x.3mf")],
  ["normalise-zip", (bytes) => normalise(zipSync({ "a.3mf": bytes }, { level: 0 }), "x.zip")],
  ["device", (bytes) => prepareDeviceExport(bytes, "x.3mf", printerPresets[0].id)],
  ["u1", (bytes) => convertToU1(bytes, U1_DEFAULTS)],
  ["template", (bytes) => recolour3mf(bytes, [{ palette: "#E8784C", value: "#112233" }])],
];

const SLOW_MS = 5000;
let runs = 0;
const kinds = new Map();
const end = Date.now() + seconds * 1000;
let failed = null;
while (Date.now() < end && !failed) {
  const input = mutate(pick(seeds));
  for (const [name, read] of READERS) {
    const started = process.cpuUsage();
    let finding = null;
    try {
      read(input);
    } catch (error) {
      if (!(error instanceof Error) || error.constructor !== Error) finding = `${name}: ${error?.constructor?.name}: ${error?.message ?? error}`;
      // A message without a single Vietnamese letter is a library's own, shown to the user as is.
      else if (/^[\x00-\x7f]*$/.test(error.message)) finding = `${name}: untranslated rejection: ${error.message}`;
      else kinds.set(error.message, (kinds.get(error.message) ?? 0) + 1);
    }
    // Processor time, not wall time: a busy machine must not turn a slow-looking input into a finding.
    const spent = process.cpuUsage(started);
    const took = Math.round((spent.user + spent.system) / 1000);
    if (!finding && took > SLOW_MS) finding = `${name}: took ${took} ms of processor time`;
    runs++;
    if (finding) {
      const file = `page-3mf-crash-${seedUsed}-${runs}.3mf`;
      writeFileSync(file, input);
      failed = `finding (seed ${seedUsed}, input in ${file}): ${finding}`;
      break;
    }
  }
}
parentPort.postMessage({ runs, kinds: [...kinds], finding: failed || null });
