// How long the Maker studio in the real application takes from the last value change to the new
// preview drawn, for the default keychain from a picture at the processing resolution PICTURE_PX
// (the studio's default 520 px, or another of its choices such as 1280; the picture is drawn at
// that size and read at it), and where that time goes: the rebuild delay, the bridge call (native
// build and transport), the page's reading of the answer up to the render that shows it, and the
// viewer's next frames. The reference is the native build of the very same request, timed
// through varnok-invoke's session (no web view, no page) in the same rounds, alternating with the
// studio's: each round changes the value in the studio, waits for the preview drawn, then builds
// that round's request natively, so that the page's share stands out however busy the machine is.
//
// The goal figures are "after the delay": the change to the preview drawn less the studio's own
// rebuild delay (250 ms for a number), so the page's work before its call counts.
//
//   tools/with-keyring.sh xvfb-run -a node benchmarks/maker_preview_latency.mjs [ROUNDS] [PICTURE_PX]
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { createInterface } from "node:readline";
import { recorderScript, repoRoot, setFieldOf, startWorkspace, waitSettled } from "../tests/e2e/harness.mjs";
import { picturePng } from "../tests/e2e/picture.mjs";
import { buildDelay } from "../web/maker/studioState.js";

const ROUNDS = Number(process.argv[2] ?? 8);
const PICTURE_PX = String(process.argv[3] ?? 520);
const ROOT = ".maker-studio";
const SIZE = "Kích thước cạnh dài (mm)";
const RESOLUTION = "Độ phân giải xử lý";
// The studio's own wait after a number field's change, before it asks for the build.
const DELAY = buildDelay("value:size", true);
if (!["360", "520", "720", "960", "1280"].includes(PICTURE_PX)) throw new Error(`no processing resolution ${PICTURE_PX} px`);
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

// The native builds, call by call, in one varnok-invoke run fed step by step on its standard
// input, on the studio's data folder: `time(args)` answers one build's milliseconds. A first,
// untimed call fills the traced picture's cache as the studio's first build did.
function nativeSession(dataHome) {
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
  child.once("exit", (code, signal) => {
    for (const done of waiting.values()) done({ built: false, line: `varnok-invoke ended (${code ?? signal})` });
  });
  let count = 0;
  const time = (args) => {
    const tag = `b${count++}`;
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
  return {
    time,
    async close() {
      child.stdin.end();
      if (child.exitCode === null) await new Promise((r) => child.once("exit", r));
      rmSync(folder, { recursive: true, force: true });
    },
  };
}

let native = null;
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
  // The resolution first, so that the picture is read at it once.
  await setFieldOf(app, RESOLUTION, PICTURE_PX);
  await app.waitFor(
    "return [...document.querySelectorAll('.maker-studio label')].find((l) => l.querySelector('span')?.textContent === arguments[0])?.querySelector('select')?.value === arguments[1];",
    { args: [RESOLUTION, PICTURE_PX], message: `the processing resolution at ${PICTURE_PX} px` },
  );
  const picture = { base64: picturePng(Number(PICTURE_PX)).toString("base64"), name: "bench.png", type: "image/png" };
  await app.waitFor("return window.__giveFiles(arguments[0], arguments[1]);", { args: ['input[aria-label="Ảnh nguồn Maker"]', [picture]], message: "the picture input" });
  await settled();
  await app.execute(PROBE);
  const lastArgs = () => app.execute("return window.__calls.filter((c) => c.name === 'build_local_maker').at(-1).args;");
  native = nativeSession(app.dataHome);
  await native.time(await lastArgs());

  const rounds = [];
  const nativeTimes = [];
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
    nativeTimes.push(await native.time(await lastArgs()));
  }
  const args = await lastArgs();

  const of = (key) => rounds.map((r) => r[key]);
  // What the person waits beyond the studio's own delay: from the change to the preview drawn,
  // less the delay itself (the page's work before the call counts), and less the whole time to
  // the call, which shows the part from the call on.
  const afterDelay = rounds.map((r) => r.total - DELAY);
  const afterCall = rounds.map((r) => r.total - r.delay);
  console.log(`Maker studio, default keychain from a ${args.request.image.width} px picture, ${ROUNDS} value changes`);
  console.log(row("value change → build call (delay)", of("delay")));
  console.log(row("build call → answer read (bridge)", of("bridge")));
  console.log(row("answer → parts shown (page)", of("page")));
  console.log(row("parts shown → second frame", of("frames")));
  console.log(row("value change → preview drawn", of("total")));
  console.log(row(`  of which after the ${DELAY} ms delay`, afterDelay));
  console.log(row("  of which after the build call", afterCall));
  console.log(row("reference: native build (invoke)", nativeTimes));
  console.log(`after the delay / native build: ${(median(afterDelay) / median(nativeTimes)).toFixed(2)}`);
} finally {
  await native?.close();
  await app.close();
}
