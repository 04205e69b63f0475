// The production library in the real application: two designs built by the page's own record
// code are saved through the native design store, the library lists them newest first, and one
// reopens in its workspace. A screenshot of the library is left in tests/e2e/out/.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { buildDesignRecord } from "../../web/storage/designRecord.js";
import { outDir, startApp } from "./harness.mjs";

const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";
const MAKER_ID = "5a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
const TEXT_ID = "6b2c3d4e-5f6a-4b7c-9d8e-0f1a2b3c4d5e";

function picture() {
  return { width: 8, height: 8, rgba: Buffer.alloc(256, 180).toString("base64") };
}

describe("the production library", { timeout: 300000 }, () => {
  let app;
  const find = async (selector) => (await app.request("POST", "/element", { using: "css selector", value: selector }))[ELEMENT];
  const click = async (selector) => app.request("POST", `/element/${await find(selector)}/click`, {});
  const shoot = async (name) => {
    await app.executeAsync(
      "const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 150)));",
    );
    mkdirSync(outDir, { recursive: true });
    await app.screenshot(path.join(outDir, name));
  };
  // Sends a record through the page's own bridge, as the design store does.
  const checkpoint = (record) =>
    app.executeAsync(
      `const done = arguments[arguments.length - 1];
       fetch("varnok-ipc://localhost/checkpoint_design", { method: "POST", headers: { "content-type": "application/json" }, body: JSON.stringify({ record: arguments[0] }) })
         .then(async (r) => done({ kind: r.headers.get("x-varnok-result"), body: await r.text() }), (e) => done({ error: String(e) }));`,
      [record],
    );

  before(async () => {
    // The application's own service sends the policy that offers every tile.
    app = await startApp({ localService: true, env: { WEBKIT_DISABLE_COMPOSITING_MODE: undefined } });
    await app.waitFor("return document.querySelector('.launcher-page')");
    await app.waitFor("return document.querySelector('.app-tile[aria-label=\"Thư viện sản xuất\"]')", { message: "the library tile" });
  });
  after(async () => {
    await app?.close();
  });

  it("lists two saved designs newest first and reopens one in its workspace", async () => {
    const older = buildDesignRecord("maker", {
      schemaVersion: 1, id: MAKER_ID, revision: 4, mode: "keychain", values: { size: 40 }, source: picture(), fileName: "Mèo con 😺", edits: [],
    });
    await new Promise((r) => setTimeout(r, 20));
    const newer = buildDesignRecord("text", { schemaVersion: 1, id: TEXT_ID, revision: 2, name: "Bảng tên Lan", parameters: { chu: "LAN" } });
    for (const record of [older, newer]) assert.deepEqual(await checkpoint(record), { kind: "json", body: "null" });

    await click('.app-tile[aria-label="Thư viện sản xuất"]');
    await app.waitFor("return document.querySelectorAll('.design-library-item').length === 2", { message: "two designs in the library" });
    const listed = await app.execute(
      "return [...document.querySelectorAll('.design-library-item')].map((b) => [b.querySelector('.design-library-name').textContent, b.querySelector('small').textContent.replace(/ · [^·]+$/, '')]);",
    );
    // Each design goes by its studio's name, not by the store's word for its kind.
    assert.deepEqual(listed, [
      ["Bảng tên Lan", "Studio chữ · revision 2"],
      ["Mèo con 😺", "Maker · Studio ảnh · revision 4"],
    ]);
    await app.waitFor("return document.fonts.status === 'loaded'");
    await shoot("library.png");

    await app.execute(
      "window.__opened = []; window.addEventListener('kvr:open-design', (e) => window.__opened.push({ kind: e.detail.kind, id: e.detail.document.id, fileName: e.detail.document.fileName, machine: e.detail.document.machine }));",
    );
    await click("li:nth-child(2) .design-library-item");
    // The confirmation is the web view's own dialog.
    assert.equal(await app.waitForAlert(), "Mở bản này sẽ thay thế thiết kế đang chỉnh cùng loại. Tiếp tục?");
    await app.request("POST", "/alert/accept", {});
    await app.waitFor("return window.__opened.length === 1", { message: "the kvr:open-design event" });
    assert.deepEqual(await app.execute("return window.__opened;"), [{ kind: "maker", id: MAKER_ID, fileName: "Mèo con 😺", machine: "bambu" }]);
    // The shell then shows the Maker workspace, and the library page is gone.
    await app.waitFor("return !document.querySelector('.design-library')", { message: "the library page to go" });
    await app.waitForEqual("return document.querySelector('.header-section').textContent;", "Maker · Studio ảnh");
  });
});
