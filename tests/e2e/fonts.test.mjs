// The font picker in the real application, mounted on its own through the test switch: the
// installed fonts come from the machine's font folders and a private ~/.fonts, their samples are
// drawn by the native half, the built-in previews come from the page's assets. Screenshots of
// the open picker are left in tests/e2e/out/ for a person to look at.
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { buildDir, outDir, repoRoot, startApp } from "./harness.mjs";

const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";
const fixtures = path.join(buildDir, "fixtures", "installed_fonts");
const systemId = (file) => "system:" + createHash("sha256").update(readFileSync(file)).digest("hex");

describe("the font picker", { timeout: 300000 }, () => {
  let app;
  let home;
  const find = async (selector) => (await app.request("POST", "/element", { using: "css selector", value: selector }))[ELEMENT];
  const click = async (selector) => app.request("POST", `/element/${await find(selector)}/click`, {});
  const typeInto = async (selector, text) => app.request("POST", `/element/${await find(selector)}/value`, { text });
  const shoot = async (name) => {
    await app.executeAsync(
      "const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 150)));",
    );
    mkdirSync(outDir, { recursive: true });
    await app.screenshot(path.join(outDir, name));
  };
  // A script counting the option images that have loaded with a real size.
  const loadedImages = (selector) =>
    `return [...document.querySelectorAll(${JSON.stringify(selector)})].filter((i) => i.complete && i.naturalWidth > 0).length;`;

  before(async () => {
    home = mkdtempSync(path.join(tmpdir(), "varnok-e2e-home-"));
    mkdirSync(path.join(home, ".fonts", "mine"), { recursive: true });
    copyFileSync(path.join(fixtures, "typographic.ttf"), path.join(home, ".fonts", "mine", "typographic.ttf"));
    copyFileSync(path.join(fixtures, "empty.ttf"), path.join(home, ".fonts", "empty.ttf"));
    app = await startApp({ env: { HOME: home, WEBKIT_DISABLE_COMPOSITING_MODE: undefined } });
    await app.waitFor("return document.querySelector('.studio-shell') && window.__varnokMounts", { message: "the shell and its automation mounts" });
    await app.execute(`return window.__varnokMounts.fontPicker({
      fonts: [{ value: "BeVietnamProBold", label: "Be Vietnam Pro" }, { value: "Anton", label: "Anton" }, { value: "Chewy", label: "Chewy" }],
      value: "BeVietnamProBold",
      "aria-label": "Font thử",
    });`);
    // The installed list has arrived once the native select has its second group.
    await app.waitFor("return document.querySelectorAll('.automation-mount select optgroup').length === 2", {
      timeout: 30000,
      message: "the installed fonts' group in the picker",
    });
  });
  after(async () => {
    await app?.close();
    if (home) rmSync(home, { recursive: true, force: true });
  });

  it("lists the installed fonts after the built-in ones, under their content identifiers", async () => {
    const listed = await app.execute(`
      const groups = [...document.querySelectorAll('.automation-mount select optgroup')];
      return groups.map((g) => ({ label: g.label, options: [...g.querySelectorAll('option')].map((o) => [o.value, o.textContent]) }));`);
    assert.deepEqual(listed[0], {
      label: "Font Varnok",
      options: [["BeVietnamProBold", "Be Vietnam Pro"], ["Anton", "Anton"], ["Chewy", "Chewy"]],
    });
    assert.equal(listed[1].label, "Font trên máy");
    const installed = new Map(listed[1].options);
    assert.equal(installed.get(systemId(path.join(fixtures, "typographic.ttf"))), "Varnok Typo — Wide Bold");
    assert.equal(installed.get(systemId("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")), "DejaVu Sans — Book");
    assert.ok(listed[1].options.every(([id]) => /^system:[0-9a-f]{64}$/.test(id)));
  });

  it("shows the built-in previews and live samples of installed fonts", async () => {
    await click(".automation-mount .font-picker-trigger");
    await app.waitFor("return document.activeElement === document.querySelector('.font-popover .font-search')", { message: "the focused font search" });
    // The built-in previews are pictures of the page, drawn when it was built.
    await app.waitFor(
      "const i = [...document.querySelectorAll('.font-sample-option img.font-sample-image')].slice(0, 3); return i.length === 3 && i.every((i) => i.complete && i.naturalWidth > 0);",
      { message: "the three built-in previews" },
    );
    assert.deepEqual(
      await app.execute("return [...document.querySelectorAll('.font-sample-option img')].slice(0, 3).map((i) => new URL(i.src).pathname);"),
      ["/fonts/previews/bevietnamprobold.svg", "/fonts/previews/anton.svg", "/fonts/previews/chewy.svg"],
    );
    await shoot("font-picker.png");

    await typeInto(".font-popover .font-search", "varnok");
    await app.waitForEqual(
      "return [...document.querySelectorAll('.font-sample-option')].map((o) => o.getAttribute('aria-label'));",
      ["Varnok Empty — Regular", "Varnok Typo — Wide Bold"],
    );
    // A font with outlines gets its picture; one without keeps the loading text.
    await app.waitFor("return document.querySelectorAll('.font-sample-option img.font-sample-image').length === 1", {
      message: "the installed font's sample picture",
    });
    await app.waitForEqual(loadedImages(".font-sample-option img.font-sample-image"), 1, { message: "the sample picture to load" });
    await app.waitForEqual(
      "return [...document.querySelectorAll('.font-sample-option .font-sample')].map((s) => s.textContent);",
      ["Đang tải mẫu chữ…", ""],
    );

    await app.request("POST", `/element/${await find(".font-popover .font-search")}/clear`, {});
    await typeInto(".font-popover .font-search", "sans");
    await app.waitFor("return document.querySelectorAll('.font-sample-option img.font-sample-image').length >= 3", {
      message: "three samples of the installed sans fonts",
    });
    await shoot("font-picker-installed.png");
  });

  it("chooses an installed font", async () => {
    await app.request("POST", `/element/${await find(".font-popover .font-search")}/clear`, {});
    await typeInto(".font-popover .font-search", "typo");
    await click('.font-sample-option[aria-label="Varnok Typo — Wide Bold"]');
    await app.waitForEqual(
      "return { value: document.querySelector('.automation-mount').dataset.value, label: document.querySelector('.automation-mount .font-picker-label').textContent, open: !!document.querySelector('.font-popover') };",
      { value: systemId(path.join(fixtures, "typographic.ttf")), label: "Varnok Typo — Wide Bold", open: false },
    );
  });
});
