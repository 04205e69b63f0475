// The launcher, section switching, a recovery copy restored at start that leaves the user where
// they are, and the help dialog's bed-size check in the real application.
// A screenshot of the launcher is left in tests/e2e/out/ for a person to look at.
import assert from "node:assert/strict";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import catalog from "../../data/timetable-catalog.json" with { type: "json" };
import { buildDesignRecord } from "../../web/storage/designRecord.js";
import { CHARACTER_DEFAULTS } from "../../web/storage/manufacturingDocument.js";
import { outDir, startApp } from "./harness.mjs";

describe("the launcher", { timeout: 300000 }, () => {
  let app;
  const click = (selector) => app.click(selector);
  const typeInto = (selector, text) => app.typeInto(selector, text);
  const shoot = (name) => app.paintedScreenshot(path.join(outDir, name));
  const sectionScript = "return document.querySelector('.header-section').textContent;";

  before(async () => {
    app = await startApp({ env: { WEBKIT_DISABLE_COMPOSITING_MODE: undefined } });
    await app.waitFor("return document.querySelectorAll('.launcher-page .app-tile').length === 4", { message: "the launcher's four tiles" });
  });
  after(async () => {
    await app?.close();
  });

  it("shows the tiles the built-in policy allows, and looks the part", async () => {
    const launcher = await app.execute(`return {
      tiles: [...document.querySelectorAll('.launcher-page .app-tile')].map((t) => t.getAttribute('aria-label')),
      count: document.querySelector('.launcher-count').textContent,
      heading: document.querySelector('.launcher-page h1').textContent,
      label: document.querySelector('.header-section').textContent,
      pill: document.querySelector('.connection-pill').textContent,
      font: getComputedStyle(document.body).fontFamily.split(',')[0],
      columns: getComputedStyle(document.querySelector('.app-grid')).gridTemplateColumns.split(' ').length,
    };`);
    assert.deepEqual(launcher, {
      tiles: ["Maker · Studio ảnh", "Studio chữ", "Keycap", "Cài đặt"],
      count: "4 ứng dụng",
      heading: "Hôm nay, bạn muốn tạo gì?",
      label: "Trang chủ",
      pill: "Dữ liệu trên máy",
      font: "Inter",
      columns: 5,
    });
    await app.waitFor("return document.fonts.status === 'loaded' && document.fonts.check('14px Inter')");
    await shoot("launcher.png");
  });

  it("keeps a workspace alive, hidden, while another section is shown", async () => {
    await click('.app-tile[aria-label="Studio chữ"]');
    await app.waitForEqual(sectionScript, "Studio chữ");
    await app.waitFor(
      "return (window.__studio = document.querySelector('.workspace-pane:not([hidden])')?.firstElementChild) && true;",
      { message: "the text studio's pane" },
    );
    // The launcher is gone while a workspace is shown: the app switcher leads on.
    await click('button[aria-label="Ứng dụng"]');
    await click('.app-switcher .app-tile[aria-label="Keycap"]');
    await app.waitForEqual(sectionScript, "Keycap");
    await app.waitForEqual(
      "return { connected: window.__studio.isConnected, hidden: window.__studio.parentElement.hidden, width: window.__studio.getBoundingClientRect().width };",
      { connected: true, hidden: true, width: 0 },
    );
    await click('button[aria-label="Varnok — về trang chủ"]');
    await app.waitFor("return document.querySelector('.launcher-page')", { message: "the launcher" });
    await click('.app-tile[aria-label="Studio chữ"]');
    await app.waitForEqual(
      "const pane = document.querySelector('.workspace-pane:not([hidden])'); return { same: pane?.firstElementChild === window.__studio, text: pane?.querySelector('.eyebrow')?.textContent };",
      { same: true, text: "STUDIO CHỮ" },
    );
  });

  // The keycap workspace restores its newest recovery copy at every start, hidden behind the
  // launcher; the restore must not take the user anywhere.
  it("restores a recovery copy at start without leaving the launcher or the tile chosen", async () => {
    const record = buildDesignRecord("manufacturing", {
      schemaVersion: 1, id: "7a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d", revision: 3, product: "keycap",
      characters: { ...structuredClone(CHARACTER_DEFAULTS), text: "KHOI" }, settings: catalog.defaults, machine: "bambu", stickers: {},
    });
    assert.equal(await app.invoke("checkpoint_design", { record }), "json");
    const restored = "return document.querySelector('.character-revision')?.textContent.endsWith('Đã phục hồi thiết kế trên máy') === true;";
    for (const chosen of [null, "Studio chữ"]) {
      await app.reload("return document.querySelectorAll('.launcher-page .app-tile').length === 4", { message: "the reloaded launcher" });
      if (chosen) await click(`.app-tile[aria-label="${chosen}"]`);
      await app.waitFor(restored, { message: "the keycap workspace's restored copy" });
      await app.waitForEqual(sectionScript, chosen ?? "Trang chủ", { message: "the section the user is in" });
      if (!chosen) assert.ok(await app.execute("return !!document.querySelector('.launcher-page');"), "the launcher stays");
    }
    await shoot("restored-behind-the-tile.png");
    // The copy is there once the user opens its workspace.
    await click('button[aria-label="Ứng dụng"]');
    await click('.app-switcher .app-tile[aria-label="Keycap"]');
    await app.waitForEqual(sectionScript, "Keycap");
    // (Its status may by now say that it was saved again.)
    await app.waitFor("return /^Revision 3 · /.test(document.querySelector('.character-revision')?.textContent);", { message: "the restored design, revision 3" });
  });

  it("answers the bed-size check as the help's example says", async () => {
    await click('button.icon-button[aria-label="Hỗ trợ người mới"]');
    await app.waitFor("return document.activeElement === document.querySelector('.beginner-help')", { message: "the focused help dialog" });
    const tab = await app.waitFor(
      "return [...document.querySelectorAll('.beginner-tabs button')].findIndex((b) => b.textContent === 'Kiểm tra kích thước') + 1;",
      { message: "the size check tab" },
    );
    await click(`.beginner-tabs button:nth-child(${tab})`);
    const status = "return document.querySelector('.beginner-help [role=status], .beginner-help [role=alert]')?.textContent;";
    const cases = [
      [null, "Khung mẫu vừa vùng in. Vùng còn lại: 246 × 246 mm."],
      [["300", "200"], "Khung mẫu vượt vùng in. Tỷ lệ thu nhỏ tối đa gợi ý: 82%. Vùng còn lại: 246 × 246 mm."],
      [["247", "100"], "Khung mẫu vượt vùng in. Tỷ lệ thu nhỏ tối đa gợi ý: 99.5%. Vùng còn lại: 246 × 246 mm."],
    ];
    for (const [size, expected] of cases) {
      if (size) {
        await typeInto('input[name="width"]', size[0]);
        await typeInto('input[name="height"]', size[1]);
      }
      await app.waitForEqual(status, expected, { message: `the check of ${size?.join(" × ") ?? "the default frame"}` });
    }
    await shoot("help-fit.png");
    await click(".beginner-help .dialog-head button");
    await app.waitFor("return !document.querySelector('.beginner-help');", { message: "the help dialog to close" });
  });
});
