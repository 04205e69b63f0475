// Every font the text studio offers sets a key ring: "HELLO", and "Nguyễn Văn Đức" wherever the
// font has its letters, each part closed as admesh sees it; a font without one of the letters is
// refused with a sentence naming it. The fonts' own tables decide which have the letters: a font
// that lacks none of the text's characters must set it whatever substitutions it carries.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { before, beforeEach, describe, it } from 'node:test';
import { lackingLetters as lacking } from '../maker/test-support.mjs';
import { admeshBatch } from '../timetable/harness.mjs';
import { catalog, libraryFont, preset, session } from './test-host.mjs';

const LATIN = 'HELLO';
const VIETNAMESE = 'Nguyễn Văn Đức';
const INSTALLED = ['/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf', '/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf'];

let host;
let serial = 0;
// Every part goes to admesh, which reads them all once the fonts of a case are built.
let checks = null;
before(() => {
  host = session();
});
beforeEach(() => {
  checks = admeshBatch();
});

const keyRing = (changes, table) =>
  host.build({ _cacheKey: `font${serial++}`, parameters: preset('moc-khoa', { caoChu: 12, ...changes }), revision: 1 }, table);

async function refusal(promise) {
  try {
    await promise;
  } catch (e) {
    return e.message;
  }
  return null;
}

function assertClosed(result, label) {
  for (const part of result.parts) checks.add(`${label}: ${part.name}`, Float32Array.from(part.triangles));
}
function assertChecked() {
  for (const { label, counts } of checks.reports()) {
    for (const [field, value] of Object.entries(counts)) assert.equal(value, 0, `${label}: admesh ${field}`);
  }
}

// One font: the Latin line always, the Vietnamese one when the font has its letters (both in one
// build of two lines), else the refusal naming a letter it lacks.
async function setsBoth(label, changes, table, bytes) {
  const missing = lacking(bytes, VIETNAMESE);
  assert.deepEqual(lacking(bytes, LATIN), [], `${label} lacks Latin capitals`);
  const text = missing.length === 0 ? `${LATIN}\n${VIETNAMESE}` : LATIN;
  const result = await keyRing({ ...changes, chu: text }, table);
  assert.ok(result.parts.some((p) => p.name === 'Chữ'), `${label}: no letters`);
  assertClosed(result, `${label} "${text}"`);
  if (missing.length > 0) {
    const message = await refusal(keyRing({ ...changes, chu: VIETNAMESE }, table));
    assert.match(message ?? '', /^Font không hỗ trợ ký tự: (.)$/u, `${label}: ${message}`);
    assert.ok(missing.includes(message.slice(-1)), `${label} names "${message.slice(-1)}", lacks ${missing.join(' ')}`);
  }
  return missing.length === 0;
}

describe('every font of the text catalog', () => {
  it('sets HELLO and, where it has the letters, Nguyễn Văn Đức on a closed key ring', async () => {
    const vietnamese = [];
    for (const { value } of catalog.fonts) {
      const name = `${value}.ttf`;
      const bytes = libraryFont(name);
      if (await setsBoth(value, { font: value }, { [name]: bytes }, bytes)) vietnamese.push(value);
    }
    // Fonts made for Vietnamese, among them some whose substitution tables once stopped every build.
    for (const font of ['BeVietnamProBold', 'Inter', 'Nunito', 'Oswald', 'Merriweather']) assert.ok(vietnamese.includes(font), font);
    assertChecked();
  });

  it('as do installed fonts handed in under their id and uploaded fonts', async () => {
    const id = `system:${'ab'.repeat(32)}`;
    for (const file of INSTALLED) {
      const bytes = new Uint8Array(readFileSync(file));
      await setsBoth(`${file} installed`, { font: id }, { [id]: bytes }, bytes);
      await setsBoth(`${file} uploaded`, { fontData: Buffer.from(bytes).toString('base64') }, {}, bytes);
    }
    assertChecked();
  });
});
