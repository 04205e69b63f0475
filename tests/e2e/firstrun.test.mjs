// A first run as a new user meets it: the real application from an empty data folder, an empty
// keyring and an empty cache, serving itself through its local service on a loopback port of its
// own. With only clicks and typing the launcher offers every application and each one opens; the
// page is connected without a step in Settings; a keychain from a picture, a text keychain, a
// timetable and a keycap each build on the machine and export a 3MF that PrusaSlicer reads. The
// local service answers bad requests with a status and a message, and a port already taken is
// told in the window and the log. Screenshots and files are left in tests/e2e/out/.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { outDir, recorderScript, savedAfter, startApp, waitSettled } from "./harness.mjs";
import { picturePng } from "./picture.mjs";

const shoot = (app, name) => app.paintedScreenshot(path.join(outDir, name));
const fresh = (prefix) => mkdtempSync(path.join(tmpdir(), prefix));

// PrusaSlicer reads every object of the file as a closed solid.
function slicerReads(file) {
  const info = execFileSync("prusa-slicer", ["--info", file], { encoding: "utf8", stdio: ["ignore", "pipe", "pipe"] });
  const manifold = info.match(/manifold = \w+/g) ?? [];
  assert.ok(manifold.length > 0, info.slice(0, 400));
  assert.deepEqual([...new Set(manifold)], ["manifold = yes"], info.slice(0, 400));
}

describe("a first run on a fresh machine", { timeout: 900000 }, () => {
  let app, cacheHome, work, serviceUrl;
  const home = async () => {
    await app.click(".brand");
    await app.waitFor("return !!document.querySelector('.launcher-page')", { message: "the launcher" });
  };
  // The field labelled `label` inside `root`, marked so that the driver can find it and type.
  const fieldSelector = async (root, label) => {
    await app.waitFor(
      `const l = [...document.querySelectorAll(arguments[0] + " label")].find((x) => x.querySelector("span")?.textContent === arguments[1]);
       const f = l?.querySelector("textarea, input, select");
       if (!f) return false;
       f.setAttribute("data-e2e-field", arguments[1]);
       return true;`,
      { args: [root, label], message: `the field "${label}"` },
    );
    return `${root} [data-e2e-field="${label}"]`;
  };
  const typeInto = async (selector, text) => {
    const id = await app.find(selector);
    await app.request("POST", `/element/${id}/clear`, {});
    await app.request("POST", `/element/${id}/value`, { text });
  };
  const saved3mf = async (press, name, dialog = true) => {
    const file = await savedAfter(app, press, { dialog, message: `the 3MF of ${name}` });
    assert.match(file.name, /\.3mf$/);
    const target = path.join(outDir, `firstrun-${name}.3mf`);
    writeFileSync(target, file.bytes);
    slicerReads(target);
    return file;
  };

  before(async () => {
    mkdirSync(outDir, { recursive: true });
    cacheHome = fresh("varnok-e2e-cache-");
    work = fresh("varnok-e2e-firstrun-");
    app = await startApp({ localService: true, env: { XDG_CACHE_HOME: cacheHome } });
    await app.setWindowRect({ width: 1500, height: 960 });
    serviceUrl = await app.execute("return window.__VARNOK_SERVICE__.url;");
  });
  after(async () => {
    await app?.close();
    rmSync(cacheHome, { recursive: true, force: true });
    rmSync(work, { recursive: true, force: true });
  });

  it("serves itself on a port of its own and is connected without a step in Settings", async () => {
    assert.match(serviceUrl, /^http:\/\/127\.0\.0\.1:\d+$/);
    assert.notEqual(serviceUrl, "http://127.0.0.1:4318", "the test switch picks a free port");
    await app.waitFor("return document.querySelector('.launcher-page') && document.querySelector('.connection-pill.connected[data-reach=reachable]')", {
      timeout: 30000,
      message: "the launcher and the header's connection pill on",
    });
    await app.click('button[aria-label="Cài đặt"]');
    await app.waitForEqual("return document.querySelector('.connection-status [role=\"status\"]')?.textContent;", "Đã kết nối", {
      timeout: 30000,
      message: "the settings page's connection status",
    });
    // The token the local service accepts is in the field, masked, for a person who wants it.
    const field = await app.execute("const f = document.querySelector('input[aria-label=\"Access token\"]'); return { type: f.type, length: f.value.length };");
    assert.deepEqual(field, { type: "password", length: 48 });
    await shoot(app, "firstrun-settings.png");
    await home();
  });

  it("offers every application on the launcher, and each one opens", async () => {
    const tiles = await app.waitFor(
      `const t = [...document.querySelectorAll('.launcher-page .app-tile')].map((e) => e.getAttribute('aria-label'));
       return t.length > 4 && t;`,
      { timeout: 30000, message: "the tiles of the local service's policy" },
    );
    assert.equal(tiles.length, 30, JSON.stringify(tiles));
    for (const name of ["Maker · Studio ảnh", "Studio chữ", "Keycap · Charm", "Báo giá in 3D", "Tách nhãn PNG", "Chuyển 3MF sang U1", "Dự án", "Thư viện sản xuất", "Cài đặt", "Bình hoa"]) {
      assert.ok(tiles.includes(name), `${name} in ${JSON.stringify(tiles)}`);
    }
    assert.equal(await app.execute("return document.querySelector('.launcher-page .app-tile[aria-disabled=true], .launcher-page .app-tile:disabled');"), null);
    await shoot(app, "firstrun-launcher.png");
    let galleries = 0;
    for (const name of tiles) {
      await app.click(`.launcher-page .app-tile[aria-label="${name}"]`);
      await app.waitForEqual("return document.querySelector('.launcher-page') ? null : document.querySelector('.header-section')?.textContent;", name, {
        message: `the section of the tile "${name}"`,
      });
      // A template gallery opens on its library: the packs the local service cannot have get the
      // page's own "not loaded" message, never a wait without end.
      if (await app.execute("return !!document.querySelector('.template-backdrop');")) {
        const alert = await app.waitFor("return document.querySelector('.template-backdrop .kv-alert')?.textContent;", {
          timeout: 30000,
          message: `the library message of "${name}"`,
        });
        assert.equal(alert, "Chưa tải được kho mẫu. Kiểm tra kết nối rồi thử lại.");
        galleries += 1;
        await app.clickButton(".template-backdrop", "Đóng");
        await app.waitFor("return !document.querySelector('.template-backdrop');", { message: "the library closed" });
      }
      await home();
    }
    assert.equal(galleries, 21, "each of the 21 template galleries met its message");
  });

  it("builds a keychain from a picture and exports its 3MF", async () => {
    await app.execute(recorderScript({ root: ".maker-studio", confirms: true, pick: "(a) => ({ mode: a.request?.mode, format: a.format })" }));
    await app.click('.launcher-page .app-tile[aria-label="Maker · Studio ảnh"]');
    await app.waitFor("return !!document.querySelector('.maker-studio[data-active=\"true\"]');", { message: "the Maker studio" });
    const picture = path.join(work, "hinh.png");
    writeFileSync(picture, picturePng(160));
    // The file chooser's answer, as the driver gives it to the page's file input.
    await app.request("POST", `/element/${await app.find('input[aria-label="Ảnh nguồn Maker"]')}/value`, { text: picture });
    const ready = `const s = document.querySelector('.maker-studio');
       const b = [...s.querySelectorAll('.maker-export button')].find((x) => x.textContent === '3MF');
       return s.dataset.busy === 'false' && s.dataset.builtRevision === s.dataset.revision && Number(s.dataset.revision) > 0 && b && !b.disabled;`;
    await waitSettled(app, { root: ".maker-studio", ready, timeout: 180000, message: "the keychain built from the picture" });
    assert.equal(await app.execute("return window.__calls.filter((c) => c.name === 'build_local_maker').at(-1).mode;"), "keychain");
    await shoot(app, "firstrun-maker.png");
    await saved3mf(() => app.clickButton(".maker-studio .maker-export", "3MF"), "maker");
    await home();
  });

  it("builds a text keychain with a typed text and exports its 3MF", async () => {
    await app.click('.launcher-page .app-tile[aria-label="Studio chữ"]');
    const ready = "const b = [...document.querySelectorAll('.text-export button')].find((x) => x.textContent === '3MF'); return document.querySelector('.text-studio')?.offsetParent !== null && b && !b.disabled;";
    await waitSettled(app, { root: ".text-studio", ready, timeout: 180000, message: "the first text keychain" });
    const before = await app.execute("return window.__calls.filter((c) => c.name === 'build_local_text').length;");
    await typeInto(await fieldSelector(".text-studio", "Chữ trên móc khóa"), "Hà Nội");
    await app.waitFor("return window.__calls.filter((c) => c.name === 'build_local_text' && c.doneAt).length > arguments[0];", {
      args: [before],
      timeout: 120000,
      message: "the build of the typed text",
    });
    await waitSettled(app, { root: ".text-studio", ready, timeout: 180000, message: "the text keychain of the typed text" });
    await shoot(app, "firstrun-text.png");
    await saved3mf(() => app.clickButton(".text-export", "3MF"), "text");
    await home();
  });

  it("builds a keycap set of a typed text and exports its 3MF", async () => {
    await app.click('.launcher-page .app-tile[aria-label="Keycap · Charm"]');
    const ready = "const b = [...document.querySelectorAll('.character-export button')].find((x) => x.textContent === '3MF'); return document.querySelector('.character-workspace').dataset.busy === 'false' && b && !b.disabled;";
    await waitSettled(app, { root: ".character-workspace", ready, timeout: 180000, message: "the first keycap set" });
    await app.clickButton(".character-workspace [role=tablist]", "Bộ ký tự & font");
    const before = await app.execute("return window.__calls.filter((c) => c.name === 'build_local_character_product').length;");
    await typeInto(".character-workspace textarea", "VN");
    await app.waitFor("return window.__calls.filter((c) => c.name === 'build_local_character_product' && c.doneAt).length > arguments[0];", {
      args: [before],
      timeout: 120000,
      message: "the build of the typed keycaps",
    });
    await waitSettled(app, { root: ".character-workspace", ready, timeout: 180000, message: "the keycaps VN" });
    await shoot(app, "firstrun-keycap.png");
    await saved3mf(() => app.clickButton(".character-export", "3MF"), "keycap");
  });

  it("switches the production workspace to a timetable, builds it and exports its 3MF", async () => {
    // The choice a person makes in the product list, as the page's select hands it on.
    const select = await fieldSelector(".character-workspace", "Sản phẩm");
    const offered = await app.execute("return [...document.querySelector(arguments[0]).options].map((o) => o.textContent);", [select]);
    assert.deepEqual(offered, ["Keycap chữ / Clicky MX", "Charm chữ / dây đeo", "Thời khóa biểu"]);
    await app.execute(`const s = document.querySelector(arguments[0]); s.value = "timetable";
      s.dispatchEvent(new Event("change", { bubbles: true })); return true;`, [select]);
    await app.waitForEqual("return document.querySelector('.character-header .eyebrow')?.textContent;", "SẢN XUẤT / THỜI KHÓA BIỂU", {
      message: "the timetable editor",
    });
    const ready = "const b = [...document.querySelectorAll('.character-export button')].find((x) => x.textContent === '3MF'); return document.querySelector('.character-workspace').dataset.busy === 'false' && b && !b.disabled;";
    await waitSettled(app, { root: ".character-workspace", ready, timeout: 180000, message: "the timetable board" });
    await shoot(app, "firstrun-timetable.png");
    await saved3mf(async () => {
      await app.clickButton(".character-export", "3MF");
      await app.waitFor("return !!document.querySelector('.kv-device__actions')", { timeout: 120000, message: "the print-device dialog" });
      await app.clickButton(".kv-device__actions", "Tải file");
    }, "timetable", false);
  });

  it("answers bad requests with a status and a message", async () => {
    const ask = async (route, init) => {
      const res = await fetch(serviceUrl + route, { ...init, signal: AbortSignal.timeout(10000) });
      const text = await res.text();
      let error = null;
      try {
        error = JSON.parse(text).error ?? null;
      } catch {}
      return { status: res.status, error };
    };
    assert.deepEqual(await ask("/v1/catalog"), { status: 401, error: "Thiếu token truy cập: kết nối service trong Cài đặt." });
    assert.deepEqual(await ask("/v1/catalog", { headers: { authorization: `Bearer ${"x".repeat(48)}` } }), {
      status: 401,
      error: "Token không đúng với service trên máy này: kết nối lại trong Cài đặt.",
    });
    assert.equal((await ask("/nowhere")).status, 404);
    assert.equal((await ask("/v1/catalog", { method: "DELETE" })).status, 405);
    assert.deepEqual(await ask("/v1/jobs", { method: "POST", body: "x".repeat(2 * 1024 * 1024) }), {
      status: 413,
      error: "Yêu cầu vượt giới hạn 1 MiB của service trên máy.",
    });
    // The application is still there and still answers.
    assert.equal((await ask("/template-libraries/experience.json")).status, 200);
    assert.equal(await app.execute("return document.title;"), "Varnok");
  });
});

describe("a local service whose port is taken", { timeout: 300000 }, () => {
  let app, blocker;
  after(async () => {
    await app?.close();
    await new Promise((resolve) => (blocker ? blocker.close(resolve) : resolve()));
  });

  it("says so in the window and in the log", async () => {
    blocker = createServer();
    await new Promise((resolve, reject) => {
      blocker.once("error", reject);
      blocker.listen(0, "127.0.0.1", resolve);
    });
    const port = blocker.address().port;
    app = await startApp({ localService: true, env: { VARNOK_LOCAL_SERVICE_PORT: String(port) } });
    const banner = await app.waitFor("return document.querySelector('.service-banner[role=alert]')?.textContent;", { message: "the banner" });
    assert.match(banner, new RegExp(`^Service trên máy của Varnok không khởi động được: cổng ${port} của địa chỉ 127\\.0\\.0\\.1 đang bị một chương trình khác dùng\\.`));
    const log = readFileSync(path.join(app.logDir, "driver.log"), "utf8");
    assert.ok(log.includes(`varnok: ${banner}`), log.slice(-2000));
    await shoot(app, "firstrun-port-taken.png");
  });
});

describe("a machine without a Secret Service", { timeout: 300000 }, () => {
  let app;
  after(async () => {
    await app?.close();
  });

  it("connects for the session and says that the connection is not remembered", async () => {
    // No session bus to find a keyring on.
    app = await startApp({ localService: true, env: { DBUS_SESSION_BUS_ADDRESS: "unix:path=/nonexistent/varnok-no-bus" } });
    const status = "return document.querySelector('.connection-status [role=\"status\"]')?.textContent;";
    await app.click('button[aria-label="Cài đặt"]');
    await app.waitForEqual(status, "Đã kết nối", { timeout: 30000, message: "the automatic connection" });
    await app.clickButton("#settings-panel-connection", "Ngắt kết nối");
    await app.waitForEqual(status, "Chưa kết nối · vẫn có thể thiết kế và lưu offline", { message: "the disconnected page" });
    // The local service's token waits in the field: connecting again is one press.
    assert.equal(await app.execute("return document.querySelector('input[aria-label=\"Access token\"]').value.length;"), 48);
    await app.clickButton("#settings-panel-connection", "Kết nối service");
    const alert = await app.waitFor("return document.querySelector('#settings-panel-connection [role=alert]')?.textContent;", {
      timeout: 30000,
      message: "the note that the connection is not remembered",
    });
    assert.equal(alert, "Đã kết nối cho phiên này nhưng không nhớ được kết nối trên máy. Máy này không có kho khóa (Secret Service) đang chạy.");
    assert.equal(await app.execute(status), "Đã kết nối");
    await shoot(app, "firstrun-no-keyring.png");
  });
});
