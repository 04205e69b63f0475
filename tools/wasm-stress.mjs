// Builds clicky keycaps, straps and charm clickers over and over, to count the WebAssembly traps
// the engines meet and to check that equal requests answer the same bytes.
//
//   node tools/wasm-stress.mjs [--builds 3000] [--seed 1] [--via invoke|node]
//                              [--tier on,off] [--session warm,fresh] [--batch 40] [--jobs 1]
//                              [--load 0] [--minutes M] [--invoke build/varnok-invoke] [--out FILE]
//
// --via invoke (the default) runs the real build_local_maker command through varnok-invoke's
// multi-call mode, in the script host (JavaScriptCore), with its optimizing WebAssembly tier on
// (JSC_useOMGJIT=1) or off (=0) for each --tier given. Its Maker program is the embedded one with
// tools/wasm-stress-program.mjs around it, which turns a build that met a trap into a refusal
// naming it (the program makes such a build once more, which would hide the trap). A warm session
// is one process for --batch builds in a row; a fresh one is a process per build.
// --via node runs the same program under node (V8), the Maker core from the build folder or from
// VARNOK_MAKER_CORE (the AddressSanitizer build: its reports are printed and counted); a fresh
// session there is fresh instances of the core and the solid library for every build.
//   VARNOK_MAKER_CORE=build/maker-core-asan/maker-core.js node tools/wasm-stress.mjs --via node --builds 200
// runs the requests in the core built under AddressSanitizer (-DVARNOK_MAKER_WASM_ASAN=ON, target
// maker_core_wasm_asan); any report it prints counts against the run.
// --load starts that many busy processes beside the builds for the run's length. --minutes ends
// each configuration once that time has passed, with the builds made so far (a whole batch each).
//
// The requests are drawn from a fixed list (every preset of the three modes and a few changes, on
// two pictures) by a generator seeded with --seed, so a run is repeated with the same command.
// Prints, per tier and session, the builds, the traps, the refusals and how many answers equal
// the most common answer of their request; with --out, the same as JSON.
import { execFile, spawn } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { ringedPicture, seededRandom } from './test-picture.mjs';

const ROOT = new URL('../', import.meta.url).pathname;
const args = process.argv.slice(2);
const option = (name, fallback) => {
  const i = args.indexOf(name);
  return i >= 0 ? args[i + 1] : fallback;
};
const builds = Math.max(Number(option('--builds', '3000')) || 1, 1);
const seed = Number(option('--seed', '1')) >>> 0;
const via = option('--via', 'invoke');
const tiers = option('--tier', 'on,off').split(',');
const sessions = option('--session', 'warm,fresh').split(',');
const batch = Math.max(Number(option('--batch', '40')) || 1, 1);
const jobs = Math.max(Number(option('--jobs', '1')) || 1, 1);
const load = Math.max(Number(option('--load', '0')) || 0, 0);
const minutes = Number(option('--minutes', '0')) || 0;
const invoke = resolve(option('--invoke', join(ROOT, 'build/varnok-invoke')));
const outFile = option('--out', '');
const binaryDir = process.env.VARNOK_BINARY_DIR ?? 'build';
const catalog = JSON.parse(readFileSync(join(ROOT, 'data/maker-catalog.json'), 'utf8'));

// ---- the requests ----

function requestList() {
  const modes = ['clicky', 'strap', 'charmclick'];
  const valueSets = [
    ...modes.map((mode) => ({ name: `${mode} default`, mode, values: {} })),
    ...catalog.PRESETS.filter((p) => modes.includes(p.m)).map((p) => ({ name: p.nm, mode: p.m, values: p.v ?? {} })),
    { name: 'clicky apart, no housing', mode: 'clicky', values: { assemble: false, housing: false } },
    { name: 'strap thinner', mode: 'strap', values: { strapD: 3 } },
    { name: 'charm clicker, keys lettered', mode: 'charmclick', values: { ccChu: 'AB' } },
  ];
  const pictures = [ringedPicture(96, 4), ringedPicture(128, 3)];
  return valueSets.flatMap((v) =>
    pictures.map((image, p) => ({
      name: `${v.name} / picture ${p + 1}`,
      request: { mode: v.mode, values: { ...catalog.MODEPRESET[v.mode], ...v.values }, image },
    })),
  );
}

const list = requestList();
const random = seededRandom(seed);
const plan = Array.from({ length: builds }, () => Math.floor(random() * list.length));

// ---- the routes ----

const sha256 = (text) => createHash('sha256').update(text).digest('hex');
const trapped = (message) => /wasm-stress: \d+ trap|dừng giữa chừng|memory access|RuntimeError/.test(message);
const connection = { url: 'https://example.invalid/', token: 't' };
const projectId = '11111111-2222-4333-8444-555555555555';
const jobId = (n) => `0a1b2c3d-4e5f-4a6b-8c7d-${n.toString(16).padStart(12, '0')}`;

// The one place that speaks varnok-invoke's multi-call mode: the builds of `requests` in one
// process (one warm script session), in order; each answer's {digest} (the SHA-256 of the preview
// message's bytes) or {error}.
function invokeBuilds(requests, env, dir) {
  const steps = requests.map((request, i) => ({ call: 'build_local_maker', args: { connection, request, projectId, jobId: jobId(i) } }));
  const file = join(dir, 'steps.jsonl');
  writeFileSync(file, steps.map((step) => JSON.stringify(step)).join('\n') + '\n');
  return new Promise((done) => {
    execFile(invoke, ['--steps', file, '--program', `maker=${program}`], { env, maxBuffer: 1 << 26, encoding: 'utf8' }, (error, stdout, stderr) => {
      // Each answer line names its call step; they are printed as they settle.
      const byStep = new Map();
      for (const line of stdout.split('\n').filter(Boolean)) {
        const answer = JSON.parse(line);
        byStep.set(answer.step, answer);
      }
      done(requests.map((_, i) => {
        const answer = byStep.get(i);
        if (answer === undefined) return { error: `varnok-invoke ended (${error?.signal ?? error?.code ?? 'no answer'}): ${stderr.slice(-300)}` };
        if (typeof answer.sha256 === 'string') return { digest: answer.sha256 };
        const why = answer.rejection ?? answer.json;
        return { error: typeof why === 'string' ? why : JSON.stringify(why) };
      }));
    });
  });
}

let program = '';
async function invokeRoute(tier, session) {
  const dir = mkdtempSync(join(tmpdir(), 'wasm-stress-'));
  try {
    const size = session === 'fresh' ? 1 : batch;
    const batches = [];
    for (let at = 0; at < plan.length; at += size) batches.push(at);
    const answers = new Array(plan.length);
    const ends = minutes ? Date.now() + minutes * 60000 : Infinity;
    let next = 0;
    let done = 0;
    const worker = async (w) => {
      const home = join(dir, `w${w}`);
      mkdirSync(home, { recursive: true });
      const env = { ...process.env, JSC_useOMGJIT: tier === 'on' ? '1' : '0', XDG_DATA_HOME: join(home, 'data'), HOME: home };
      while (next < batches.length && Date.now() < ends) {
        const at = batches[next++];
        const part = plan.slice(at, at + size);
        rmSync(join(home, 'data'), { recursive: true, force: true });
        (await invokeBuilds(part.map((k) => list[k].request), env, home)).forEach((a, i) => (answers[at + i] = a));
        done += part.length;
        progress(`${tier}/${session}`, done);
      }
    };
    await Promise.all(Array.from({ length: jobs }, (_, w) => worker(w)));
    return answers;
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

let nodeProgram = null;
async function nodeRoute(session) {
  if (!nodeProgram) {
    const support = await import('../geometry/maker/test-support.mjs');
    const reports = [];
    support.loadCore((text) => reports.push(text));
    globalThis.__kvr_font_bytes = { BeVietnamProBold: support.boldFont(), '__manifold.wasm': new Uint8Array(readFileSync(join(ROOT, 'node_modules/manifold-3d/manifold.wasm'))) };
    await import('./wasm-stress-program.mjs');
    const { dropCore } = await import('../geometry/maker/core.mjs');
    const { dropManifold } = await import('../geometry/common/manifold-sync.mjs');
    nodeProgram = { reports, drop: () => (dropCore(), dropManifold()), core: support.CORE.pathname };
  }
  const answers = [];
  const ends = minutes ? Date.now() + minutes * 60000 : Infinity;
  for (const k of plan) {
    if (Date.now() >= ends) break;
    if (session === 'fresh') nodeProgram.drop();
    const seen = nodeProgram.reports.length;
    try {
      const answer = await globalThis.__kvr_build(structuredClone(list[k].request));
      const report = nodeProgram.reports.slice(seen).join('\n');
      answers.push(report.includes('ERROR: AddressSanitizer') ? { error: report } : { digest: sha256(JSON.stringify(answer)) });
    } catch (e) {
      const report = nodeProgram.reports.slice(seen).join('\n');
      answers.push({ error: `${e.message}${report ? `\n${report}` : ''}` });
    }
    progress(`node/${session}`, answers.length);
  }
  return answers;
}

let lastProgress = 0;
function progress(label, done) {
  const now = Date.now();
  if (now - lastProgress < 30000 && done !== plan.length) return;
  lastProgress = now;
  process.stderr.write(`${new Date().toISOString()} ${label}: ${done}/${plan.length} (load ${loadavg().map((l) => l.toFixed(1)).join(' ')})\n`);
}

// ---- the run ----

function summary(label, answers, seconds) {
  const byRequest = new Map();
  answers.forEach((a, i) => {
    if (!a?.digest) return;
    const counts = byRequest.get(plan[i]) ?? new Map();
    counts.set(a.digest, (counts.get(a.digest) ?? 0) + 1);
    byRequest.set(plan[i], counts);
  });
  let identical = 0;
  const differing = [];
  const common = {};
  for (const [k, counts] of byRequest) {
    const [digest, most] = [...counts].reduce((a, b) => (b[1] > a[1] ? b : a));
    identical += most;
    common[k] = digest;
    if (counts.size > 1) differing.push({ request: list[k].name, answers: Object.fromEntries(counts) });
  }
  const errors = {};
  let traps = 0;
  let asan = 0;
  answers.forEach((a, i) => {
    if (!a?.error) return;
    if (trapped(a.error)) traps += 1;
    if (a.error.includes('AddressSanitizer')) asan += 1;
    const key = `${list[plan[i]].name}: ${a.error.split('\n')[0].slice(0, 160)}`;
    errors[key] = (errors[key] ?? 0) + 1;
  });
  const built = answers.filter((a) => a?.digest).length;
  const made = answers.filter(Boolean).length;
  return { label, builds: made, built, traps, asan, refused: made - built, identical, requests: byRequest.size, differing, errors, common, seconds };
}

const loaders = Array.from({ length: load }, () => spawn(process.execPath, ['-e', 'for (;;) {}'], { stdio: 'ignore' }));
const stopLoad = () => loaders.forEach((p) => p.kill('SIGKILL'));
process.on('exit', stopLoad);
const results = [];
const started = { at: new Date().toISOString(), load: loadavg() };
try {
  if (via === 'invoke') {
    const dir = mkdtempSync(join(tmpdir(), 'wasm-stress-program-'));
    program = join(dir, 'maker.js.gz');
    const core = process.env.VARNOK_MAKER_CORE ? resolve(process.env.VARNOK_MAKER_CORE) : join(ROOT, binaryDir, 'maker-core/maker-core.js');
    await new Promise((ok, fail) => execFile(process.execPath, [join(ROOT, 'tools/bundle-script.mjs'), join(ROOT, 'tools/wasm-stress-program.mjs'), program, core], { cwd: ROOT }, (e) => (e ? fail(e) : ok())));
    for (const tier of tiers)
      for (const session of sessions) {
        const t0 = Date.now();
        const answers = await invokeRoute(tier, session);
        results.push(summary(`invoke tier=${tier} session=${session}`, answers, (Date.now() - t0) / 1000));
      }
    rmSync(dir, { recursive: true, force: true });
  } else {
    for (const session of sessions) {
      const t0 = Date.now();
      const answers = await nodeRoute(session);
      results.push(summary(`node session=${session}`, answers, (Date.now() - t0) / 1000));
    }
  }
} finally {
  stopLoad();
}

// Equal requests across the tiers and sessions: the most common answer of each request, compared.
const across = [];
if (results.length > 1)
  for (const k of new Set(plan)) {
    const digests = new Set(results.map((r) => r.common[k]).filter(Boolean));
    if (digests.size > 1) across.push(list[k].name);
  }

const command = `node tools/wasm-stress.mjs ${args.join(' ')}`.trim();
console.log(command);
console.log(`seed ${seed}, up to ${builds} builds of ${new Set(plan).size} distinct requests a configuration; load average at the start ${started.load.map((l) => l.toFixed(1)).join(' ')}, at the end ${loadavg().map((l) => l.toFixed(1)).join(' ')}`);
console.log(['configuration', 'builds', 'built', 'traps', 'asan', 'refused', 'identical', 'seconds'].join('\t'));
for (const r of results) console.log([r.label, r.builds, r.built, r.traps, r.asan, r.refused, `${r.identical}/${r.built}`, r.seconds.toFixed(0)].join('\t'));
for (const r of results) {
  for (const d of r.differing) console.log(`${r.label}: answers differ for ${d.request}: ${JSON.stringify(d.answers)}`);
  for (const [e, n] of Object.entries(r.errors)) console.log(`${r.label}: ${n} x ${e}`);
}
console.log(across.length ? `configurations answer differently for: ${across.join('; ')}` : 'every configuration answers every request alike');
if (outFile) writeFileSync(outFile, JSON.stringify({ command, seed, builds, started, ended: { at: new Date().toISOString(), load: loadavg() }, results, across }, null, 1));
process.exitCode = results.some((r) => r.traps || r.asan || r.differing.length) || across.length ? 1 : 0;
