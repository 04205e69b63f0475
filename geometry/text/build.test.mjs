// What a build answers: parts in the colours of their settings, shapes that follow the settings
// as their labels say, a warning for each setting not built yet, the fonts the request names,
// and exports of the builds kept under their cache keys.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { before, describe, it } from 'node:test';
import { box, catalog, libraryFont, preset, session } from './test-host.mjs';

const BOLD = 'BeVietnamProBold.ttf';
const fonts = { [BOLD]: libraryFont(BOLD) };
let host;
let serial = 0;
before(() => {
  host = session();
});

const build = (parameters, table = fonts) => host.build({ _cacheKey: `k${serial++}`, parameters, revision: 1 }, table);
const keyRing = (changes, table) => build(preset('moc-khoa', changes), table);

const part = (result, name) => result.parts.find((p) => p.name === name);

// Pieces of a part: triangles joined through shared corners.
function pieces(part) {
  const up = new Map();
  const find = (k) => {
    while (up.get(k) !== k) k = up.get(k);
    return k;
  };
  const t = part.triangles;
  for (let i = 0; i < t.length; i += 9) {
    const keys = [0, 3, 6].map((o) => `${t[i + o]},${t[i + o + 1]},${t[i + o + 2]}`);
    for (const k of keys) if (!up.has(k)) up.set(k, k);
    up.set(find(keys[1]), find(keys[0]));
    up.set(find(keys[2]), find(keys[0]));
  }
  return new Set([...up.keys()].map(find)).size;
}
const failure = async (promise) => {
  try {
    await promise;
  } catch (e) {
    return e.message;
  }
  assert.fail('the build did not fail');
};

describe('parts', () => {
  it('carry the colours of their settings and whole triangles', async () => {
    const cases = [
      ['moc-khoa', { mauDe: '#102030', mauChu: '#A0B0C0' }, { 'Đế': '#102030', 'Chữ': '#a0b0c0' }],
      ['de-ban', { mauChanDe: '#010203', mauDe: '#111111' }, { 'Chân đế': '#010203', 'Đế': '#111111', 'Chữ': '#ffd93b' }],
      ['logo-cong', { mauDeLogo: '#222222', mauChuLogo: '#333333', mauDe: '#999999' }, { 'Đế': '#222222', 'Chữ': '#333333' }],
      ['moc-khoa', { chuPhu: 'in 3D', mauChuPhu: '#444444' }, { 'Đế': '#1f4fd8', 'Chữ': '#ffd93b', 'Dòng phụ': '#444444' }],
      ['moc-khoa', { coQR: true, qrSo: '123456', mauQrSang: '#eeeeee', mauQrToi: '#050505' },
        { 'Đế': '#1f4fd8', 'Tấm QR': '#eeeeee', 'Mã QR': '#050505', 'Chữ': '#ffd93b' }],
      ['logo-cong', { netVien: 0.8, mauNetVien: '#666666' }, { 'Đế': '#d23c00', 'Nét viền': '#666666', 'Chữ': '#ffffff' }],
    ];
    for (const [product, changes, colours] of cases) {
      const result = await build(preset(product, changes));
      assert.deepEqual(Object.fromEntries(result.parts.map((p) => [p.name, p.color])), colours, JSON.stringify(changes));
      for (const p of result.parts) {
        assert.ok(p.triangles.length > 0 && p.triangles.length % 9 === 0, p.name);
        assert.ok(p.triangles.every(Number.isFinite), p.name);
      }
    }
  });
});

describe('settings shape the product as their labels say', () => {
  let plain;
  before(async () => {
    plain = await keyRing({});
  });

  it('size, spacing and thickness', async () => {
    const text = box(part(plain, 'Chữ'));
    const bigger = box(part(await keyRing({ caoChu: 40 }), 'Chữ'));
    assert.ok(Math.abs(bigger.size[1] / text.size[1] - 2) < 0.01, 'twice the letter size, twice as tall');
    // "Xin chào" is eight glyphs with the blank, so seven gaps widen.
    const spaced = box(part(await keyRing({ giangCach: 3 }), 'Chữ'));
    assert.ok(Math.abs(spaced.size[0] - text.size[0] - 21) < 0.1, `${spaced.size[0]} against ${text.size[0]}`);
    const thick = await keyRing({ dayDe: 5, dayChu: 2 });
    assert.equal(thick.measurements.day, 7);
    assert.deepEqual(box(part(thick, 'Chữ')).lo[2], 5);
  });

  it('raised, sunken and cut-through letters', async () => {
    const sunk = await keyRing({ kieuNoi: 'chim' });
    assert.equal(sunk.measurements.day, 2.4);
    const letters = box(part(sunk, 'Chữ'));
    assert.deepEqual([letters.lo[2], letters.hi[2]], [1.2, 2.4]);
    const through = await keyRing({ kieuNoi: 'xuyen' });
    assert.deepEqual(through.parts.map((p) => p.name), ['Đế']);
    assert.equal(through.measurements.day, 2.4);
    // The insides of "à" and "o" are held by bridges; without them they fall out, and the two
    // words lie apart.
    assert.equal(pieces(part(through, 'Đế')), 1);
    assert.equal(pieces(part(await keyRing({ kieuNoi: 'xuyen', noiManh: false }), 'Đế')), 4);
  });

  it('lines, breaks, direction, slant, curve and alternate turns', async () => {
    const text = box(part(plain, 'Chữ'));
    const long = { chu: 'Xin chào bạn nhé', caoChu: 10 };
    const oneLine = box(part(await keyRing(long), 'Chữ'));
    const wrapped = await keyRing({ ...long, ngatDong: true, rongDong: 45 });
    const lines = box(part(wrapped, 'Chữ'));
    assert.ok(lines.size[0] <= 45, `${lines.size[0]} mm wide within a 45 mm frame`);
    assert.ok(lines.size[1] > 2 * oneLine.size[1], 'broken into lines');
    assert.deepEqual(wrapped.warnings, []);
    const tooNarrow = await keyRing({ ...long, ngatDong: true, rongDong: 20 });
    assert.ok(tooNarrow.warnings.some((w) => w.includes('"chào"') && w.includes('(rongDong)')), JSON.stringify(tooNarrow.warnings));
    const twoLines = box(part(await keyRing({ chu: 'Xin\nchào', giangDong: 2 }), 'Chữ'));
    const closer = box(part(await keyRing({ chu: 'Xin\nchào', giangDong: 1 }), 'Chữ'));
    assert.ok(twoLines.size[1] > closer.size[1] + 10);
    const column = box(part(await keyRing({ huongChu: 'doc' }), 'Chữ'));
    assert.ok(column.size[1] > 3 * column.size[0]);
    const slanted = box(part(await keyRing({ nghieng: 20 }), 'Chữ'));
    assert.ok(slanted.size[0] > text.size[0] + 3 && Math.abs(slanted.size[1] - text.size[1]) < 0.01);
    for (const uonCong of [40, -40]) {
      const bent = box(part(await keyRing({ uonCong }), 'Chữ'));
      assert.ok(bent.size[1] > text.size[1] + 3, `uonCong ${uonCong}`);
    }
    const turned = box(part(await keyRing({ luanPhien: 12 }), 'Chữ'));
    assert.ok(turned.size[1] > text.size[1] + 1);
  });

  it('the second line sits below or above, aligned as asked', async () => {
    const cases = [
      [{ viTriPhu: 'duoi', canhPhu: 'trai' }, (m, s) => s.hi[1] < m.lo[1] && Math.abs(s.lo[0] - m.lo[0]) < 0.01],
      [{ viTriPhu: 'tren', canhPhu: 'phai' }, (m, s) => s.lo[1] > m.hi[1] && Math.abs(s.hi[0] - m.hi[0]) < 0.01],
      [{ viTriPhu: 'duoi', canhPhu: 'giua', giangHai: 6 }, (m, s) => Math.abs(m.lo[1] - s.hi[1] - 6) < 0.01 &&
        Math.abs(s.lo[0] + s.hi[0] - m.lo[0] - m.hi[0]) < 0.01],
    ];
    for (const [changes, holds] of cases) {
      const result = await keyRing({ chuPhu: 'in 3D', ...changes });
      assert.ok(holds(box(part(result, 'Chữ')), box(part(result, 'Dòng phụ'))), JSON.stringify(changes));
    }
  });

  it('loose pieces are bridged by each kind and count of bridges, and stay loose without', async () => {
    // Two words far apart and a mark well above its letter: three pieces of base.
    const loose = { chu: 'A      B', chuPhu: '.', viTriPhu: 'tren', giangHai: 8, coVong: false, vien: 0.6 };
    assert.equal(pieces(part(await keyRing({ ...loose, noiManh: false }), 'Đế')), 3);
    for (const kieuCau of ['doc', 'gan-nhat']) {
      for (const soCau of [1, '2']) {
        const joined = await keyRing({ ...loose, kieuCau, soCau, lechCau: 0.5 });
        assert.equal(pieces(part(joined, 'Đế')), 1, `${kieuCau} ${soCau}`);
      }
    }
  });

  it('bridges placed by hand join the base where they are typed, or say they miss', async () => {
    // Two lines of "H" far apart, the gap between them across y = 0.
    const lines = { chu: 'H\nH', giangDong: 2, vien: 1, coVong: false, beRongCau: 2 };
    const missed = (k) => (w) => w.includes(`(viTriCau) cầu ${k} `);
    // [what, changes, pieces of base, where the bar stands (x), the warnings expected]
    const cases = [
      ['upright at the typed x', { viTriCau: [{ x: -4, y: 0 }] }, 1, -4, []],
      ['the shortest way, from the nearest edge', { kieuCau: 'gan-nhat', viTriCau: [{ x: 4, y: 0 }] }, 1, 4, []],
      ['one placed well and one beside the letters', { viTriCau: [{ x: 40, y: 0 }, { x: 0, y: 0 }] }, 1, 0, [missed(1)]],
      ['on the letters themselves', { viTriCau: [{ x: 0, y: 25 }] }, 2, null, [missed(1), (w) => w.includes('mảnh rời')]],
      // Left with no usable position, the bridges are placed automatically again.
      ['without a y', { viTriCau: [{ x: 0 }] }, 1, null, [(w) => w.includes('thiếu toạ độ')]],
      ['with the joining off', { noiManh: false, viTriCau: [{ x: 0, y: 0 }] }, 2, null, [(w) => w.includes('(viTriCau) cần đế'), (w) => w.includes('mảnh rời')]],
    ];
    for (const [what, changes, count, x, expected] of cases) {
      const result = await keyRing({ ...lines, ...changes });
      const base = part(result, 'Đế');
      assert.equal(pieces(base), count, what);
      assert.equal(result.warnings.length, expected.length, `${what}: ${result.warnings}`);
      for (const test of expected) assert.ok(result.warnings.some(test), `${what}: ${result.warnings}`);
      if (x === null) continue;
      // The walls of the bar are the only triangles reaching across the gap.
      const t = base.triangles;
      const across = [];
      for (let i = 0; i < t.length; i += 9) {
        const ys = [t[i + 1], t[i + 4], t[i + 7]];
        const upright = new Set([t[i + 2], t[i + 5], t[i + 8]]).size > 1;
        if (upright && Math.min(...ys) < -1 && Math.max(...ys) > 1) across.push(t[i], t[i + 3], t[i + 6]);
      }
      assert.ok(across.length > 0 && across.every((v) => Math.abs(v - x) <= 1.01), `${what}: ${Math.min(...across)}..${Math.max(...across)}`);
    }
  });

  it('hanging rings where they are put', async () => {
    const none = await keyRing({ coVong: false });
    assert.ok(plain.measurements.rong > none.measurements.rong + 4);
    const above = await keyRing({ viTriVong: 'tren' });
    assert.ok(Math.abs(above.measurements.rong - none.measurements.rong) < 0.01 && above.measurements.cao > none.measurements.cao + 4);
    const two = await keyRing({ taiHai: true });
    assert.ok(two.measurements.rong > plain.measurements.rong + 4);
    // Typed coordinates far from the text: the ring is bridged to the base.
    const placed = await keyRing({ taiX: 0, taiY: 40 });
    assert.ok(placed.measurements.cao > 40);
    assert.deepEqual(placed.warnings, []);
  });

  it('the desk lettering stands on its foot', async () => {
    const desk = await build(preset('de-ban'));
    const foot = box(part(desk, 'Chân đế'));
    const plate = box(part(desk, 'Đế'));
    assert.equal(foot.lo[2], 0);
    assert.equal(foot.hi[2], 8);
    assert.ok(Math.abs(plate.lo[2] - 8) < 1e-3, 'the plate stands on the foot');
    assert.ok(Math.abs(foot.size[0] - plate.size[0] - 8) < 1e-3, 'the foot is 4 mm wider on each side');
    assert.equal(plate.size[1], 10);
    const letters = box(part(desk, 'Chữ'));
    assert.ok(Math.abs(letters.hi[1] - plate.lo[1]) < 1e-3 && Math.abs(letters.size[1] - 3) < 1e-3, 'the letters stand out 3 mm in front');
    assert.ok(letters.hi[2] < plate.hi[2] && letters.lo[2] > plate.lo[2]);
    const bare = await build(preset('de-ban', { kieuChan: 'khong' }));
    assert.deepEqual(bare.parts.map((p) => p.name), ['Đế', 'Chữ']);
    assert.ok(Math.abs(box(part(bare, 'Đế')).lo[2]) < 1e-3);
  });

  it('the logo follows its arc, bent further under a wider angle', async () => {
    const wide = box(part(await build(preset('logo-cong', { gocUonCong: 90 })), 'Chữ'));
    const narrow = box(part(await build(preset('logo-cong', { gocUonCong: 20 })), 'Chữ'));
    assert.ok(wide.size[1] > narrow.size[1] + 5, `${wide.size[1]} against ${narrow.size[1]}`);
  });
});

describe('every choice of every setting', () => {
  it('builds whole parts with each product', async () => {
    const choices = Object.entries(catalog.fields)
      .filter(([key, f]) => key in catalog.defaults && f.options.length > 0 && key !== 'nguonFont')
      .flatMap(([key, f]) => f.options.map((o) => [key, o.value]));
    // With the second line, both rings and the QR plate on, so that every choice has something to
    // move; two short lines with a loose mark keep each build small and still give bridges work.
    const busy = { chu: 'Xà\nơi', chuPhu: 'in 3D', taiHai: true, coQR: true, qrSo: '123456', ngatDong: true, rongDong: 80 };
    // A choice that is already the product's own value builds the product as it is: once.
    const seen = new Set();
    for (const product of Object.keys(catalog.presets)) {
      for (const [key, value] of choices) {
        const parameters = preset(product, { ...busy, [key]: key === 'soCau' && value !== '2-lap' ? Number(value) : value });
        const same = JSON.stringify(parameters);
        if (seen.has(same)) continue;
        seen.add(same);
        const result = await build(parameters);
        assert.ok(result.parts.length > 0, `${product} ${key}=${value}`);
        for (const p of result.parts) assert.ok(p.triangles.length > 0 && p.triangles.length % 9 === 0, `${product} ${key}=${value} ${p.name}`);
        assert.ok(Object.values(result.measurements).every((v) => v > 0), `${product} ${key}=${value}`);
      }
    }
  });
});

describe('warnings', () => {
  it('name every setting not built yet and every setting adjusted to fit the others', async () => {
    const cases = [
      ['hocChu', { hocChu: 1, kieuNoi: 'chim' }],
      ['hocChu', { hocChu: 4 }],
      ['vienTrong', { vienTrong: 8 }],
      ['dayMau', { toMatTren: true, dayMau: 2 }],
      ['kieuNoi', { kieuNoi: 'xuyen', vatCanh: 0.5 }],
      ['kieuNoi', { kieuDe: 'khong', kieuNoi: 'chim' }],
      ['netVien', { kieuDe: 'khong', netVien: 1 }],
      ['tachTangMau', { tachTangMau: true }],
      ['tachRoi', { product: 'de-ban', tachRoi: true }],
      ['caoTang', { caoTang: [3, 1] }],
      ['vatTang', { vatTang: [5] }],
      ['vatTang', { boDe: 0.5, vatTang: [0.4] }],
      ['viTriCau', { viTriCau: [{ x: 1, y: 2 }] }],
      ['trangTri', { svgData: '<svg/>' }],
      ['trangTri', { trangTri: 'rieng', svgData: '<svg>không có hình</svg>' }],
      ['ttY', { trangTri: 'may', ttX: 3 }],
      ['kieuDe', { kieuDe: 'khong' }],
      ['bacNen', { kieuDe: 'vien-kep', bacNen: 0 }],
      ['boGocKhung', { kieuDe: 'khung', boGocKhung: 20 }],
      ['thanhChan', { kieuChan: 'ong', thanhChan: 30 }],
      ['nguonFont', { nguonFont: 'google', googleHo: 'Lobster' }],
      ['caoChu', { caoChu: 1000 }],
      ['huongChu', { huongChu: 'cheo' }],
      ['coQR', { coQR: true, qrSo: '' }],
      ['noiManh', { noiManh: false }],
      ['dayDeLogo', { product: 'logo-cong', dayDeLogo: 0 }],
    ];
    for (const [key, changes] of cases) {
      const result = await keyRing(changes);
      assert.ok(result.warnings.some((w) => w.includes(`(${key})`)), `${key}: ${JSON.stringify(result.warnings)}`);
    }
  });

  it('a QR plate without a usable account is left out, not guessed', async () => {
    const result = await keyRing({ coQR: true, qrBank: '97', qrSo: '123' });
    assert.deepEqual(result.parts.map((p) => p.name), ['Đế', 'Chữ']);
    assert.equal(result.warnings.length, 1);
  });
});

describe('limits', () => {
  it('text laid out longer than 3 m is refused before it is built, naming its line and the limit', async () => {
    const letters = (n) => 'Xin chào Việt Nam '.repeat(Math.ceil(n / 18)).slice(0, n);
    const cases = [
      // 1,000 letters at the default size: a line of some 14 m.
      [{ chu: letters(1000) }, /^"Chữ trên móc khóa" dài 1\d{4} mm, vượt giới hạn 3000 mm của một sản phẩm chữ\./],
      [{ chuPhu: letters(1000), caoChuPhu: 20 }, /^"Chữ dòng phụ" dài 1\d{4} mm, vượt giới hạn 3000 mm/],
      [{ chu: letters(1000), product: 'logo-cong' }, /^"Chữ trên móc khóa" dài \d+ mm, vượt giới hạn 3000 mm/],
    ];
    for (const [changes, message] of cases) {
      assert.match(await failure(keyRing(changes)), message, JSON.stringify(Object.keys(changes)));
    }
  });

  it('the same letters wrapped small make a product', async () => {
    const result = await keyRing({ chu: 'Xin chào Việt Nam '.repeat(12), caoChu: 5, ngatDong: true, rongDong: 300 });
    assert.ok(result.measurements.rong <= 310, JSON.stringify(result.measurements));
  });
});

describe('fonts', () => {
  const regular = libraryFont('BeVietnamPro.ttf');
  const width = (result) => box(part(result, 'Chữ')).size[0];

  it('come from the table under their resolved names, or from the uploaded bytes', async () => {
    const bold = width(await keyRing({}));
    const systemId = 'system:' + 'ab'.repeat(32);
    const cases = [
      ['a library name gains ".ttf"', { font: 'BeVietnamPro' }, { 'BeVietnamPro.ttf': regular }],
      ['a system font id stays as it is', { font: systemId }, { [systemId]: regular }],
      ['uploaded bytes win over the named font', { font: 'KhongCo', fontData: Buffer.from(regular).toString('base64') }, {}],
    ];
    const widths = [];
    for (const [name, changes, table] of cases) {
      const w = width(await keyRing(changes, table));
      assert.ok(Math.abs(w - bold) > 1, `${name}: ${w} against ${bold}`);
      widths.push(w);
    }
    // The same font file by any route sets the same letters.
    assert.deepEqual(widths, [widths[0], widths[0], widths[0]]);
  });

  it('"Size chữ" is the height of a capital, with or without the font saying its capital height', async () => {
    // DejaVu Sans gives no capital height of its own; Be Vietnam Pro does.
    const dejavu = new Uint8Array(readFileSync('/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf'));
    const id = 'system:' + '0'.repeat(64);
    for (const [name, font, table] of [['Be Vietnam Pro', 'BeVietnamProBold', fonts], ['DejaVu Sans', id, { [id]: dejavu }]]) {
      for (const caoChu of [12, 30]) {
        const result = await build(preset('moc-khoa', { chu: 'H', font, caoChu }), table);
        assert.ok(Math.abs(box(part(result, 'Chữ')).size[1] - caoChu) < 0.01, `${name} at ${caoChu} mm`);
      }
    }
  });

  it('the second line takes its own font, or the main one', async () => {
    const other = await build(preset('moc-khoa', { chuPhu: 'in 3D', fontPhu: 'BeVietnamPro' }), { ...fonts, 'BeVietnamPro.ttf': regular });
    const same = await keyRing({ chuPhu: 'in 3D' });
    assert.ok(Math.abs(box(part(other, 'Dòng phụ')).size[0] - box(part(same, 'Dòng phụ')).size[0]) > 0.3);
  });

  it('a missing font, character or text fails with a sentence', async () => {
    const cases = [
      [{ font: 'Lobster' }, fonts, 'Lobster.ttf'],
      [{ chuPhu: 'x', fontPhu: 'Inter' }, fonts, 'Inter.ttf'],
      [{ font: '' }, fonts, 'Chưa chọn phông chữ cho dòng chính.'],
      [{ chu: 'Xin ☃' }, fonts, 'Font không hỗ trợ ký tự: ☃'],
      [{ chu: ' \n ' }, fonts, 'Chưa có chữ để dựng.'],
      [{ product: 'coc' }, fonts, 'Sản phẩm chữ không hợp lệ: coc'],
      [{}, { [BOLD]: new Uint8Array(readFileSync(new URL(import.meta.url))) }, 'Không đọc được phông chữ'],
    ];
    for (const [changes, table, text] of cases) {
      const message = await failure(build(preset('moc-khoa', changes), table));
      assert.ok(message.includes(text), `${JSON.stringify(changes)}: ${message}`);
    }
  });
});

describe('exports of kept builds', () => {
  const exportOf = (key, format) => host.build({ _cacheKey: key, format, operation: 'export' });

  it('answer the build under the key, the newest two being kept', async () => {
    const keyed = (key, parameters) => host.build({ _cacheKey: key, parameters, revision: 1 }, fonts);
    await keyed('first', preset('moc-khoa', { coVong: false }));
    await keyed('second', preset('moc-khoa'));
    const stl = (await exportOf('first', 'stl')).bytes;
    const count = new DataView(Uint8Array.from(stl).buffer).getUint32(80, true);
    assert.ok(count > 0);
    assert.equal(stl.length, 84 + 50 * count);
    const svg = Buffer.from((await exportOf('second', 'svg')).bytes).toString('utf8');
    assert.ok(svg.includes('fill="#1f4fd8"') && svg.includes('fill="#ffd93b"'));
    await keyed('third', preset('de-ban'));
    assert.match(await failure(exportOf('first', '3mf')), /không còn/);
    assert.ok((await exportOf('third', '3mf')).bytes.length > 0);
    assert.match(await failure(exportOf('third', 'obj')), /obj/);
  });

  it('a build of one part exports again and again, and leaves the cache in order', async () => {
    const keyed = (key, parameters) => host.build({ _cacheKey: key, parameters, revision: 1 }, fonts);
    await keyed('single', preset('moc-khoa', { kieuNoi: 'xuyen' }));
    const once = (await exportOf('single', 'stl')).bytes;
    assert.deepEqual((await exportOf('single', 'stl')).bytes, once);
    await keyed('next', preset('moc-khoa'));
    await keyed('after', preset('moc-khoa', { coVong: false }));
    assert.ok((await exportOf('after', 'stl')).bytes.length > 84);
  });

  it('a build under a key already kept answers that build again', async () => {
    const keyed = (parameters) => host.build({ _cacheKey: 'again', parameters, revision: 1 }, fonts);
    const first = await keyed(preset('moc-khoa', { mauChu: '#010101' }));
    // The native side names a build by the digest of its request: one key, one build.
    assert.deepEqual(await keyed(preset('moc-khoa', { mauChu: '#020202' })), first);
    const svg = Buffer.from((await exportOf('again', 'svg')).bytes).toString('utf8');
    assert.ok(svg.includes('#010101') && !svg.includes('#020202'));
  });
});
