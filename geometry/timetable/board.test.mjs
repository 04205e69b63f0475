// The timetable script run as the native host runs it: boards that are closed solids of the
// layout's size, settings that change the board as their labels say, and the 3MF export.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { before, describe, test } from 'node:test';
import { strFromU8, unzipSync } from 'fflate';
import { admesh, bounds, defaults, fontTable, nativeLayout, openEdges, readReply, session } from './harness.mjs';

let host;
before(async () => {
  host = await session();
});

function request(tweak = () => {}, stickers = null) {
  const settings = defaults();
  tweak(settings);
  return { settings, machine: 'bambu', stickers };
}

async function buildOf(req, key = 'key', fonts = fontTable(req.settings)) {
  const answer = await host.run({ ...req, _cacheKey: key, _binary: true }, fonts);
  return readReply(answer);
}

// The layout's board size in closed form, for runs without the native check tool.
function expectedSize(req) {
  const native = nativeLayout({ settings: req.settings, machine: req.machine, stickers: req.stickers });
  if (native) return native;
  const s = req.settings;
  const n = Math.min(7, Math.max(1, Math.round(s.ngay.so)));
  let left = s.bang.leTrai;
  if (s.nhanBuoi.bat) left = Math.max(left, s.nhanBuoi.rongCot + s.o.khoangCot + s.bang.vien + 0.5);
  const W = s.o.dai * n + s.bang.lePhai + left + s.o.khoangCot * (n - 1);
  const used = s.buoi.filter((b) => b.bat && b.soTiet > 0).map((b) => Math.min(12, Math.max(1, Math.round(b.soTiet))));
  const rows = used.reduce((a, r) => a + r * s.o.rong + (r - 1) * s.o.khoangHang, 0);
  const H = s.bang.leTren + s.ngay.cao + s.ngay.khoangDuoi + rows + (used.length - 1) * s.ngan.khoang + s.bang.leDuoi;
  return { W, H };
}

function boardBox(parts) {
  const outline = parts.filter((p) => p.name.startsWith('Bảng') || p.name.startsWith('Lớp'));
  const boxes = outline.map((p) => bounds(p.triangles));
  return {
    width: Math.max(...boxes.map((b) => b.max[0])) - Math.min(...boxes.map((b) => b.min[0])),
    height: Math.max(...boxes.map((b) => b.max[1])) - Math.min(...boxes.map((b) => b.min[1])),
  };
}

function assertClosed(parts, label) {
  for (const part of parts) {
    assert.ok(part.triangles.length > 0, `${label}: ${part.name} is empty`);
    assert.equal(openEdges(part.triangles), 0, `${label}: ${part.name} has open edges`);
    const report = admesh(part.triangles);
    for (const [field, value] of Object.entries(report)) assert.equal(value, 0, `${label}: admesh ${field} on ${part.name}`);
  }
}

const part = (r, name) => r.parts.find((p) => p.name === name);
const zRange = (p) => {
  const b = bounds(p.triangles);
  return [b.min[2], b.max[2]];
};

// A closed box of the given size with its corner at the origin, as flat triangles.
function box(w, d, h) {
  const v = [[0, 0, 0], [w, 0, 0], [w, d, 0], [0, d, 0], [0, 0, h], [w, 0, h], [w, d, h], [0, d, h]];
  const f = [[0, 2, 1], [0, 3, 2], [4, 5, 6], [4, 6, 7], [0, 1, 5], [0, 5, 4], [1, 2, 6], [1, 6, 5], [2, 3, 7], [2, 7, 6], [3, 0, 4], [3, 4, 7]];
  return f.flatMap((t) => t.flatMap((i) => v[i]));
}

const heart = [
  { color: '#E0457B', triangles: box(10, 10, 3) },
  { color: '#ffffff', triangles: box(4, 4, 3).map((v, i) => (i % 3 === 2 ? v + 3 : v + 3)) },
];

describe('boards of the layout size, closed in every part', () => {
  const cases = [
    ['catalog defaults', () => {}],
    ['three days', (s) => { s.ngay.so = 3; }],
    ['seven days with the session label column', (s) => { s.ngay.so = 7; s.nhanBuoi.bat = true; }],
    ['one session', (s) => { s.buoi[1].bat = false; }],
    ['two sessions, the first of twelve periods', (s) => { s.buoi[0].soTiet = 12; }],
    ['long Vietnamese subject names on cards', (s) => {
      s.monHoc.bat = true;
      s.monHoc.ds = [{ ten: 'Giáo dục công dân và đạo đức', so: 2 }, { ten: 'Hoạt động trải nghiệm, hướng nghiệp', so: 1 }];
    }],
    ['stickers placed and rotated', (s) => {
      s.sticker.ds = [{ ma: 'tim', x: 0, y: 0, xoay: 0, tyLe: 100 }, { ma: 'tim', x: 60, y: -40, xoay: 45, tyLe: 150 }];
    }, { tim: heart }],
    ['an installed font for the title and the name card', (s) => {
      s.tieuDe.font = `system:${'ab'.repeat(32)}`;
      s.khungTen.the.font = s.tieuDe.font;
    }],
    ['stud joint, raised title on a backing, waved dividers, holes, loose labels', (s) => {
      s.ngam.kieu = 'lego';
      s.monHoc.bat = true;
      s.tieuDe.kieu = 'noi';
      s.tieuDe.nen.bat = true;
      s.ngan.kieu = 'song';
      s.treo.bat = true;
      s.ngay.tach = true;
      s.ngay.kieu = 'vi';
    }],
    ['one-piece board, straight two-colour split, frame on the left, three sessions', (s) => {
      s.bang.lopMau = 0;
      s.ngan.kieu = 'hai-mau';
      s.khungTen.viTri = 'trai';
      s.khungTen.the.nen.bat = true;
      s.buoi[2].bat = true;
    }],
  ];
  for (const [name, tweak, stickers] of cases) {
    test(name, async () => {
      const req = request(tweak, stickers ?? null);
      const r = await buildOf(req);
      const want = expectedSize(req);
      const got = boardBox(r.parts);
      assert.ok(Math.abs(got.width - want.W) < 1e-3, `width ${got.width} != ${want.W}`);
      assert.ok(Math.abs(got.height - want.H) < 1e-3, `height ${got.height} != ${want.H}`);
      assert.equal(r.header.measurements.rong, Math.round(want.W * 100) / 100);
      assert.equal(r.header.measurements.cao, Math.round(want.H * 100) / 100);
      assertClosed(r.parts, name);
    });
  }

  test('the reply is what the native preview writer takes: counts of whole triangles, canonical Base64', async () => {
    const answer = await host.run({ ...request(), _cacheKey: 'shape', _binary: true }, fontTable(defaults()));
    const { previewHeader: header, previewData } = answer;
    assert.equal(header.parts.length, header.triangleCounts.length);
    for (const n of header.triangleCounts) assert.ok(Number.isInteger(n) && n >= 9 && n % 9 === 0, `count ${n}`);
    const bytes = Buffer.from(previewData, 'base64');
    assert.equal(bytes.toString('base64'), previewData);
    assert.equal(bytes.length, 4 * header.triangleCounts.reduce((a, n) => a + n, 0));
    const floats = new Float32Array(bytes.buffer, bytes.byteOffset, bytes.length / 4);
    assert.ok(floats.every(Number.isFinite));
    for (const p of header.parts) assert.match(p.color, /^#[0-9a-f]{6}$/);
  });

  test('the default board is 252 × 210 mm and tells no warning', async () => {
    const r = await buildOf(request());
    assert.deepEqual(boardBox(r.parts), { width: 252, height: 210 });
    assert.deepEqual(r.header.warnings, []);
    const names = r.parts.map((p) => p.name);
    for (const expected of ['Bảng nền', 'Lớp mặt', 'Lớp buổi sáng', 'Lớp buổi chiều', 'Nhãn ngày', 'Chữ ngày',
      'Chữ tiêu đề', 'Thẻ tên (miếng rời)', 'Chữ thẻ tên'])
      assert.ok(names.includes(expected), `no part ${expected}`);
    assert.equal(part(r, 'Lớp buổi sáng').color, '#9ccfb0');
    assert.equal(part(r, 'Chữ tiêu đề').color, '#3a3a3a');
  });
});

describe('settings change the board as their labels say', () => {
  const day = 4;
  const cases = [
    ['hanging holes go through the board at their place', (s) => { s.treo.bat = true; }, (r) => {
      const t = part(r, 'Bảng nền').triangles;
      let onRim = 0;
      for (let i = 0; i < t.length; i += 3) {
        const d = Math.hypot(t[i] - 22, t[i + 1] - (210 - 6));
        if (Math.abs(d - 2.5) < 0.01 && t[i + 2] === 0) onRim++;
      }
      assert.ok(onRim >= 12, `hole rim vertices at the back: ${onRim}`);
    }],
    ['an inlaid title sits in its pocket, flush', (s) => { s.tieuDe.kieu = 'am'; }, (r) => {
      assert.deepEqual(zRange(part(r, 'Chữ tiêu đề')), [day - 2, day]);
    }],
    ['a line break in the title sets two lines, one under the other', (s) => { s.tieuDe.chu = 'THỜI KHOÁ\nBIỂU'; s.tieuDe.caoChu = 8; }, (r) => {
      const one = bounds(part(r, 'Chữ tiêu đề').triangles);
      // Two capital bands 1.4 letter heights apart: at least 8 + 11.2 mm from top to bottom.
      assert.ok(one.max[1] - one.min[1] > 19, `title height ${one.max[1] - one.min[1]}`);
      assert.ok(one.max[0] - one.min[0] < 80, `title width ${one.max[0] - one.min[0]}`);
    }],
    ['a raised title stands on the face', (s) => { s.tieuDe.kieu = 'noi'; }, (r) => {
      const [lo, hi] = zRange(part(r, 'Chữ tiêu đề'));
      assert.equal(lo, day);
      assert.ok(Math.abs(hi - (day + 1.2)) < 1e-5);
    }],
    ['no face layer: the board is one piece, and says why there are no session layers', (s) => { s.bang.lopMau = 0; }, (r) => {
      assert.ok(part(r, 'Bảng (nguyên khối)'));
      assert.ok(!part(r, 'Lớp mặt') && !part(r, 'Lớp buổi sáng'));
      assert.ok(r.header.warnings.some((w) => w.includes('nguyên khối')));
    }],
    ['continuous dividers leave one face layer', (s) => { s.ngan.kieu = 'lien'; }, (r) => {
      assert.ok(part(r, 'Lớp mặt'));
      assert.ok(!r.parts.some((p) => p.name.startsWith('Lớp buổi')));
    }],
    ['the evening session gets its own layer colour', (s) => { s.buoi[2].bat = true; }, (r) => {
      assert.equal(part(r, 'Lớp buổi tối').color, '#b9a7e0');
    }],
    ['loose day labels sink into pockets', (s) => { s.ngay.tach = true; }, (r) => {
      assert.ok(zRange(part(r, 'Nhãn ngày'))[0] < day);
    }],
    ['the name frame moves to the left', (s) => { s.khungTen.viTri = 'trai'; }, (r) => {
      const b = bounds(part(r, 'Thẻ tên (miếng rời)').triangles);
      assert.ok(Math.abs(b.min[0] - 8) < 1e-4 && b.max[0] < 126);
    }],
    ['studs stand in the slots instead of ridges', (s) => { s.ngam.kieu = 'lego'; }, (r) => {
      const t = part(r, 'Bảng nền').triangles;
      let studTop = 0;
      for (let i = 2; i < t.length; i += 3) if (Math.abs(t[i] - (day - 2.5 + 1.7)) < 1e-5) studTop++;
      assert.ok(studTop > 70 * 2, `stud top vertices: ${studTop}`);
    }],
    ['session labels stand on their bases left of the grid', (s) => { s.nhanBuoi.bat = true; }, (r) => {
      const base = bounds(part(r, 'Đế nhãn buổi').triangles);
      // The column is 12 mm wide and ends a column gap (3 mm) left of the grid, which starts at 17.5.
      assert.ok(Math.abs(base.max[0] - 14.5) < 1e-4 && Math.abs(base.min[0] - 2.5) < 1e-4, JSON.stringify(base));
      assert.ok(part(r, 'Chữ nhãn buổi'));
    }],
    ['typed day names left empty are told', (s) => { s.ngay.kieu = 'tu-go'; s.ngay.tuGo = ['Hai', '', 'Tư', '', '', '', '']; }, (r) => {
      assert.ok(r.header.warnings.includes('Ngày thứ 2, 4, 5, 6, 7 chưa có tên tự gõ: nhãn để trống.'));
    }],
    ['an installed font named by its identifier sets the title', (s) => { s.tieuDe.font = `system:${'0f'.repeat(32)}`; }, (r) => {
      assert.ok(part(r, 'Chữ tiêu đề'));
      assert.deepEqual(r.header.warnings, []);
    }],
    ['a font the table lacks is told, and its text left out', (s) => { s.ngay.font = 'oswald'; }, (r) => {
      assert.ok(!part(r, 'Chữ ngày'));
      assert.ok(r.header.warnings.some((w) => w.startsWith('Không đọc được font oswald của nhãn ngày')));
    }, { fonts: (s) => fontTable({ ...s, ngay: { ...s.ngay, font: 'baloo2' } }) }],
    ['a board larger than the bed of the chosen printer is told', (s) => { s.buoi[0].soTiet = 12; }, (r) => {
      assert.ok(r.header.warnings.includes('Bảng 252 × 308 mm lớn hơn bàn in 256 mm của máy đã chọn: cần in nghiêng hoặc chọn máy khác.'));
    }],
    ['a slot deeper than the board allows is made shallower, and told', (s) => { s.bang.day = 3.5; s.o.sau = 3.4; }, (r) => {
      assert.ok(r.header.warnings.some((w) => w.startsWith('Ô gắn thẻ sâu 3,4 mm')));
    }],
  ];
  for (const [name, tweak, check, options] of cases) {
    test(name, async () => {
      const req = request(tweak);
      check(await buildOf(req, 'key', options?.fonts?.(req.settings)));
    });
  }

  test('a sticker lands where its placement says, sunk by its depth, turned and scaled', async () => {
    const req = request((s) => {
      s.sticker.ds = [{ ma: 'tim', x: 60, y: -40, xoay: 45, tyLe: 150 }];
    }, { tim: [heart[0]] });
    const r = await buildOf(req);
    const b = bounds(part(r, 'Sticker tim').triangles);
    const half = (15 * Math.SQRT2) / 2;
    assert.ok(Math.abs(b.min[0] - (126 + 60 - half)) < 1e-3 && Math.abs(b.max[0] - (126 + 60 + half)) < 1e-3);
    assert.ok(Math.abs((b.min[1] + b.max[1]) / 2 - (105 - 40)) < 1e-3);
    assert.deepEqual([b.min[2], b.max[2]], [2, 2 + 4.5]);
  });

  test('a session answers the same board for the same request after other builds', async () => {
    const first = await host.run({ ...request(), _cacheKey: 'a' }, fontTable(defaults()));
    await buildOf(request((s) => { s.ngay.so = 3; s.monHoc.bat = true; }), 'b');
    const again = await host.run({ ...request(), _cacheKey: 'a' }, fontTable(defaults()));
    assert.equal(again.previewData, first.previewData);
    assert.deepEqual(again.previewHeader, first.previewHeader);
  });
});

describe('export', () => {
  test('the 3MF of the last build holds its parts by name and opens as manifold at the board size', async () => {
    const req = request((s) => { s.monHoc.bat = true; });
    const built = await buildOf(req, 'export-key');
    const answer = await host.run({ operation: 'export', _cacheKey: 'export-key' });
    assert.ok(Array.isArray(answer.bytes) && answer.bytes.every((b) => Number.isInteger(b) && b >= 0 && b <= 255));
    const bytes = Uint8Array.from(answer.bytes);
    const files = unzipSync(bytes);
    const model = strFromU8(files['3D/3dmodel.model']);
    assert.ok(files['[Content_Types].xml'] && files['_rels/.rels']);
    const names = new Set([...model.matchAll(/<object id="\d+" type="model" name="([^"]*)" pid/g)].map((m) => m[1]));
    assert.deepEqual(names, new Set(built.parts.map((p) => p.name)));

    const dir = mkdtempSync(join(tmpdir(), 'tt-3mf-'));
    const file = join(dir, 'timetable.3mf');
    writeFileSync(file, bytes);
    try {
      const info = execFileSync('prusa-slicer', ['--info', file], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
      const blocks = info.split(/^\[timetable\.3mf\]$/m).slice(1);
      assert.ok(blocks.length > 0, info);
      for (const block of blocks) assert.match(block, /manifold = yes/);
      assert.ok(blocks.some((b) => /size_x = 252\.0+\n/.test(b) && /size_y = 210\.0+\n/.test(b)), info);
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });

  test('an export names the build it wants; another key is refused', async () => {
    await buildOf(request(), 'current');
    await assert.rejects(host.run({ operation: 'export', _cacheKey: 'older' }), { message: 'Chưa có thời khóa biểu để xuất.' });
  });
});
