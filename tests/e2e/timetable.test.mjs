// The timetable product in the real application: a new board builds with the catalog defaults on
// a 256 mm bed, "u1" rebuilds it for 270 mm, a colour edit recolours the board before its rebuild
// answers, a handed-over sticker is built onto the board, the board's 3MF as the export hands it
// to the save is read by the slicer as manifold and saved through the print-device dialog, which
// opens on the board's machine, "Hủy" during an export leaves the job cancelled, and a new board
// starts from the workspace. Screenshots of the workspace are left in tests/e2e/out/.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { strFromU8, unzipSync } from "fflate";
import catalog from "../../data/timetable-catalog.json" with { type: "json" };
import { printerPresets } from "../../web/export/presets.js";
import { CHARACTER_DEFAULTS } from "../../web/storage/manufacturingDocument.js";
import { callsOf, experiencePolicy, outDir, recorderScript, startWorkspace, waitSettled } from "./harness.mjs";

const TOKEN = "e2e-token-" + "t".repeat(30);

const ROOT = ".character-workspace";
// Every call keeps its arguments; the board's 3MF export keeps its whole reply.
const RECORDER = recorderScript({ root: ROOT, pick: "(a) => ({ args: a })", fullReplies: ["export_local_timetable"] });
const POLICY = experiencePolicy(["keycap", "charm", "timetable"], ["timetable"]);

// A closed 10 mm cube in one colour, the sticker a Maker page would hand over.
function cube(size = 10) {
  const v = (x, y, z) => [x * size, y * size, z * size];
  const quads = [
    [v(0, 0, 0), v(0, 1, 0), v(1, 1, 0), v(1, 0, 0)],
    [v(0, 0, 1), v(1, 0, 1), v(1, 1, 1), v(0, 1, 1)],
    [v(0, 0, 0), v(1, 0, 0), v(1, 0, 1), v(0, 0, 1)],
    [v(0, 1, 0), v(0, 1, 1), v(1, 1, 1), v(1, 1, 0)],
    [v(0, 0, 0), v(0, 0, 1), v(0, 1, 1), v(0, 1, 0)],
    [v(1, 0, 0), v(1, 1, 0), v(1, 1, 1), v(1, 0, 1)],
  ];
  return quads.flatMap(([a, b, c, d]) => [...a, ...b, ...c, ...a, ...c, ...d]);
}

describe("the timetable editor", { timeout: 600000 }, () => {
  let app;
  const calls = (name) => callsOf(app, name);
  const builds = () => calls("build_local_timetable");
  const exportButton = (format) => `[...document.querySelectorAll('.character-export button')].find((x) => x.textContent === '${format}')`;
  // Idle with a finished build of the current revision: the 3MF export is on.
  const settled = () =>
    waitSettled(app, { root: ROOT, ready: `const b = ${exportButton("3MF")}; return !!b && !b.disabled;`, message: "an idle timetable with its 3MF export on" });
  const bed = () =>
    app.waitFor("return document.querySelector('[data-testid=bed-size]')?.textContent;", { message: "the viewer's bed size" });
  const shoot = (name) => app.paintedScreenshot(path.join(outDir, name));
  const buildsAfter = (count, message) =>
    app.waitFor(`const b = window.__calls.filter((c) => c.name === 'build_local_timetable'); return b.length > ${count} && b.at(-1);`, { message });

  before(async () => {
    app = await startWorkspace({ tile: "Keycap · Charm", token: TOKEN, policy: POLICY, recorder: RECORDER });
    await app.waitFor("return !!document.querySelector('.character-workspace');", { message: "the production workspace" });
    // A new timetable design, as the library would hand it over.
    const document = {
      schemaVersion: 1, id: "6f1d2c3b-4a59-4e87-9c10-2b3a4d5e6f70", revision: 0, product: "timetable",
      characters: { ...structuredClone(CHARACTER_DEFAULTS), text: "ABC" }, settings: catalog.defaults, machine: "bambu", stickers: {},
    };
    await app.execute("window.dispatchEvent(new CustomEvent('kvr:open-design', { detail: { kind: 'manufacturing', document: arguments[0] } })); return true;", [document]);
    await app.waitFor("return document.querySelector('.character-header .eyebrow')?.textContent === 'SẢN XUẤT / THỜI KHÓA BIỂU';", { message: "the timetable workspace" });
    await settled();
  });
  after(async () => {
    await app?.close();
  });

  it("builds a new timetable with the catalog defaults on a 256 mm bed", async () => {
    const [first] = await builds();
    assert.deepEqual(first.args.request, { settings: catalog.defaults, machine: "bambu", stickers: {} });
    assert.equal(first.args.projectId, "6f1d2c3b-4a59-4e87-9c10-2b3a4d5e6f70");
    const parts = await app.execute("return window.__shownParts();");
    assert.ok(parts.some((p) => p.name === "Bảng nền"), JSON.stringify(parts.map((p) => p.name)));
    const tab = await app.execute("return document.querySelector('.character-workspace [role=tab][aria-selected=true] span')?.textContent;");
    assert.equal(tab, "Tiêu đề");
    await app.clickButton(".kv-viewer__toolbar", "Bàn in");
    assert.equal(await bed(), "256 × 256 mm");
    await shoot("timetable-bambu.png");
  });

  it("rebuilds for the U1 and shows its 270 mm bed", async () => {
    const before = (await builds()).length;
    const select = ".character-workspace [data-tab-id=general] select";
    await app.waitFor("return window.__setControl(arguments[0], 'u1');", { args: [select], message: "the machine select" });
    const build = await buildsAfter(before, "the build for the U1");
    assert.equal(build.args.request.machine, "u1");
    await settled();
    await app.waitFor("return document.querySelector('[data-testid=bed-size]')?.textContent === '270 × 270 mm';", { message: "the 270 mm bed" });
  });

  it("recolours the board at once, before the rebuild answers", async () => {
    const before = (await builds()).length;
    await app.execute("return window.__hold('build_local_timetable');");
    try {
      await app.waitFor("return window.__setControl(arguments[0], '#d03020');", { args: ['.character-workspace [data-tab-id=bang] input[aria-label="Nền"]'], message: "the board colour" });
      const build = await buildsAfter(before, "the rebuild after the colour edit");
      assert.equal(build.args.request.settings.mau.nen, "#d03020");
      // The rebuild is held back, so what the viewer shows is the old build in the new colour.
      const parts = await app.waitFor("const p = window.__shownParts().filter((x) => x.name === 'Bảng nền'); return p.length && p.every((x) => x.color === '#d03020') && p;", {
        message: "the board part in its new colour",
      });
      assert.ok(parts.length > 0);
      // The console names the setting as the form does, within its section.
      await app.waitFor("return [...document.querySelectorAll('.character-workspace .build-console li')].some((l) => l.textContent === 'Cập nhật Màu sắc · Nền: #d03020');", {
        message: "the console's line of the colour edit",
      });
      await shoot("timetable-recoloured.png");
    } finally {
      await app.execute("return window.__release('build_local_timetable');");
    }
    await settled();
  });

  it("builds a handed-over sticker onto the board", async () => {
    const before = (await builds()).length;
    const detail = { HEART: [{ color: "#e0218a", triangles: cube() }] };
    await app.execute("window.dispatchEvent(new CustomEvent('kvr:maker-sticker', { detail: arguments[0] })); return true;", [detail]);
    const build = await buildsAfter(before, "the build with the sticker");
    assert.deepEqual(Object.keys(build.args.request.stickers), ["HEART"]);
    assert.deepEqual(build.args.request.settings.sticker.ds, [{ ma: "HEART", x: 0, y: 0, xoay: 0, tyLe: 100 }]);
    await settled();
    await app.waitFor("return window.__shownParts().some((p) => p.name === 'Sticker HEART');", { message: "the sticker on the board" });
    const line = await app.execute("return [...document.querySelectorAll('.character-hint')].map((p) => p.textContent).find((t) => t.includes('sticker từ Maker'));");
    assert.equal(line, "1 sticker từ Maker. Chỉnh vị trí, xoay và tỷ lệ trong mục Trang trí.");
    await shoot("timetable-sticker.png");
  });

  // The native writer's package, as the export hands it to the save, is read by the slicer as
  // manifold; the print-device dialog then takes it (its plates each fit the bed) and saves the
  // prepared project.
  it("exports a 3MF the slicer reads as manifold and the print-device dialog saves it", async () => {
    const saves = (await calls("save_artifact_binary")).length;
    // A printer chosen for some other file is remembered; the board, built for the U1, still opens
    // the dialog on the U1.
    const a1 = printerPresets.find((p) => p.model === "Bambu Lab A1" && p.nozzle === "0.4").id;
    await app.execute("localStorage.setItem('varnok-print-preset', arguments[0]); return true;", [a1]);
    await app.clickButton(".character-export", "3MF");
    const reply = await app.waitFor("return window.__calls.find((c) => c.name === 'export_local_timetable' && c.reply !== undefined)?.reply;", {
      timeout: 120000,
      message: "the board's 3MF",
    });
    const slicerReads = (file) => {
      const info = execFileSync("prusa-slicer", ["--info", file], { encoding: "utf8" });
      const manifold = info.match(/manifold = \w+/g) ?? [];
      assert.ok(manifold.length > 0, info.slice(0, 400));
      assert.deepEqual([...new Set(manifold)], ["manifold = yes"], info.slice(0, 400));
    };
    const target = path.join(outDir, "timetable.3mf");
    writeFileSync(target, Buffer.from(JSON.parse(reply)));
    slicerReads(target);

    const chosen = await app.waitFor(
      "const d = document.querySelector('.kv-device'); const s = d && [...d.querySelectorAll('select')]; return s && s.length === 3 && s.map((x) => x.value);",
      { message: "the print-device dialog's choices" },
    );
    assert.deepEqual(chosen, ["Snapmaker", "Snapmaker U1", "0.4"]);
    await shoot("timetable-print-device.png");
    await app.clickButton(".kv-device__actions", "Tải file");
    // The save, or the line the workspace shows when the dialog's preparation refuses the file.
    const saved = await app.waitFor(
      `const s = window.__calls.filter((c) => c.name === 'save_artifact_binary');
       if (s.length > arguments[0]) return { fileName: s.at(-1).fileName, bytes: s.at(-1).bytes };
       const alert = document.querySelector('.character-workspace .build-console [role=alert]');
       return alert && !document.querySelector('.kv-device') ? { error: alert.textContent } : false;`,
      { args: [saves], timeout: 120000, message: "the prepared 3MF saved" },
    );
    assert.equal(saved.error, undefined);
    assert.match(saved.fileName, /^timetable-r\d+\.3mf$/);
    const files = unzipSync(Buffer.from(saved.bytes, "base64"));
    assert.ok(files["Metadata/project_settings.config"], Object.keys(files).join(", "));
    const plates = strFromU8(files["Metadata/model_settings.config"]).match(/<plate>/g) ?? [];
    assert.ok(plates.length > 1, "the board and its loose pieces on plates of their own");
    // The project is the U1's: its 270 mm bed.
    assert.match(strFromU8(files["Metadata/project_settings.config"]), /"270\.5x271"/);
    const prepared = path.join(outDir, "timetable-prepared.3mf");
    writeFileSync(prepared, Buffer.from(saved.bytes, "base64"));
    slicerReads(prepared);
    await settled();
  });

  it("leaves the job cancelled when Hủy is pressed during an export", async () => {
    const saves = (await calls("save_artifact_binary")).length;
    await app.execute("return window.__hold('export_local_timetable');");
    try {
      await app.clickButton(".character-export", "3MF");
      await app.waitFor("return window.__calls.filter((c) => c.name === 'export_local_timetable').length === 2;", { message: "the second export" });
      await app.clickButton(".character-export", "Hủy");
    } finally {
      await app.execute("return window.__release('export_local_timetable');");
    }
    const jobId = (await calls("export_local_timetable")).at(-1).args.jobId;
    const cancels = await calls("cancel_local_timetable");
    assert.ok(cancels.some((c) => c.args.jobId === jobId), "the export's own job is cancelled");
    await app.waitFor(`const b = ${exportButton("3MF")}; const s = ${exportButton("STL")}; return !!b && b.disabled && s.disabled && !document.querySelector('.character-workspace[data-busy=true]');`, {
      message: "an idle workspace whose exports wait for a new build",
    });
    assert.equal((await calls("save_artifact_binary")).length, saves, "nothing is saved");
    await shoot("timetable-cancelled.png");
  });

  // A new board comes from the workspace itself: a new design on the catalog defaults, for the
  // machine chosen, built at once; the old board stays in the recovery store under its own id.
  it("starts a new board from the workspace", async () => {
    const before = (await builds()).length;
    const oldId = (await builds()).at(-1).args.projectId;
    // Pressed from a timer: the confirmation it opens would hold up the script that pressed it.
    await app.waitFor(
      "const b = [...document.querySelectorAll('.character-actions button')].find((x) => x.textContent === 'Thời khóa biểu mới' && !x.disabled); if (!b) return false; setTimeout(() => b.click(), 0); return true;",
      { message: "the new board button" },
    );
    assert.equal(await app.waitForAlert(), "Thời khóa biểu mới sẽ thay thế thiết kế đang chỉnh. Tiếp tục?");
    await app.request("POST", "/alert/accept", {});
    const build = await buildsAfter(before, "the new board's build");
    assert.notEqual(build.args.projectId, oldId);
    assert.deepEqual(build.args.request, { settings: catalog.defaults, machine: "u1", stickers: {} });
    await settled();
    assert.match(await app.execute("return document.querySelector('.character-revision').textContent;"), /^Revision 0 · /);
    assert.equal(await app.execute("return document.querySelector('.character-header .eyebrow').textContent;"), "SẢN XUẤT / THỜI KHÓA BIỂU");
    await shoot("timetable-new-board.png");
  });
});
