// The quote tool in the real application: the shop's bank is picked from the bank list, the
// legacy sheet draws its transfer QR code, and the picture the page shows decodes (with zbar) to
// the payload the page's own code builds for that bank, account and total. A screenshot of the
// sheet is left in tests/e2e/out/.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { transferPayload } from "../../web/tools/transfer-qr.js";
import { outDir, startApp } from "./harness.mjs";

describe("the workshop quote", { timeout: 300000 }, () => {
  let app;
  const click = (selector) => app.click(selector);
  const typeInto = (selector, text) => app.typeInto(selector, text);
  const shoot = (name) => app.paintedScreenshot(path.join(outDir, name));

  before(async () => {
    // The application's own service sends the policy that offers every tile.
    app = await startApp({ localService: true, env: { WEBKIT_DISABLE_COMPOSITING_MODE: undefined } });
    await app.waitFor("return document.querySelector('.launcher-page')");
    await app.waitFor("return document.querySelector('.app-tile[aria-label=\"Báo giá in 3D\"]')", { message: "the quote tile" });
  });
  after(async () => {
    await app?.close();
  });

  it("makes a legacy quote with the shop's transfer QR code", async () => {
    await click('.app-tile[aria-label="Báo giá in 3D"]');
    const sheet = '[data-tool="quote"] [aria-labelledby="quote-tab-legacy"]';
    const total = await app.waitFor(`return document.querySelector('${sheet} .quote-total')?.textContent`, { message: "the quote's total" });
    assert.match(total, /^Giá khách hàng391\.000\s₫$/);

    await app.waitFor(
      `const s = [...document.querySelectorAll('${sheet} summary')].find((s) => s.textContent === 'Thông tin cửa hàng');
       if (!s) return false; s.click(); return true;`,
      { message: "the shop details" },
    );
    await click(`${sheet} .bank-button`);
    await typeInto(".bank-popover input", "ngoai thuong");
    await app.waitFor("return document.querySelectorAll('.bank-popover li[role=option]').length === 1", { message: "the one matching bank" });
    await app.request("POST", `/element/${await app.find(".bank-popover input")}/value`, { text: "\uE007" });
    await app.waitForEqual(`return document.querySelector('${sheet} .bank-button').textContent`, "Vietcombank");
    const field = (label, id) =>
      app.waitFor(`const input = [...document.querySelectorAll('${sheet} label')].find((l) => l.querySelector('span')?.textContent === '${label}')?.querySelector('input');
        return !!input && (input.id ||= '${id}');`, { message: `the field "${label}"` });
    await field("Số tài khoản", "e2e-account");
    await field("Khách hàng", "e2e-customer");
    await typeInto("#e2e-account", "0071000123456");
    await typeInto("#e2e-customer", "Chị Lan");

    await app.clickButton(sheet, "QR thanh toán báo giá");
    await app.waitFor(`return document.querySelector('${sheet} .quote-qr')?.complete`, { message: "the quote's QR picture" });
    const src = await app.execute(`return document.querySelector('${sheet} .quote-qr').src;`);
    mkdirSync(outDir, { recursive: true });
    const png = path.join(outDir, "workshop-quote-qr.png");
    writeFileSync(png, Buffer.from(src.replace(/^data:image\/png;base64,/, ""), "base64"));
    const decoded = execFileSync("zbarimg", ["--quiet", "--raw", "-Sdisable", "-Sqrcode.enable", png], { encoding: "utf8", stdio: ["ignore", "pipe", "pipe"] });
    assert.equal(decoded.trim(), transferPayload("970436", "0071000123456", 391000, "In 3D"));

    await app.waitFor("return document.fonts.status === 'loaded'", { message: "the page's fonts" });
    await app.execute("document.querySelector('[data-tool=\"quote\"]').scrollIntoView({ block: 'start' });");
    await shoot("workshop-quote.png");
    // The stored shop keeps the chosen bank for the next visit.
    await app.waitForEqual("const s = JSON.parse(localStorage.getItem('kvr-shop')); return s && [s.bin, s.account];", ["970436", "0071000123456"]);
  });

  it("opens the label splitter and the U1 converter in their own sections", async () => {
    for (const [tile, tool, file] of [["Tách nhãn PNG", "labels", "workshop-labels.png"], ["Chuyển 3MF sang U1", "u1", "workshop-u1.png"]]) {
      await app.execute("document.querySelector('.brand')?.click();");
      await app.waitFor(`return document.querySelector('.app-tile[aria-label="${tile}"]')`, { message: `the tile "${tile}"` });
      await click(`.app-tile[aria-label="${tile}"]`);
      const heading = await app.waitFor(`const h = document.querySelector('[data-tool="${tool}"] h1'); return h?.offsetParent && h.textContent;`, {
        message: `the shown heading of ${tool}`,
      });
      assert.equal(heading, tile);
      await shoot(file);
    }
  });
});
