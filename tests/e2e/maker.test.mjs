// The Maker studio in the real application: a PNG picture builds on the machine and shows in the
// viewer, a value change builds once after its delay, an erase edit changes the colour counts, a
// text lands on the product, lego, charm, dish and the scripted clicky each build, the STL, 3MF
// and SVG files pass the outside checkers, a batch of three pictures comes as one ZIP with its
// manifest, a saved design reopens to the same preview, and an edit during a build cancels that
// very job. Screenshots and the exported files are left in tests/e2e/out/.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { strFromU8, unzipSync } from "fflate";
import { callsOf, consoleLinesOf, makerSettled, outDir, recorderScript, savedAfter, setFieldOf, sideOverflow, startWorkspace, viewerFraming, waitUntil } from "./harness.mjs";
import { picturePng } from "./picture.mjs";

const TOKEN = "e2e-token-" + "m".repeat(30);

const ROOT = ".maker-studio";
// A build's request is summed up: its picture alone is megabytes of Base64.
const RECORDER = recorderScript({
  root: ROOT,
  confirms: true,
  pick: "(a) => ({ jobId: a.jobId, mode: a.request?.mode, edits: a.request?.edits?.length, format: a.format })",
  fullReplies: ["export_local_maker"],
});
const PICTURE_INPUT = 'input[aria-label="Ảnh nguồn Maker"]';
const png = (name, size, shift) => ({ base64: picturePng(size, shift).toString("base64"), name, type: "image/png" });

describe("the Maker studio", { timeout: 600000 }, () => {
  let app;
  const builds = () => callsOf(app, "build_local_maker");
  const studio = () =>
    app.execute("const s = document.querySelector('.maker-studio'); return { revision: Number(s.dataset.revision), built: Number(s.dataset.builtRevision), busy: s.dataset.busy, parts: s.dataset.parts };");
  const counts = () => app.execute("return [...document.querySelectorAll('.maker-studio .maker-layer')].map((l) => Number(l.dataset.count));");
  const setField = (label, value) => setFieldOf(app, label, value);
  const giveFiles = (selector, files, message) =>
    app.waitFor("return window.__giveFiles(arguments[0], arguments[1]);", { args: [selector, files], message });
  // A field change, once the studio has taken it as a new revision.
  const change = async (label, value) => {
    const { revision } = await studio();
    await setField(label, value);
    await app.waitFor("return Number(document.querySelector('.maker-studio').dataset.revision) > arguments[0];", {
      args: [revision],
      message: `the revision after "${label}"`,
    });
  };
  const shoot = (name) => app.paintedScreenshot(path.join(outDir, name));
  // Idle with a finished build of the current revision: the STL export is on.
  const settled = () => makerSettled(app);
  const save = (press, options) => savedAfter(app, press, options);
  const run = (command, args) => execFileSync(command, args, { encoding: "utf8", stdio: ["ignore", "pipe", "pipe"] });
  // admesh reads the file as one closed surface that needed no repair.
  const admeshClean = (file) => {
    const report = run("admesh", [file]);
    for (const line of ["Total disconnected facets", "Edges fixed", "Facets removed", "Facets added", "Facets reversed", "Backwards edges"]) {
      assert.match(report, new RegExp(`${line}\\s*:\\s*0\\s`), `${path.basename(file)}: ${line}\n${report}`);
    }
  };

  before(async () => {
    app = await startWorkspace({ tile: "Maker · Studio ảnh", token: TOKEN, recorder: RECORDER });
    await app.waitFor("return !!document.querySelector('.maker-studio[data-active=\"true\"]');", { message: "the Maker studio" });
  });
  after(async () => {
    await app?.close();
  });

  it("builds a loaded PNG picture on the machine and shows it in the viewer", async () => {
    // Before any picture: no band tool over an empty viewer, and the picture assist says why it
    // cannot run.
    const empty = await app.execute(`const s = document.querySelector('.maker-studio');
      return { band: [...s.querySelectorAll('button')].some((b) => b.textContent.includes('Tách tầng cao')),
        assist: s.querySelector('.image-assist-blocker')?.textContent, file: s.querySelector('.maker-field .file-name')?.textContent };`);
    assert.deepEqual(empty, { band: false, assist: "Chọn ảnh nguồn trước khi xử lý ảnh.", file: "Chưa chọn tệp" });
    await giveFiles(PICTURE_INPUT, [png("hinh.png", 160)], "the picture input");
    await settled();
    // The picture field names the file in use, on the studio's own button.
    const field = await app.execute(`const f = document.querySelector('.maker-studio ${PICTURE_INPUT}').closest('.file-choice');
      return [f.querySelector('.file-button').firstChild.textContent, f.querySelector('.file-name').textContent];`);
    assert.deepEqual(field, ["Chọn ảnh", "hinh.png"]);
    const done = await builds();
    assert.equal(done.length, 1, JSON.stringify(done));
    assert.equal(done[0].mode, "keychain");
    assert.ok((await studio()).parts.length > 0);
    await app.waitFor("return !!document.querySelector('.maker-studio .maker-main canvas') && document.querySelector('.maker-studio .maker-picture-image')?.complete;", {
      message: "the viewer and the shown picture",
    });
    assert.match(await app.execute("return document.querySelector('.maker-studio .maker-status').textContent;"), /hinh\.png · 160 × 160 px$/);
    await shoot("maker-studio.png");
  });

  it("builds once, 250 ms or more after a value change", async () => {
    const before = (await builds()).length;
    await setField("Kích thước cạnh dài (mm)", 40);
    const changedAt = await app.execute("return window.__changedAt;");
    await app.waitFor("return window.__calls.filter((c) => c.name === 'build_local_maker').length > arguments[0];", {
      args: [before],
      message: "the build of the changed value",
    });
    await settled();
    const after = (await builds()).slice(before);
    assert.equal(after.length, 1, JSON.stringify(after));
    assert.ok(after[0].at - changedAt >= 250, JSON.stringify({ changedAt, after }));
  });

  // The colour counts are the picture's before its edits; the edited picture is the preview.
  it("erases a colour area with the edit tool, and the preview loses it", async () => {
    const before = (await builds()).at(-1).previewHash;
    assert.ok((await counts()).length >= 3, JSON.stringify(await counts()));
    await app.clickButton(".maker-studio .maker-tools", "Xóa mảng");
    // The middle of the blue square.
    await app.execute(`const img = document.querySelector('.maker-studio .maker-picture-image');
      const box = img.getBoundingClientRect();
      img.dispatchEvent(new MouseEvent('click', { bubbles: true, clientX: box.left + box.width * 0.7, clientY: box.top + box.height * 0.35 }));
      return true;`);
    await app.waitFor("return window.__calls.some((c) => c.name === 'build_local_maker' && c.edits === 1 && c.doneAt);", { message: "the build with the edit" });
    await settled();
    const after = (await builds()).at(-1);
    assert.equal(after.edits, 1);
    assert.ok(after.previewHash && after.previewHash !== before, JSON.stringify({ before, after }));
    // Built with the edit, the note no longer asks for a build.
    await app.waitForEqual("return document.querySelector('.maker-studio .maker-picture .maker-note').textContent;", "1 thao tác sửa đã áp dụng vào mô hình.", {
      message: "the edit note of the built model",
    });
  });

  it("puts a text on the product", async () => {
    const without = (await studio()).parts.split(",");
    await change("Chữ Maker", "AB");
    await settled();
    const withText = (await studio()).parts.split(",");
    assert.ok(withText.length > without.length, JSON.stringify({ without, withText }));
    await shoot("maker-text.png");
    // A dish with letters is not one the machine builds itself.
    await change("Chữ Maker", "");
    await settled();
  });

  // After each product change the console names the product as the select does, before the
  // lines of the build it caused, and the viewer frames the new product as it framed the first.
  const framed = async (first, what) =>
    waitUntil(
      async () => {
        const r = await viewerFraming(app, ROOT);
        return r !== null && Math.abs(r - first) < 0.25 * first && r;
      },
      { message: `${what} framed as the first model was (${first})` },
    );
  // The console writes a build's end in an effect after the studio shows it settled: its lines
  // are waited for, not read once.
  const productLines = async (name) => {
    let lines = [];
    await waitUntil(
      async () => {
        lines = await consoleLinesOf(app, ROOT);
        const at = lines.lastIndexOf(`Cập nhật Loại sản phẩm: ${name}`);
        return at >= 0 && lines.length >= at + 3;
      },
      { message: `the console's lines after the change to ${name}` },
    ).catch((e) => assert.fail(`${e.message}: ${JSON.stringify(lines.slice(-8))}`));
    const at = lines.lastIndexOf(`Cập nhật Loại sản phẩm: ${name}`);
    assert.deepEqual(lines.slice(at + 1, at + 3), ["Đang dựng mô hình…", "Dựng mô hình hoàn tất"], JSON.stringify(lines.slice(-8)));
  };

  it("builds the lego plate, the shoe charm and the dish", async () => {
    const first = await waitUntil(() => viewerFraming(app, ROOT), { message: "the viewer's framing of the keychain" });
    for (const [mode, name] of [["lego", "Ngàm Lego"], ["charm", "Charm dép"]]) {
      const before = (await builds()).length;
      await change("Sản phẩm Maker", mode);
      await settled();
      const made = (await builds()).slice(before);
      assert.deepEqual(made.map((b) => b.mode), [mode]);
      assert.ok((await studio()).parts.length > 0, mode);
      await productLines(name);
      await framed(first, name);
    }
    // The dish's rounded floor is the geometry script's; without it the machine builds the dish.
    const before = (await builds()).length;
    await setField("Sản phẩm Maker", "dia");
    await app.waitFor("const b = window.__calls.filter((c) => c.name === 'build_local_maker'); return b.length > arguments[0] && b.at(-1).doneAt !== undefined;", {
      args: [before],
      message: "the first dish build",
    });
    await change("Bo góc đáy ↔ vách (mm)", 0);
    await settled();
    const made = (await builds()).slice(before);
    assert.deepEqual(made.map((b) => b.mode), ["dia", "dia"]);
    await framed(first, "the dish");
    await shoot("maker-dish.png");
    // The clicky keycap is built by the geometry script, from the core's traced picture.
    const beforeClicky = (await builds()).length;
    await change("Sản phẩm Maker", "clicky");
    await settled();
    assert.deepEqual((await builds()).slice(beforeClicky).map((b) => b.mode), ["clicky"]);
    assert.ok((await studio()).parts.length > 0, "the clicky keycap's parts");
    await shoot("maker-clicky.png");
    await change("Sản phẩm Maker", "keychain");
    await settled();
    await framed(first, "the keychain after the clicky");
    // Dozens of lines later the console still shows its newest one.
    await app.waitFor("const b = document.querySelector('.maker-studio .build-console'); return b.scrollHeight - b.scrollTop - b.clientHeight <= 20;", {
      message: "the console at its newest line",
    });
  });

  // The side panel and its picture tools fit the panel at the common laptop widths.
  it("fits its side panel and the picture tools at 1440 and 1366 px", async () => {
    await app.execute("for (const d of document.querySelectorAll('.maker-studio .maker-side details')) d.open = true; return true;");
    const over = await sideOverflow(app, [1440, 1366], [".maker-studio .maker-side", ".maker-studio .maker-side details", ".maker-studio .maker-side .inspector-panel"]);
    await shoot("maker-1366.png");
    await app.setWindowRect({ width: 1500, height: (await app.windowRect()).height });
    assert.deepEqual(over, []);
  });

  it("exports STL, 3MF and SVG files that admesh, the slicer and xmllint accept", async () => {
    const { revision } = await studio();
    const zip = await save(() => app.clickButton(".maker-studio .maker-export", "STL"), { message: "the STL file" });
    const base = `maker-keychain-r${revision}`;
    assert.equal(zip.name, `${base}.zip`);
    const stl = unzipSync(new Uint8Array(zip.bytes))[`${base}.stl`];
    assert.ok(stl, "the STL inside the printer's package");
    const file = path.join(outDir, "maker.stl");
    writeFileSync(file, stl);
    admeshClean(file);
    assert.match(run("prusa-slicer", ["--info", file]), /manifold = yes/);

    // The native 3MF measures as the console gives the preview's size (to its one decimal); the
    // printer's project made of it keeps every part closed and the same height.
    const size = (await consoleLinesOf(app, ROOT)).findLast((l) => l.startsWith("Kích thước: "));
    const shown = size.match(/^Kích thước: ([\d.]+) × ([\d.]+) × ([\d.]+) mm$/).slice(1).map(Number);
    const measure = (info) => ["x", "y", "z"].map((axis) => Number(info.match(new RegExp(`size_${axis} = ([\\d.]+)`))[1]));
    const threeMf = await save(() => app.clickButton(".maker-studio .maker-export", "3MF"), { message: "the 3MF file" });
    assert.equal(threeMf.name, `${base}.3mf`);
    const nativeReply = (await callsOf(app, "export_local_maker")).findLast((c) => c.format === "3mf").reply;
    const nativeFile = path.join(outDir, "maker-native.3mf");
    writeFileSync(nativeFile, Uint8Array.from(JSON.parse(nativeReply)));
    const nativeInfo = run("prusa-slicer", ["--info", nativeFile]);
    assert.match(nativeInfo, /manifold = yes/);
    measure(nativeInfo).forEach((value, i) => assert.ok(Math.abs(value - shown[i]) <= 0.051, JSON.stringify({ size, native: measure(nativeInfo) })));
    const threeMfFile = path.join(outDir, "maker.3mf");
    writeFileSync(threeMfFile, threeMf.bytes);
    const info = run("prusa-slicer", ["--info", threeMfFile]);
    assert.ok((info.match(/manifold = yes/g) ?? []).length >= 1, info.slice(0, 400));
    assert.doesNotMatch(info, /manifold = no/);
    assert.ok(Math.abs(measure(info)[2] - shown[2]) <= 0.051, JSON.stringify({ size, saved: measure(info) }));

    const svg = await save(() => app.clickButton(".maker-studio .maker-export", "SVG"), { dialog: false, message: "the SVG file" });
    assert.equal(svg.name, `${base}.svg`);
    const svgFile = path.join(outDir, "maker.svg");
    writeFileSync(svgFile, svg.bytes);
    run("xmllint", ["--noout", svgFile]);
    assert.match(svg.bytes.toString("utf8"), /<svg[\s>]/);
  });

  it("saves the design and reopens it to the same preview", async () => {
    const hash = (await builds()).at(-1).previewHash;
    const file = await save(() => app.clickButton(".maker-studio .maker-actions", "Lưu Maker"), { dialog: false, message: "the design file" });
    assert.equal(file.name, "hinh.kvrmaker");
    const saved = JSON.parse(file.bytes.toString("utf8"));
    await change("Kích thước cạnh dài (mm)", 30);
    await settled();
    const before = (await builds()).length;
    await giveFiles('.maker-studio input[aria-label="Mở thiết kế Maker"]', [{ base64: file.bytes.toString("base64"), name: "hinh.kvrmaker", type: "application/json" }], "the design input");
    await app.waitFor("return document.querySelector('.maker-studio').dataset.revision === String(arguments[0]);", {
      args: [saved.revision],
      message: "the reopened design's revision",
    });
    await settled();
    assert.deepEqual(await app.execute("return window.__confirms;"), ["Mở thiết kế khác sẽ thay thế thiết kế Maker hiện tại. Tiếp tục?"]);
    assert.equal((await studio()).revision, saved.revision);
    const reopened = (await builds()).slice(before);
    assert.equal(reopened.length, 1);
    await app.waitFor("return window.__calls.filter((c) => c.name === 'build_local_maker').at(-1).previewHash !== undefined;", { message: "the reopened build's answer" });
    assert.equal((await builds()).at(-1).previewHash, hash);
  });
  it("builds a batch of three pictures into one ZIP with its manifest, every STL closed", async () => {
    const before = (await builds()).length;
    const names = ["mot.png", "hai anh.png", "ba.png"];
    await giveFiles(".maker-studio .maker-batch input[type=file]", names.map((n, i) => png(n, 96, i * 0.1)), "the batch input");
    await app.waitFor("return document.querySelector('.maker-studio .maker-batch .maker-note')?.textContent === '3 ảnh sẵn sàng';", { message: "the batch ready" });
    const zip = await save(() => app.clickButton(".maker-studio .maker-batch", "Dựng và xuất cả bộ ZIP"), { message: "the batch ZIP" });
    assert.equal(zip.name, "maker-keychain-bo-anh.zip");
    writeFileSync(path.join(outDir, "maker-batch.zip"), zip.bytes);
    const files = unzipSync(new Uint8Array(zip.bytes));
    const stems = ["001-mot", "002-hai-anh", "003-ba"];
    // Beside them the print-device dialog's profiles and instructions.
    const models = Object.keys(files).filter((n) => /\.(stl|3mf|svg)$/.test(n)).sort();
    assert.ok(files["printer.json"], Object.keys(files).join(", "));
    assert.deepEqual(models, stems.flatMap((s) => ["3mf", "stl", "svg"].map((f) => `${s}.${f}`)).sort());
    const manifest = JSON.parse(strFromU8(files["manifest.json"]));
    assert.equal(manifest.schemaVersion, 1);
    assert.deepEqual(manifest.items.map((m) => [m.fileName, m.operation, m.mode, m.revision]), names.map((n) => [n, "maker", "keychain", 1]));
    const made = (await builds()).slice(before);
    assert.equal(made.length, 3, JSON.stringify(made));
    assert.equal(new Set(manifest.items.map((m) => m.projectId)).size, 3);
    for (const stem of stems) {
      const file = path.join(outDir, `maker-batch-${stem}.stl`);
      writeFileSync(file, files[`${stem}.stl`]);
      admeshClean(file);
    }
    await app.waitFor("return document.querySelector('.maker-studio .maker-batch .maker-note')?.textContent.startsWith('Đã xuất 3 ảnh');", { message: "the batch's last status" });
  });

  // A larger picture at the finest resolution makes a build of seconds; the edit follows once the
  // build has gone out and before it answers.
  it("cancels a running build with its own job id when the user edits meanwhile", async () => {
    await giveFiles(PICTURE_INPUT, [png("lon.png", 1280)], "the picture input");
    await settled();
    await change("Độ phân giải xử lý", "1280");
    await settled();
    await app.execute(`window.__revisions = [];
      const s = document.querySelector('.maker-studio');
      new MutationObserver(() => window.__revisions.push([s.dataset.revision, s.dataset.builtRevision, Math.round(performance.now())]))
        .observe(s, { attributes: true, attributeFilter: ["data-revision", "data-built-revision"] });
      return true;`);
    const before = (await builds()).length;
    const cancelsBefore = (await callsOf(app, "cancel_local_maker")).length;
    await change("Kích thước cạnh dài (mm)", 44);
    await app.waitFor("const b = window.__calls.filter((c) => c.name === 'build_local_maker'); return b.length > arguments[0] && b.at(-1).doneAt === undefined;", {
      args: [before],
      message: "the build of the new size under way",
    });
    await setField("Kích thước cạnh dài (mm)", 43);
    await app.waitFor("return window.__calls.filter((c) => c.name === 'cancel_local_maker').length > arguments[0];", {
      args: [cancelsBefore],
      message: "the cancel of the running build",
    });
    await settled();
    const made = (await builds()).slice(before);
    const cancels = (await callsOf(app, "cancel_local_maker")).slice(cancelsBefore);
    const seen = JSON.stringify({ made, cancels, revisions: await app.execute("return window.__revisions;") });
    assert.equal(made.length, 2, "the cancelled build and the build of the edit: " + seen);
    assert.deepEqual(cancels.map((c) => c.jobId), [made[0].jobId], seen);
    assert.notEqual(made[1].jobId, made[0].jobId);
    assert.ok(made[1].at >= made[0].doneAt, "the next build starts once the cancelled one has returned: " + seen);
    // The job stops at the cancel once it holds the native job slot, and the console shows its
    // sentence. A cancel that overtakes the build's request (megabytes of picture) finds no job
    // yet: that build then ends normally, and its answer is dropped for the newer revision.
    const lines = await consoleLinesOf(app, ROOT);
    if (!made[0].previewHash) {
      assert.ok(lines.includes("Đã hủy dựng Maker."), `${JSON.stringify(lines.slice(-6))} ${seen}`);
      if (made[0].reply) assert.equal(JSON.parse(made[0].reply), "Đã hủy dựng Maker.", seen);
    }
    assert.equal((await studio()).built, (await studio()).revision);
  });
});
