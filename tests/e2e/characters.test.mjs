// The keycap and charm workspace in the real application: typing rebuilds once after the last
// key, an edit during a build cancels that very job, a design saves, shows in the library and
// reopens, and a 40-keycap set on a 180 mm bed exports as a two-plate 3MF that the slicer reads
// with every object manifold. Screenshots of the workspace are left in tests/e2e/out/.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { isDeepStrictEqual } from "node:util";
import { after, before, describe, it } from "node:test";
import { strFromU8, unzipSync } from "fflate";
import { appPids, callsOf, consoleLinesOf, experiencePolicy, outDir, recorderScript, savedAfter, setFieldOf, startWorkspace, viewerFraming, waitSettled, waitUntil } from "./harness.mjs";

const TOKEN = "e2e-token-" + "k".repeat(30);
const FORTY = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd";
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const ROOT = ".character-workspace";
const RECORDER = recorderScript({ root: ROOT, pick: "(a) => ({ jobId: a.jobId, text: a.request?.text })" });
const POLICY = experiencePolicy(["keycap", "charm"]);

describe("the keycap and charm workspace", { timeout: 840000 }, () => {
  let app;
  const find = (selector) => app.find(selector);
  const click = (selector) => app.click(selector);
  const clickButton = (scope, text) => app.clickButton(scope, text);
  const calls = (name) => callsOf(app, name);
  const consoleLines = () => consoleLinesOf(app, ROOT);
  const header = () => app.execute("return document.querySelector('.character-revision').textContent;");
  // Idle with a finished build of the current revision: the export buttons are on.
  const settled = () =>
    waitSettled(app, {
      root: ROOT,
      ready: "const b = [...document.querySelectorAll('.character-export button')].find((x) => x.textContent === '3MF'); return b && !b.disabled;",
      message: "an idle workspace with its 3MF export on",
    });
  // Presses an export button, takes the print-device dialog's default and answers the saved file.
  const exportThroughDialog = (format) =>
    savedAfter(app, () => clickButton(".character-export", format), { dialogTimeout: 30000, message: `the ${format} file to be saved` });
  const chooseProduct = (product) =>
    app.waitFor(`const select = [...document.querySelectorAll(".character-workspace label")].find((l) => l.querySelector("span")?.textContent === "Sản phẩm")?.querySelector("select");
      if (!select) return false;
      select.value = arguments[0];
      select.dispatchEvent(new Event("change", { bubbles: true }));
      return true;`, { args: [product], message: "the product choice" });
  // A field set as a paste would set it, once the field is there.
  const setField = (label, value) => setFieldOf(app, label, value);
  const shoot = (name) => app.paintedScreenshot(path.join(outDir, name));

  before(async () => {
    app = await startWorkspace({ tile: "Keycap · Charm", token: TOKEN, policy: POLICY, recorder: RECORDER });
    await settled();
  });
  after(async () => {
    await app?.close();
  });

  it("shows the default set built on the machine", async () => {
    const builds = await calls("build_local_character_product");
    assert.equal(builds.length, 1, "the workspace builds once when it opens");
    assert.equal(builds[0].text, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    // The console's line may follow the export buttons by a render.
    await app.waitFor("return [...document.querySelectorAll('.character-workspace .build-console li')].some((l) => l.textContent === 'Dựng mô hình hoàn tất');", {
      message: "the console's line of the finished build",
    });
    await app.waitFor("return document.fonts.status === 'loaded'", { message: "the page's fonts" });
    await sleep(800); // a few frames of the viewer
    await shoot("characters-workspace.png");
  });

  // From the full set to two keycaps: the console gives a keycap's size, and the viewer frames
  // the two keycaps rather than the area the full set took.
  it("frames two keycaps and reports a keycap's size", async () => {
    const full = await waitUntil(() => viewerFraming(app, ROOT), { message: "the viewer's framing of the full set" });
    const before = (await calls("build_local_character_product")).length;
    await setField("Bộ ký tự", "AB");
    await app.waitFor(`return window.__calls.filter((c) => c.name === 'build_local_character_product').length > ${before};`, { message: "the build of two keycaps" });
    await settled();
    // The viewer takes the new parts a render after the export buttons come on.
    const two = await waitUntil(
      async () => {
        const r = await viewerFraming(app, ROOT);
        return r !== null && Math.abs(r - full) < 0.25 * full && r;
      },
      { message: `the two keycaps framed as the full set was (${full})` },
    );
    assert.ok(two > 0);
    const size = await app.waitFor("return [...document.querySelectorAll('.character-workspace .build-console li')].map((l) => l.textContent).findLast((l) => l.startsWith('Kích thước: '));", {
      message: "the console's size line",
    });
    const [w, d] = size.match(/^Kích thước: (\d+\.\d) × (\d+\.\d) × \d+\.\d mm$/).slice(1).map(Number);
    assert.ok(w > 8 && w < 30 && d > 8 && d < 30, size);
    await sleep(800); // a few frames of the viewer
    await shoot("characters-two-keycaps.png");
  });

  // The keys go out in one request, so that they follow each other as a typist's would however
  // busy the machine is; what is checked holds for the key times the page saw.
  it("builds once, after the last key of a typed text", async () => {
    await app.execute(`window.__keys = [];
      document.addEventListener('input', (e) => { if (e.target.matches('.character-workspace textarea')) window.__keys.push(performance.now()); }, true);
      return true;`);
    const before = (await calls("build_local_character_product")).length;
    await clickButton("[role=tablist]", "Bộ ký tự & font");
    const area = await find(".character-workspace textarea");
    await app.request("POST", `/element/${area}/click`, {});
    await app.request("POST", `/element/${area}/value`, { text: "XYZ" });
    await app.waitForEqual("return window.__keys.length;", 3, { message: "an input event per typed key" });
    await settled();
    await sleep(1000); // nothing else may follow
    const builds = (await calls("build_local_character_product")).slice(before);
    const keys = await app.execute("return window.__keys;");
    const seen = JSON.stringify({ keys, builds: builds.map(({ reply, ...b }) => ({ ...b, reply: reply?.slice(0, 40) })) });
    // Every build waits for a pause after a key, and the last key gets exactly one.
    for (const build of builds) {
      const lastKey = Math.max(...keys.filter((k) => k < build.at));
      assert.ok(build.at - lastKey >= 650, `a build went out ${build.at - lastKey} ms after a key: ${seen}`);
    }
    const last = builds.filter((b) => b.at > keys.at(-1));
    assert.equal(last.length, 1, seen);
    assert.ok(last[0].text.endsWith("XYZ"), seen);
  });

  // Charms are the slower product (solid booleans per character), so an edit a second after the
  // build went out lands while the job is still at work. Not sooner: a cancel that reaches the
  // native half before the job has taken its slot cancels nothing (it only stops the job holding
  // the slot), and on a busy machine the job may take a while to start.
  it("cancels a running build with its own job id when the user edits meanwhile", async () => {
    await chooseProduct("charm");
    await settled();
    await clickButton("[role=tablist]", "Lỗ luồn dây Charm");
    await sleep(800);
    await shoot("characters-charms.png");
    const before = (await calls("build_local_character_product")).length;
    const cancelsBefore = (await calls("cancel_local_keycaps")).length;
    await app.execute(`window.__onCall = (c) => {
        if (c.name !== "build_local_character_product") return;
        window.__onCall = null;
        // At once: the charms now build in a fraction of a second, so a later edit can find the
        // build already done. The job answers a cancel in whichever stage it has reached.
        setTimeout(() => window.__setField("Cỡ chữ", 9), 0);
      };
      return true;`);
    await clickButton(".character-actions", "Dựng sản phẩm");
    await app.waitFor("return window.__calls.filter((c) => c.name === 'cancel_local_keycaps').length > arguments[0];", {
      args: [cancelsBefore],
      message: "the cancel of the running build",
    });
    await settled();
    const builds = (await calls("build_local_character_product")).slice(before);
    const cancels = (await calls("cancel_local_keycaps")).slice(cancelsBefore);
    const seen = JSON.stringify({ builds: builds.map(({ reply, text, ...b }) => ({ ...b, reply: reply?.slice(0, 40) })), cancels });
    assert.equal(builds.length, 2, "the cancelled build and the build of the edited set: " + seen);
    assert.equal(cancels.at(-1).jobId, builds[0].jobId);
    assert.notEqual(builds[1].jobId, builds[0].jobId);
    // The edit lands while the job still reads its font pack, walks the glyph outlines or already
    // builds the charms (on a busy machine each stage takes a while); every stage answers the
    // cancel with its own sentence.
    // The console shows the job's own sentence, as the reply gave it (where the recorder could
    // read the reply beside the page).
    // A cancel can also overtake the build on its way to a worker and find no job yet: that build
    // then ends normally (its answer is the charms' record, not a sentence) and is dropped for the
    // edited set.
    const lines = await consoleLines();
    const overtaken = typeof builds[0].reply === "string" && !builds[0].reply.startsWith('"');
    if (!overtaken) {
      const cancelled = lines.find((l) => ["Đã hủy tải tài nguyên.", "Đã huỷ đọc font.", "Đã huỷ dựng Charm."].includes(l));
      assert.ok(cancelled, `${JSON.stringify(lines.slice(-6))} ${seen}`);
      if (builds[0].reply) assert.equal(JSON.parse(builds[0].reply), cancelled, seen);
    }
    assert.ok(builds[1].at >= builds[0].doneAt, "the next build starts once the cancelled one has returned");
    // The console's settings line comes a moment after the edit and may follow the quick build's.
    // The size is a charm's, not the bed's the set stands on.
    const size = lines.findLast((l) => l.startsWith("Kích thước: "));
    const [w, d] = (size?.match(/^Kích thước: (\d+\.\d) × (\d+\.\d) × \d+\.\d mm$/) ?? []).slice(1).map(Number);
    assert.ok(w > 3 && w < 40 && d > 3 && d < 40, JSON.stringify(lines.slice(-6)));
    await chooseProduct("keycap");
    await settled();
  });

  it("saves the design, lists it in the library and reopens it", async () => {
    await chooseProduct("keycap");
    await settled();
    await setField("Bộ ký tự", "VARNOK");
    await settled();
    const revision = Number((await header()).match(/^Revision (\d+)/)[1]);
    await clickButton(".character-actions", "Lưu thiết kế");
    await app.waitFor("return window.__calls.some((c) => c.name === 'save_artifact_binary');", { message: "the saved design file" });
    const file = await app.execute("return window.__calls.find((c) => c.name === 'save_artifact_binary');");
    assert.equal(file.fileName, "keycap.kvrmanufacture");
    const saved = JSON.parse(Buffer.from(file.bytes, "base64").toString("utf8"));
    assert.deepEqual([saved.schemaVersion, saved.product, saved.revision, saved.characters.text], [1, "keycap", revision, "VARNOK"]);
    assert.ok(Buffer.from(file.bytes, "base64").toString("utf8").startsWith('{\n  "schemaVersion": 1,'));

    // The recovery store keeps it as a design record. (No edit follows before the library is
    // opened: the store takes every edit within seconds, so the list would show whichever of the
    // two got there first.)
    const stored = () =>
      app.executeAsync(`const done = arguments[arguments.length - 1];
        fetch("varnok-ipc://localhost/list_designs", { method: "POST", headers: { "content-type": "application/json" }, body: "{}" })
          .then((r) => r.json()).then((list) => done(list.map((d) => d.revision)), (e) => done(String(e)));`);
    await waitUntil(async () => isDeepStrictEqual(await stored(), [revision]), { timeout: 30000, message: `the checkpoint of revision ${revision}` });
    await click('button[aria-label="Varnok — về trang chủ"]');
    await click('.app-tile[aria-label="Thư viện sản xuất"]');
    await app.waitFor("return document.querySelectorAll('.design-library-item').length === 1", { message: "one design in the library" });
    const listed = await app.execute(
      "const b = document.querySelector('.design-library-item'); return [b.querySelector('.design-library-name').textContent, b.querySelector('small').textContent.split(' · ').slice(0, 2).join(' · ')];",
    );
    assert.deepEqual(listed, ["Keycap", `Sản xuất · revision ${revision}`]);
    await shoot("characters-library.png");
    await click(".design-library-item");
    await app.waitForAlert();
    await app.request("POST", "/alert/accept", {});
    await app.waitFor("return document.querySelector('.character-workspace') && !document.querySelector('.design-library');", {
      message: "the workspace instead of the library",
    });
    await app.waitFor("return document.querySelector('.character-revision').textContent.endsWith('Đã mở thiết kế từ thư viện');", {
      message: "the reopened design's header",
    });
    assert.equal(await header(), `Revision ${revision} · Đã mở thiết kế từ thư viện`);
    assert.equal(await app.execute("return document.querySelector('.character-workspace textarea').value;"), "VARNOK");
    await settled();
  });

  it("opens a design saved as an own template as a new design, and resets to that template", async () => {
    await setField("Bộ ký tự", "MAU");
    await setField("Cỡ chữ", 12);
    await settled();
    await clickButton(".character-actions", "Kho mẫu");
    await app.waitFor("return !!document.querySelector('[data-testid=template-library]');", { message: "the template library" });
    await clickButton("[data-testid=template-library]", "Lưu thiết kế thành mẫu");
    const name = await find('[data-testid=template-library] input[placeholder^="Ví dụ"]');
    await app.request("POST", `/element/${name}/value`, { text: "Bộ MAU" });
    await clickButton("[data-testid=template-library]", "Lưu mẫu");
    await app.waitFor("return !!document.querySelector('[data-testid=template-library] .template-card__open');", { message: "the saved template's card" });
    await click("[data-testid=template-library] .template-card__open");
    await app.waitFor(
      "return !document.querySelector('[data-testid=template-library]') && document.querySelector('.character-revision').textContent === 'Revision 0 · Đã mở thiết kế từ thư viện';",
      { message: "the template opened as a new design" },
    );
    const size = "return [...document.querySelectorAll('.character-workspace label')].find((l) => l.querySelector('span')?.textContent === 'Cỡ chữ').querySelector('input').value;";
    assert.equal(await app.execute(size), "12");
    await settled();
    await setField("Cỡ chữ", 9);
    await setField("Bộ ký tự", "MAU2");
    await app.waitForEqual(size, "9");
    await clickButton(".character-actions", "Khôi phục mặc định");
    await app.waitForEqual(size, "12", { message: "the template's size after the reset" });
    assert.equal(await app.execute("return document.querySelector('.character-workspace textarea').value;"), "MAU2");
    await settled();
  });

  it("exports forty keycaps on a 180 mm bed as a two-plate 3MF the slicer opens", async () => {
    await setField("Khoảng cách xếp bàn (mm)", 10);
    await setField("Khổ bàn in (mm)", 180);
    await setField("Bộ ký tự", FORTY);
    await settled();
    await sleep(800);
    await shoot("characters-two-plates.png");

    const revision = Number((await header()).match(/^Revision (\d+)/)[1]);
    const file = await exportThroughDialog("3MF");
    assert.equal(file.name, `keycap-r${revision}.3mf`);
    const bytes = file.bytes;
    const target = path.join(outDir, "keycaps-40.3mf");
    writeFileSync(target, bytes);

    const entries = unzipSync(new Uint8Array(bytes));
    const plates = strFromU8(entries["Metadata/model_settings.config"]).match(/<plate>/g) ?? [];
    assert.equal(plates.length, 2);
    const info = execFileSync("prusa-slicer", ["--info", target], { encoding: "utf8", stdio: ["ignore", "pipe", "pipe"] });
    const manifold = info.match(/manifold = \w+/g) ?? [];
    // PrusaSlicer reports every keycap as its body and its legend.
    assert.equal(manifold.length, 80, info.slice(0, 400));
    assert.deepEqual([...new Set(manifold)], ["manifold = yes"]);

    // The STL of the previewed parts comes from the native writer, packed with the printer's profiles.
    const zip = await exportThroughDialog("STL");
    assert.equal(zip.name, `keycap-r${revision}.zip`);
    const stl = unzipSync(new Uint8Array(zip.bytes))[`keycap-r${revision}.stl`];
    const stlFile = path.join(outDir, "keycaps-40.stl");
    writeFileSync(stlFile, stl);
    const stlInfo = execFileSync("prusa-slicer", ["--info", stlFile], { encoding: "utf8", stdio: ["ignore", "pipe", "pipe"] });
    assert.match(stlInfo, /manifold = yes/);
    assert.match(execFileSync("admesh", [stlFile], { encoding: "utf8" }), /Total disconnected facets\s*:\s*0\s/);
  });

  // The text changes first, so that no build of forty charms starts only to be dropped.
  it("exports Vietnamese charms as a 3MF whose every part the slicer reads as manifold", async () => {
    await setField("Bộ ký tự", "Đà Nẵng");
    await chooseProduct("charm");
    await settled();
    const revision = Number((await header()).match(/^Revision (\d+)/)[1]);
    const file = await exportThroughDialog("3MF");
    assert.equal(file.name, `charm-r${revision}.3mf`);
    const target = path.join(outDir, "charms.3mf");
    writeFileSync(target, file.bytes);
    const info = execFileSync("prusa-slicer", ["--info", target], { encoding: "utf8", stdio: ["ignore", "pipe", "pipe"] });
    const manifold = info.match(/manifold = \w+/g) ?? [];
    // Đ, à, N, ẵ, n, g: a body and a legend each.
    assert.equal(manifold.length, 12, info.slice(0, 400));
    assert.deepEqual([...new Set(manifold)], ["manifold = yes"]);
  });
});

// A save through the system's own dialog: it opens in the user's documents folder (the program
// names none, and GTK alone would open the process's working folder), the file lands there, and
// the studio confirms it with the file's name and folder. The dialog is answered as a person at
// the keyboard would, through the X server.
describe("a save through the system's dialog", { timeout: 300000 }, () => {
  let app, home;
  const xdotool = (...args) => execFileSync("xdotool", args, { encoding: "utf8" }).trim().split("\n").filter(Boolean);
  // This application's own windows: the display is shared with the other end-to-end lanes, whose
  // applications open windows of their own meanwhile.
  const windows = () =>
    appPids(app.dataHome).flatMap((pid) => {
      try {
        return xdotool("search", "--onlyvisible", "--pid", String(pid));
      } catch {
        return []; // xdotool answers 1 when nothing matches
      }
    });

  before(async () => {
    home = mkdtempSync(path.join(tmpdir(), "varnok-e2e-home-"));
    const documents = path.join(home, "Tài liệu");
    mkdirSync(path.join(home, ".config"), { recursive: true });
    mkdirSync(documents);
    writeFileSync(path.join(home, ".config", "user-dirs.dirs"), 'XDG_DOCUMENTS_DIR="$HOME/Tài liệu"\n');
    app = await startWorkspace({
      tile: "Keycap · Charm", token: TOKEN, policy: POLICY, recorder: RECORDER,
      env: { HOME: home, XDG_CONFIG_HOME: path.join(home, ".config") },
    });
  });
  after(async () => {
    await app?.close();
    if (home) rmSync(home, { recursive: true, force: true });
  });

  it("opens in the documents folder, writes there and confirms the save", async () => {
    await app.waitFor("return !!document.querySelector('.character-actions');", { message: "the workspace" });
    const before = windows();
    await app.execute("window.__realSaves = true; return true;");
    await app.clickButton(".character-actions", "Lưu thiết kế");
    const dialog = await waitUntil(() => windows().find((w) => !before.includes(w)), { timeout: 30000, message: "the system's save dialog" });
    await sleep(1500); // the chooser fills its folder view after it shows
    const picture = path.join(outDir, "save-dialog.png");
    execFileSync("import", ["-window", "root", picture]);
    xdotool("windowfocus", "--sync", dialog);
    xdotool("key", "--clearmodifiers", "Return");
    const file = path.join(home, "Tài liệu", "keycap.kvrmanufacture");
    await waitUntil(() => existsSync(file), { timeout: 30000, message: `the design written to ${file}` });
    const notice = await app.waitFor("return document.querySelector('.saved-notice')?.textContent;", { message: "the confirmation of the save" });
    assert.equal(notice.startsWith("Đã lưu keycap.kvrmanufacture"), true, notice);
    assert.ok(notice.includes(`Trong thư mục ${path.join(home, "Tài liệu")}`), notice);
    await app.paintedScreenshot(path.join(outDir, "save-confirmed.png"));
    // The mode of a written file is the crash-safe writer's own, owner only.
    assert.equal(statSync(file).mode & 0o777, 0o600);
  });
});
