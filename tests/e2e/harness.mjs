// Drives the real application through WebKitWebDriver: starts the driver, opens a session whose
// browser is the varnok executable (under its --automation test switch) and offers the few
// WebDriver calls the end-to-end tests need. Every test gets a fresh, empty data directory.
import { spawn } from "node:child_process";
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
export const repoRoot = path.resolve(here, "..", "..");
export const varnokBinary = process.env.VARNOK_BINARY ?? path.join(repoRoot, "build", "varnok");
const driverBinary = process.env.WEBKIT_WEBDRIVER ?? "/usr/bin/WebKitWebDriver";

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

// The application processes of one test: everything running with that test's own data directory
// (the executable and the web view's helper processes, which inherit its environment). The driver
// does not wait for them when a session ends; one left running holds the driver's stderr pipe open
// (the test process never exits) or keeps writing into the data directory being removed.
function appPids(dataHome) {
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

// The environment the application runs with: an isolated data directory, software rendering.
// A key of `extra` set to undefined removes that variable: WebKitWebDriver's screenshots never
// answer while compositing is disabled, so a session that takes screenshots drops that switch.
export function appEnv(dataHome, extra = {}) {
  const env = {
    ...process.env,
    XDG_DATA_HOME: dataHome,
    WEBKIT_DISABLE_COMPOSITING_MODE: "1",
    ...extra,
  };
  for (const [key, value] of Object.entries(extra)) if (value === undefined) delete env[key];
  return env;
}

class Session {
  constructor(base, id, driver, dataHome, ownsDataHome) {
    this.base = base;
    this.id = id;
    this.driver = driver;
    this.dataHome = dataHome;
    this.ownsDataHome = ownsDataHome;
  }

  async request(method, route, body) {
    const res = await fetch(`${this.base}/session/${this.id}${route}`, {
      method,
      headers: { "content-type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = await res.json();
    if (!res.ok) throw new Error(`WebDriver ${method} ${route}: ${JSON.stringify(json.value)}`);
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

  async waitFor(script, { timeout = 15000, interval = 100 } = {}) {
    const end = Date.now() + timeout;
    let last;
    while (Date.now() < end) {
      try {
        last = await this.execute(script);
        if (last) return last;
      } catch (e) {
        last = e;
      }
      await sleep(interval);
    }
    throw new Error(`timed out waiting for: ${script} (last: ${last})`);
  }

  windowRect() {
    return this.request("GET", "/window/rect");
  }

  setWindowRect(rect) {
    return this.request("POST", "/window/rect", rect);
  }

  async screenshot(file) {
    const b64 = await this.request("GET", "/screenshot");
    writeFileSync(file, Buffer.from(b64, "base64"));
    return file;
  }

  async close() {
    try {
      await fetch(`${this.base}/session/${this.id}`, { method: "DELETE", signal: AbortSignal.timeout(5000) });
    } catch {
      // the driver may already be gone
    }
    this.driver.kill("SIGTERM");
    await Promise.race([
      new Promise((r) => (this.driver.exitCode !== null ? r() : this.driver.once("exit", r))),
      sleep(5000),
    ]);
    await stopApp(this.dataHome);
    this.driver.stderr?.destroy();
    if (this.ownsDataHome) rmSync(this.dataHome, { recursive: true, force: true, maxRetries: 5, retryDelay: 100 });
  }
}

// `binary` runs another copy of the executable (the updater tests install over a copy, never over
// the build's own program).
export async function startApp({ dataHome, args = [], env = {}, binary = varnokBinary } = {}) {
  if (!process.env.DISPLAY) throw new Error("end-to-end tests need a display (run them under xvfb-run)");
  const ownsDataHome = !dataHome;
  dataHome ??= makeDataHome();
  const port = await freePort();
  const driver = spawn(driverBinary, [`--port=${port}`, "--host=127.0.0.1"], {
    env: appEnv(dataHome, env),
    stdio: ["ignore", "ignore", "pipe"],
  });
  let driverErr = "";
  driver.stderr.on("data", (d) => (driverErr += d));
  const base = `http://127.0.0.1:${port}`;

  for (let i = 0; ; i++) {
    try {
      const res = await fetch(`${base}/status`);
      if (res.ok) break;
    } catch {
      // not listening yet
    }
    if (i > 100 || driver.exitCode !== null) throw new Error(`WebKitWebDriver did not start: ${driverErr}`);
    await sleep(100);
  }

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
  });
  const json = await res.json();
  if (!res.ok) {
    driver.kill("SIGTERM");
    throw new Error(`cannot start a session: ${JSON.stringify(json.value)} ${driverErr}`);
  }
  const session = new Session(base, json.value.sessionId, driver, dataHome, ownsDataHome);
  await session.waitFor("return document.readyState === 'complete' && location.href");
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
