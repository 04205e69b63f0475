// The text studio in the real application: a new design builds on the machine and shows in the
// viewer, typing builds once after the last key, the search opens the group it matches, the STL,
// 3MF and SVG files pass the outside checkers, a batch of names comes as one ZIP with its list,
// a batch of 101 lines is refused, and a saved design reopens unchanged. Screenshots and the
// exported files are left in tests/e2e/out/.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { strFromU8, unzipSync } from "fflate";
import { callsOf, outDir, recorderScript, savedAfter as savedFile, setFieldOf, sideOverflow, startWorkspace, waitSettled } from "./harness.mjs";

const TOKEN = "e2e-token-" + "t".repeat(30);

const ROOT = ".text-studio";
const RECORDER = recorderScript({
  root: ROOT,
  confirms: true,
  pick: "(a) => ({ jobId: a.jobId, chu: a.request?.parameters?.chu, revision: a.request?.revision })",
});

describe("the text studio", { timeout: 600000 }, () => {
  let app;
  const calls = (name) => callsOf(app, name);
  const status = () => app.execute("return document.querySelector('.text-status').textContent;");
  const revision = async () => Number((await status()).match(/revision (\d+)$/)[1]);
  const setField = (label, value) => setFieldOf(app, label, value);
  const shoot = (name) => app.paintedScreenshot(path.join(outDir, name));
  // Idle with a finished build of the current revision: the export buttons are on.
  const settled = () =>
    waitSettled(app, {
      root: ROOT,
      ready: "const b = [...document.querySelectorAll('.text-export button')].find((x) => x.textContent === '3MF'); return b && !b.disabled;",
      timeout: 120000,
      message: "an idle studio with its 3MF export on",
    });
  // The file the next save gets; the print-device dialog, where it opens, takes its default.
  const savedAfter = (press, options) => savedFile(app, press, options);
  const run = (command, args) => execFileSync(command, args, { encoding: "utf8", stdio: ["ignore", "pipe", "pipe"] });

  before(async () => {
    app = await startWorkspace({ tile: "Studio chữ", token: TOKEN, recorder: RECORDER });
    await settled();
  });
  after(async () => {
    await app?.close();
  });

  it("builds the new design once and shows it in the viewer", async () => {
    const builds = await calls("build_local_text");
    assert.equal(builds.length, 1, JSON.stringify(builds));
    assert.deepEqual([builds[0].chu, builds[0].revision], ["TÊN CỦA BẠN", 0]);
    await app.waitFor("return document.querySelector('.text-studio').dataset.shownRevision === '0' && !!document.querySelector('.text-main canvas');", {
      message: "the shown parts of revision 0 in the viewer",
    });
    await app.waitFor("return [...document.querySelectorAll('.text-studio .build-console li')].some((l) => l.textContent.startsWith('Kích thước: '));", {
      message: "the build's size in the console",
    });
    await app.waitFor("return document.fonts.status === 'loaded'", { message: "the page's fonts" });
    await shoot("text-studio.png");
  });

  // The three keys land in one task of the page, as a quick typist's would on an idle machine: on
  // a loaded one, keys sent through the driver can arrive more than 700 ms apart, and each such
  // pause rightly gets a build of its own.
  // The uploads are the studio's own buttons with the chosen file's name, and the side panel
  // fits at the common laptop widths.
  it("shows its uploads in Vietnamese and fits its side panel at 1440 and 1366 px", async () => {
    const uploads = () =>
      app.execute("return [...document.querySelectorAll('.text-studio .text-uploads .file-choice')].map((f) => [f.querySelector('.file-button').firstChild.textContent, f.querySelector('.file-name').textContent]);");
    assert.deepEqual(await uploads(), [["Chọn SVG", "Chưa chọn tệp"], ["Chọn font", "Chưa chọn tệp"]]);
    const svg = Buffer.from('<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"><circle cx="5" cy="5" r="4"/></svg>').toString("base64");
    await app.waitFor("return window.__giveFiles(arguments[0], arguments[1]);", {
      args: [".text-studio .text-uploads input[accept='.svg']", [{ base64: svg, name: "tron.svg", type: "image/svg+xml" }]],
      message: "the SVG input",
    });
    await app.waitForEqual("return document.querySelector('.text-studio .text-uploads .file-name').textContent;", "tron.svg", { message: "the SVG's name beside its button" });
    await settled();
    const over = await sideOverflow(app, [1440, 1366], [".text-studio .text-side", ".text-studio .text-side .inspector-panel", ".text-studio .text-side fieldset"]);
    await shoot("text-1366.png");
    await app.setWindowRect({ width: 1500, height: (await app.windowRect()).height });
    assert.deepEqual(over, []);
    await app.clickButton(".text-studio .text-uploads", "Xóa hình SVG");
    await app.waitForEqual("return document.querySelector('.text-studio .text-uploads .file-name').textContent;", "Chưa chọn tệp", { message: "the SVG field emptied" });
    await settled();
  });

  it("builds once, 700 ms or more after the last key of a typed text", async () => {
    const before = (await calls("build_local_text")).length;
    await app.execute(`window.__keys = [];
      const area = document.querySelector('.text-side textarea');
      area.focus();
      const setter = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set;
      for (const key of 'ABC') {
        // Taken as the key lands, before the page handles it: the page may start its delay while
        // it handles the key, and a moment taken after that would make the delay look short.
        window.__keys.push(performance.now());
        setter.call(area, area.value + key);
        area.dispatchEvent(new InputEvent('input', { bubbles: true, data: key, inputType: 'insertText' }));
      }
      return true;`);
    await app.waitFor("return window.__calls.filter((c) => c.name === 'build_local_text').length > arguments[0];", {
      args: [before],
      timeout: 60000,
      message: "the build of the typed text",
    });
    await settled();
    const builds = (await calls("build_local_text")).slice(before);
    const keys = await app.execute("return window.__keys;");
    const seen = JSON.stringify({ keys, builds });
    assert.equal(builds.length, 1, seen);
    assert.ok(builds[0].at - keys.at(-1) >= 700, seen);
    assert.equal(builds[0].chu, "TÊN CỦA BẠNABC");
    assert.equal(builds[0].revision, await revision());
  });

  it("opens the group holding Viền while searching vien, and shows every group again once cleared", async () => {
    const tabs = () => app.execute("return [...document.querySelectorAll('.inspector-tab')].map((t) => t.textContent + (t.getAttribute('aria-selected') === 'true' ? '*' : ''));");
    const all = await tabs();
    await setField("Tìm thông số", "vien");
    await app.waitFor("return [...document.querySelectorAll('.inspector-tab')].some((t) => t.textContent === 'Đế & đường viền' && t.getAttribute('aria-selected') === 'true');", {
      message: "the base group opened by the search",
    });
    const shown = await app.execute(
      "return [...document.querySelector('.inspector-panel:not([hidden])').querySelectorAll('label > span')].map((s) => s.textContent);",
    );
    assert.ok(shown.includes("Bề rộng viền"), JSON.stringify(shown));
    assert.ok(!(await tabs()).some((t) => t.startsWith("Kiểu chữ")), "a group without a match is not listed");
    await shoot("text-search.png");
    await setField("Tìm thông số", "");
    await app.waitFor("return document.querySelectorAll('.inspector-tab').length === arguments[0];", { args: [all.length], message: "every group listed again" });
    assert.deepEqual((await tabs()).map((t) => t.replace("*", "")), all.map((t) => t.replace("*", "")));
  });

  // A short text, so that the keychain fits the print-device dialog's default bed.
  it("exports STL, 3MF and SVG files that admesh, the slicer and xmllint accept", async () => {
    await setField("Chữ trên móc khóa", "Hà Nội");
    await settled();
    const r = await revision();
    const base = `Móc khóa chữ-r${r}`;
    const stlZip = await savedAfter(() => app.clickButton(".text-export", "STL"), { message: "the STL file" });
    assert.equal(stlZip.name, `${base}.zip`);
    const stl = unzipSync(new Uint8Array(stlZip.bytes))[`${base}.stl`];
    assert.ok(stl, "the STL inside the printer's package");
    const stlFile = path.join(outDir, "text.stl");
    writeFileSync(stlFile, stl);
    assert.match(run("admesh", [stlFile]), /Total disconnected facets\s*:\s*0\s/);
    assert.match(run("prusa-slicer", ["--info", stlFile]), /manifold = yes/);

    const threeMf = await savedAfter(() => app.clickButton(".text-export", "3MF"), { message: "the 3MF file" });
    assert.equal(threeMf.name, `${base}.3mf`);
    const threeMfFile = path.join(outDir, "text.3mf");
    writeFileSync(threeMfFile, threeMf.bytes);
    const info = run("prusa-slicer", ["--info", threeMfFile]);
    assert.ok((info.match(/manifold = yes/g) ?? []).length >= 1, info.slice(0, 400));
    assert.doesNotMatch(info, /manifold = no/);

    const svg = await savedAfter(() => app.clickButton(".text-export", "SVG"), { dialog: false, message: "the SVG file" });
    assert.equal(svg.name, `${base}.svg`);
    const svgFile = path.join(outDir, "text.svg");
    writeFileSync(svgFile, svg.bytes);
    run("xmllint", ["--noout", svgFile]);
    assert.match(svg.bytes.toString("utf8"), /<svg[\s>]/);
  });

  it("builds a batch of three names into one ZIP with its list, and refuses 101 lines", async () => {
    const before = (await calls("build_local_text")).length;
    await setField("Hàng loạt: mỗi dòng một tên", "AN\n\nBÌNH/2\r\nCHI");
    const zip = await savedAfter(() => app.clickButton(".text-batch", "Dựng và tải ZIP STL + 3MF"), { message: "the batch ZIP" });
    assert.equal(zip.name, "Móc khóa chữ-hang-loat.zip");
    writeFileSync(path.join(outDir, "text-batch.zip"), zip.bytes);
    const files = unzipSync(new Uint8Array(zip.bytes));
    const models = Object.keys(files).filter((n) => /\.(stl|3mf)$/.test(n)).sort();
    assert.deepEqual(models, ["001-AN.3mf", "001-AN.stl", "002-BÌNH_2.3mf", "002-BÌNH_2.stl", "003-CHI.3mf", "003-CHI.stl"]);
    const builds = (await calls("build_local_text")).slice(before);
    const list = JSON.parse(strFromU8(files["bang-ke.json"]));
    assert.deepEqual(list.map((e) => e.name), ["AN", "BÌNH/2", "CHI"]);
    assert.deepEqual(list.map((e) => e.jobId), builds.map((b) => b.jobId));
    assert.deepEqual(builds.map((b) => b.chu), ["AN", "BÌNH/2", "CHI"]);

    await setField("Hàng loạt: mỗi dòng một tên", Array.from({ length: 101 }, (_, i) => `TÊN ${i + 1}`).join("\n"));
    await app.clickButton(".text-batch", "Dựng và tải ZIP STL + 3MF");
    await app.waitFor("return [...document.querySelectorAll('.text-studio .build-console li')].some((l) => l.textContent === 'Hàng loạt cần 1–100 tên, mỗi dòng một tên.');", {
      message: "the batch limit in the console",
    });
    assert.equal((await calls("build_local_text")).length, before + 3);
  });

  it("saves the design and reopens the file unchanged", async () => {
    await setField("Chữ trên móc khóa", "Đà Lạt");
    await settled();
    const file = await savedAfter(() => app.clickButton(".text-actions", "Lưu"), { dialog: false, message: "the design file" });
    assert.equal(file.name, "Móc khóa chữ.kvrtext");
    const text = file.bytes.toString("utf8");
    const saved = JSON.parse(text);
    assert.equal(saved.parameters.chu, "Đà Lạt");
    await app.waitFor("return document.querySelector('.text-status').textContent.endsWith('Đã lưu file · revision ' + arguments[0]);", {
      args: [saved.revision],
      message: "the saved mark in the header",
    });

    await setField("Chữ trên móc khóa", "Huế");
    await app.executeAsync(
      `const done = arguments[arguments.length - 1];
       const input = document.querySelector('.text-open input');
       const data = new DataTransfer();
       data.items.add(new File([Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0))], "reopened.kvrtext"));
       input.files = data.files;
       input.dispatchEvent(new Event("change", { bubbles: true }));
       done(true);`,
      [file.bytes.toString("base64")],
    );
    await app.waitFor("return document.querySelector('.text-side textarea').value === 'Đà Lạt';", { message: "the reopened text" });
    assert.deepEqual(await app.execute("return window.__confirms;"), ["Thiết kế chưa lưu. Bạn muốn mở file khác?"]);
    assert.ok((await status()).endsWith(`Đã lưu file · revision ${saved.revision}`), await status());
    await settled();
    await shoot("text-reopened.png");
    const again = await savedAfter(() => app.clickButton(".text-actions", "Lưu"), { dialog: false, message: "the reopened design saved again" });
    assert.equal(again.bytes.toString("utf8"), text);
  });

  // A long name as desk lettering comes out wider than the default printer's bed: the studio says
  // so with the preview, in the product's own words.
  it("names desk lettering as such and says when it is bigger than the printer", async () => {
    await setField("Loại sản phẩm chữ", "de-ban");
    await setField("Chữ để bàn", "Nguyễn Văn Đức");
    await settled();
    await app.waitFor("return (document.querySelector('.text-size-warning')?.textContent ?? '').includes('lớn hơn khổ in');", {
      message: "the size warning with the preview",
    });
    assert.equal(await app.execute("return document.querySelector(\"[aria-label='Tên thiết kế đầy đủ']\").value;"), "Chữ để bàn");
    await shoot("text-desk-too-big.png");
  });
});
