// How long the Maker studio in the real application takes from the last value change to the new
// preview drawn, for the default keychain from a 520 px picture (or a SIDE px one read at that
// processing resolution: 360, 720, 960 or 1280), and where that time goes: the rebuild delay, the
// bridge call (native build and transport), the page's reading of the answer up to the render
// that shows it, and the viewer's next frames. The reference is the native build
// of the very same request, timed in the same run through varnok-invoke's session (no web view,
// no page), so that the page's share stands out however busy the machine is.
//
//   tools/with-keyring.sh xvfb-run -a node benchmarks/maker_preview_latency.mjs [ROUNDS] [SIDE]
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { createInterface } from "node:readline";
import { recorderScript, repoRoot, setFieldOf, startWorkspace, waitSettled } from "../tests/e2e/harness.mjs";
import { picturePng } from "../tests/e2e/picture.mjs";

const ROUNDS = Number(process.argv[2] ?? 8);
const SIDE = Number(process.argv[3] ?? 520);
const ROOT = ".maker-studio";
const SIZE = "Kích thước cạnh dài (mm)";
// Each build keeps its arguments: the last one is the reference's request.
const RECORDER = recorderScript({ root: ROOT, pick: "(a, name) => (name === 'build_local_maker' ? { args: a } : {})" });
// The moment each new revision's parts are shown, and the second frame after it (the viewer draws
// in the first).
const PROBE = `
  window.__shown = [];
  const s = document.querySelector('.maker-studio');
  new MutationObserver(() => {
    const r = s.dataset.builtRevision;
    if (r !== s.dataset.revision || window.__shown.some((x) => x.revision === r)) return;
    const entry = { revision: r, builtAt: performance.now() };
    window.__shown.push(entry);
    requestAnimationFrame(() => requestAnimationFrame(() => (entry.drawnAt = performance.now())));
  }).observe(s, { attributes: true, attributeFilter: ["data-built-revision", "data-revision"] });
  return true;`;

const median = (list) => {
  const sorted = [...list].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};
const row = (name, list) =>
  `${name.padEnd(34)} median ${median(list).toFixed(0).padStart(6)} ms   min ${Math.min(...list).toFixed(0).padStart(6)}   max ${Math.max(...list).toFixed(0).padStart(6)}`;

// The native build of `args` timed call by call in one varnok-invoke run fed step by step on its
// standard input: the first call
// fills the traced picture's cache as the studio's first build did; the others are timed.
async function nativeTimes(args, dataHome, rounds) {
  const folder = mkdtempSync(path.join(tmpdir(), "varnok-bench-"));
  const child = spawn(path.join(repoRoot, "build", "varnok-invoke"), ["--steps", "-"], {
    env: { ...process.env, XDG_DATA_HOME: dataHome },
    stdio: ["pipe", "pipe", "inherit"],
  });
  const lines = createInterface({ input: child.stdout });
  const waiting = new Map();
  lines.on("line", (line) => {
    const at = performance.now();
    const { tag, bytes } = JSON.parse(line);
    waiting.get(tag)?.({ built: bytes !== undefined, at, line });
  });
  const call = (tag) => {
    const file = path.join(folder, `${tag}.json`);
    writeFileSync(file, JSON.stringify({ ...args, jobId: crypto.randomUUID() }));
    const answered = new Promise((resolve) => waiting.set(tag, resolve));
    const start = performance.now();
    child.stdin.write(`${JSON.stringify({ tag, call: "build_local_maker", argsFile: file, detach: true })}\n`);
    return answered.then((a) => {
      if (!a.built) throw new Error(`the reference build failed: ${a.line.slice(0, 200)}`);
      return a.at - start;
    });
  };
  try {
    await call("warm");
    const times = [];
    for (let i = 0; i < rounds; i++) times.push(await call(`r${i}`));
    return times;
  } finally {
    child.stdin.end();
    await new Promise((r) => child.once("exit", r));
    rmSync(folder, { recursive: true, force: true });
  }
}

const app = await startWorkspace({ tile: "Maker · Studio ảnh", token: "e2e-token-" + "b".repeat(30), recorder: RECORDER });
try {
  const settled = () =>
    waitSettled(app, {
      root: ROOT,
      ready: `const s = document.querySelector('.maker-studio');
        return s.dataset.busy === 'false' && s.dataset.builtRevision === s.dataset.revision;`,
      message: "an idle studio with the current revision built",
    });
  await app.waitFor("return !!document.querySelector('.maker-studio[data-active=\"true\"]');", { message: "the Maker studio" });
  // With no picture yet, the one given next is read at the new resolution.
  if (SIDE !== 520) await setFieldOf(app, "Độ phân giải xử lý", String(SIDE));
  const picture = { base64: picturePng(SIDE).toString("base64"), name: "bench.png", type: "image/png" };
  await app.waitFor("return window.__giveFiles(arguments[0], arguments[1]);", { args: ['input[aria-label="Ảnh nguồn Maker"]', [picture]], message: "the picture input" });
  await settled();
  await app.execute(PROBE);

  const rounds = [];
  for (let i = 0; i < ROUNDS; i++) {
    await setFieldOf(app, SIZE, 40 + (i % 2));
    const changedAt = await app.execute("return window.__changedAt;");
    const revision = await app.execute("return document.querySelector('.maker-studio').dataset.revision;");
    await app.waitFor("return window.__shown.find((x) => x.revision === arguments[0])?.drawnAt;", { args: [revision], timeout: 60000, message: `revision ${revision} drawn` });
    await settled();
    const [build] = await app.execute(
      "return window.__calls.filter((c) => c.name === 'build_local_maker' && c.at >= arguments[0]).map(({ args, ...c }) => c);",
      [changedAt],
    );
    const shown = await app.execute("return window.__shown.find((x) => x.revision === arguments[0]);", [revision]);
    rounds.push({
      delay: build.at - changedAt,
      bridge: build.doneAt - build.at,
      page: shown.builtAt - build.doneAt,
      frames: shown.drawnAt - shown.builtAt,
      total: shown.drawnAt - changedAt,
    });
  }
  const args = await app.execute("return window.__calls.filter((c) => c.name === 'build_local_maker').at(-1).args;");
  const native = await nativeTimes(args, app.dataHome, ROUNDS);

  const of = (key) => rounds.map((r) => r[key]);
  const afterDelay = rounds.map((r) => r.total - r.delay);
  console.log(`Maker studio, default keychain from a ${args.request.image.width} px picture, ${ROUNDS} value changes`);
  console.log(row("value change → build call (delay)", of("delay")));
  console.log(row("build call → answer read (bridge)", of("bridge")));
  console.log(row("answer → parts shown (page)", of("page")));
  console.log(row("parts shown → second frame", of("frames")));
  console.log(row("value change → preview drawn", of("total")));
  console.log(row("  of which after the delay", afterDelay));
  console.log(row("reference: native build (invoke)", native));
  console.log(`after the delay / native build: ${(median(afterDelay) / median(native)).toFixed(2)}`);
} finally {
  await app.close();
}
