// The Maker studio's emoji library in the real application: the emoji are laid out as a grid, and
// an emoji picked in each image set is fetched from the page's own assets, becomes the source
// picture at the processing resolution and builds a keychain on the machine. Screenshots are left
// in tests/e2e/out/.
import assert from "node:assert/strict";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { callsOf, outDir, recorderScript, makerSettled, startWorkspace } from "./harness.mjs";

const TOKEN = "e2e-token-" + "e".repeat(30);
const ROOT = ".maker-studio";
const PICKER = `${ROOT} .emoji-picker`;
const RECORDER = recorderScript({ root: ROOT, pick: "(a) => ({ jobId: a.jobId, mode: a.request?.mode })" });
const GRINNING = { id: "1f600", ten: "mặt cười toe toét" };

describe("the Maker studio's emoji library", { timeout: 300000 }, () => {
  let app;
  const builds = () => callsOf(app, "build_local_maker");
  const studio = () =>
    app.execute(
      `const s = document.querySelector(arguments[0]);
       return { revision: Number(s.dataset.revision), parts: s.dataset.parts, status: s.querySelector('.maker-status').textContent,
         alert: document.querySelector(arguments[1] + ' [role="alert"]')?.textContent ?? null };`,
      [ROOT, PICKER],
    );
  const settled = () => makerSettled(app);
  const setControl = (selector, value) =>
    app.waitFor("return !!window.__setControl(arguments[0], arguments[1]);", { args: [selector, value], message: selector });

  before(async () => {
    app = await startWorkspace({ tile: "Maker · Studio ảnh", token: TOKEN, recorder: RECORDER });
    await app.waitFor("return !!document.querySelector('.maker-studio[data-active=\"true\"]');", { message: "the Maker studio" });
    // The section is a tab of the side panel.
    await app.waitFor(
      `const tab = [...document.querySelectorAll('.maker-studio [role="tab"]')].find((b) => b.textContent.trim() === 'Tạo & xử lý ảnh');
       if (!tab) return false; tab.click(); return tab.getAttribute('aria-selected') === 'true';`,
      { message: "the tab of the picture tools" },
    );
  });
  after(async () => {
    await app?.close();
  });

  it("lays the emoji out as a grid of tiles, several a row", async () => {
    const tiles = await app.waitFor(
      `const tiles = [...document.querySelectorAll(arguments[0] + ' .emoji-grid li')].slice(0, 3).map((li) => li.getBoundingClientRect());
       return tiles.length === 3 && tiles.map((r) => ({ top: Math.round(r.top), left: Math.round(r.left), width: Math.round(r.width) }));`,
      { args: [PICKER], message: "the first emoji tiles" },
    );
    assert.ok(tiles.every((t) => t.top === tiles[0].top), JSON.stringify(tiles));
    assert.ok(tiles[0].left < tiles[1].left && tiles[1].left < tiles[2].left, JSON.stringify(tiles));
    assert.ok(tiles[0].width < 100, JSON.stringify(tiles));
    await app.execute("document.querySelector(arguments[0]).scrollIntoView(); return true;", [PICKER]);
    await app.paintedScreenshot(path.join(outDir, "maker-emoji-picker.png"));
  });

  for (const [set, label] of [
    ["twemoji", "Twemoji"],
    ["noto", "Noto"],
  ]) {
    it(`builds a keychain from an emoji of the ${label} set`, async () => {
      await setControl(`${PICKER} input[aria-label="Tìm emoji tiếng Việt"]`, GRINNING.ten);
      await setControl(`${PICKER} select[aria-label="Bộ nét emoji"]`, set);
      const { revision } = await studio();
      const before = (await builds()).length;
      await app.press(`${PICKER} button[aria-label="Dùng emoji ${GRINNING.ten}"]`);
      await app.waitFor(
        `const s = document.querySelector(arguments[0]);
         return Number(s.dataset.revision) > arguments[2] || document.querySelector(arguments[1] + ' [role="alert"]')?.textContent;`,
        { args: [ROOT, PICKER, revision], message: `the ${label} emoji taken as the picture` },
      );
      assert.equal((await studio()).alert, null, "the picker's message");
      await settled();
      const made = (await builds()).slice(before);
      assert.ok(made.length >= 1 && made.every((b) => b.mode === "keychain"), JSON.stringify(made));
      assert.ok(made.at(-1).previewHash, JSON.stringify(made));
      const shown = await studio();
      assert.ok(shown.parts.length > 0, JSON.stringify(shown));
      // The emoji is traced at the processing resolution, not at its drawing's 36 units.
      assert.match(shown.status, new RegExp(`${GRINNING.id}\\.svg · 520 × 520 px$`));
      await app.paintedScreenshot(path.join(outDir, `maker-emoji-${set}.png`));
    });
  }
});
