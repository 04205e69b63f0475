// How long the timetable's default board and the text keychain with every option on take to build
// through the real command (build_local_timetable, build_local_text: varnok-invoke's command
// table, job slot and cache, the geometry program in JavaScriptCore, the answer as the window gets
// it), against the very same bundled program with the same request under node
// (benchmarks/node_script_host.mjs, which does the host's work around the program the way the
// native job does). Both sides are child processes spoken to line by line and timed by the same
// code, in alternating rounds:
// - first build: a new process, from its spawn to the answer of its first build (program loaded,
//   WebAssembly instantiated, fonts read, then the build), as when a workspace builds first;
// - next build: a further build in a process that has built before (a request of another cache
//   key, so that neither side answers from a cache), as after each change of a value.
// Each row prints the medians, their ratio, and whether both sides built the same parts.
//
// With --split a further phase shows where a next build's time goes: both sides run the program
// wrapped so that it notes its own time inside `__kvr_build` (the engine's share, without the
// host's work around it), which the command's answer carries as a warning and node's host as a
// field of its answer line. The wrapped program is only used in that phase.
//
//   node benchmarks/script_build_vs_node.mjs [timetable|text|all] [ROUNDS] [--split]
//
// It runs against build/ (VARNOK_BINARY_DIR names another): varnok-invoke, the bundled programs
// in geometry/ and the font pack in resources/.
//
// Run it on an otherwise quiet machine, or pinned to a few processors (taskset -c ...): both sides
// take the same turns, so a busy machine slows both alike, but the figures themselves move.
import { spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";
import { gunzipSync, gzipSync } from "node:zlib";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const buildDir = path.resolve(root, process.env.VARNOK_BINARY_DIR ?? "build");
const positional = process.argv.slice(2).filter((a) => !a.startsWith("--"));
const which = positional[0] ?? "all";
const ROUNDS = Number(positional[1] ?? 7);
const SPLIT = process.argv.includes("--split");
if (!["timetable", "text", "all"].includes(which) || !(ROUNDS >= 1)) {
  console.error("usage: node benchmarks/script_build_vs_node.mjs [timetable|text|all] [ROUNDS] [--split]");
  process.exit(2);
}

const connection = { url: "https://example.invalid/", token: "t" };
const BUILD_LIMIT_MS = 180000;
const projectId = "11111111-2222-4333-8444-555555555555";

// The text keychain with every option on: two lines, a stepped base with a rounded edge, bevelled
// letters, a flower, two rings, a QR code, a stroke, a wavy edge and a shadow.
const textCatalog = JSON.parse(readFileSync(path.join(root, "data/text-catalog.json"), "utf8"));
const everythingOn = {
  ...textCatalog.presets["moc-khoa"],
  chu: "Ngưỡng Quỳnh\nỄ ơi", chuPhu: "in 3D", kieuDe: "bac-thang", boDe: 0.8, vatCanh: 0.6, trangTri: "hoa-cuc",
  taiHai: true, coQR: true, qrSo: "0011001234567", netVien: 0.6, songDe: 0.6, bongDo: 1,
};
const timetableCatalog = JSON.parse(readFileSync(path.join(root, "data/timetable-catalog.json"), "utf8"));

// Each product's command and the request of build n. Two requests in a row never share a cache
// key: the timetable's alternate between no stickers as null and as an empty table (the same
// board, another key: each side keeps only its last board), the text's carry the build's number
// as their revision (the text program keeps several builds by key).
const products = {
  timetable: {
    title: "timetable, default board",
    command: "build_local_timetable",
    request: (n) => ({ settings: structuredClone(timetableCatalog.defaults), machine: "bambu", stickers: n % 2 ? {} : null }),
  },
  text: {
    title: "text keychain, everything on",
    command: "build_local_text",
    request: (n) => ({ parameters: everythingOn, revision: n + 1 }),
  },
};

const median = (list) => {
  const sorted = [...list].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};
const seconds = (ms) => `${(ms / 1000).toFixed(2)} s`;

const children = new Set();
process.on("exit", () => {
  for (const child of children) child.kill("SIGKILL");
});

// A child process that answers one JSON line per step, each naming its step's tag.
class LineProcess {
  constructor(file, argv, env) {
    this.spawnedAt = performance.now();
    this.child = spawn(file, argv, { env, stdio: ["pipe", "pipe", "pipe"] });
    children.add(this.child);
    this.waiting = new Map();
    this.stderr = "";
    this.child.stderr.on("data", (d) => (this.stderr = (this.stderr + d).slice(-4000)));
    this.child.stdin.on("error", () => {});
    this.exited = new Promise((resolve) =>
      this.child.on("close", (code, signal) => {
        children.delete(this.child);
        for (const { reject } of this.waiting.values()) reject(new Error(`${file} ended (${code ?? signal}): ${this.stderr}`));
        this.waiting.clear();
        resolve();
      }),
    );
    createInterface({ input: this.child.stdout, crlfDelay: Infinity }).on("line", (line) => {
      const at = performance.now();
      const answer = JSON.parse(line);
      const waiting = this.waiting.get(answer.tag);
      if (!waiting) return;
      this.waiting.delete(answer.tag);
      waiting.resolve({ at, answer });
    });
  }

  // Sends `step` and answers {sentAt, at, answer} once its line has come; a build that does not
  // answer within the script host's own build limit fails the run.
  send(step) {
    let timer;
    const answered = new Promise((resolve, reject) => {
      this.waiting.set(step.tag, { resolve, reject });
      timer = setTimeout(() => reject(new Error(`no answer to ${JSON.stringify(step)} within ${BUILD_LIMIT_MS} ms`)), BUILD_LIMIT_MS);
    });
    const sentAt = performance.now();
    this.child.stdin.write(`${JSON.stringify(step)}\n`);
    return answered.then((a) => ({ sentAt, ...a })).finally(() => clearTimeout(timer));
  }

  async close() {
    this.child.stdin.end();
    const late = setTimeout(() => this.child.kill("SIGKILL"), 30000);
    await this.exited;
    clearTimeout(late);
  }
}

// The built program with its build wrapped to note its own time: in `__kvr_program_ms`, and as
// the answer's last warning "__kvr_program_ms=N" (the command's answer has no other place for it).
function timedProgram(key, file) {
  const text = gunzipSync(readFileSync(path.join(buildDir, "geometry", `${key}.js.gz`))).toString("utf8");
  const wrap = `;(function () {
  var build = globalThis.__kvr_build;
  globalThis.__kvr_build = function (request) {
    var start = Date.now();
    return Promise.resolve(build(request)).then(function (answer) {
      var ms = Date.now() - start;
      globalThis.__kvr_program_ms = ms;
      var notes = answer && (answer.previewHeader ? answer.previewHeader.warnings : answer.warnings);
      if (Array.isArray(notes)) notes.push("__kvr_program_ms=" + ms);
      return answer;
    });
  };
})();`;
  writeFileSync(file, gzipSync(Buffer.from(text + wrap, "utf8")));
  return file;
}

// The program's own milliseconds noted in a command's answer (the timetable's message header,
// read from its raw file, or the text result's warnings).
function programMsOfSubject(key, answer, rawFile) {
  let warnings;
  if (key === "text") {
    warnings = answer.json.warnings;
  } else {
    const bytes = readFileSync(rawFile);
    warnings = JSON.parse(bytes.subarray(8, 8 + bytes.readUInt32LE(4)).toString("utf8")).warnings;
  }
  const note = warnings.find((w) => typeof w === "string" && w.startsWith("__kvr_program_ms="));
  return Number(note.split("=")[1]);
}

// The two sides of one product: the real command in varnok-invoke and the program under node.
function sides(product, home, program) {
  const env = {
    ...process.env,
    XDG_DATA_HOME: path.join(home, "data"),
    XDG_CACHE_HOME: path.join(home, "cache"),
    XDG_CONFIG_HOME: path.join(home, "config"),
  };
  const failed = (side, answer) => new Error(`${side} build failed: ${JSON.stringify(answer).slice(0, 400)}`);
  return {
    subject: {
      start: () =>
        new LineProcess(path.join(buildDir, "varnok-invoke"), ["--steps", "-", ...(program ? ["--program", `${product.key}=${program}`] : [])], env),
      step: (tag, argsFile, out) => ({ tag, call: product.command, argsFile, detach: true, ...(out ? { rawOut: out } : {}) }),
      check(answer) {
        if (answer.rejection !== undefined || (answer.bytes === undefined && answer.json === undefined)) throw failed("the command's", answer);
      },
    },
    reference: {
      start: () =>
        new LineProcess(process.execPath, [path.join(root, "benchmarks/node_script_host.mjs"), product.key, buildDir, ...(program ? [program] : [])], env),
      step: (tag, argsFile, out) => ({ tag, argsFile, ...(out ? { out } : {}) }),
      check(answer) {
        if (answer.error !== undefined) throw failed("node's", answer);
      },
    },
  };
}

// The parts of an answer as {name, count, floats}: a timetable preview message (header, then
// float32 triangles) or a text result (parts with their triangles as numbers).
function timetableParts(header, floats) {
  let at = 0;
  return header.parts.map((p, i) => {
    const n = header.triangleCounts[i];
    at += n;
    return { name: p.name, count: n, floats: floats.subarray(at - n, at) };
  });
}
function partsOfSubject(key, answer, rawFile) {
  if (key === "text") return answer.json.parts.map((p) => ({ name: p.name, count: p.triangles.length, floats: Float32Array.from(p.triangles) }));
  const bytes = readFileSync(rawFile);
  const length = bytes.readUInt32LE(4);
  const header = JSON.parse(bytes.subarray(8, 8 + length).toString("utf8"));
  const start = Math.ceil((8 + length) / 4) * 4;
  return timetableParts(header, new Float32Array(bytes.buffer.slice(bytes.byteOffset + start, bytes.byteOffset + bytes.length)));
}
function partsOfReference(key, outFile) {
  const result = JSON.parse(readFileSync(outFile, "utf8"));
  if (key === "text") return result.parts.map((p) => ({ name: p.name, count: p.triangles.length, floats: Float32Array.from(p.triangles) }));
  const data = Buffer.from(result.previewData, "base64");
  return timetableParts(result.previewHeader, new Float32Array(data.buffer.slice(data.byteOffset, data.byteOffset + data.length)));
}
// "same parts" when both built the same parts with the same triangle counts, and how many of the
// coordinates differ (the two engines' own sine and square root may round apart).
function compare(a, b) {
  const shape = (parts) => parts.map((p) => `${p.name}:${p.count}`).join(", ");
  if (shape(a) !== shape(b)) return { same: false, text: `DIFFERENT PARTS: command ${shape(a)}; node ${shape(b)}` };
  let differing = 0;
  let total = 0;
  a.forEach((p, i) => {
    total += p.count;
    for (let k = 0; k < p.count; k++) if (p.floats[k] !== b[i].floats[k]) differing++;
  });
  return { same: true, text: `same parts (${a.length}, ${total / 9} triangles; ${differing} of ${total} coordinates differ)` };
}

async function measure(key) {
  const product = { ...products[key], key };
  const home = mkdtempSync(path.join(tmpdir(), `varnok-scriptbench-${key}-`));
  for (const dir of ["data", "cache", "config", "args"]) mkdirSync(path.join(home, dir));
  const { subject, reference } = sides(product, home);
  let count = 0;
  const argsFile = (n) => {
    const file = path.join(home, "args", `${count++}.json`);
    writeFileSync(file, JSON.stringify({ connection, request: product.request(n), projectId, jobId: crypto.randomUUID() }));
    return file;
  };
  // One build by `side` in `proc`; the time from `from` (the step sent, or the process spawned).
  const timed = async (side, proc, n, { fromSpawn = false, out } = {}) => {
    const { sentAt, at, answer } = await proc.send(side.step(`b${count}`, argsFile(n), out));
    side.check(answer);
    return { ms: at - (fromSpawn ? proc.spawnedAt : sentAt), answer };
  };

  const first = { subject: [], reference: [] };
  const next = { subject: [], reference: [] };
  try {
    // First builds: a new process each, the two sides taking turns, after one untimed start of
    // each, so that every timed start finds the data folder and the system's file cache as any
    // later start does.
    for (const side of [subject, reference]) {
      const proc = side.start();
      await timed(side, proc, 0);
      await proc.close();
    }
    for (let i = 0; i < ROUNDS; i++) {
      for (const name of i % 2 ? ["reference", "subject"] : ["subject", "reference"]) {
        const side = name === "subject" ? subject : reference;
        const proc = side.start();
        first[name].push((await timed(side, proc, i, { fromSpawn: true })).ms);
        await proc.close();
      }
    }

    // Next builds: one process each, built once (untimed, with the answers kept for the check),
    // then the rounds, alternating which side goes first.
    const procs = { subject: subject.start(), reference: reference.start() };
    const rawFile = path.join(home, "subject-answer.bin");
    const outFile = path.join(home, "reference-answer.json");
    const warm = await timed(subject, procs.subject, 0, { out: rawFile });
    await timed(reference, procs.reference, 0, { out: outFile });
    const same = compare(partsOfSubject(key, warm.answer, rawFile), partsOfReference(key, outFile));
    for (let i = 1; i <= ROUNDS; i++) {
      for (const name of i % 2 ? ["reference", "subject"] : ["subject", "reference"]) {
        next[name].push((await timed(name === "subject" ? subject : reference, procs[name], i)).ms);
      }
    }
    await Promise.all([procs.subject.close(), procs.reference.close()]);

    // Where a next build's time goes: the wrapped program's own time on each side, beside the
    // whole build as each side answers it.
    let split = null;
    if (SPLIT) {
      const timedSides = sides(product, home, timedProgram(key, path.join(home, `${key}-timed.js.gz`)));
      const p = { subject: timedSides.subject.start(), reference: timedSides.reference.start() };
      await timed(timedSides.subject, p.subject, 0);
      await timed(timedSides.reference, p.reference, 0);
      split = { subject: { whole: [], program: [] }, reference: { whole: [], program: [] } };
      for (let i = 1; i <= ROUNDS; i++) {
        for (const name of i % 2 ? ["reference", "subject"] : ["subject", "reference"]) {
          const side = timedSides[name];
          const out = name === "subject" && key === "timetable" ? rawFile : undefined;
          const { ms, answer } = await timed(side, p[name], i, { out });
          split[name].whole.push(ms);
          split[name].program.push(name === "subject" ? programMsOfSubject(key, answer, rawFile) : answer.programMs);
        }
      }
      await Promise.all([p.subject.close(), p.reference.close()]);
    }

    console.log(`${product.title} (${ROUNDS} rounds; ${same.text})`);
    for (const [label, times] of [["first build (from spawn)", first], ["next build", next]]) {
      const s = median(times.subject);
      const r = median(times.reference);
      console.log(
        `  ${label.padEnd(25)} command ${seconds(s).padStart(8)}   node ${seconds(r).padStart(8)}   ratio ${(s / r).toFixed(2)}` +
          `   (command ${times.subject.map((t) => (t / 1000).toFixed(2)).join(" ")}; node ${times.reference.map((t) => (t / 1000).toFixed(2)).join(" ")})`,
      );
    }
    if (split) {
      const m = (list) => seconds(median(list));
      console.log(
        `  where a next build goes:  command ${m(split.subject.whole)}, of which the program in JavaScriptCore ${m(split.subject.program)};` +
          ` node ${m(split.reference.whole)}, of which the program ${m(split.reference.program)}` +
          ` (program ratio ${(median(split.subject.program) / median(split.reference.program)).toFixed(2)})`,
      );
    }
    return same.same;
  } finally {
    for (const child of children) child.kill("SIGKILL");
    rmSync(home, { recursive: true, force: true });
  }
}

let allSame = true;
for (const key of which === "all" ? ["timetable", "text"] : [which]) allSame = (await measure(key)) && allSame;
process.exitCode = allSame ? 0 : 1;
