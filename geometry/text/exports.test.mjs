// The exported files of every product, at the catalog defaults and at each preset, checked by
// outside tools: admesh must find nothing to repair in the STL, PrusaSlicer must read every
// object of the 3MF as manifold, the SVG must be well-formed XML that renders at the product's
// size in millimetres, and the QR plate drawn in it must scan back to the transfer code.
// The tools come with tools/install-deps.sh; a missing one fails the test.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { QRPay } from 'vietnam-qr-pay';
import { catalog, libraryFont, preset, session } from './test-host.mjs';

const dir = mkdtempSync(path.join(tmpdir(), 'kvr-text-export-'));
after(() => rmSync(dir, { recursive: true, force: true }));

const fonts = { 'BeVietnamProBold.ttf': libraryFont('BeVietnamProBold.ttf') };
const run = (cmd, args) => execFileSync(cmd, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });

const QR = { coQR: true, qrBank: '970436', qrSo: '0011001234567', qrNoiDung: 'Móc khóa in 3D' };
const cases = [
  ['catalog defaults', { ...catalog.defaults }],
  ...Object.keys(catalog.presets).map((p) => [`preset ${p}`, preset(p)]),
  ['key ring with a QR plate and a second line', preset('moc-khoa', { ...QR, chuPhu: 'Cửa hàng' })],
  ['desk lettering with a QR plate below', preset('de-ban', { ...QR, viTriQR: 'duoi' })],
  // Shapes made by cutting and bending, where a solid most easily goes wrong.
  ['sunken letters and two rings', preset('moc-khoa', { kieuNoi: 'chim', taiHai: true })],
  ['cut-through letters', preset('moc-khoa', { kieuNoi: 'xuyen' })],
  ['curved, slanted, turned letters', preset('moc-khoa', { uonCong: 30, nghieng: 10, luanPhien: 6 })],
  ['logo with a stroke and a second line', preset('logo-cong', { netVien: 0.8, chuPhu: 'từ 2020' })],
  // Options that add parts touching others or cut into them.
  ['cored letters', preset('moc-khoa', { vienTrong: 0.5 })],
  ['pocketed base, bevelled letters, a flower', preset('moc-khoa', { hocChu: 1, vatCanh: 0.6, trangTri: 'hoa-cuc' })],
  ['colour tiers of a stepped base', preset('moc-khoa', { kieuDe: 'bac-thang', tachTangMau: true })],
  ['desk lettering on a pen cup', preset('de-ban', { kieuChan: 'ong' })],
];

function admeshReport(file) {
  const text = run('admesh', [file]);
  const count = (label) => Number(new RegExp(`${label}\\s*:\\s*(\\d+)`).exec(text)[1]);
  const facets = count('Number of facets');
  const range = (axis) => {
    const m = new RegExp(`Min ${axis}\\s*=\\s*(-?[\\d.]+), Max ${axis}\\s*=\\s*(-?[\\d.]+)`).exec(text);
    return Number(m[2]) - Number(m[1]);
  };
  return {
    repairs: Object.fromEntries(['Degenerate facets', 'Edges fixed', 'Facets removed', 'Facets added', 'Facets reversed', 'Backwards edges', 'Normals fixed'].map((l) => [l, count(l)])),
    size: [range('X'), range('Y'), range('Z')],
    facets,
  };
}

const noRepairs = { 'Degenerate facets': 0, 'Edges fixed': 0, 'Facets removed': 0, 'Facets added': 0, 'Facets reversed': 0, 'Backwards edges': 0, 'Normals fixed': 0 };

// The slicer's verdict on every object of each 3MF or STL file, read in one run of the slicer for all
// of them (its start-up is most of its time): [file name] headers, then one block per object.
function slicerVerdicts(files) {
  const info = run('prusa-slicer', ['--info', ...files]);
  const verdicts = Object.fromEntries(files.map((f) => [path.basename(f), []]));
  let current = null;
  for (const line of info.split('\n')) {
    const header = /^\[(.+)\]$/.exec(line);
    if (header) current = verdicts[header[1]];
    const m = /^manifold = (\w+)$/.exec(line);
    if (m) current.push(m[1]);
  }
  return { verdicts, info };
}

describe('exports of each product', () => {
  const builds = new Map();
  let slicer;
  const file = (key, format) => path.join(dir, `${key}.${format}`);
  before(async () => {
    const host = session();
    for (const [name, parameters] of cases) {
      const key = name.replace(/\W+/g, '-');
      const built = await host.build({ _cacheKey: key, parameters, revision: 1 }, fonts);
      for (const format of ['stl', '3mf', 'svg']) {
        const { bytes } = await host.build({ _cacheKey: key, format, operation: 'export' });
        writeFileSync(file(key, format), Buffer.from(bytes));
      }
      builds.set(name, { key, built });
    }
    slicer = slicerVerdicts([...builds.values()].flatMap(({ key }) => [file(key, '3mf'), file(key, 'stl')]));
  });

  for (const [name, parameters] of cases) {
    it(name, async () => {
      const { key, built } = builds.get(name);
      assert.deepEqual(built.warnings, []);
      const file = (format) => path.join(dir, `${key}.${format}`);
      const { rong, cao, day } = built.measurements;
      const standing = parameters.product === 'de-ban';

      const stl = admeshReport(file('stl'));
      assert.deepEqual(stl.repairs, noRepairs);
      // The STL holds the preview's parts, each a closed solid of its own.
      assert.equal(stl.facets, built.parts.reduce((n, p) => n + p.triangles.length / 9, 0), 'the preview\'s triangles');
      const expected = standing ? [rong, day, cao] : [rong, cao, day];
      stl.size.forEach((v, i) => assert.ok(Math.abs(v - expected[i]) < 0.02, `STL size ${stl.size} against ${expected}`));

      assert.deepEqual(slicer.verdicts[`${key}.3mf`], built.parts.map(() => 'yes'), slicer.info);
      assert.deepEqual(slicer.verdicts[`${key}.stl`], ['yes'], slicer.info);

      run('xmllint', ['--noout', file('svg')]);
      // 254 dpi is 10 pixels per millimetre.
      const png = path.join(dir, `${key}.png`);
      run('rsvg-convert', ['-d', '254', '-p', '254', '-o', png, file('svg')]);
      const [w, h] = run('identify', ['-format', '%w %h', png]).split(' ').map(Number);
      assert.ok(Math.abs(w - rong * 10) <= 1 && Math.abs(h - cao * 10) <= 1, `${w}×${h} px for ${rong}×${cao} mm`);

      if (parameters.coQR) {
        const scanned = run('zbarimg', ['--quiet', '--raw', '-Sdisable', '-Sqrcode.enable', png]).replace(/\n$/, '');
        const decoded = new QRPay(scanned);
        assert.equal(decoded.isValid, true, scanned);
        assert.deepEqual(
          [decoded.consumer.bankBin, decoded.consumer.bankNumber, decoded.additionalData.purpose],
          [QR.qrBank, QR.qrSo, 'Moc khoa in 3D'],
        );
      }
    });
  }
});
