// The Settings page in the real application: a connection made on the page is remembered in the
// credential store and used again at the next start, disconnecting keeps it, forgetting removes
// it; the theme switches the whole shell; the publisher link goes to the system's URL opener.
// The maker's service is not reachable here, so its catalog answer is stood in for inside the page.
import assert from "node:assert/strict";
import { chmodSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { makeDataHome, repoRoot, startApp, waitUntil } from "./harness.mjs";

const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";
const service = JSON.parse(readFileSync(path.join(repoRoot, "data", "service.json"), "utf8"));
const TOKEN = "e2e-token-" + "x".repeat(30);
const NOT_CONNECTED = "Chưa kết nối · vẫn có thể thiết kế và lưu offline";
// What the page says of a remembered connection: being checked, answered, or not reached.
const SAVED = ["Đang kiểm tra kết nối…", "Đã kết nối", "Đã lưu kết nối · chưa liên lạc được service"];

describe("the settings page", { timeout: 600000 }, () => {
  let app, dataHome, bin, opened;
  const find = async (selector) => (await app.request("POST", "/element", { using: "css selector", value: selector }))[ELEMENT];
  const click = async (selector) => app.request("POST", `/element/${await find(selector)}/click`, {});
  const clickButton = (label) => app.clickButton("#settings-panel-connection", label);
  const connectionScript = `return {
      status: document.querySelector('.connection-status [role="status"]').textContent,
      token: document.querySelector('input[aria-label="Access token"]').value,
      type: document.querySelector('input[aria-label="Access token"]').type,
      alert: document.querySelector('#settings-panel-connection [role="alert"]')?.textContent ?? "",
    };`;
  const connection = () => app.execute(connectionScript);
  const statusScript = `return document.querySelector('.connection-status [role="status"]').textContent;`;

  // Starts the application on the same data folder and keyring, and opens Settings.
  async function start() {
    await app?.close();
    app = await startApp({
      dataHome,
      env: { PATH: `${bin}:${process.env.PATH}`, VARNOK_UPDATER_ENDPOINT: "https://127.0.0.1:1/latest.json" },
    });
    // The service's catalog, answered inside the page; every other request goes out as usual.
    await app.execute(`const real = window.fetch;
      window.__catalogAsks = [];
      window.fetch = (input, init) => {
        const url = String(input instanceof Request ? input.url : input);
        if (url !== arguments[0] + "/v1/catalog") return real(input, init);
        window.__catalogAsks.push({ url, authorization: init?.headers?.Authorization ?? null });
        return Promise.resolve(new Response('{"capabilities":{}}', { status: 200, headers: { "content-type": "application/json" } }));
      };`, [await app.execute("return window.__VARNOK_SERVICE__.url;")]);
    await click('button[aria-label="Cài đặt"]');
    await app.waitFor("return !document.querySelector('#settings-panel-connection').hidden", { message: "the connection panel" });
  }

  before(async () => {
    dataHome = makeDataHome();
    bin = mkdtempSync(path.join(tmpdir(), "varnok-opener-"));
    opened = path.join(bin, "opened.txt");
    // The system's URL opener, standing in: it notes what it was asked to open.
    writeFileSync(path.join(bin, "xdg-open"), `#!/bin/sh\nprintf '%s\\n' "$1" >> "${opened}"\n`);
    chmodSync(path.join(bin, "xdg-open"), 0o755);
    await start();
  });
  after(async () => {
    await app?.close();
    rmSync(dataHome, { recursive: true, force: true });
    rmSync(bin, { recursive: true, force: true });
  });

  it("connects, remembers the connection in the credential store and uses it at the next start", async () => {
    assert.equal((await connection()).status, NOT_CONNECTED);
    const field = await find('input[aria-label="Access token"]');
    await app.request("POST", `/element/${field}/value`, { text: `  ${TOKEN} ` });
    await clickButton("Kết nối service");
    await app.waitForEqual(statusScript, "Đã kết nối");
    assert.deepEqual(await app.execute("return window.__catalogAsks;"), [
      { url: `${await app.execute("return window.__VARNOK_SERVICE__.url;")}/v1/catalog`, authorization: `Bearer ${TOKEN}` },
    ]);
    // The address is on disk; the token is not.
    const file = path.join(dataHome, "vn.korvane.studio", "service-connection.json");
    assert.ok(existsSync(file));
    assert.ok(!readFileSync(file, "utf8").includes(TOKEN));

    await start();
    // A remembered connection is current at once; its service is asked once at start, and the
    // page tells what it knows of that answer (whether the stand-in above was in place by then
    // depends on timing), never "not connected".
    await app.waitFor(`return ${JSON.stringify(SAVED)}.includes(document.querySelector('.connection-status [role="status"]').textContent)`,
      { message: "a remembered connection's status" });
    const restored = await connection();
    assert.ok(SAVED.includes(restored.status), restored.status);
    assert.deepEqual({ ...restored, status: null }, { status: null, token: TOKEN, type: "password", alert: "" });
  });

  it("disconnects without forgetting: the next start connects again", async () => {
    await clickButton("Ngắt kết nối");
    await app.waitForEqual(connectionScript, { status: NOT_CONNECTED, token: "", type: "password", alert: "" });
    await start();
    await app.waitFor(`return ${JSON.stringify(SAVED)}.includes(document.querySelector('.connection-status [role="status"]').textContent)`,
      { message: "a remembered connection's status" });
  });

  it("forgets the remembered connection: the next start has none", async () => {
    await clickButton("Quên kết nối đã lưu");
    await app.waitForEqual(statusScript, NOT_CONNECTED);
    await start();
    // The store the start-up load reads has nothing left to give it.
    const remembered = await app.executeAsync(`const done = arguments[arguments.length - 1];
      fetch("varnok-ipc://localhost/load_service_connection", { method: "POST", headers: { "content-type": "application/json" }, body: "{}" })
        .then(async (r) => done({ kind: r.headers.get("x-varnok-result"), body: await r.text() }), (e) => done({ error: String(e) }));`);
    assert.deepEqual(remembered, { kind: "json", body: "null" });
    assert.deepEqual(await connection(), { status: NOT_CONNECTED, token: "", type: "password", alert: "" });
  });

  it("switches the whole shell to the dark theme", async () => {
    await click("#settings-tab-appearance");
    await app.waitFor(
      `const s = document.querySelector('#settings-panel-appearance:not([hidden]) select');
       if (!s) return false;
       s.value = 'dark'; s.dispatchEvent(new Event('change', { bubbles: true })); return true;`,
      { message: "the theme choice" },
    );
    await app.waitFor("return document.querySelector('.studio-shell').classList.contains('dark')", { message: "the dark shell" });
    assert.equal(await app.execute("return document.querySelector('#settings-panel-appearance select').value;"), "dark");
  });

  it("opens the publisher's site with the system's opener, not in the window", async () => {
    await click("#settings-tab-updates");
    await click(".product-info a");
    // The shell's redirection creates the file before the line is written into it.
    await waitUntil(() => existsSync(opened) && readFileSync(opened, "utf8").endsWith("\n"), {
      message: "the system's opener to be called",
    });
    assert.equal(readFileSync(opened, "utf8"), `${service.publisherWebsite}\n`);
    assert.equal(await app.execute("return location.href;"), "varnok://localhost/index.html");
    assert.equal(await app.execute("return document.querySelector('.product-info [role=\"alert\"]');"), null);
  });
});
