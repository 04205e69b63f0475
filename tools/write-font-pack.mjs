#!/usr/bin/env node
// Writes a "KVRFONT1" font pack: the magic, the index length (32-bit little-endian), a compact
// JSON index of {name, offset, length} with offsets counted from the start of the data area as
// running sums of the lengths, then the font files back to back in index order. Also writes
// "<pack>.sha256" (sha256sum form), which the resource loader uses to find the pack in the
// resource cache when the resource folder lacks it.
//
// usage: node tools/write-font-pack.mjs --list tools/fonts-characters.json --root . --out build/resources/fonts-characters.kvrpack
import { createHash } from 'node:crypto';
import { mkdirSync, readFileSync, renameSync, writeFileSync } from 'node:fs';
import { basename, dirname, resolve } from 'node:path';

const MAX_PACK = 67_108_864;
const MAX_INDEX = 65_536;
const MAX_ENTRIES = 200;
const MAX_FONT = 33_554_432;

function args() {
  const out = {};
  const argv = process.argv.slice(2);
  for (let i = 0; i < argv.length; i += 2) out[argv[i].replace(/^--/, '')] = argv[i + 1];
  for (const key of ['list', 'root', 'out']) if (!out[key]) throw new Error(`missing --${key}`);
  return out;
}

// The reader's name rules, checked here so that a bad list fails the build, not a user's job.
function checkName(name, seen) {
  const chars = [...name];
  if (chars.length < 1 || chars.length > 160) throw new Error(`name length: ${name}`);
  if (/[\/\\\u0000-\u001f\u007f-\u009f]/u.test(name) || name.includes('..')) throw new Error(`bad name: ${name}`);
  const lower = name.toLowerCase();
  if (!lower.endsWith('.ttf') && !lower.endsWith('.otf')) throw new Error(`not .ttf or .otf: ${name}`);
  if (seen.has(lower)) throw new Error(`two entries named ${name}`);
  seen.add(lower);
}

function writeAtomically(path, bytes) {
  const tmp = `${path}.tmp-${process.pid}`;
  writeFileSync(tmp, bytes);
  renameSync(tmp, path);
}

const { list, root, out } = args();
const { fonts } = JSON.parse(readFileSync(list, 'utf8'));
if (!Array.isArray(fonts) || fonts.length < 1 || fonts.length > MAX_ENTRIES) throw new Error('1 to 200 fonts');

const seen = new Set();
const index = [];
const files = [];
let offset = 0;
for (const { name, source } of fonts) {
  checkName(name, seen);
  const bytes = readFileSync(resolve(root, source));
  if (bytes.length < 1 || bytes.length > MAX_FONT) throw new Error(`${source}: ${bytes.length} bytes`);
  index.push({ name, offset, length: bytes.length });
  files.push(bytes);
  offset += bytes.length;
}
const indexBytes = Buffer.from(JSON.stringify(index), 'utf8');
if (indexBytes.length > MAX_INDEX) throw new Error(`index of ${indexBytes.length} bytes`);
const header = Buffer.alloc(12);
header.write('KVRFONT1', 0, 'ascii');
header.writeUInt32LE(indexBytes.length, 8);
const pack = Buffer.concat([header, indexBytes, ...files]);
if (pack.length > MAX_PACK) throw new Error(`pack of ${pack.length} bytes`);

mkdirSync(dirname(out), { recursive: true });
writeAtomically(out, pack);
const digest = createHash('sha256').update(pack).digest('hex');
writeAtomically(`${out}.sha256`, `${digest}  ${basename(out)}\n`);
console.log(`${basename(out)}: ${fonts.length} fonts, ${pack.length} bytes, sha256 ${digest}`);
