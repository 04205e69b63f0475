// The same as earcut_oracle.py with the npm earcut package: [[count, area], ...] per polygon.
import { readFileSync } from 'node:fs';
import earcut from 'earcut';

const out = [];
for (const poly of JSON.parse(readFileSync(process.argv[2], 'utf8'))) {
  const c = poly.coords;
  const tri = earcut(c, poly.holes);
  let area = 0;
  for (let k = 0; k < tri.length; k += 3) {
    const [a, b, d] = [tri[k] * 2, tri[k + 1] * 2, tri[k + 2] * 2];
    area += Math.abs((c[b] - c[a]) * (c[d + 1] - c[a + 1]) - (c[b + 1] - c[a + 1]) * (c[d] - c[a])) / 2;
  }
  out.push([tri.length / 3, area]);
}
console.log(JSON.stringify(out));
