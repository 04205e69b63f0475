// Build times of the text program under node, for each product at its preset: cold (program
// evaluated, library instantiated, font parsed, then the build) and warm (the next build of the
// same session with a new revision, which the program builds anew). Prints one line per product;
// the first cold build of a process also pays for node compiling the program.
//   node geometry/text/bench.mjs [runs] [product ...]
import { bundle, libraryFont, preset, session } from './test-host.mjs';

const runs = Number(process.argv[2] ?? 5);
const products = process.argv.length > 3 ? process.argv.slice(3) : ['moc-khoa', 'de-ban', 'logo-cong'];
const program = bundle();
const fonts = { 'BeVietnamProBold.ttf': libraryFont('BeVietnamProBold.ttf') };
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

for (const product of products) {
  const cold = [];
  const warm = [];
  for (let i = 0; i < runs; i += 1) {
    let t = performance.now();
    const host = session(program);
    await host.build({ _cacheKey: `c${i}`, parameters: preset(product), revision: 0 }, fonts);
    cold.push(performance.now() - t);
    for (let k = 1; k <= 3; k += 1) {
      t = performance.now();
      await host.build({ _cacheKey: `w${i}-${k}`, parameters: preset(product), revision: k }, fonts);
      warm.push(performance.now() - t);
    }
  }
  console.log(`${product}: first cold ${Math.round(cold[0])} ms, cold ${Math.round(median(cold))} ms, warm ${Math.round(median(warm))} ms (median of ${runs} and ${warm.length})`);
}
