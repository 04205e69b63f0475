// What a new user meets in the real application: a field out of its range is named with its
// range and the product and marked in the form, before anything is built; the test-print records
// of an own template open as a modal dialog over the page with the page's own file buttons; and a
// project converted for the Snapmaker U1 opens the print-device dialog on that printer, whatever
// printer was chosen last. Screenshots of each state are left in tests/e2e/out/.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { strToU8, zipSync } from "fflate";
import { presetId } from "../../web/export/presets.js";
import { connectService, experiencePolicy, outDir, startApp } from "./harness.mjs";

const TOKEN = "e2e-token-" + "n".repeat(30);

// A Bambu Studio project with two filaments and one painted triangle.
const MODEL = `<?xml version="1.0" encoding="UTF-8"?>
<model unit="millimeter" xmlns="http://schemas.microsoft.com/3dmanufacturing/core/2015/02"><resources><object id="1" type="model"><mesh>
<vertices><vertex x="0" y="0" z="0"/><vertex x="10" y="0" z="0"/><vertex x="0" y="10" z="0"/></vertices>
<triangles><triangle v1="0" v2="1" v3="2" paint_color="8"/></triangles></mesh></object></resources>
<build><item objectid="1" transform="1 0 0 0 1 0 0 0 1 128 128 0"/></build></model>`;
const PROJECT = Buffer.from(
  zipSync({
    "3D/3dmodel.model": strToU8(MODEL),
    "Metadata/project_settings.config": strToU8(JSON.stringify({
      filament_colour: ["#FF0000", "#00FF00"], filament_type: ["PLA", "PLA"], printable_area: ["0x0", "256x0", "256x256", "0x256"],
    })),
  }),
).toString("base64");

describe("what a newcomer meets", { timeout: 300000 }, () => {
  let app;
  const click = (selector) => app.click(selector);
  // Waits for a state, and says which one when it does not come.
  const until = (what, script, options) =>
    app.waitFor(script, options).catch((e) => {
      throw new Error(`${what}: ${e.message}`);
    });
  const clickButton = (scope, text) =>
    app.execute(
      `const b = [...document.querySelectorAll(arguments[0] + " button")].find((x) => x.textContent.trim() === arguments[1]);
       if (!b) return false; b.click(); return true;`,
      [scope, text],
    );
  // A field of the character workspace set as a paste would set it: one input event.
  const setField = (label, value) =>
    app.execute(
      `const field = [...document.querySelectorAll(".character-workspace label")].find((l) => l.querySelector("span")?.textContent === arguments[0]);
       const input = field.querySelector("textarea, input");
       Object.getOwnPropertyDescriptor(Object.getPrototypeOf(input), "value").set.call(input, String(arguments[1]));
       input.dispatchEvent(new Event("input", { bubbles: true }));
       return true;`,
      [label, value],
    );
  const fieldState = (label) =>
    app.execute(
      `const field = [...document.querySelectorAll(".character-workspace label")].find((l) => l.querySelector("span")?.textContent === arguments[0]);
       return { invalid: field.querySelector("input, textarea").getAttribute("aria-invalid"), problem: field.querySelector(".settings-problem")?.textContent ?? null };`,
      [label],
    );
  const logHas = (text) => `return [...document.querySelectorAll('.character-workspace .build-console li')].some((l) => l.textContent.includes(${JSON.stringify(text)}));`;
  // Brings a field into view: its group chosen in the side panel, any folded section around it open.
  const reveal = (group, label) =>
    app.execute(
      `[...document.querySelectorAll(".character-workspace button")].find((b) => b.textContent.trim() === arguments[0])?.click();
       const field = [...document.querySelectorAll(".character-workspace label")].find((l) => l.querySelector("span")?.textContent === arguments[1]);
       for (let d = field.closest("details"); d; d = d.parentElement.closest("details")) d.open = true;
       return true;`,
      [group, label],
    );
  const shoot = (name) => app.paintedScreenshot(path.join(outDir, name));
  const buildsSent = () =>
    app.execute("return window.__builds;");

  before(async () => {
    mkdirSync(outDir, { recursive: true });
    app = await startApp({ env: { WEBKIT_DISABLE_COMPOSITING_MODE: undefined } });
    await until("the launcher", "return document.querySelector('.launcher-page')");
    await app.setWindowRect({ width: 1400, height: 940 });
    await connectService(app, { token: TOKEN, policy: experiencePolicy(["keycap", "charm"], ["u1"]) });
    await app.reload("return document.querySelector('.app-tile[aria-label=\"Keycap · Charm\"]')", { message: "the reloaded launcher" });
    // Counts the character builds the page sends to the machine.
    await app.execute(`window.__builds = 0;
      const real = window.fetch;
      window.fetch = (input, init) => {
        if (String(input).endsWith("/build_local_character_product")) window.__builds++;
        return real(input, init);
      };
      return true;`);
    await click('.app-tile[aria-label="Keycap · Charm"]');
    await until(
      "the first build of the workspace",
      "const b = [...document.querySelectorAll('.character-export button')].find((x) => x.textContent === '3MF'); return b && !b.disabled;",
      { timeout: 90000 },
    );
  });
  after(async () => {
    await app?.close();
  });

  it("names a field out of range with its range and product, marks it, and builds nothing", async () => {
    const before = await buildsSent();
    await setField("Cỡ chữ", 9999);
    const size = "Thông số Keycap: “Cỡ chữ” cần từ 3 đến 40, đang là 9999.";
    await until("the letter-size message in the log", logHas(size));
    assert.deepEqual(await fieldState("Cỡ chữ"), { invalid: "true", problem: size });
    assert.equal(await buildsSent(), before, "a refused value is not sent to the build");
    await reveal("Kích thước chữ", "Cỡ chữ");
    await until("the letter-size field in view", "return [...document.querySelectorAll('.character-workspace [aria-invalid=true]')].some((f) => f.offsetParent !== null)");
    await shoot("newcomer-keycap-size.png");

    await setField("Cỡ chữ", 8);
    await until("the mended size clears its mark", "return !document.querySelector('.character-workspace [aria-invalid=true]')");
    await app.execute(`const select = [...document.querySelectorAll(".character-workspace label")].find((l) => l.querySelector("span")?.textContent === "Sản phẩm").querySelector("select");
      select.value = "charm"; select.dispatchEvent(new Event("change", { bubbles: true })); return true;`);
    await until(
      "the charm build",
      "const b = [...document.querySelectorAll('.character-export button')].find((x) => x.textContent === '3MF'); return document.querySelector('.character-workspace').dataset.busy === 'false' && b && !b.disabled;",
      { timeout: 120000 },
    );
    await setField("Khổ bàn in (mm)", 100000);
    await setField("Bộ ký tự", "A".repeat(300));
    const bed = "Thông số Charm: “Khổ bàn in (mm)” cần từ 80 đến 400, đang là 100000.";
    const text = "Thông số Charm: “Bộ ký tự” tối đa 200 ký tự, đang có 300.";
    await until("the charm bed and text messages in the log", `${logHas(bed).replace(/;$/, "")} && ${logHas(text).slice("return ".length)}`);
    assert.deepEqual(await fieldState("Khổ bàn in (mm)"), { invalid: "true", problem: bed });
    assert.deepEqual(await fieldState("Bộ ký tự"), { invalid: "true", problem: text });
    assert.equal(await app.execute(logHas("Thông số Keycap không hợp lệ")), false, "a charm is never called a keycap");
    await reveal("Bố trí bàn in", "Khổ bàn in (mm)");
    await until("the bed field in view", "return [...document.querySelectorAll('.character-workspace [aria-invalid=true]')].some((f) => f.offsetParent !== null)");
    await shoot("newcomer-charm-bed.png");
    await setField("Khổ bàn in (mm)", 256);
    await setField("Bộ ký tự", "AB");
    await until("the mended charm fields", "return !document.querySelector('.character-workspace [aria-invalid=true]')");
  });

  it("opens the test-print records of an own template as a modal dialog with Vietnamese file buttons", async () => {
    await app.execute("window.scrollTo(0, 0); return true;");
    await until(
      "the build of the mended charm, which frees the workspace's buttons",
      "const b = [...document.querySelectorAll('.character-export button')].find((x) => x.textContent === '3MF'); return document.querySelector('.character-workspace').dataset.busy === 'false' && b && !b.disabled;",
      { timeout: 120000 },
    );
    assert.equal(await clickButton(".character-actions", "Kho mẫu"), true);
    await until("the template library", "return document.querySelector('.template-backdrop')");
    assert.equal(await clickButton(".template-backdrop", "Lưu thiết kế thành mẫu"), true);
    await until("the new template form", "return document.querySelector('.template-backdrop input[placeholder=\"Ví dụ: Móc khóa tên hai màu\"]')");
    await app.request("POST", `/element/${await app.find('.template-backdrop input[placeholder="Ví dụ: Móc khóa tên hai màu"]')}/value`, { text: "Móc tên thử" });
    await app.execute("document.querySelector('.template-backdrop form').requestSubmit(); return true;");
    await until(
      "the saved template's card",
      "return [...document.querySelectorAll('.template-card__name')].some((n) => n.textContent === 'Móc tên thử')",
    );
    await app.execute(`const card = [...document.querySelectorAll('.template-card__name')].find((n) => n.textContent === 'Móc tên thử').closest('.template-card');
      [...card.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Hồ sơ in thử').click(); return true;`);
    await until("the test-print records dialog", "return document.querySelector('.print-records .print-records__box')");
    const layout = await app.execute(`const overlay = document.querySelector('.print-records');
      const box = overlay.querySelector('.print-records__box').getBoundingClientRect();
      const files = [...overlay.querySelectorAll('input[type=file]')];
      return {
        position: getComputedStyle(overlay).position,
        covers: overlay.getBoundingClientRect().width === innerWidth && overlay.getBoundingClientRect().height === innerHeight,
        centred: Math.abs(box.left + box.width / 2 - innerWidth / 2) < 2 && box.top >= 0 && box.bottom <= innerHeight,
        title: overlay.querySelector('h2').textContent,
        fileButtons: files.map((f) => f.closest('.file-button').textContent.trim()),
        fileInputsHidden: files.every((f) => getComputedStyle(f).opacity === '0'),
        photoName: overlay.querySelector('.print-records__photo .file-name').textContent,
      };`);
    assert.deepEqual(layout, {
      position: "fixed",
      covers: true,
      centred: true,
      title: "Hồ sơ in thử — Móc tên thử",
      fileButtons: ["Chọn ảnh PNG, JPEG hoặc WebP", "Nhập hồ sơ"],
      fileInputsHidden: true,
      photoName: "Chưa chọn tệp",
    });
    await until("the fonts", "return document.fonts.status === 'loaded'");
    await shoot("newcomer-print-records.png");
    assert.equal(await clickButton(".print-records__actions", "Đóng"), true);
    await until("the records dialog closed", "return !document.querySelector('.print-records')");
    await app.execute("[...document.querySelectorAll('.template-backdrop button')].find((b) => b.textContent.trim() === 'Đóng' || b.getAttribute('aria-label') === 'Đóng').click(); return true;");
    await until("the template library closed", "return !document.querySelector('.template-backdrop')");
  });

  it("opens the print-device dialog on the Snapmaker U1 after a U1 conversion", async () => {
    await app.execute("localStorage.setItem('varnok-print-preset', arguments[0]); document.querySelector('.brand').click(); return true;", [
      presetId("Bambu Lab A1", "0.4"),
    ]);
    await until("the U1 tile", "return document.querySelector('.app-tile[aria-label=\"Chuyển 3MF sang U1\"]')");
    await click('.app-tile[aria-label="Chuyển 3MF sang U1"]');
    await until("the U1 page", "return document.querySelector('[data-tool=\"u1\"] h1')?.offsetParent !== null");
    assert.equal(await app.execute("return window.scrollY;"), 0, "a page opens at its top");
    await app.execute(`const bytes = Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0));
      const input = [...document.querySelectorAll('[data-tool="u1"] .file-button')].find((l) => l.textContent.includes('3MF')).querySelector('input');
      const files = new DataTransfer();
      files.items.add(new File([bytes], 'moc-hai-mau.3mf'));
      input.files = files.files;
      input.dispatchEvent(new Event('change', { bubbles: true }));
      return true;`, [PROJECT]);
    await until("the loaded project", "return document.querySelector('[data-tool=\"u1\"] .u1-source')?.textContent.includes('2 filament')");
    assert.equal(await clickButton('[data-tool="u1"]', "Chuyển đổi và tải 3MF U1"), true);
    await until("the print-device dialog", "return document.querySelector('.kv-device select')", { timeout: 30000 });
    const chosen = await app.execute(`const [vendor, model, nozzle] = [...document.querySelectorAll('.kv-device select')].map((s) => s.value);
      return { vendor, model, nozzle, file: document.querySelector('.kv-device__file').textContent };`);
    assert.deepEqual(chosen, { vendor: "Snapmaker", model: "Snapmaker U1", nozzle: "0.4", file: "moc-hai-mau-U1.3mf" });
    await shoot("newcomer-u1-device.png");
    assert.equal(await clickButton(".kv-device", "Hủy"), true);
    await until("the print-device dialog closed", "return !document.querySelector('.kv-device')");
  });
});
