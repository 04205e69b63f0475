// Every font of the timetable catalog sets a board: the title "HELLO", the day labels and a
// subject card "Nguyễn Văn Đức", each part closed as admesh sees it. Where the font lacks a
// letter of the card (its own character map decides), the board says which; where it lacks none,
// nothing is said about the font, whatever substitutions the font carries.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { before, describe, it } from 'node:test';
import { lackingLetters } from '../maker/test-support.mjs';
import { ROOT, admeshBatch, defaults, fontTable, readReply, session } from './harness.mjs';

const catalog = JSON.parse(readFileSync(join(ROOT, 'data/timetable-catalog.json'), 'utf8'));
const CARD = 'Nguyễn Văn Đức';

let host;
before(async () => {
  host = await session();
});

// A small board of three days and one period, every text of it in the font.
function board(font) {
  const s = defaults();
  s.ngay.so = 3;
  s.buoi[0].soTiet = 1;
  s.buoi[1].bat = false;
  s.khungTen.bat = false;
  s.tieuDe.chu = 'HELLO';
  s.monHoc.bat = true;
  s.monHoc.ds = [{ ten: CARD, so: 1 }];
  s.tieuDe.font = s.ngay.font = s.monHoc.font = font;
  return s;
}

describe('every font of the timetable catalog', () => {
  it('sets a closed board, naming the letters it lacks', async () => {
    // admesh reads every part once the boards are built.
    const checks = admeshBatch();
    for (const { ma } of catalog.fonts) {
      const settings = board(ma);
      const fonts = fontTable(settings);
      const file = catalog.fonts.find((f) => f.ma === ma).tep;
      const answer = await host.run({ settings, machine: 'bambu', stickers: null, _cacheKey: ma, _binary: true }, fonts);
      const { header, parts } = readReply(answer);
      for (const name of ['Chữ ngày', 'Chữ tiêu đề']) assert.ok(parts.some((p) => p.name === name), `${ma}: no ${name}`);
      for (const part of parts) checks.add(`${ma}: ${part.name}`, part.triangles);
      const lacking = lackingLetters(fonts[file], CARD);
      const told = header.warnings.filter((w) => w.startsWith('Font của'));
      if (lacking.length === 0) {
        assert.deepEqual(told, [], ma);
      } else {
        for (const ch of lacking) assert.ok(told.some((w) => w.includes(ch)), `${ma} lacks ${ch}: ${told.join(' | ')}`);
      }
    }
    for (const { label, counts } of checks.reports()) {
      for (const [field, value] of Object.entries(counts)) assert.equal(value, 0, `${label}: admesh ${field}`);
    }
  });
});
