// Build times of the text program under node, for each product at its preset: cold (program
// evaluated, library instantiated, font parsed, then the build) and warm (the next build of the
// same session with a new revision, which the program builds anew). Prints one line per product;
// the first cold build of a process also pays for node compiling the program. Without products
// named, the heaviest option combinations follow the presets.
//   node geometry/text/bench.mjs [runs] [product ...]
import { bundle, libraryFont, preset, session } from './test-host.mjs';

const runs = Number(process.argv[2] ?? 5);
const products = process.argv.length > 3 ? process.argv.slice(3) : ['moc-khoa', 'de-ban', 'logo-cong'];
const program = bundle();
const fonts = { 'BeVietnamProBold.ttf': libraryFont('BeVietnamProBold.ttf') };
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// The heaviest combinations found: rounded base edges on stepped outlines, bevelled letters,
// pockets, cores and a busy product with every part on.
const heavy = {
  'stepped outlines, puffed base edge, rounded letters': preset('moc-khoa', { kieuDe: 'vien-ba', boDe: 1, kieuCanhDe: 'phong', vatCanh: 0.8 }),
  'double outline, pocket, core, shadow': preset('moc-khoa', { kieuDe: 'vien-kep', hocChu: 1, vienTrong: 0.5, bongDo: 1 }),
  'everything on': preset('moc-khoa', {
    chu: 'Ngưỡng Quỳnh\nỄ ơi', chuPhu: 'in 3D', kieuDe: 'bac-thang', boDe: 0.8, vatCanh: 0.6, trangTri: 'hoa-cuc',
    taiHai: true, coQR: true, qrSo: '0011001234567', netVien: 0.6, songDe: 0.6, bongDo: 1,
  }),
  'desk lettering on a pen cup, brush frame': preset('de-ban', { kieuChan: 'ong', kieuDe: 'khung-muc', boDe: 1 }),
};
const cases = process.argv.length > 3 ? products.map((p) => [p, preset(p)]) : [...products.map((p) => [p, preset(p)]), ...Object.entries(heavy)];

// Each warm time is also given against the key ring's preset built in the same run, so that
// figures from a busy machine compare.
let reference = null;
for (const [name, parameters] of cases) {
  const cold = [];
  const warm = [];
  for (let i = 0; i < runs; i += 1) {
    let t = performance.now();
    const host = session(program);
    await host.build({ _cacheKey: `c${i}`, parameters, revision: 0 }, fonts);
    cold.push(performance.now() - t);
    for (let k = 1; k <= 3; k += 1) {
      t = performance.now();
      await host.build({ _cacheKey: `w${i}-${k}`, parameters, revision: k }, fonts);
      warm.push(performance.now() - t);
    }
  }
  reference ??= median(warm);
  const ratio = Math.round((median(warm) / reference) * 10) / 10;
  console.log(`${name}: first cold ${Math.round(cold[0])} ms, cold ${Math.round(median(cold))} ms, warm ${Math.round(median(warm))} ms ` +
    `(${ratio}× the first; median of ${runs} and ${warm.length})`);
}
