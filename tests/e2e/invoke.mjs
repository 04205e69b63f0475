// varnok-invoke for the end-to-end files that need no window: the real grant check, command gate
// and command table, one call per process or a whole session in one. Every process started here
// is tracked and killed when its file ends, also when a test fails half-way or the runner stops
// the file; each test gets its own data, cache, configuration and home folders.
import { spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import readline from "node:readline";
import { after } from "node:test";
import { buildDir, repoRoot } from "./harness.mjs";

export const invokeBinary = path.join(buildDir, "varnok-invoke");
export const appFolder = "vn.korvane.studio";

const running = new Set();

function killAll() {
  for (const child of running) child.kill("SIGKILL");
}
after(killAll);
process.on("exit", killAll);

// A folder tree of its own: XDG_DATA_HOME, XDG_CACHE_HOME, XDG_CONFIG_HOME and HOME point into
// it, `scratch` holds what the test hands the program. `remove()` deletes it all.
export function isolatedHome(prefix) {
  const root = mkdtempSync(path.join(tmpdir(), `varnok-${prefix}-`));
  const dirs = {};
  for (const name of ["data", "cache", "config", "home", "scratch"]) {
    dirs[name] = path.join(root, name);
    mkdirSync(dirs[name]);
  }
  const env = {
    ...process.env,
    XDG_DATA_HOME: dirs.data,
    XDG_CACHE_HOME: dirs.cache,
    XDG_CONFIG_HOME: dirs.config,
    HOME: dirs.home,
  };
  return { root, ...dirs, env, remove: () => rmSync(root, { recursive: true, force: true }) };
}

// Starts varnok-invoke with `argv`; `exited` resolves to {code, signal, stdout, stderr} (the
// last 64 KiB of standard error, which is where a sanitizer report goes). With `keepOutput`
// false the caller reads standard output itself and `stdout` stays empty.
export function spawnInvoke(argv, { env, stdin = "ignore", keepOutput = true } = {}) {
  const child = spawn(invokeBinary, argv, { env, stdio: [stdin, "pipe", "pipe"] });
  running.add(child);
  const out = [];
  let stderr = "";
  if (keepOutput) child.stdout.on("data", (d) => out.push(d));
  child.stderr.on("data", (d) => (stderr = (stderr + d).slice(-65536)));
  const exited = new Promise((resolve, reject) => {
    child.on("error", reject);
    child.on("close", (code, signal) => {
      running.delete(child);
      resolve({ code, signal, stdout: Buffer.concat(out).toString("utf8"), stderr });
    });
  });
  return { child, exited };
}

// Rejects with `message` when `promise` has not settled within `ms`.
export function within(promise, ms, message) {
  let timer;
  const late = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`timed out after ${ms} ms waiting for ${message}`)), ms);
  });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

// One `--steps` run of `steps` (an array, one step a line): the answer lines, parsed
// ({step, json}, {step, bytes, sha256} or {step, rejection}), in the order of the call steps.
export async function runSteps(steps, { env, scratch, timeout = 300000 }) {
  const file = path.join(scratch, `steps-${process.hrtime.bigint()}.jsonl`);
  writeFileSync(file, steps.map((step) => `${JSON.stringify(step)}\n`).join(""));
  const { child, exited } = spawnInvoke(["--steps", file], { env });
  let done;
  try {
    done = await within(exited, timeout, `varnok-invoke --steps ${steps.map((s) => s.call ?? "").join(" ")}`);
  } finally {
    child.kill("SIGKILL");
  }
  if (done.code !== 0) throw new Error(`varnok-invoke --steps ended with ${done.code ?? done.signal}: ${done.stderr}`);
  const answers = done.stdout.trim().split("\n").map((line) => JSON.parse(line));
  return answers.sort((a, b) => a.step - b.step);
}

// What an answer line says, as a session hands it on: {kind: "ok" | "rejected" | "bytes", text}
// (the JSON text, or the byte count).
function told(answer) {
  if ("json" in answer) return { kind: "ok", text: JSON.stringify(answer.json) };
  if ("rejection" in answer) return { kind: "rejected", text: JSON.stringify(answer.rejection) };
  return { kind: "bytes", text: String(answer.bytes) };
}

// One `--steps -` process fed as the test goes: each call goes on at once and each answer comes
// back as it settles ({kind, text}, as `told` says). The program keeps no answer once it is
// printed, so its memory holds only what the commands keep.
export class InvokeSession {
  constructor({ env, scratch }) {
    this.scratch = scratch;
    this.waiting = new Map();
    this.count = 0;
    const { child, exited } = spawnInvoke(["--steps", "-"], { env, stdin: "pipe", keepOutput: false });
    this.child = child;
    // A process that died takes no more input; its end (or a start that failed) rejects every
    // call still waiting and every later one.
    child.stdin.on("error", () => {});
    const end = (why) => {
      this.ended = why;
      for (const [tag, { name, reject }] of this.waiting) reject(new Error(`${why} before answering ${tag} ${name}`));
      this.waiting.clear();
    };
    this.exited = exited.then(
      (result) => {
        end(`varnok-invoke ended (${result.code ?? result.signal}): ${result.stderr}`);
        return result;
      },
      (error) => {
        end(`varnok-invoke did not start: ${error.message}`);
        return { code: null, signal: null, stdout: "", stderr: error.message };
      },
    );
    readline.createInterface({ input: child.stdout, crlfDelay: Infinity }).on("line", (line) => {
      const answer = JSON.parse(line);
      const pending = this.waiting.get(answer.tag);
      if (!pending) return;
      this.waiting.delete(answer.tag);
      pending.resolve(told(answer));
    });
  }

  // Sends one call at once, without waiting for earlier ones; its arguments travel in a file.
  call(name, args, { timeout = 300000 } = {}) {
    if (this.ended) return Promise.reject(new Error(`${this.ended} before ${name} was sent`));
    const tag = `c${this.count++}`;
    const file = path.join(this.scratch, `${tag}.json`);
    writeFileSync(file, JSON.stringify(args));
    const answer = new Promise((resolve, reject) => this.waiting.set(tag, { name, resolve, reject }));
    this.child.stdin.write(`${JSON.stringify({ tag, call: name, argsFile: file, detach: true })}\n`);
    return within(answer, timeout, `the answer to ${name} (${tag})`);
  }

  // The process's resident memory now, in bytes.
  rss() {
    const status = readFileSync(`/proc/${this.child.pid}/status`, "latin1");
    return Number(/^VmRSS:\s+(\d+) kB/m.exec(status)[1]) * 1024;
  }

  // Ends the input; the program answers what is still running, then exits.
  async close({ timeout = 120000 } = {}) {
    this.child.stdin.end();
    try {
      return await within(this.exited, timeout, "varnok-invoke --steps - to exit");
    } finally {
      this.child.kill("SIGKILL");
    }
  }
}

// A job identifier of its own for each n.
export const jobId = (n) => `0a1b2c3d-4e5f-4a6b-8c7d-${String(n).padStart(12, "0")}`;

export const connection = { url: "https://example.invalid/", token: "t" };

// side x side RGBA pixels as a Maker request carries them: a light ground around a red disc
// holding a blue square.
export function makerPicture(side) {
  const rgba = Buffer.alloc(side * side * 4);
  for (let y = 0; y < side; y++)
    for (let x = 0; x < side; x++) {
      const dx = x - side / 2;
      const dy = y - side / 2;
      const blue = Math.abs(dx) < side / 8 && Math.abs(dy) < side / 8;
      const red = dx * dx + dy * dy < (side * 0.4) ** 2;
      rgba.set([blue ? 0 : red ? 255 : 238, blue || red ? 0 : 238, blue ? 255 : red ? 0 : 238, 255], (y * side + x) * 4);
    }
  return { width: side, height: side, rgba: rgba.toString("base64") };
}

// The timetable catalog's default board, the request every timetable build here starts from.
export function timetableRequest(title) {
  const catalog = JSON.parse(readFileSync(path.join(repoRoot, "data", "timetable-catalog.json"), "utf8"));
  const settings = structuredClone(catalog.defaults);
  if (title !== undefined) settings.tieuDe.chu = title;
  return { settings, machine: "bambu", stickers: null };
}
