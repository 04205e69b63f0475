// Drives the real application through WebKitWebDriver: starts the driver, opens a session whose
// browser is the varnok executable (under its --automation test switch) and offers the few
// WebDriver calls the end-to-end tests need. Every test gets a fresh, empty data directory.
//
// Every step that follows an action waits for the state it needs (`waitFor`, `waitForEqual`,
// `clickButton`, element look-ups with the session's implicit wait) and fails with a message that
// names what never appeared. Every application started here is closed whatever happens: by the
// suite's own `after`, else by this module's file-wide `after`, else when the test process ends
// or is stopped; a test that fails leaves a screenshot of that moment in tests/e2e/out/.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { closeSync, mkdirSync, mkdtempSync, openSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { isDeepStrictEqual } from "node:util";
import { after, afterEach } from "node:test";

const here = path.dirname(fileURLToPath(import.meta.url));
export const repoRoot = path.resolve(here, "..", "..");
// The build folder under test: test.sh builds its own (VARNOK_BINARY_DIR), a developer's is build/.
export const buildDir = path.resolve(repoRoot, process.env.VARNOK_BINARY_DIR ?? "build");
export const varnokBinary = process.env.VARNOK_BINARY ?? path.join(buildDir, "varnok");
// Screenshots and exported files for a person to look at (another folder for a parallel run).
export const outDir = process.env.VARNOK_E2E_OUT ?? path.join(repoRoot, "tests", "e2e", "out");
const driverBinary = process.env.WEBKIT_WEBDRIVER ?? "/usr/bin/WebKitWebDriver";

// How long an element look-up waits for its element, a step for its state, and the driver for an
// answer at all (a call that never answers fails the test instead of hanging it).
const IMPLICIT_WAIT_MS = 30000;
const WAIT_MS = 30000;
const REQUEST_MS = 90000;
const SESSION_START_MS = 120000;

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.unref();
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Polls a condition of this process (a stand-in server's requests, a file on disk) until it gives
// a truthy value, which it returns; fails naming `message` when it never does.
export async function waitUntil(condition, { timeout = WAIT_MS, interval = 100, message } = {}) {
  const end = Date.now() + timeout;
  for (;;) {
    const value = await condition();
    if (value) return value;
    if (Date.now() >= end) throw new Error(`timed out after ${timeout} ms waiting for ${message ?? String(condition)}`);
    await sleep(interval);
  }
}

// The application processes of one test: everything running with that test's own data directory
// (the executable and the web view's helper processes, which inherit its environment). The driver
// does not wait for them when a session ends; one left running keeps writing into the data
// directory being removed, or lives on after the run.
export function appPids(dataHome) {
  const pids = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry) || Number(entry) === process.pid) continue;
    try {
      const env = readFileSync(`/proc/${entry}/environ`, "latin1").split("\0");
      if (env.includes(`XDG_DATA_HOME=${dataHome}`)) pids.push(Number(entry));
    } catch {
      // gone meanwhile, or not ours to read
    }
  }
  return pids;
}

async function stopApp(dataHome) {
  for (let i = 0; i < 50 && appPids(dataHome).length; i++) await sleep(100);
  for (const signal of ["SIGTERM", "SIGKILL"]) {
    const left = appPids(dataHome);
    if (!left.length) return;
    for (const pid of left) {
      try {
        process.kill(pid, signal);
      } catch {
        // already gone
      }
    }
    for (let i = 0; i < 20 && appPids(dataHome).length; i++) await sleep(100);
  }
}

export function makeDataHome() {
  return mkdtempSync(path.join(tmpdir(), "varnok-e2e-"));
}

// The environment the application runs with: an isolated data directory, software rendering, and
// no accessibility bridge (on a busy machine its bus answers late, and GTK then warns on stderr,
// which the start-up tests read). The application's own local service stays off unless a test
// asks for it (`startApp({ localService: true })`, which lets the test switch pick a free port):
// most files check the page as it stands without a service. A key of `extra` set to undefined
// removes that variable: with
// compositing disabled a screenshot answers only while the page repaints (`paintedScreenshot`),
// so a session taking plain screenshots drops that switch.
export function appEnv(dataHome, extra = {}) {
  const env = {
    ...process.env,
    XDG_DATA_HOME: dataHome,
    WEBKIT_DISABLE_COMPOSITING_MODE: "1",
    NO_AT_BRIDGE: "1",
    VARNOK_LOCAL_SERVICE_PORT: "off",
    ...extra,
  };
  for (const [key, value] of Object.entries(extra)) if (value === undefined) delete env[key];
  return env;
}

// Sessions not closed yet: closed by the file-wide `after` below if a suite did not, and killed
// outright when the process ends or is stopped before that.
const live = new Set();

const slug = (name) =>
  name.normalize("NFD").replace(/[\u0300-\u036f]/g, "").replace(/[đĐ]/g, "d").toLowerCase()
    .replace(/[^a-z0-9]+/g, "-").replace(/^-+|-+$/g, "").slice(0, 80) || "test";

// A test that failed leaves a picture of the moment it failed, one per application still open.
afterEach(async (t) => {
  if (t.passed !== false) return;
  let n = 0;
  for (const session of live) {
    const file = path.join(outDir, `${slug(t.name)}-failed${n++ ? `-${n}` : ""}.png`);
    try {
      await session.paintedScreenshot(file, { timeout: 15000 });
      console.error(`failure screenshot: ${path.relative(repoRoot, file)}`);
    } catch (e) {
      console.error(`no failure screenshot for "${t.name}": ${e.message}`);
    }
  }
});

after(async () => {
  for (const session of [...live]) await session.close();
});

process.on("exit", () => {
  for (const session of live) session.kill();
});
// The test runner stops a file that ran past its time limit with SIGTERM; the applications go too.
for (const [signal, code] of [["SIGTERM", 143], ["SIGINT", 130], ["SIGHUP", 129]]) {
  process.once(signal, () => {
    console.error(`stopped by ${signal}: closing ${live.size} application(s)`);
    process.exit(code);
  });
}

function killPid(pid, signal) {
  try {
    process.kill(pid, signal);
  } catch {
    // already gone
  }
}

class Session {
  constructor(base, id, driver, dataHome, ownsDataHome, logDir) {
    this.base = base;
    this.id = id;
    this.driver = driver;
    this.dataHome = dataHome;
    this.ownsDataHome = ownsDataHome;
    this.logDir = logDir;
    this.closed = false;
    live.add(this);
  }

  async request(method, route, body, { timeout = REQUEST_MS } = {}) {
    if (this.closed) throw new Error(`WebDriver ${method} ${route}: the application was already closed`);
    let res;
    try {
      res = await fetch(`${this.base}/session/${this.id}${route}`, {
        method,
        headers: { "content-type": "application/json" },
        body: body === undefined ? undefined : JSON.stringify(body),
        signal: AbortSignal.timeout(timeout),
      });
    } catch (e) {
      const what = e.name === "TimeoutError" ? `no answer within ${timeout} ms` : e.message;
      throw new Error(`WebDriver ${method} ${route}: ${what}`);
    }
    const json = await res.json();
    if (!res.ok) {
      // An element look-up names what it looked for.
      const asked = route.endsWith("/element") && body?.value ? ` (${body.value})` : "";
      throw new Error(`WebDriver ${method} ${route}${asked}: ${JSON.stringify(json.value)}`);
    }
    return json.value;
  }

  // Runs a function body in the page; `args` arrive as `arguments`.
  execute(script, args = []) {
    return this.request("POST", "/execute/sync", { script, args });
  }

  // The body receives a callback as its last argument and calls it with the result.
  executeAsync(script, args = []) {
    return this.request("POST", "/execute/async", { script, args });
  }

  // Runs `script` until it returns a truthy value, which it returns. `message` names the state
  // waited for in the failure (else the script itself does).
  async waitFor(script, { timeout = WAIT_MS, interval = 100, args = [], message } = {}) {
    const end = Date.now() + timeout;
    let last;
    for (;;) {
      try {
        last = await this.execute(script, args);
        if (last) return last;
      } catch (e) {
        if (this.closed) throw e;
        last = e;
      }
      if (Date.now() >= end) break;
      await sleep(interval);
    }
    throw new Error(`timed out after ${timeout} ms waiting for ${message ?? script} (last: ${last})`);
  }

  // Runs `script` until its value deep-equals `expected`; fails as an assertion on the last value.
  async waitForEqual(script, expected, { timeout = WAIT_MS, interval = 100, args = [], message } = {}) {
    const end = Date.now() + timeout;
    let last;
    for (;;) {
      try {
        last = await this.execute(script, args);
        if (isDeepStrictEqual(last, expected)) return last;
      } catch (e) {
        if (this.closed) throw e;
        last = e;
      }
      if (Date.now() >= end) break;
      await sleep(interval);
    }
    if (last instanceof Error) throw new Error(`timed out after ${timeout} ms waiting for ${message ?? script}: ${last.message}`);
    assert.deepEqual(last, expected, `${message ?? script} did not become ${JSON.stringify(expected)} within ${timeout} ms`);
  }

  // Clicks, in the page, the enabled button whose text is `text` inside `scope` (a selector),
  // once there is one. Answers true, as the tests' own variants did.
  async clickButton(scope, text, { timeout = WAIT_MS } = {}) {
    return this.waitFor(
      `const b = [...document.querySelectorAll(arguments[0] + ' button')].find((b) => b.textContent.trim() === arguments[1] && !b.disabled);
       if (!b) return false; b.click(); return true;`,
      { timeout, args: [scope, text], message: `an enabled button "${text}" in ${scope}` },
    );
  }

  // Clicks, in the page, the first element `selector` finds, once there is one.
  async press(selector, { timeout = WAIT_MS } = {}) {
    return this.waitFor("const e = document.querySelector(arguments[0]); if (!e) return false; e.click(); return true;", {
      timeout,
      args: [selector],
      message: selector,
    });
  }

  // The WebDriver id of the element `selector` finds (the look-up waits for it).
  async find(selector) {
    const found = await this.request("POST", "/element", { using: "css selector", value: selector });
    return Object.values(found)[0];
  }

  // A WebDriver click: the driver scrolls the element into view and clicks its centre.
  async click(selector) {
    return this.request("POST", `/element/${await this.find(selector)}/click`, {});
  }

  // Types `text` into the field `selector` finds, after clearing it, as WebDriver types.
  async typeInto(selector, text) {
    const id = await this.find(selector);
    await this.request("POST", `/element/${id}/clear`, {});
    await this.request("POST", `/element/${id}/value`, { text });
  }

  // Sends a command from the page the way its bridge does, with `args` as the JSON body; answers
  // the kind of answer the native half reports ("json", "bytes", "error"), or the fetch's failure.
  invoke(name, args = {}) {
    return this.executeAsync(
      `const done = arguments[arguments.length - 1];
       fetch("varnok-ipc://localhost/" + arguments[0], { method: "POST", headers: { "content-type": "application/json" }, body: JSON.stringify(arguments[1]) })
         .then((r) => done(r.headers.get("x-varnok-result")), (e) => done(String(e)));`,
      [name, args],
    );
  }

  // Reloads the page, then waits until the new page's `ready` script (a function body, `args` as
  // its arguments) answers a truthy value, which it returns.
  async reload(ready, { args = [], message, timeout = WAIT_MS } = {}) {
    await this.execute("window.__old = true; location.reload(); return true;");
    return this.waitFor(`if (window.__old) return false;\n${ready}`, { args, message, timeout });
  }

  // The text of the web view's own dialog (alert, confirm), once one is open.
  async waitForAlert({ timeout = WAIT_MS } = {}) {
    const end = Date.now() + timeout;
    let last;
    for (;;) {
      try {
        return await this.request("GET", "/alert/text");
      } catch (e) {
        if (this.closed) throw e;
        last = e;
      }
      if (Date.now() >= end) throw new Error(`timed out after ${timeout} ms waiting for a dialog of the web view (last: ${last.message})`);
      await sleep(100);
    }
  }

  windowRect() {
    return this.request("GET", "/window/rect");
  }

  setWindowRect(rect) {
    return this.request("POST", "/window/rect", rect);
  }

  async screenshot(file, { timeout = REQUEST_MS } = {}) {
    const b64 = await this.request("GET", "/screenshot", undefined, { timeout });
    mkdirSync(path.dirname(file), { recursive: true });
    writeFileSync(file, Buffer.from(b64, "base64"));
    return file;
  }

  // The driver's screenshot waits for a repaint and can wait forever on a page standing still:
  // a one-pixel flicker keeps the page painting while the picture is taken.
  async paintedScreenshot(file, { timeout = REQUEST_MS } = {}) {
    const run = (script) => this.request("POST", "/execute/sync", { script, args: [] }, { timeout });
    await run(`if (!document.getElementById('kv-paint-pump')) {
        const d = document.createElement('div');
        d.id = 'kv-paint-pump';
        d.style.cssText = 'position:fixed;left:0;top:0;width:1px;height:1px;pointer-events:none';
        document.body.appendChild(d);
        let n = 0;
        window.__kvPaintPump = setInterval(() => { d.style.opacity = n++ % 2 ? '0.01' : '0.02'; }, 16);
      }
      return true;`);
    try {
      return await this.screenshot(file, { timeout });
    } finally {
      if (!this.closed) {
        await run("clearInterval(window.__kvPaintPump); document.getElementById('kv-paint-pump')?.remove(); return true;").catch(() => {});
      }
    }
  }

  // Ends the session, the driver and every process of the data directory; safe to call again.
  close() {
    this.closing ??= this.#close();
    return this.closing;
  }

  async #close() {
    this.closed = true;
    try {
      await fetch(`${this.base}/session/${this.id}`, { method: "DELETE", signal: AbortSignal.timeout(5000) });
    } catch {
      // the driver may already be gone
    }
    await stopDriver(this.driver);
    await stopApp(this.dataHome);
    this.#removeFolders();
    live.delete(this);
  }

  // Synchronous, for a process that is ending: no time to ask anyone.
  kill() {
    this.closed = true;
    killPid(this.driver.pid, "SIGKILL");
    for (const pid of appPids(this.dataHome)) killPid(pid, "SIGKILL");
    // The killed processes may still be writing; a folder left behind must not stop the exit
    // handler before it has killed the other sessions.
    try {
      this.#removeFolders();
    } catch {}
  }

  #removeFolders() {
    rmSync(this.logDir, { recursive: true, force: true });
    if (this.ownsDataHome) rmSync(this.dataHome, { recursive: true, force: true, maxRetries: 5, retryDelay: 100 });
  }
}

async function stopDriver(driver) {
  const exited = () => driver.exitCode !== null || driver.signalCode !== null;
  for (const signal of ["SIGTERM", "SIGKILL"]) {
    if (exited()) return;
    driver.kill(signal);
    await Promise.race([new Promise((r) => driver.once("exit", r)), sleep(5000)]);
  }
}

// `binary` runs another copy of the executable (the updater tests install over a copy, never over
// the build's own program).
export async function startApp({ dataHome, args = [], env = {}, binary = varnokBinary, localService = false } = {}) {
  if (localService) env = { VARNOK_LOCAL_SERVICE_PORT: undefined, ...env };
  if (!process.env.DISPLAY) throw new Error("end-to-end tests need a display (run them under xvfb-run)");
  const ownsDataHome = !dataHome;
  dataHome ??= makeDataHome();
  // The driver's output (and the application's, which inherits it) goes to a file: a pipe held
  // open by a process left behind would keep the test process alive for ever.
  const logDir = mkdtempSync(path.join(tmpdir(), "varnok-e2e-driver-"));
  const logFile = path.join(logDir, "driver.log");
  const log = openSync(logFile, "w");
  const port = await freePort();
  const driver = spawn(driverBinary, [`--port=${port}`, "--host=127.0.0.1"], {
    env: appEnv(dataHome, env),
    stdio: ["ignore", "ignore", log],
  });
  closeSync(log);
  driver.unref();
  const driverErr = () => {
    try {
      return readFileSync(logFile, "utf8").slice(-2000);
    } catch {
      return "";
    }
  };
  const base = `http://127.0.0.1:${port}`;
  // Until the session exists, a failure here stops what was started here.
  const abandon = async (message) => {
    await stopDriver(driver);
    await stopApp(dataHome);
    const err = new Error(`${message}${driverErr() ? `\ndriver: ${driverErr()}` : ""}`);
    rmSync(logDir, { recursive: true, force: true });
    if (ownsDataHome) rmSync(dataHome, { recursive: true, force: true });
    return err;
  };

  try {
    await waitUntil(
      async () => {
        if (driver.exitCode !== null) throw new Error("WebKitWebDriver ended");
        try {
          return (await fetch(`${base}/status`, { signal: AbortSignal.timeout(2000) })).ok;
        } catch {
          return false; // not listening yet
        }
      },
      { timeout: 20000, message: "WebKitWebDriver to listen" },
    );
  } catch (e) {
    throw await abandon(`WebKitWebDriver did not start: ${e.message}`);
  }

  let json, ok;
  try {
    const res = await fetch(`${base}/session`, {
      method: "POST",
      headers: { "content-type": "application/json" },
      body: JSON.stringify({
        capabilities: {
          alwaysMatch: {
            "webkitgtk:browserOptions": { binary, args: ["--automation", ...args] },
          },
        },
      }),
      signal: AbortSignal.timeout(SESSION_START_MS),
    });
    ok = res.ok;
    json = await res.json();
  } catch (e) {
    throw await abandon(`cannot start a session: ${e.name === "TimeoutError" ? `no answer within ${SESSION_START_MS} ms` : e.message}`);
  }
  if (!ok) throw await abandon(`cannot start a session: ${JSON.stringify(json.value)}`);

  const session = new Session(base, json.value.sessionId, driver, dataHome, ownsDataHome, logDir);
  try {
    // Element look-ups wait for their element instead of failing at once.
    await session.request("POST", "/timeouts", { implicit: IMPLICIT_WAIT_MS });
    await session.waitFor("return document.readyState === 'complete' && location.href", {
      timeout: 60000,
      message: "the application's page to load",
    });
  } catch (e) {
    await session.close();
    throw e;
  }
  return session;
}

// Runs the executable directly (no driver), for start-up failures: resolves {code, stderr}.
export function runVarnok({ env, args = [], timeoutMs = 20000 }) {
  return new Promise((resolve) => {
    const child = spawn(varnokBinary, args, { env, stdio: ["ignore", "ignore", "pipe"] });
    let stderr = "";
    child.stderr.on("data", (d) => (stderr += d));
    const timer = setTimeout(() => child.kill("SIGKILL"), timeoutMs);
    child.on("exit", (code, signal) => {
      clearTimeout(timer);
      resolve({ code, signal, stderr });
    });
  });
}

// ---- a workspace of the page, driven the way its tests share ----
//
// Every studio stays mounted beside the others once opened, so each helper below takes the
// workspace's root selector and looks only inside it.

// Notes every bridge call the page makes in `window.__calls` ({name, at, doneAt, reply, and what
// `pick` takes from the JSON arguments}); a saved file is kept in the page (`fileName`, Base64
// `bytes`) instead of going to the save dialog, which no WebDriver can answer (unless
// `window.__realSaves` is set: the test then answers the system's dialog itself). The reply of a
// preview message keeps its header's `previewHash`; the replies named in `fullReplies` are kept
// whole, the others cut short. A call can be held back (`__hold(name)`, `__release(name)`) or
// watched (`__onCall`). With `confirms` the page's confirmations are answered yes and noted in
// `window.__confirms`. Field helpers set a value as a paste would: one event with the whole value.
export function recorderScript({ root, pick = "() => ({})", confirms = false, fullReplies = [] }) {
  return `
  if (window.__calls) return true;
  // What \`pick\` takes from a call's JSON body is read when the calls are, not inside the call:
  // parsing a picture's megabytes there held the page's main thread within the time measured.
  const calls = [];
  const unread = [];
  Object.defineProperty(window, "__calls", {
    configurable: true,
    get() {
      for (const [entry, body] of unread.splice(0)) {
        try {
          const text = typeof body === "string" ? body : new TextDecoder().decode(body);
          Object.assign(entry, pick(JSON.parse(text), entry.name));
        } catch {}
      }
      return calls;
    },
  });
  window.__gates = {};
  window.__hold = (name) => { let open; const gate = new Promise((r) => (open = r)); window.__gates[name] = { gate, open }; return true; };
  window.__release = (name) => { window.__gates[name]?.open(); delete window.__gates[name]; return true; };
  ${confirms ? "window.__confirms = []; window.confirm = (text) => (window.__confirms.push(text), true);" : ""}
  const pick = ${pick};
  const fullReplies = ${JSON.stringify(fullReplies)};
  const real = window.fetch;
  const toBase64 = (bytes) => { let s = ""; for (let i = 0; i < bytes.length; i += 32768) s += String.fromCharCode(...bytes.subarray(i, i + 32768)); return btoa(s); };
  window.fetch = (input, init) => {
    const url = String(input instanceof Request ? input.url : input);
    if (!url.startsWith("varnok-ipc://localhost/")) return real(input, init);
    const name = decodeURIComponent(url.slice("varnok-ipc://localhost/".length));
    const entry = { name, at: performance.now() };
    // A JSON body comes as text or as its UTF-8 bytes.
    const json = init?.headers?.["content-type"] === "application/json";
    if (typeof init?.body === "string" || (json && init.body instanceof Uint8Array)) unread.push([entry, init.body]);
    calls.push(entry);
    if (name === "save_artifact_binary" && !window.__realSaves) {
      entry.fileName = new TextDecoder().decode(Uint8Array.from(atob(init.headers["x-artifact-name"]), (c) => c.charCodeAt(0)));
      entry.bytes = toBase64(new Uint8Array(init.body));
      return Promise.resolve(new Response(JSON.stringify(entry.fileName), { headers: { "x-varnok-result": "json" } }));
    }
    window.__onCall?.(entry);
    const held = window.__gates[name];
    const answer = real(input, init);
    answer.then((r) => r.clone().arrayBuffer()).then((buffer) => {
      entry.doneAt = performance.now();
      const bytes = new Uint8Array(buffer);
      // A preview message: "KVR" and its letter, the header's length, the JSON header.
      if (bytes.length >= 8 && bytes[0] === 0x4b && bytes[1] === 0x56 && bytes[2] === 0x52) {
        const length = new DataView(buffer).getUint32(4, true);
        try { entry.previewHash = JSON.parse(new TextDecoder().decode(bytes.subarray(8, 8 + length))).previewHash; } catch {}
      } else {
        const text = new TextDecoder().decode(bytes);
        entry.reply = fullReplies.includes(name) ? text : text.slice(0, 200);
      }
    }, () => (entry.doneAt = performance.now()));
    return held ? answer.then((r) => held.gate.then(() => r)) : answer;
  };
  const fieldOf = (label) =>
    [...document.querySelectorAll(${JSON.stringify(root)} + " label")].find((l) => l.querySelector("span")?.textContent === label)?.querySelector("select, textarea, input");
  window.__setField = (label, value) => {
    const input = fieldOf(label);
    if (!input) return false;
    // Taken before the page handles the change, which may start its rebuild delay meanwhile.
    window.__changedAt = performance.now();
    Object.getOwnPropertyDescriptor(Object.getPrototypeOf(input), "value").set.call(input, String(value));
    input.dispatchEvent(new Event(input.tagName === "SELECT" ? "change" : "input", { bubbles: true }));
    return true;
  };
  // A control found by selector, set with both an input and a change event.
  window.__setControl = (selector, value) => {
    const input = document.querySelector(selector);
    if (!input) return false;
    Object.getOwnPropertyDescriptor(Object.getPrototypeOf(input), "value").set.call(input, String(value));
    input.dispatchEvent(new Event("input", { bubbles: true }));
    input.dispatchEvent(new Event("change", { bubbles: true }));
    return true;
  };
  // The parts the workspace's 3D viewer was last given ({name, color}), as its element tells them.
  window.__shownParts = () =>
    JSON.parse(document.querySelector(${JSON.stringify(root)} + ' [data-testid="viewer"]')?.dataset.parts ?? "[]");
  // Files handed to a file input as a person choosing them would.
  window.__giveFiles = (selector, files) => {
    const input = document.querySelector(selector);
    if (!input) return false;
    const data = new DataTransfer();
    for (const { base64, name, type } of files) data.items.add(new File([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))], name, { type }));
    input.files = data.files;
    input.dispatchEvent(new Event("change", { bubbles: true }));
    return true;
  };
  return true;`;
}

// The experience policy the page stores: `products` offered, and the workspaces' applications on
// with the `more` a test needs.
export function experiencePolicy(products, more = []) {
  const applications = ["maker", "production", "manufacturing", "settings", "library", ...more];
  return { schemaVersion: 1, revision: 2, products, templates: {}, applications: Object.fromEntries(applications.map((a) => [a, "enabled"])) };
}

// Saves the service connection `token` (and, with `policy`, the experience policy) as the page
// would; the page reads both when it next loads.
export async function connectService(app, { token, policy }) {
  if (policy) await app.execute("localStorage.setItem('varnok-experience-policy-v1', JSON.stringify(arguments[0])); return true;", [policy]);
  // The address the native half remembers a connection for is the one the shell gave the page.
  const url = await app.execute("return window.__VARNOK_SERVICE__.url;");
  assert.equal(await app.invoke("save_service_connection", { connection: { url, token } }), "json", "the service connection saved");
}

// Starts the application with the service connection `token` saved (and, with `policy`, the
// experience policy naming the products and applications on), reloads it so that the page reads
// both, installs the recorder and opens the launcher's tile `tile`; `env` as for `startApp`.
export async function startWorkspace({ tile, token, policy, recorder, env }) {
  mkdirSync(outDir, { recursive: true });
  const app = await startApp({ env });
  try {
    await app.waitFor("return document.querySelector('.launcher-page')", { message: "the launcher" });
    await app.setWindowRect({ width: 1500, height: 960 });
    await connectService(app, { token, policy });
    await app.reload("return document.querySelector(arguments[0])", {
      args: [`.app-tile[aria-label="${tile}"]`],
      message: `the reloaded launcher's tile "${tile}"`,
    });
    await app.execute(recorder);
    await app.click(`.app-tile[aria-label="${tile}"]`);
    // The workspaces load after the launcher: the test may speak to them once their listeners are set.
    await app.waitFor("return document.querySelector('.workspace-content')?.dataset.ready === 'true';", { message: "the workspaces, loaded" });
    return app;
  } catch (e) {
    await app.close();
    throw e;
  }
}

// The recorded calls of one command (without the saved files' bytes).
export const callsOf = (app, name) =>
  app.execute("return window.__calls.filter((c) => c.name === arguments[0]).map(({ bytes, ...c }) => c);", [name]);

// The lines of the workspace's build console.
export const consoleLinesOf = (app, root) =>
  app.execute("return [...document.querySelectorAll(arguments[0] + ' .build-console li')].map((l) => l.textContent);", [root]);

// Sets the workspace field labelled `label`, once it is there.
export const setFieldOf = (app, label, value) =>
  app.waitFor("return !!window.__setField(arguments[0], arguments[1]);", { args: [label, value], message: `the field "${label}"` });

// An idle Maker studio with a finished build of its current revision: its STL export is on.
export const makerSettled = (app) =>
  waitSettled(app, {
    root: ".maker-studio",
    ready: `const s = document.querySelector('.maker-studio');
       const b = [...s.querySelectorAll('.maker-export button')].find((x) => x.textContent === 'STL');
       return s.dataset.busy === 'false' && s.dataset.builtRevision === s.dataset.revision && b && !b.disabled;`,
    timeout: 120000,
    message: "an idle studio with its STL export on",
  });

// Waits for `ready` (a script) to hold: an idle workspace whose export is on. A failure tells
// the workspace's data, its last console lines and the last bridge calls.
export async function waitSettled(app, { root, ready, timeout = 180000, message }) {
  try {
    await app.waitFor(ready, { timeout, message });
  } catch (e) {
    const state = await app
      .execute(
        `const root = document.querySelector(arguments[0]);
         return { data: root ? { ...root.dataset } : null,
           lines: [...document.querySelectorAll(arguments[0] + ' .build-console li')].slice(-5).map((l) => l.textContent),
           calls: window.__calls.slice(-4).map(({ bytes, reply, ...c }) => ({ ...c, reply: reply?.slice(0, 80) })) };`,
        [root],
      )
      .catch((err) => err.message);
    throw new Error(`${e.message}\n${JSON.stringify(state)}`);
  }
}

// The file the next save gets after `press`; the print-device dialog, where one opens, takes its
// default. A batch opens the dialog only once everything is built, which takes a while.
export async function savedAfter(app, press, { dialog = true, dialogTimeout = 180000, timeout = 120000, message }) {
  const count = "return window.__calls.filter((c) => c.name === 'save_artifact_binary').length;";
  const before = await app.execute(count);
  await press();
  if (dialog) {
    await app.waitFor("return !!document.querySelector('.kv-device__primary:not([disabled])');", { timeout: dialogTimeout, message: "the print-device dialog" });
    await app.click(".kv-device__primary");
  }
  await app.waitFor(`return window.__calls.filter((c) => c.name === 'save_artifact_binary').length > ${before};`, { timeout, message });
  const file = await app.execute("return window.__calls.filter((c) => c.name === 'save_artifact_binary').at(-1);");
  return { name: file.fileName, bytes: Buffer.from(file.bytes, "base64") };
}

// How large the workspace's 3D viewer draws its model: the radius of the shown parts' bounding
// sphere over the camera's distance, read from the viewer component's scene. A fitted view gives
// the same figure whatever the model's size; a model left small in an old framing, far less.
export const viewerFraming = (app, root) =>
  app.execute(
    `const el = document.querySelector(arguments[0] + ' [data-testid="viewer"]');
     const key = el && Object.keys(el).find((k) => k.startsWith("__reactFiber$"));
     for (let f = key ? el[key] : null; f; f = f.return) {
       for (let h = f.memoizedState; h && typeof h === "object" && "next" in h; h = h.next) {
         const scene = h.memoizedState?.current;
         if (scene && scene.camera && scene.controls && scene.sphere) return scene.sphere.radius / scene.camera.position.distanceTo(scene.controls.target);
       }
     }
     return null;`,
    [root],
  );

// At each window width, the elements `selectors` finds (a workspace's side panel and what it
// holds) as wide as they are drawn: [{width, selector, scrollWidth, clientWidth}] of those that
// overflow sideways (none when all fit).
export async function sideOverflow(app, widths, selectors) {
  const found = [];
  const { height } = await app.windowRect();
  for (const width of widths) {
    await app.setWindowRect({ width, height });
    await app.waitFor("return Math.abs(window.outerWidth - arguments[0]) <= 16 || Math.abs(window.innerWidth - arguments[0]) <= 16;", {
      args: [width],
      message: `a window ${width} px wide`,
    });
    // Two frames for the layout of the new width.
    await app.executeAsync("const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));");
    const over = await app.execute(
      `return arguments[0].flatMap((s) => [...document.querySelectorAll(s)].filter((e) => e.getClientRects().length && e.scrollWidth > e.clientWidth + 1)
         .map((e) => ({ selector: s, scrollWidth: e.scrollWidth, clientWidth: e.clientWidth })));`,
      [selectors],
    );
    found.push(...over.map((o) => ({ width, ...o })));
  }
  return found;
}
