// Builds the timetable's default board and the text keychain with every option on over and over
// through the real commands (build_local_timetable, build_local_text in varnok-invoke's multi-call
// mode, the programs in JavaScriptCore), to see whether the script host ever loses a build: a
// process that ends abnormally (a signal, an address checker's report), a build that does not
// answer, a WebAssembly trap, or an answer unlike the others of its request.
//
//   node tools/script-stress.mjs [--rounds 200] [--products timetable,text] [--session fresh]
//                                [--batch 20] [--together] [--cancel 0] [--cancel-within 3000]
//                                [--jobs 1] [--load 0] [--minutes M]
//                                [--tier on|off] [--invoke build/varnok-invoke] [--logs DIR] [--out FILE]
//
// A round is one build of each product in --products, one after the other, or all at once with
// --together (each product has its own job slot, so the builds run side by side on two threads of
// the blocking pool, as when the window builds two workspaces).
// --session says what each round finds:
//   process  a new process per round: every build is the first of its process (program loaded,
//            WebAssembly compiled and instantiated, fonts read, then the build), as the window's
//            first build of a workspace;
//   fresh    one process for --batch rounds, each round for another design, so that every build
//            drops the session of the one before and loads a new one (the old engine context and
//            its group are released while the engine's compiler threads may still work for it);
//   warm     one process for --batch rounds of the same design: one session, every round's
//            request of another cache key, as after each change of a value.
// --cancel F cancels that fraction of the builds (0 to 1) at a random moment within
// --cancel-within milliseconds of sending them, as the window does when a value changes during a
// build: the engine terminates the program wherever it is, and the host drops the session and
// loads a new one for the next build. Such a build answers the cancelled sentence (counted apart)
// or, when the cancel came too late, its result.
// --tier sets JSC_useOMGJIT for the children (the host leaves the optimizing WebAssembly tier off
// unless it is given); other JSC_* variables of the environment reach the children as they are.
// --jobs runs that many processes at once, --load starts that many busy processes beside them.
// --invoke names the varnok-invoke to run (default VARNOK_BINARY_DIR's, else build's), whose folder
// holds the programs: build-test/varnok-invoke runs the builds under the address checker.
//
// The programs are the built ones with a wrapper around `__kvr_build` that turns a build during
// which a WebAssembly trap was met into a refusal naming it (the programs make such a build once
// more, which would hide the trap). The standard error of every process that ended abnormally is
// kept in --logs (default a new folder under the system's temporary one, named in the summary).
import { spawn } from 'node:child_process';
import { createHash, randomUUID } from 'node:crypto';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { gunzipSync, gzipSync } from 'node:zlib';

const ROOT = new URL('../', import.meta.url).pathname;
const args = process.argv.slice(2);
const option = (name, fallback) => {
  const i = args.indexOf(name);
  return i >= 0 ? args[i + 1] : fallback;
};
const rounds = Math.max(Number(option('--rounds', '200')) || 1, 1);
const products = option('--products', 'timetable,text').split(',');
const session = option('--session', 'fresh');
const batch = session === 'process' ? 1 : Math.max(Number(option('--batch', '20')) || 1, 1);
const together = args.includes('--together');
const cancelShare = Math.min(Math.max(Number(option('--cancel', '0')) || 0, 0), 1);
const cancelWithin = Math.max(Number(option('--cancel-within', '3000')) || 0, 0);
const jobs = Math.max(Number(option('--jobs', '1')) || 1, 1);
const load = Math.max(Number(option('--load', '0')) || 0, 0);
const minutes = Number(option('--minutes', '0')) || 0;
const tier = option('--tier', '');
const invoke = resolve(option('--invoke', join(ROOT, process.env.VARNOK_BINARY_DIR ?? 'build', 'varnok-invoke')));
const binaryDir = dirname(invoke);
const outFile = option('--out', '');
const logs = resolve(option('--logs', '') || mkdtempSync(join(tmpdir(), 'script-stress-logs-')));
if (!['process', 'fresh', 'warm'].includes(session) || !products.every((p) => ['timetable', 'text'].includes(p)) || !['', 'on', 'off'].includes(tier)) {
  console.error('usage: node tools/script-stress.mjs [--rounds N] [--products timetable,text] [--session process|fresh|warm] [--batch N] [--together] [--jobs N] [--load N] [--minutes M] [--tier on|off] [--invoke FILE] [--logs DIR] [--out FILE]');
  process.exit(2);
}
mkdirSync(logs, { recursive: true });

// A process that does not answer a build in this long is taken as hung (the host's own build limit
// is 120 s; the address checker's build is slower to load).
const ANSWER_LIMIT_MS = 240000;

// ---- the requests, as benchmarks/script_build_vs_node.mjs makes them ----

const connection = { url: 'https://example.invalid/', token: 't' };
const textCatalog = JSON.parse(readFileSync(join(ROOT, 'data/text-catalog.json'), 'utf8'));
const everythingOn = {
  ...textCatalog.presets['moc-khoa'],
  chu: 'Ngưỡng Quỳnh\nỄ ơi', chuPhu: 'in 3D', kieuDe: 'bac-thang', boDe: 0.8, vatCanh: 0.6, trangTri: 'hoa-cuc',
  taiHai: true, coQR: true, qrSo: '0011001234567', netVien: 0.6, songDe: 0.6, bongDo: 1,
};
const timetableCatalog = JSON.parse(readFileSync(join(ROOT, 'data/timetable-catalog.json'), 'utf8'));
// Two rounds in a row never share a cache key: the board's stickers alternate between null and an
// empty table (the same board), the text's revision counts the rounds.
const commands = {
  timetable: {
    call: 'build_local_timetable',
    cancel: 'cancel_local_timetable',
    request: (n) => ({ settings: structuredClone(timetableCatalog.defaults), machine: 'bambu', stickers: n % 2 ? {} : null }),
  },
  text: { call: 'build_local_text', cancel: 'cancel_local_text', request: (n) => ({ parameters: everythingOn, revision: n + 1 }) },
};

// ---- the programs, with their traps told ----

const TRAP_WRAPPER = `;(function () {
  var traps = [];
  globalThis.__kvr_on_trap = function (message) { traps.push(message); };
  var build = globalThis.__kvr_build;
  var told = function () {
    if (traps.length === 0) return;
    var seen = traps.splice(0);
    throw new Error('script-stress: ' + seen.length + ' trap(s): ' + seen.join(' | '));
  };
  globalThis.__kvr_build = function (request) {
    traps.length = 0;
    return Promise.resolve().then(function () { return build(request); })
      .then(function (a) { told(); return a; }, function (e) { told(); throw e; });
  };
})();`;
const work = mkdtempSync(join(tmpdir(), 'script-stress-'));
const programArgs = products.flatMap((key) => {
  const text = gunzipSync(readFileSync(join(binaryDir, 'geometry', `${key}.js.gz`))).toString('utf8');
  const file = join(work, `${key}.js.gz`);
  writeFileSync(file, gzipSync(Buffer.from(text + TRAP_WRAPPER, 'utf8')));
  return ['--program', `${key}=${file}`];
});

// ---- one process ----

const sha256 = (text) => createHash('sha256').update(text).digest('hex');
const designId = () => randomUUID();

// Runs the rounds `first`..`first + count - 1` in one varnok-invoke process and answers one entry
// per build: {product, round, digest} or {product, round, error, crash?}.
function runProcess(first, count, home, seq) {
  const env = { ...process.env, XDG_DATA_HOME: join(home, 'data'), XDG_CACHE_HOME: join(home, 'cache'), XDG_CONFIG_HOME: join(home, 'config'), HOME: home };
  if (tier) env.JSC_useOMGJIT = tier === 'on' ? '1' : '0';
  const child = spawn(invoke, ['--steps', '-', ...programArgs], { env, stdio: ['pipe', 'pipe', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (d) => (stderr = (stderr + d).slice(-200000)));
  child.stdin.on('error', () => {});
  const waiting = new Map();
  createInterface({ input: child.stdout, crlfDelay: Infinity }).on('line', (line) => {
    let answer;
    try {
      answer = JSON.parse(line);
    } catch {
      return;
    }
    const w = waiting.get(answer.tag);
    if (w) {
      waiting.delete(answer.tag);
      w(answer);
    }
  });
  const ended = new Promise((done) => child.on('close', (code, signal) => done({ code, signal })));
  const send = (product, round, projectId) => {
    const tag = `${product}-${round}`;
    const argsFile = join(home, `${tag}.json`);
    const jobId = randomUUID();
    writeFileSync(argsFile, JSON.stringify({ connection, request: commands[product].request(round), projectId, jobId }));
    const answered = new Promise((done) => waiting.set(tag, done));
    child.stdin.write(`${JSON.stringify({ call: commands[product].call, argsFile, detach: true, tag })}\n`);
    const cancelled = Math.random() < cancelShare;
    let canceller;
    if (cancelled) {
      canceller = setTimeout(() => {
        child.stdin.write(`${JSON.stringify({ call: commands[product].cancel, args: { jobId }, detach: true, tag: `cancel-${tag}` })}\n`);
      }, Math.random() * cancelWithin);
    }
    let timer;
    const hung = new Promise((done) => (timer = setTimeout(() => done({ hung: true }), ANSWER_LIMIT_MS)));
    const gone = ended.then(() => new Promise((done) => setTimeout(() => done({ gone: true }), 1000)));
    return Promise.race([answered, hung, gone]).then((answer) => {
      clearTimeout(timer);
      clearTimeout(canceller);
      return { product, round, answer, cancelled };
    });
  };
  const results = [];
  const run = (async () => {
    const project = designId();
    for (let r = first; r < first + count; r++) {
      const projectId = session === 'warm' ? project : designId();
      const sent = [];
      for (const product of products) {
        const one = send(product, r, projectId);
        if (together) sent.push(one);
        else sent.push(await one);
      }
      const answers = await Promise.all(sent);
      results.push(...answers);
      if (answers.some((a) => a.answer.hung || a.answer.gone)) break;
    }
    child.stdin.end();
  })();
  return run.then(async () => {
    const late = setTimeout(() => child.kill('SIGKILL'), 60000);
    const { code, signal } = await ended;
    clearTimeout(late);
    const abnormal = code !== 0 || signal !== null;
    let log = null;
    if (abnormal) {
      log = join(logs, `process-${seq}.stderr`);
      writeFileSync(log, `exit ${code ?? signal}\n${stderr}`);
    }
    const out = results.map(({ product, round, answer, cancelled }) => {
      if (cancelled && typeof answer.rejection === 'string' && /h[uủ][yỷ]/u.test(answer.rejection)) return { product, round, cancelled: true };
      if (typeof answer.sha256 === 'string') return { product, round, digest: answer.sha256 };
      if (answer.json !== undefined && answer.rejection === undefined) return { product, round, digest: sha256(JSON.stringify(answer.json)) };
      if (answer.hung) return { product, round, error: `no answer within ${ANSWER_LIMIT_MS / 1000} s`, crash: true };
      if (answer.gone) return { product, round, error: `process ended (${code ?? signal}) before answering; see ${log}`, crash: true };
      const why = answer.rejection;
      return { product, round, error: typeof why === 'string' ? why : JSON.stringify(why) };
    });
    // Rounds never sent because the process stopped early count as nothing; an abnormal end after
    // every answer still counts as a crash.
    return { results: out, abnormal, exit: code ?? signal, log, stderrTail: abnormal ? stderr.slice(-4000) : '' };
  });
}

// ---- the run ----

const loaders = Array.from({ length: load }, () => spawn(process.execPath, ['-e', 'for (;;) {}'], { stdio: 'ignore' }));
const stopLoad = () => loaders.forEach((p) => p.kill('SIGKILL'));
process.on('exit', stopLoad);

const started = { at: new Date().toISOString(), load: loadavg() };
const t0 = Date.now();
const ends = minutes ? t0 + minutes * 60000 : Infinity;
const builds = [];
const crashes = [];
let nextRound = 0;
let processes = 0;
let lastProgress = 0;
const worker = async (w) => {
  const home = join(work, `w${w}`);
  while (nextRound < rounds && Date.now() < ends) {
    const first = nextRound;
    const count = Math.min(batch, rounds - first);
    nextRound += count;
    rmSync(home, { recursive: true, force: true });
    for (const dir of ['data', 'cache', 'config']) mkdirSync(join(home, dir), { recursive: true });
    const seq = processes++;
    const ran = await runProcess(first, count, home, seq);
    builds.push(...ran.results);
    if (ran.abnormal) {
      crashes.push({ process: seq, exit: ran.exit, log: ran.log, firstRound: first, answered: ran.results.length });
      process.stderr.write(`${new Date().toISOString()} process ${seq} ended abnormally (${ran.exit}); stderr in ${ran.log}\n${ran.stderrTail.slice(-1500)}\n`);
    }
    if (Date.now() - lastProgress > 30000) {
      lastProgress = Date.now();
      process.stderr.write(`${new Date().toISOString()} ${builds.length} builds, ${crashes.length} abnormal ends (load ${loadavg().map((l) => l.toFixed(1)).join(' ')})\n`);
    }
  }
};
try {
  await Promise.all(Array.from({ length: jobs }, (_, w) => worker(w)));
} finally {
  stopLoad();
  rmSync(work, { recursive: true, force: true });
}

// Equal requests answer equal bytes: the timetable's two requests are one board; the text's
// requests differ only in their revision.
const requestKey = (b) => b.product;
const digests = new Map();
for (const b of builds.filter((b) => b.digest)) {
  const counts = digests.get(requestKey(b)) ?? new Map();
  counts.set(b.digest, (counts.get(b.digest) ?? 0) + 1);
  digests.set(requestKey(b), counts);
}
const errors = {};
for (const b of builds.filter((b) => b.error)) {
  const key = `${b.product}: ${b.error.split('\n')[0].slice(0, 200)}`;
  errors[key] = (errors[key] ?? 0) + 1;
}
const traps = builds.filter((b) => b.error && /script-stress: \d+ trap|memory access|RuntimeError/.test(b.error)).length;
const summary = {
  command: `node tools/script-stress.mjs ${args.join(' ')}`.trim(),
  invoke,
  jsc: Object.fromEntries(Object.entries(process.env).filter(([k]) => k.startsWith('JSC_')).concat(tier ? [['JSC_useOMGJIT', tier === 'on' ? '1' : '0']] : [])),
  started,
  ended: { at: new Date().toISOString(), load: loadavg() },
  seconds: (Date.now() - t0) / 1000,
  processes,
  builds: builds.length,
  built: builds.filter((b) => b.digest).length,
  cancelled: builds.filter((b) => b.cancelled).length,
  traps,
  crashes,
  errors,
  answers: Object.fromEntries([...digests].map(([k, counts]) => [k, Object.fromEntries(counts)])),
};
console.log(summary.command);
console.log(`${summary.invoke}; JSC ${JSON.stringify(summary.jsc)}; ${summary.seconds.toFixed(0)} s; load ${started.load.map((l) => l.toFixed(1)).join(' ')} -> ${summary.ended.load.map((l) => l.toFixed(1)).join(' ')}`);
console.log(`${summary.processes} processes, ${summary.builds} builds, ${summary.built} built, ${summary.cancelled} cancelled, ${summary.traps} traps, ${crashes.length} abnormal ends`);
for (const c of crashes) console.log(`  process ${c.process} ended with ${c.exit} after ${c.answered} answers: ${c.log}`);
for (const [e, n] of Object.entries(errors)) console.log(`  ${n} x ${e}`);
for (const [k, counts] of digests) console.log(`  ${k}: ${counts.size} distinct answer(s) ${[...counts.values()].join('/')}`);
if (outFile) writeFileSync(outFile, JSON.stringify(summary, null, 1));
process.exitCode = crashes.length || traps || Object.keys(errors).length || [...digests.values()].some((c) => c.size > 1) ? 1 : 0;
