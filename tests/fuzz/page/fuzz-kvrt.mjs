// Seeded random mutation of timetable preview messages ("KVRT") through the page's strict reader.
//   node tests/fuzz/page/fuzz-kvrt.mjs SECONDS [SEED]
// The seeds are the messages the native writer's own tests produce (the shared fixture file). Every
// input must end in a value or in the reader's fixed message; a header that is not JSON may raise
// the JSON parser's own SyntaxError, as the format says. Anything else (a TypeError, a RangeError, a
// thrown non-Error, a value whose part triangles are not a Float32Array) is a fault of ours; the
// first is written to page-kvrt-crash-<n>.kvrt and ends the run with status 1.
import { seeded } from "./random.mjs";
import { readFileSync, writeFileSync } from "node:fs";
import { PREVIEW_ERROR, readTimetablePreview } from "../../../web/timetable/previewReader.js";

const seconds = Number(process.argv[2] ?? 5);
const seedUsed = Number(process.argv[3] ?? 20261216) >>> 0;
const { random, below, pick } = seeded(seedUsed);

function assemble({ header, padding, data }) {
  const head = new TextEncoder().encode(header);
  const floats = Buffer.from(data, "base64");
  const out = new Uint8Array(8 + head.length + padding + floats.length);
  out.set(new TextEncoder().encode("KVRT"), 0);
  new DataView(out.buffer).setUint32(4, head.length, true);
  out.set(head, 8);
  out.set(floats, 8 + head.length + padding);
  return out;
}
const cases = JSON.parse(readFileSync(new URL("../../fixtures/timetable_preview/cases.json", import.meta.url), "utf8"));
const seeds = cases.filter((c) => c.message).map((c) => ({ header: c.message.header, padding: c.message.padding, data: c.message.data }));

const TOKENS = ['"', "{", "}", "[", "]", ",", ":", "null", "-1", "1e400", "9.0", "0", "NaN", '"triangleCounts":[1]', '"parts":{}', "\\u0000", "\uD800"];

// Mostly a changed header with the length field kept true (so the reader gets past the frame), or
// changed counts; sometimes raw bytes anywhere, length field included.
function mutate(seed) {
  if (random() < 0.3) {
    const bytes = assemble(seed);
    for (let n = 1 + below(6); n > 0; n--) {
      const at = below(bytes.length);
      bytes[at] = below(3) === 0 ? 0xff : bytes[at] ^ (1 << below(8));
    }
    return random() < 0.2 ? bytes.slice(0, below(bytes.length + 1)) : bytes;
  }
  let header = seed.header;
  for (let n = 1 + below(3); n > 0; n--) {
    const at = below(header.length + 1);
    header = below(2) ? header.slice(0, at) + pick(TOKENS) + header.slice(at) : header.slice(0, at) + header.slice(at + 1 + below(8));
  }
  const padding = (4 - ((8 + new TextEncoder().encode(header).length) % 4)) % 4;
  return assemble({ header, padding, data: seed.data });
}

let runs = 0;
let finding = null;
let input = null;
const end = Date.now() + seconds * 1000;
while (Date.now() < end && !finding) {
  input = mutate(pick(seeds));
  runs++;
  try {
    const read = readTimetablePreview(input.buffer.slice(input.byteOffset, input.byteOffset + input.byteLength));
    if (!Array.isArray(read.parts) || read.parts.some((p) => !(p.triangles instanceof Float32Array))) finding = "a value without its triangles";
  } catch (error) {
    const allowed = error instanceof Error && ((error.constructor === Error && error.message === PREVIEW_ERROR) || error instanceof SyntaxError);
    if (!allowed) finding = `${error?.constructor?.name}: ${error?.message ?? error}`;
  }
}
if (finding) {
  const file = `page-kvrt-crash-${seedUsed}-${runs}.kvrt`;
  writeFileSync(file, input);
  console.error(`finding (seed ${seedUsed}, input in ${file}): ${finding}`);
}
console.log(`page-kvrt: ${runs} runs in ${seconds} s (seed ${seedUsed})`);
process.exit(finding ? 1 : 0);
