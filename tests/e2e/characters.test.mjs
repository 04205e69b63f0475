// The keycap and charm workspace in the real application: typing rebuilds once after the last
// key, an edit during a build cancels that very job, a design saves, shows in the library and
// reopens, and a 40-keycap set on a 180 mm bed exports as a two-plate 3MF that the slicer reads
// with every object manifold. Screenshots of the workspace are left in tests/e2e/out/.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { isDeepStrictEqual } from "node:util";
import { after, before, describe, it } from "node:test";
import { strFromU8, unzipSync } from "fflate";
import service from "../../data/service.json" with { type: "json" };
import { outDir, startApp, waitUntil } from "./harness.mjs";

const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";
const TOKEN = "e2e-token-" + "k".repeat(30);
const FORTY = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd";
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Notes every bridge call the page makes; a saved file is kept in the page instead of going to the
// save dialog, which no WebDriver can answer.
const RECORDER = `
  if (window.__calls) return true;
  window.__calls = [];
  const real = window.fetch;
  const toBase64 = (bytes) => { let s = ""; for (let i = 0; i < bytes.length; i += 32768) s += String.fromCharCode(...bytes.subarray(i, i + 32768)); return btoa(s); };
  window.fetch = (input, init) => {
    const url = String(input instanceof Request ? input.url : input);
    if (!url.startsWith("varnok-ipc://localhost/")) return real(input, init);
    const name = decodeURIComponent(url.slice("varnok-ipc://localhost/".length));
    const entry = { name, at: performance.now() };
    if (typeof init?.body === "string") {
      try {
        const args = JSON.parse(init.body);
        entry.jobId = args.jobId;
        entry.text = args.request?.text;
      } catch {}
    }
    window.__calls.push(entry);
    if (name === "save_artifact_binary") {
      const bytes = new Uint8Array(init.body);
      entry.fileName = new TextDecoder().decode(Uint8Array.from(atob(init.headers["x-artifact-name"]), (c) => c.charCodeAt(0)));
      entry.bytes = toBase64(bytes);
      return Promise.resolve(new Response(JSON.stringify(entry.fileName), { headers: { "x-varnok-result": "json" } }));
    }
    window.__onCall?.(entry);
    const answer = real(input, init);
    answer.then((r) => r.clone().text()).then((t) => { entry.doneAt = performance.now(); entry.reply = t.slice(0, 200); }, () => {});
    return answer;
  };
  // A field set as a paste would set it: one input event with the whole new value.
  window.__setField = (label, value) => {
    const field = [...document.querySelectorAll(".character-workspace label")].find((l) => l.querySelector("span")?.textContent === label);
    const input = field?.querySelector("textarea, input");
    if (!input) return false;
    const setter = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(input), "value").set;
    setter.call(input, String(value));
    input.dispatchEvent(new Event("input", { bubbles: true }));
    return true;
  };
  return true;`;

describe("the keycap and charm workspace", { timeout: 840000 }, () => {
  let app;
  const find = async (selector) => (await app.request("POST", "/element", { using: "css selector", value: selector }))[ELEMENT];
  const click = async (selector) => app.request("POST", `/element/${await find(selector)}/click`, {});
  const clickButton = (scope, text) => app.clickButton(scope, text);
  const calls = (name) => app.execute("return window.__calls.filter((c) => c.name === arguments[0]).map(({ bytes, ...c }) => c);", [name]);
  const consoleLines = () => app.execute("return [...document.querySelectorAll('.character-workspace .build-console li')].map((l) => l.textContent);");
  const header = () => app.execute("return document.querySelector('.character-revision').textContent;");
  // Idle with a finished build of the current revision: the export buttons are on.
  const settled = async () => {
    try {
      await app.waitFor(
        "const b = [...document.querySelectorAll('.character-export button')].find((x) => x.textContent === '3MF'); return b && !b.disabled;",
        { timeout: 180000, message: "an idle workspace with its 3MF export on" },
      );
    } catch (e) {
      const state = await app.execute(
        "return { data: { ...document.querySelector('.character-workspace').dataset }, header: document.querySelector('.character-revision')?.textContent, lines: [...document.querySelectorAll('.character-workspace .build-console li')].slice(-5).map((l) => l.textContent), calls: window.__calls.slice(-4).map(({ bytes, reply, ...c }) => ({ ...c, reply: reply?.slice(0, 60) })) };",
      );
      throw new Error(`${e.message}\n${JSON.stringify(state)}`);
    }
  };
  // Presses an export button, takes the print-device dialog's default and answers the saved file.
  const exportThroughDialog = async (format, savesBefore) => {
    await clickButton(".character-export", format);
    await app.waitFor("return !!document.querySelector('.kv-device__primary:not([disabled])');", { message: "the print-device dialog" });
    await click(".kv-device__primary");
    await app.waitFor(`return window.__calls.filter((c) => c.name === 'save_artifact_binary').length > ${savesBefore};`, {
      timeout: 120000,
      message: `the ${format} file to be saved`,
    });
    return app.execute("return window.__calls.filter((c) => c.name === 'save_artifact_binary').at(-1);");
  };
  const chooseProduct = (product) =>
    app.waitFor(`const select = [...document.querySelectorAll(".character-workspace label")].find((l) => l.querySelector("span")?.textContent === "Sản phẩm")?.querySelector("select");
      if (!select) return false;
      select.value = arguments[0];
      select.dispatchEvent(new Event("change", { bubbles: true }));
      return true;`, { args: [product], message: "the product choice" });
  // A field set as a paste would set it, once the field is there.
  const setField = (label, value) =>
    app.waitFor("return !!window.__setField(arguments[0], arguments[1]);", { args: [label, value], message: `the field "${label}"` });
  const shoot = (name) => app.paintedScreenshot(path.join(outDir, name));

  before(async () => {
    mkdirSync(outDir, { recursive: true });
    app = await startApp();
    await app.waitFor("return document.querySelector('.launcher-page')", { message: "the launcher" });
    await app.setWindowRect({ width: 1500, height: 960 });
    const saved = await app.executeAsync(
      `const done = arguments[arguments.length - 1];
       localStorage.setItem("varnok-experience-policy-v1", JSON.stringify({
         schemaVersion: 1, revision: 2, products: ["keycap", "charm"], templates: {},
         applications: { maker: "enabled", production: "enabled", manufacturing: "enabled", settings: "enabled", library: "enabled" },
       }));
       fetch("varnok-ipc://localhost/save_service_connection", { method: "POST", headers: { "content-type": "application/json" },
         body: JSON.stringify({ connection: { url: arguments[0], token: arguments[1] } }) })
         .then((r) => done(r.headers.get("x-varnok-result")), (e) => done(String(e)));`,
      [service.serviceBaseUrl, TOKEN],
    );
    assert.equal(saved, "json");
    await app.execute("window.__old = true; location.reload(); return true;");
    await app.waitFor("return !window.__old && document.querySelector('.app-tile[aria-label=\"Keycap · Charm\"]')", {
      message: "the reloaded launcher's keycap tile",
    });
    await app.execute(RECORDER);
    await click('.app-tile[aria-label="Keycap · Charm"]');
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
    await app.execute(`window.__onCall = (c) => {
        if (c.name !== "build_local_character_product") return;
        window.__onCall = null;
        // At once: the charms now build in a fraction of a second, so a later edit can find the
        // build already done. The job answers a cancel in whichever stage it has reached.
        setTimeout(() => window.__setField("Cỡ chữ", 9), 0);
      };
      return true;`);
    await clickButton(".character-actions", "Dựng sản phẩm");
    await app.waitFor("return window.__calls.some((c) => c.name === 'cancel_local_keycaps');", { message: "the cancel of the running build" });
    await settled();
    const builds = (await calls("build_local_character_product")).slice(before);
    const cancels = await calls("cancel_local_keycaps");
    const seen = JSON.stringify({ builds: builds.map(({ reply, text, ...b }) => ({ ...b, reply: reply?.slice(0, 40) })), cancels });
    assert.equal(builds.length, 2, "the cancelled build and the build of the edited set: " + seen);
    assert.equal(cancels.at(-1).jobId, builds[0].jobId);
    assert.notEqual(builds[1].jobId, builds[0].jobId);
    // The edit lands while the job still reads its font pack, walks the glyph outlines or already
    // builds the charms (on a busy machine each stage takes a while); every stage answers the
    // cancel with its own sentence.
    const cancelled = JSON.parse(builds[0].reply);
    assert.ok(["Đã hủy tải tài nguyên.", "Đã huỷ đọc font.", "Đã huỷ dựng Charm."].includes(cancelled), seen);
    assert.ok(builds[1].at >= builds[0].doneAt, "the next build starts once the cancelled one has returned");
    const lines = await consoleLines();
    assert.ok(lines.includes(cancelled), JSON.stringify(lines.slice(-6)));
    assert.equal(lines.at(-1).startsWith("Kích thước: 256.0 × 256.0 × "), true, lines.at(-1));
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
    const listed = await app.execute("return document.querySelector('.design-library-item small').textContent.split(' · ').slice(0, 2).join(' · ');");
    assert.equal(listed, `manufacturing · revision ${revision}`);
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
    const savesBefore = (await calls("save_artifact_binary")).length;
    const file = await exportThroughDialog("3MF", savesBefore);
    assert.equal(file.fileName, `keycap-r${revision}.3mf`);
    const bytes = Buffer.from(file.bytes, "base64");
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
    const zip = await exportThroughDialog("STL", savesBefore + 1);
    assert.equal(zip.fileName, `keycap-r${revision}.zip`);
    const stl = unzipSync(new Uint8Array(Buffer.from(zip.bytes, "base64")))[`keycap-r${revision}.stl`];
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
    const savesBefore = (await calls("save_artifact_binary")).length;
    const file = await exportThroughDialog("3MF", savesBefore);
    assert.equal(file.fileName, `charm-r${revision}.3mf`);
    const target = path.join(outDir, "charms.3mf");
    writeFileSync(target, Buffer.from(file.bytes, "base64"));
    const info = execFileSync("prusa-slicer", ["--info", target], { encoding: "utf8", stdio: ["ignore", "pipe", "pipe"] });
    const manifold = info.match(/manifold = \w+/g) ?? [];
    // Đ, à, N, ẵ, n, g: a body and a legend each.
    assert.equal(manifold.length, 12, info.slice(0, 400));
    assert.deepEqual([...new Set(manifold)], ["manifold = yes"]);
  });
});
