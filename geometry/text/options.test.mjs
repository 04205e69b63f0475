// Every choice of the catalog builds solids that the kernel itself accepts as manifold (a sample
// also passes admesh with nothing to repair), numbers move the product by what their labels say,
// and Vietnamese with stacked marks builds closed solids in several of the catalog's fonts.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import Module from 'manifold-3d';
import { box, catalog, libraryFont, preset, session } from './test-host.mjs';

const dir = mkdtempSync(path.join(tmpdir(), 'kvr-text-options-'));
after(() => rmSync(dir, { recursive: true, force: true }));

const BOLD = 'BeVietnamProBold.ttf';
const fonts = { [BOLD]: libraryFont(BOLD) };
const SVG = '<svg viewBox="0 0 24 24"><path d="M12 2a10 10 0 1 0 .01 0zM12 6l2 4h4l-3 3 1 5-4-3-4 3 1-5-3-3h4z"/>' +
  '<rect x="1" y="20" width="22" height="3"/></svg>';

let host;
let kernel;
let serial = 0;
before(async () => {
  host = session();
  kernel = await Module();
  kernel.setup();
});
const build = (parameters, table = fonts) => host.build({ _cacheKey: `o${serial++}`, parameters, revision: 1 }, table);

// The part's triangles welded at equal corners, handed back to the kernel: its status names what
// is wrong with the solid ("NoError" when it is a closed manifold).
function kernelStatus(part) {
  const t = part.triangles;
  // Corners come on a 0.1 µm grid: keyed by their grid numbers, x and y in one, then z.
  const index = new Map();
  const verts = [];
  const tris = new Uint32Array(t.length / 3);
  for (let i = 0; i < t.length; i += 3) {
    const xy = Math.round(t[i] * 1e4) * 1e8 + Math.round(t[i + 1] * 1e4);
    let column = index.get(xy);
    if (column === undefined) index.set(xy, (column = new Map()));
    const z = Math.round(t[i + 2] * 1e4);
    let k = column.get(z);
    if (k === undefined) {
      k = verts.length / 3;
      column.set(z, k);
      verts.push(t[i], t[i + 1], t[i + 2]);
    }
    tris[i / 3] = k;
  }
  let solid;
  try {
    solid = new kernel.Manifold(new kernel.Mesh({ numProp: 3, vertProperties: new Float32Array(verts), triVerts: tris }));
  } catch (e) {
    return String(e.message ?? e);
  }
  const status = solid.status();
  const volume = solid.volume();
  solid.delete();
  return status === 'NoError' && volume > 0 ? 'NoError' : `${status}, volume ${volume}`;
}

function admeshRepairs(bytes, name) {
  const file = path.join(dir, `${name}.stl`);
  writeFileSync(file, Buffer.from(bytes));
  const text = execFileSync('admesh', [file], { encoding: 'utf8' });
  const labels = ['Degenerate facets', 'Edges fixed', 'Facets removed', 'Facets added', 'Facets reversed', 'Backwards edges', 'Normals fixed'];
  return labels.filter((l) => Number(new RegExp(`${l}\\s*:\\s*(\\d+)`).exec(text)[1]) !== 0);
}

const part = (result, name) => {
  const found = result.parts.find((p) => p.name === name);
  assert.ok(found, `no part "${name}" among ${result.parts.map((p) => p.name)}`);
  return found;
};

describe('every option of every choice', () => {
  it('builds manifold parts at the product defaults', async () => {
    const choices = Object.entries(catalog.fields)
      .filter(([key, f]) => key in catalog.defaults && f.options.length > 0)
      .flatMap(([key, f]) => f.options.map((o) => [key, o.value]));
    // Where an option only shows with another setting on, that setting comes along.
    const along = {
      trangTri: { rieng: { svgData: SVG } },
      viTriSvg: { '*': { trangTri: 'rieng', svgData: SVG } },
      neoTrangTri: { '*': { trangTri: 'ngoi-sao' } },
      viTriQR: { '*': { coQR: true, qrSo: '123456' } },
      canhQR: { '*': { coQR: true, qrSo: '123456' } },
      viTriVong2: { '*': { taiHai: true } },
      canhPhu: { '*': { chuPhu: 'in 3D' } },
      viTriPhu: { '*': { chuPhu: 'in 3D' } },
      kieuCanh: { '*': { vatCanh: 0.6 } },
      kieuCanhDe: { '*': { boDe: 0.8 } },
    };
    const failures = [];
    let sampled = 0;
    // A choice that is already the product's own value builds a product checked before: once.
    const seen = new Set();
    for (const [index, [key, value]] of choices.entries()) {
      const extra = along[key]?.[value] ?? along[key]?.['*'] ?? {};
      const product = key === 'kieuChan' ? 'de-ban' : 'moc-khoa';
      const changes = { ...extra, [key]: key === 'soCau' && value !== '2-lap' ? Number(value) : value };
      const name = `${product} ${key}=${value}`;
      const parameters = preset(product, changes);
      const same = JSON.stringify(parameters);
      if (seen.has(same)) continue;
      seen.add(same);
      const result = await build(parameters);
      if (result.parts.length === 0) failures.push(`${name}: no parts`);
      for (const p of result.parts) {
        const status = kernelStatus(p);
        if (status !== 'NoError') failures.push(`${name} ${p.name}: ${status}`);
      }
      // A sample through admesh: every fifth option, and every base style.
      if (index % 5 === 0 || key === 'kieuDe') {
        sampled += 1;
        const cacheKey = `o${serial - 1}`;
        const { bytes } = await host.build({ _cacheKey: cacheKey, format: 'stl', operation: 'export' });
        const repairs = admeshRepairs(bytes, `${key}-${value}`);
        if (repairs.length > 0) failures.push(`${name}: admesh ${repairs.join(', ')}`);
      }
    }
    assert.ok(sampled > 0);
    assert.deepEqual(failures, []);
  });
});

describe('numbers move the product as their labels say', () => {
  const width = (r) => r.measurements.rong;
  const depth = (r) => r.measurements.day;
  const height = (r) => r.measurements.cao;
  const of = (name, axis, f = (b) => b.size[axis]) => (r) => f(box(part(r, name)));
  const plain = { coVong: false };
  // [what, product, settings, key, from, to, measure, change of the measure per unit of the key]
  const cases = [
    ['the outline width grows the base on both sides', 'moc-khoa', plain, 'vien', 2, 3, width, 2],
    ['the outer ring of a double outline', 'moc-khoa', { ...plain, kieuDe: 'vien-kep' }, 'vienNgoai2', 1, 2.5, width, 2],
    ['each of the two steps', 'moc-khoa', { ...plain, kieuDe: 'bac-thang' }, 'vienNgoai', 1, 2, width, 4],
    ['the frame margin', 'moc-khoa', { ...plain, kieuDe: 'khung' }, 'demKhung', 3, 5, width, 2],
    ['the step height of a double outline', 'moc-khoa', { ...plain, kieuDe: 'vien-kep' }, 'bacNen', 0.4, 1, depth, 1],
    ['the base thickness', 'moc-khoa', plain, 'dayDe', 2, 3, depth, 1],
    ['the relief', 'moc-khoa', plain, 'dayChu', 1, 2, depth, 1],
    ['the foot height', 'de-ban', {}, 'caoChan', 6, 10, height, 1],
    ['the foot reaching out on each side', 'de-ban', {}, 'leChan', 2, 5, of('Chân đế', 0), 2],
    ['the tube depth of a pen cup foot', 'de-ban', { kieuChan: 'ong' }, 'sauChan', 30, 40, depth, 1],
    ['the decoration width', 'moc-khoa', { ...plain, trangTri: 'hinh-tron' }, 'coTrangTri', 10, 16, of('Hình trang trí', 0), 1],
    ['the decoration height', 'moc-khoa', { ...plain, trangTri: 'ngoi-sao' }, 'caoTrangTri', 0.5, 2, of('Hình trang trí', 2), 1],
    ['the SVG drawing height', 'moc-khoa', { ...plain, trangTri: 'rieng', svgData: SVG }, 'caoSvg', 20, 30, of('Hình trang trí', 1), 1],
    ['the SVG drawing gap to the text', 'moc-khoa', { ...plain, trangTri: 'rieng', svgData: SVG, viTriSvg: 'phai' }, 'kheSvg', 2, 8,
      of('Hình trang trí', 0, (b) => b.lo[0]), 1],
    ['the shadow pushed to the right', 'moc-khoa', { ...plain, gocBong: 0 }, 'bongDo', 1, 3, width, 1],
    ['the pocket lowers the letters', 'moc-khoa', plain, 'hocChu', 0.5, 1.5, of('Chữ', 2, (b) => b.lo[2]), -1],
    ['the coloured top layer', 'moc-khoa', { ...plain, toMatTren: true, dayChu: 2 }, 'dayMau', 0.4, 1.2, of('Chữ', 2), 1],
    ['the second line size', 'moc-khoa', { ...plain, chuPhu: 'HH' }, 'caoChuPhu', 6, 12, of('Dòng phụ', 1), 1],
  ];
  it('by the amount, in the direction', async () => {
    const wrong = [];
    for (const [what, product, settings, key, from, to, measure, rate] of cases) {
      const a = measure(await build(preset(product, { ...settings, [key]: from })));
      const b = measure(await build(preset(product, { ...settings, [key]: to })));
      const expected = rate * (to - from);
      // Measurements come rounded to 0.01 mm and curves are drawn in short segments.
      if (Math.abs(b - a - expected) > 0.05 + Math.abs(expected) * 0.02) wrong.push(`${what} (${key}): moved ${b - a}, expected ${expected}`);
    }
    assert.deepEqual(wrong, []);
  });

  it('a quarter turn of the decoration stands its width up', async () => {
    const stroke = { coVong: false, trangTri: 'net-co', coTrangTri: 20, neoTrangTri: 'tren' };
    const flat = box(part(await build(preset('moc-khoa', { ...stroke, xoayTrangTri: 0 })), 'Hình trang trí'));
    const up = box(part(await build(preset('moc-khoa', { ...stroke, xoayTrangTri: 90 })), 'Hình trang trí'));
    assert.ok(Math.abs(flat.size[0] - 20) < 0.05 && Math.abs(up.size[1] - 20) < 0.05, `${flat.size} then ${up.size}`);
  });
});

describe('colour tiers', () => {
  const plain = { coVong: false };
  // The x extent of the part's topmost corners: its top face.
  const topWidth = (name) => (r) => {
    const t = part(r, name).triangles;
    let z = -Infinity;
    for (let i = 2; i < t.length; i += 3) z = Math.max(z, t[i]);
    let lo = Infinity;
    let hi = -Infinity;
    for (let i = 0; i < t.length; i += 3) {
      if (t[i + 2] < z - 1e-3) continue;
      lo = Math.min(lo, t[i]);
      hi = Math.max(hi, t[i]);
    }
    return hi - lo;
  };
  const depth = (r) => r.measurements.day;

  it('each tier takes its own height and chamfer', async () => {
    // [what, settings, key, from, to, measure, expected change]
    const cases = [
      ['the first tier', { kieuDe: 'theo-chu' }, 'caoTang', [2], [3], depth, 1],
      ['the second of two', { kieuDe: 'vien-kep' }, 'caoTang', [null, 0.5], [null, 1.5], depth, 1],
      ['the third of three', { kieuDe: 'vien-ba' }, 'caoTang', [null, null, 0.5], [null, null, 1.3], depth, 0.8],
      ['the chamfer of the first tier', { kieuDe: 'theo-chu' }, 'vatTang', [0], [0.6], topWidth('Đế'), -1.2],
      ['the chamfer of an inner tier', { kieuDe: 'vien-kep', caoTang: [null, 1] }, 'vatTang', [null, 0], [null, 0.5], topWidth('Viền giữa'), -1],
      ['the chamfer of a stacked tier', { kieuDe: 'vien-kep', tachTangMau: true }, 'vatTang', [0, 0], [0.5, 0], topWidth('Đế'), -1],
    ];
    const wrong = [];
    for (const [what, settings, key, from, to, measure, expected] of cases) {
      const a = measure(await build(preset('moc-khoa', { ...plain, ...settings, [key]: from })));
      const b = measure(await build(preset('moc-khoa', { ...plain, ...settings, [key]: to })));
      if (Math.abs(b - a - expected) > 0.05 + Math.abs(expected) * 0.02) wrong.push(`${what} (${key}): moved ${b - a}, expected ${expected}`);
    }
    assert.deepEqual(wrong, []);
  });

  it('split, each colour is its own slab on the one below, whole and manifold', async () => {
    const tiers = { ...plain, kieuDe: 'vien-ba', dayDe: 2, caoTang: [null, 0.6, 0.8] };
    const side = await build(preset('moc-khoa', tiers));
    const stacked = await build(preset('moc-khoa', { ...tiers, tachTangMau: true }));
    const range = (r, name) => [box(part(r, name)).lo[2], box(part(r, name)).hi[2]].map((v) => Math.round(v * 100) / 100);
    const names = ['Đế', 'Viền giữa', 'Viền trong'];
    assert.deepEqual(names.map((n) => range(side, n)), [[0, 2], [0, 2.6], [0, 3.4]]);
    assert.deepEqual(names.map((n) => range(stacked, n)), [[0, 2], [2, 2.6], [2.6, 3.4]]);
    // The first colour now spans the whole outline; the product's size is unchanged.
    assert.ok(Math.abs(box(part(stacked, 'Đế')).size[0] - stacked.measurements.rong) < 0.01);
    assert.deepEqual(stacked.measurements, side.measurements);
    assert.deepEqual(stacked.warnings, []);
    const { bytes } = await host.build({ _cacheKey: `o${serial - 1}`, format: 'stl', operation: 'export' });
    assert.deepEqual(admeshRepairs(bytes, 'tiers'), []);
    // Cut with a pocket, chamfers on every tier and a rounded outer edge, the slabs stay closed.
    const busy = await build(preset('moc-khoa', { ...tiers, tachTangMau: true, hocChu: 1.5, boDe: 0.6, vatTang: [null, 0.3, 0.3], coVong: true }));
    for (const p of busy.parts) assert.equal(kernelStatus(p), 'NoError', p.name);
  });
});

describe('base and raised parts exported apart', () => {
  it('lays the letters and the QR plate on the bed beside the base', async () => {
    const heights = {};
    for (const tachRoi of [false, true]) {
      const result = await build(preset('moc-khoa', { tachRoi, coQR: true, qrSo: '123456', dayDe: 3, dayChu: 1 }));
      assert.deepEqual(result.warnings, []);
      const { bytes } = await host.build({ _cacheKey: `o${serial - 1}`, format: 'stl', operation: 'export' });
      assert.deepEqual(admeshRepairs(bytes, `apart-${tachRoi}`), []);
      const view = new DataView(Uint8Array.from(bytes).buffer);
      let lo = Infinity;
      let hi = -Infinity;
      for (let k = 0; k < view.getUint32(80, true); k += 1) {
        for (let c = 0; c < 3; c += 1) {
          const z = view.getFloat32(84 + 50 * k + 12 + 12 * c + 8, true);
          lo = Math.min(lo, z);
          hi = Math.max(hi, z);
        }
      }
      heights[tachRoi] = [lo, hi];
    }
    // Together: base, plate and code stacked (3 + 1.4 + 0.6); apart, the base is the tallest.
    assert.deepEqual(heights, { false: [0, 5], true: [0, 3] });
  });
});

describe('Vietnamese with stacked marks', () => {
  it('builds closed solids in three catalog fonts', async () => {
    const names = ['BeVietnamPro', 'Lobster', 'Montserrat'].filter((n) => catalog.fonts.some((f) => f.value === n));
    assert.equal(names.length, 3, 'three of the catalog fonts');
    for (const font of names) {
      const table = { [`${font}.ttf`]: libraryFont(`${font}.ttf`) };
      const result = await build(preset('moc-khoa', { font, chu: 'Ngưỡng Quỳnh Ễ' }), table);
      assert.deepEqual(result.warnings, [], font);
      for (const p of result.parts) assert.equal(kernelStatus(p), 'NoError', `${font} ${p.name}`);
      // The stacked marks over "Ễ" reach above the capital height.
      assert.ok(box(part(result, 'Chữ')).size[1] > 20, font);
    }
  });
});
