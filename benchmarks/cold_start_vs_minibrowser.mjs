// How long the application takes from its start to the launcher drawn, against WebKitGTK's own
// MiniBrowser from its start to a tiny local page drawn, under the same display, driver and
// environment, in alternating rounds (medians and their ratio).
//
// Both programs are started by one WebKitWebDriver, with the page-load strategy "none" so that no
// driver call waits for a page. The clock starts as the session is asked for (the driver then
// spawns the program) and stops at the frame that shows the finished page, read from the page's
// own clock (both clocks count from the same epoch):
// - the application: the launcher's four tiles in the document, its interface face (Inter)
//   loaded and nothing else loading, then that frame painted. The driver puts the check into the
//   page as soon as the page exists, and it runs in every frame from there; a round whose
//   launcher was complete before the check arrived is timed late, and is counted apart (none
//   should be: the check arrives while the page's script is still loading).
// - MiniBrowser: the driver opens a local page that runs the same check inline (its text in the
//   document, no font loading), then that frame painted.
// Before the rounds each program starts once untimed, so both find their data folders and the
// system's file cache as any later start does. The first contentful paint (the engine's own paint
// timing) is printed too.
//
//   tools/with-keyring.sh xvfb-run -a -s "-screen 0 1600x1000x24" node benchmarks/cold_start_vs_minibrowser.mjs [ROUNDS] [--verbose]
//
// --verbose prints each start's moments: the session answered, the check in the page, the
// launcher's tiles first seen (the tiny page has none), ready, the first contentful paint and drawn.
import { spawn } from "node:child_process";
import { closeSync, mkdtempSync, openSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const ROUNDS = Number(process.argv.slice(2).find((a) => /^\d+$/.test(a)) ?? 9);
const VERBOSE = process.argv.includes("--verbose");
const VARNOK = process.env.VARNOK_BINARY ?? path.join(root, process.env.VARNOK_BINARY_DIR ?? "build", "varnok");
const MINIBROWSER = process.env.MINIBROWSER ?? "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";
const DRIVER = process.env.WEBKIT_WEBDRIVER ?? "/usr/bin/WebKitWebDriver";
const LIMIT_MS = 60000;
if (!process.env.DISPLAY) throw new Error("needs a display: run it under xvfb-run");

// The check, as a script for the page: stamps when `ready()` first holds, checking every frame,
// and when the frame that shows it has been painted. Stamps are epoch milliseconds.
const check = (ready) => `(function () {
  if (window.__kvStart) return "installed";
  var ready = ${ready};
  var now = function () { return performance.timeOrigin + performance.now(); };
  var s = (window.__kvStart = { installedAt: now(), readyAtInstall: ready() });
  // Checked in each frame's callbacks: the frame being made then is the first to show the page.
  // It has been painted by the time a task posted now runs, or the next frame starts, whichever
  // comes first (a long task of the page's own may hold back either).
  var frame = function () {
    if (!ready()) return requestAnimationFrame(frame);
    s.readyAt = now();
    var mark = function () { if (!s.drawnAt) s.drawnAt = now(); };
    var channel = new MessageChannel();
    channel.port1.onmessage = mark;
    channel.port2.postMessage(0);
    requestAnimationFrame(mark);
  };
  frame();
  return "new";
})()`;
// Style and layout first (reading a box), so that the faces the page uses have been asked for.
// The frame the tiles were first seen in is noted too (`tilesAt`), for --verbose.
const LAUNCHER_READY = `function () {
  if (document.querySelectorAll(".launcher-page .app-tile").length !== 4) return false;
  var s = window.__kvStart;
  if (s && !s.tilesAt) s.tilesAt = performance.timeOrigin + performance.now();
  document.body.getBoundingClientRect();
  return document.fonts.status === "loaded" && document.fonts.check("14px Inter");
}`;
const TINY_READY = `function () {
  if (!document.querySelector("p")) return false;
  document.body.getBoundingClientRect();
  return document.fonts.status === "loaded";
}`;
// The application's page, once the web view shows it; the about:blank before it is skipped.
const INSTALL = `if (location.protocol !== "varnok:" || !document.documentElement) return "not yet";
  return ${check(LAUNCHER_READY)};`;
const RESULT = `var s = window.__kvStart;
  if (!s || !s.drawnAt) return null;
  var fcp = performance.getEntriesByType("paint").find(function (e) { return e.name === "first-contentful-paint"; });
  return Object.assign({ fcpAt: fcp ? performance.timeOrigin + fcp.startTime : null }, s);`;

const home = mkdtempSync(path.join(tmpdir(), "varnok-coldstart-"));
const tinyPage = path.join(home, "tiny.html");
writeFileSync(
  tinyPage,
  `<!doctype html><html lang="vi"><head><meta charset="utf-8"><title>Nhỏ</title></head>` +
    `<body><p>Xin chào</p><script>${check(TINY_READY)};</script></body></html>`,
);
// One environment for the driver and both programs (they inherit it), the one the end-to-end
// tests start the application with (tests/e2e/harness.mjs): data and cache folders of the run's
// own, no accessibility bridge, no local service; compositing as a user has it.
const env = {
  ...process.env,
  XDG_DATA_HOME: path.join(home, "data"),
  XDG_CACHE_HOME: path.join(home, "cache"),
  NO_AT_BRIDGE: "1",
  VARNOK_LOCAL_SERVICE_PORT: "off",
};
delete env.WEBKIT_DISABLE_COMPOSITING_MODE;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const epochNow = () => performance.timeOrigin + performance.now();

// Every process of this run's environment but the driver: the program and its web view's helpers.
function programPids(driverPid) {
  const pids = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry) || Number(entry) === process.pid || Number(entry) === driverPid) continue;
    try {
      if (readFileSync(`/proc/${entry}/environ`, "latin1").split("\0").includes(`XDG_DATA_HOME=${env.XDG_DATA_HOME}`)) pids.push(Number(entry));
    } catch {
      // gone meanwhile, or not ours
    }
  }
  return pids;
}
function killAll(pids, signal) {
  for (const pid of pids) {
    try {
      process.kill(pid, signal);
    } catch {
      // already gone
    }
  }
}
async function stopPrograms(driverPid) {
  for (const [signal, waits] of [[null, 30], ["SIGTERM", 30], ["SIGKILL", 50]]) {
    if (signal) killAll(programPids(driverPid), signal);
    for (let i = 0; i < waits && programPids(driverPid).length; i++) await sleep(100);
    if (!programPids(driverPid).length) return;
  }
  throw new Error("a program of the run would not stop");
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

const port = await freePort();
const base = `http://127.0.0.1:${port}`;
const log = openSync(path.join(home, "driver.log"), "w");
const driver = spawn(DRIVER, [`--port=${port}`, "--host=127.0.0.1"], { env, stdio: ["ignore", "ignore", log] });
closeSync(log);
process.on("exit", () => {
  driver.kill("SIGKILL");
  killAll(programPids(driver.pid), "SIGKILL");
  rmSync(home, { recursive: true, force: true });
});
for (const signal of ["SIGINT", "SIGTERM", "SIGHUP"]) process.once(signal, () => process.exit(1));

async function call(method, route, body) {
  const res = await fetch(`${base}${route}`, {
    method,
    headers: { "content-type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(LIMIT_MS),
  });
  const json = await res.json();
  if (!res.ok) throw new Error(`WebDriver ${method} ${route}: ${JSON.stringify(json.value).slice(0, 300)}`);
  return json.value;
}

// Polls `script` in the session until it answers a truthy value; driver errors (no page yet) are
// retried until the limit.
async function until(id, script, what, interval) {
  const end = Date.now() + LIMIT_MS;
  let last;
  while (Date.now() < end) {
    try {
      last = await call("POST", `/session/${id}/execute/sync`, { script, args: [] });
      if (last && last !== "not yet") return last;
    } catch (e) {
      last = e.message;
    }
    await sleep(interval);
  }
  throw new Error(`timed out waiting for ${what} (last: ${last})`);
}

// One start of `side`: {drawn, fcp, late} in milliseconds from the session asked for.
async function start(side, untimed = false) {
  const t0 = epochNow();
  const session = await call("POST", "/session", {
    capabilities: {
      alwaysMatch: { pageLoadStrategy: "none", "webkitgtk:browserOptions": { binary: side.binary, args: ["--automation"] } },
    },
  });
  const sessionAt = epochNow();
  try {
    await side.open(session.sessionId);
    const s = await until(session.sessionId, RESULT, `${side.name} drawn`, 50);
    const at = (t) => (t === null || t === undefined ? NaN : t - t0);
    const round = { drawn: at(s.drawnAt), fcp: at(s.fcpAt), late: side.injected && s.readyAtInstall };
    if (VERBOSE) {
      const parts = { session: at(sessionAt), check: at(s.installedAt), tiles: at(s.tilesAt), ready: at(s.readyAt), fcp: round.fcp, drawn: round.drawn };
      console.log(`  ${side.name}${untimed ? " (untimed)" : ""}: ${Object.entries(parts).map(([k, v]) => `${k} ${(v / 1000).toFixed(2)}`).join(", ")} s`);
    }
    return round;
  } finally {
    await call("DELETE", `/session/${session.sessionId}`).catch(() => {});
    await stopPrograms(driver.pid);
  }
}

const sides = [
  {
    name: "the application's launcher",
    binary: VARNOK,
    injected: true,
    // The check goes in as soon as the page is there, polled briskly so that it is early.
    open: (id) => until(id, INSTALL, "the application's page", 10),
  },
  {
    name: "MiniBrowser's tiny page",
    binary: MINIBROWSER,
    open: (id) => call("POST", `/session/${id}/url`, { url: pathToFileURL(tinyPage).href }),
  },
];

// The median of the known values (a page may lack a paint entry).
const median = (list) => {
  const sorted = list.filter((v) => !Number.isNaN(v)).sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

for (let i = 0; i < 100; i++) {
  try {
    if ((await fetch(`${base}/status`, { signal: AbortSignal.timeout(2000) })).ok) break;
  } catch {
    // not listening yet
  }
  if (driver.exitCode !== null) throw new Error("WebKitWebDriver ended");
  await sleep(100);
}
for (const side of sides) await start(side, true);

const results = sides.map(() => []);
for (let i = 0; i < ROUNDS; i++) {
  const order = i % 2 ? [1, 0] : [0, 1];
  for (const k of order) results[k].push(await start(sides[k]));
}

console.log(`cold start to drawn, ${ROUNDS} rounds each, alternating`);
const medians = results.map((list) => median(list.map((r) => r.drawn)));
sides.forEach((side, k) => {
  const list = results[k];
  const late = list.filter((r) => r.late).length;
  console.log(
    `  ${side.name.padEnd(28)} drawn median ${(medians[k] / 1000).toFixed(2)} s  (${list.map((r) => (r.drawn / 1000).toFixed(2)).join(" ")})` +
      `   first contentful paint ${(median(list.map((r) => r.fcp)) / 1000).toFixed(2)} s` +
      (late ? `   ${late} round(s) already drawn when the check arrived (upper bounds)` : ""),
  );
});
console.log(`  ratio application / MiniBrowser: ${(medians[0] / medians[1]).toFixed(2)}`);
driver.kill("SIGTERM");
process.exit(0);
