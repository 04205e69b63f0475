// One session builds board after board, as a project does: each build must free the kernel
// objects it made, so the kernel's heap levels off instead of growing with every board.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { defaults, fontTable, session } from './harness.mjs';

const BOARDS = 40;
const SETTLED_AFTER = 5;

// Forty boards, each with texts of its own, in five shapes (day count and periods), kept small so
// that the run stays short. The first five builds meet every shape, so a later board needs no
// more room than one already built: a heap that still grows holds what earlier builds left.
function board(i) {
  const settings = defaults();
  const shape = i % SETTLED_AFTER;
  settings.tieuDe.chu = `THỜI KHOÁ BIỂU ${i + 1}`;
  settings.khungTen.the.chu = `Lớp ${(i % 12) + 1}A${i}`;
  settings.ngay.so = 2 + shape;
  settings.buoi[0].soTiet = 1 + (shape % 3);
  settings.buoi[1].soTiet = 1 + ((shape + 1) % 2);
  return { settings, machine: 'bambu', stickers: null };
}

test('forty different boards in one session keep the kernel heap within 10 % of its level after the fifth', async () => {
  const host = await session();
  const heaps = [];
  for (let i = 0; i < BOARDS; i += 1) {
    const request = board(i);
    await host.run({ ...request, _cacheKey: `board-${i}`, _binary: true }, fontTable(request.settings));
    heaps.push(host.heapBytes());
  }
  const settled = heaps[SETTLED_AFTER - 1];
  const mb = (bytes) => (bytes / 1048576).toFixed(1);
  const peak = Math.max(...heaps);
  assert.ok(peak <= settled * 1.1,
    `the kernel heap grew from ${mb(settled)} MB after board ${SETTLED_AFTER} to ${mb(peak)} MB: ${heaps.map(mb).join(' ')}`);
});
