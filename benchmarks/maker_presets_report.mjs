// Build time and peak memory of the Maker's products through the real command line: each mode's
// default and every preset of the catalog, one varnok-invoke process per build (measured with
// /usr/bin/time -v), from a drawn picture at the preset's processing resolution. With --check,
// every part of each preview is also passed through admesh, which must find nothing to repair.
//
//   node benchmarks/maker_presets_report.mjs [--invoke build/varnok-invoke] [--check] [--runs 3]
//                                            [--only TEXT]   (the builds whose name holds TEXT)
//                                            [--cores LIST]  (run under taskset -c LIST, e.g. 0)
//
// Prints one row per build: wall seconds of the whole process (the best of the runs; the launch
// of a refused request, which starts the geometry script, is printed first), peak resident memory
// in MiB, part count, and the error or the first words of the warnings.
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { ringedPicture } from '../tools/test-picture.mjs';

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const i = args.indexOf(name);
  return i >= 0 ? args[i + 1] : fallback;
};
const invoke = option('--invoke', 'build/varnok-invoke');
const runs = Math.max(Number(option('--runs', '3')) || 1, 1);
const check = args.includes('--check');
const only = option('--only', '');
const cores = option('--cores', '');
const catalog = JSON.parse(readFileSync(new URL('../data/maker-catalog.json', import.meta.url), 'utf8'));

function preview(file) {
  const m = readFileSync(file);
  if (m.subarray(0, 4).toString() !== 'KVRM') return null;
  const length = m.readUInt32LE(4);
  const header = JSON.parse(m.subarray(8, 8 + length).toString());
  const parts = [];
  let at = Math.ceil((8 + length) / 4) * 4;
  for (const floats of header.triangleCounts) {
    parts.push(new Float32Array(m.buffer.slice(m.byteOffset + at, m.byteOffset + at + 4 * floats)));
    at += 4 * floats;
  }
  return { header, parts };
}

function stl(floats) {
  const n = floats.length / 9;
  const b = Buffer.alloc(84 + 50 * n);
  b.writeUInt32LE(n, 80);
  for (let i = 0; i < n; i += 1) for (let j = 0; j < 9; j += 1) b.writeFloatLE(floats[9 * i + j], 84 + 50 * i + 12 + 4 * j);
  return b;
}

// The repairs admesh would make, as "name n" texts; none for a clean mesh.
function admeshRepairs(file) {
  const out = execFileSync('admesh', [file], { encoding: 'utf8' });
  return ['Edges fixed', 'Facets removed', 'Facets added', 'Facets reversed', 'Backwards edges', 'Degenerate facets'].flatMap((k) => {
    const m = out.match(new RegExp(`${k}\\s*:\\s*(\\d+)`));
    return m && Number(m[1]) === 0 ? [] : [`${k} ${m ? m[1] : '?'}`];
  });
}

const dir = mkdtempSync(join(tmpdir(), 'maker-bench-'));
function run(request) {
  const steps = [{ call: 'build_local_maker', rawOut: join(dir, 'out.kvrm'), args: {
    connection: { url: 'https://example.invalid/', token: 't' },
    request,
    projectId: '11111111-2222-4333-8444-555555555555',
    jobId: '0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c00',
  } }];
  writeFileSync(join(dir, 'steps.jsonl'), steps.map((step) => `${JSON.stringify(step)}\n`).join(''));
  rmSync(join(dir, 'out.kvrm'), { force: true });
  const r = spawnSync('/usr/bin/time', ['-v', ...(cores ? ['taskset', '-c', cores] : []), 'env', `XDG_DATA_HOME=${join(dir, 'data')}`, `HOME=${join(dir, 'home')}`, invoke, '--steps', join(dir, 'steps.jsonl')], { encoding: 'utf8' });
  const wall = r.stderr.match(/Elapsed \(wall clock\) time \(h:mm:ss or m:ss\): (?:(\d+):)?(\d+):([\d.]+)/);
  const seconds = wall ? Number(wall[1] ?? 0) * 3600 + Number(wall[2]) * 60 + Number(wall[3]) : NaN;
  const rss = Number(r.stderr.match(/Maximum resident set size \(kbytes\): (\d+)/)?.[1] ?? NaN) / 1024;
  const answer = (r.stdout.trim().split('\n').pop() || '{}');
  return { seconds, rss, answer: JSON.parse(answer) };
}

const empty = Math.min(...Array.from({ length: runs }, () => run({ mode: 'khong-co', values: {}, image: ringedPicture(8, 2) }).seconds));
const builds = [
  ...Object.keys(catalog.MODEPRESET).map((mode) => ({ name: `(mặc định) ${mode}`, mode, values: {} })),
  ...catalog.PRESETS.map((p) => ({ name: p.nm, mode: p.m, values: p.v })),
];
console.log(`launch with the geometry script and a refused request: ${empty.toFixed(3)} s`);
console.log(['build', 'mode', 'px', 's', 'MiB', 'parts', 'admesh', 'note'].join('\t'));
let slowest = 0;
for (const b of builds.filter((x) => x.name.includes(only))) {
  const side = Number(b.values.res ?? catalog.V.res);
  const request = { mode: b.mode, values: b.values, image: ringedPicture(side, b.values.k ?? catalog.V.k) };
  const measured = Array.from({ length: runs }, () => run(request));
  // The best run that built, or the last answer when none did.
  const built = measured.filter((m) => m.answer.bytes !== undefined);
  const best = (built.length ? built : measured).reduce((a, m) => (m.seconds < a.seconds ? m : a));
  const failures = measured.length - built.length;
  const { seconds } = best;
  slowest = Math.max(slowest, seconds);
  let parts = '-';
  let clean = '-';
  let note = best.answer.rejection ? String(typeof best.answer.rejection === 'string' ? best.answer.rejection : JSON.stringify(best.answer.rejection)) : '';
  const message = best.answer.bytes !== undefined ? preview(join(dir, 'out.kvrm')) : null;
  if (message) {
    parts = String(message.parts.length);
    note = (message.header.warnings ?? []).join(' · ').slice(0, 90);
    if (check) {
      const repaired = message.parts.flatMap((floats, i) => {
        const file = join(dir, `part-${i}.stl`);
        writeFileSync(file, stl(floats));
        const repairs = admeshRepairs(file);
        return repairs.length ? [`${message.header.parts?.[i]?.name ?? i}: ${repairs.join(', ')}`] : [];
      });
      clean = repaired.length ? `REPAIRS (${repaired.join('; ')})` : 'ok';
    }
  }
  if (failures && built.length) note = `${failures} of ${measured.length} runs failed: ${measured.find((m) => m.answer.bytes === undefined).answer.rejection} ${note}`;
  console.log([b.name, b.mode, side, seconds.toFixed(3), Math.max(...measured.map((m) => m.rss)).toFixed(0), parts, clean, note].join('\t'));
}
console.log(`slowest ${slowest.toFixed(3)} s`);
rmSync(dir, { recursive: true, force: true });
