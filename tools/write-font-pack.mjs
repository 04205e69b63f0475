#!/usr/bin/env node
// Writes a "KVRFONT1" font pack: the magic, the index length (32-bit little-endian), a compact
// JSON index of {name, offset, length} with offsets counted from the start of the data area as
// running sums of the lengths, then the font files back to back in index order. Also writes
// "<pack>.sha256" (sha256sum form), which the resource loader uses to find the pack in the
// resource cache when the resource folder lacks it.
//
// A font listed with "source" is packed as the installed file is. A font listed with "webFont"
// comes from a web font package that holds it only as WOFF pieces, one per character range; the
// pieces of the listed weight and style are joined into one TrueType file (tools/join-web-font.py,
// with Debian's fontTools) in the --work folder, several at a time, and that file is packed.
//
// Before packing, every font that a catalog names (the text catalog, which the keycap and charm
// workspace shares, the timetable catalog and the documents' default fonts) must be in the list:
// a catalog change that names a font the pack lacks fails the build with the fonts it misses.
//
// usage: node tools/write-font-pack.mjs --list tools/fonts-characters.json --root . \
//          --work build/fonts-joined --out build/resources/fonts-characters.kvrpack
import { execFile } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, readFileSync, renameSync, writeFileSync } from 'node:fs';
import { availableParallelism } from 'node:os';
import { basename, dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { promisify } from 'node:util';

const MAX_PACK = 67_108_864;
const MAX_INDEX = 65_536;
const MAX_ENTRIES = 200;
const MAX_FONT = 33_554_432;

function args() {
  const out = {};
  const argv = process.argv.slice(2);
  for (let i = 0; i < argv.length; i += 2) out[argv[i].replace(/^--/, '')] = argv[i + 1];
  for (const key of ['list', 'root', 'out', 'work']) if (!out[key]) throw new Error(`missing --${key}`);
  return out;
}

// The file name a catalog's font value stands for: the value itself when it ends in ".ttf" or
// ".otf" in any letter case, else the value and ".ttf", as the builders look fonts up.
function fileOf(value) {
  return /\.(ttf|otf)$/i.test(value) ? value : `${value}.ttf`;
}

// Every font file name the catalogs name, each with where it is named.
async function catalogFonts(root) {
  const named = new Map();
  const add = (file, where) => {
    if (!named.has(file)) named.set(file, where);
  };
  const readJson = (path) => JSON.parse(readFileSync(resolve(root, path), 'utf8'));
  for (const { value } of readJson('data/text-catalog.json').fonts) add(fileOf(value), 'data/text-catalog.json');
  for (const { tep } of readJson('data/timetable-catalog.json').fonts) add(tep, 'data/timetable-catalog.json');
  const imported = async (path) => import(pathToFileURL(resolve(root, path)).href);
  const { MAKER_TEXT_DEFAULTS } = await imported('web/storage/makerDocument.js');
  add(fileOf(MAKER_TEXT_DEFAULTS.font), 'web/storage/makerDocument.js');
  const { CHARACTER_DEFAULTS } = await imported('web/storage/manufacturingDocument.js');
  add(fileOf(CHARACTER_DEFAULTS.font), 'web/storage/manufacturingDocument.js');
  return named;
}

// The WOFF pieces of one face of a web font package, the package's default range first.
function webFontPieces(root, { name, webFont, weight, italic }) {
  const folder = resolve(root, webFont);
  const meta = JSON.parse(readFileSync(join(folder, 'metadata.json'), 'utf8'));
  const style = italic ? 'italic' : 'normal';
  if (!meta.weights.includes(weight) || !meta.styles.includes(style)) {
    throw new Error(`${name}: ${webFont} has no ${weight} ${style} face`);
  }
  const subsets = [meta.defSubset, ...meta.subsets.filter((s) => s !== meta.defSubset)];
  return subsets.map((subset) => {
    const piece = join(folder, 'files', `${meta.id}-${subset}-${weight}-${style}.woff`);
    if (!existsSync(piece)) throw new Error(`${name}: ${piece} is missing`);
    return piece;
  });
}

// Joins the web fonts, a few at a time and those of most pieces first; resolves to the joined
// file of each font name.
async function joinWebFonts(root, work, python, fonts) {
  const run = promisify(execFile);
  const script = resolve(dirname(fileURLToPath(import.meta.url)), 'join-web-font.py');
  const queue = fonts
    .filter((font) => font.webFont)
    .map((font) => ({ font, pieces: webFontPieces(root, font) }))
    .sort((a, b) => b.pieces.length - a.pieces.length);
  const joined = new Map();
  mkdirSync(work, { recursive: true });
  const worker = async () => {
    for (let job = queue.shift(); job; job = queue.shift()) {
      const target = join(work, job.font.name);
      await run(python, [script, target, ...job.pieces]).catch((e) => {
        throw new Error(`${job.font.name}: ${e.stderr || e.message}`);
      });
      joined.set(job.font.name, target);
    }
  };
  await Promise.all(Array.from({ length: Math.min(4, availableParallelism()) }, worker));
  return joined;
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

const { list, root, out, work, python = '/usr/bin/python3' } = args();
const { fonts } = JSON.parse(readFileSync(list, 'utf8'));
if (!Array.isArray(fonts) || fonts.length < 1 || fonts.length > MAX_ENTRIES) throw new Error('1 to 200 fonts');

const seen = new Set();
for (const { name, source, webFont } of fonts) {
  checkName(name, seen);
  if (!source === !webFont) throw new Error(`${name}: give either a source or a webFont`);
}
const listed = new Set(fonts.map((f) => f.name));
const missing = [...(await catalogFonts(root))].filter(([file]) => !listed.has(file));
if (missing.length > 0) {
  throw new Error(`the pack lacks fonts that catalogs name: ${missing.map(([file, where]) => `${file} (${where})`).join(', ')}`);
}

const joined = await joinWebFonts(root, work, python, fonts);
const index = [];
const files = [];
let offset = 0;
for (const { name, source } of fonts) {
  const path = source ? resolve(root, source) : joined.get(name);
  const bytes = readFileSync(path);
  if (bytes.length < 1 || bytes.length > MAX_FONT) throw new Error(`${path}: ${bytes.length} bytes`);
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
