// The Maker studio in the real application: a PNG picture builds on the machine and shows in the
// viewer, a value change builds once after its delay, an erase edit changes the colour counts, a
// text lands on the product, lego, charm and dish each build, the STL file passes the outside
// checkers, and a saved design reopens to the same preview. Screenshots and the exported file are
// left in tests/e2e/out/.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { deflateSync } from "node:zlib";
import { unzipSync } from "fflate";
import service from "../../data/service.json" with { type: "json" };
import { outDir, startApp } from "./harness.mjs";

const TOKEN = "e2e-token-" + "m".repeat(30);

// A PNG of three flat colour areas on a transparent ground: a red disc, a blue square, a green bar.
function picturePng(size) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (bytes) => {
    let c = 0xffffffff;
    for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type, "latin1"), data]);
    const out = Buffer.alloc(12 + data.length);
    out.writeUInt32BE(data.length, 0);
    body.copy(out, 4);
    out.writeUInt32BE(crc(body), 8 + data.length);
    return out;
  };
  const rows = [];
  for (let y = 0; y < size; y++) {
    const row = Buffer.alloc(1 + size * 4);
    for (let x = 0; x < size; x++) {
      const u = x / size;
      const v = y / size;
      let rgba = [0, 0, 0, 0];
      if (v > 0.1 && v < 0.9 && u > 0.1 && u < 0.9) rgba = [250, 250, 250, 255];
      if ((u - 0.35) ** 2 + (v - 0.35) ** 2 < 0.04) rgba = [220, 30, 40, 255];
      if (u > 0.55 && u < 0.85 && v > 0.2 && v < 0.5) rgba = [30, 60, 200, 255];
      if (u > 0.2 && u < 0.8 && v > 0.65 && v < 0.8) rgba = [40, 170, 60, 255];
      row.set(rgba, 1 + x * 4);
    }
    rows.push(row);
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header.set([8, 6, 0, 0, 0], 8);
  const signature = Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]);
  return Buffer.concat([signature, chunk("IHDR", header), chunk("IDAT", deflateSync(Buffer.concat(rows))), chunk("IEND", Buffer.alloc(0))]);
}

// Notes every bridge call and the preview hash of each build; a saved file is kept in the page
// instead of going to the save dialog.
const RECORDER = `
  if (window.__calls) return true;
  window.__calls = [];
  window.__confirms = [];
  window.confirm = (text) => (window.__confirms.push(text), true);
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
        entry.mode = args.request?.mode;
        entry.edits = args.request?.edits?.length;
      } catch {}
    }
    window.__calls.push(entry);
    if (name === "save_artifact_binary") {
      entry.fileName = new TextDecoder().decode(Uint8Array.from(atob(init.headers["x-artifact-name"]), (c) => c.charCodeAt(0)));
      entry.bytes = toBase64(new Uint8Array(init.body));
      return Promise.resolve(new Response(JSON.stringify(entry.fileName), { headers: { "x-varnok-result": "json" } }));
    }
    const answer = real(input, init);
    answer.then((r) => r.clone().arrayBuffer()).then((buffer) => {
      entry.doneAt = performance.now();
      const bytes = new Uint8Array(buffer);
      if (name === "build_local_maker" && bytes[0] === 0x4b && bytes[3] === 0x4d) {
        const length = new DataView(buffer).getUint32(4, true);
        entry.previewHash = JSON.parse(new TextDecoder().decode(bytes.subarray(8, 8 + length))).previewHash;
      } else {
        entry.reply = new TextDecoder().decode(bytes.subarray(0, 160));
      }
    }, () => {});
    return answer;
  };
  // A field set as a paste would set it: one input event with the whole new value.
  window.__setField = (label, value) => {
    const field = [...document.querySelectorAll(".maker-studio label")].find((l) => l.querySelector("span")?.textContent === label);
    const input = field?.querySelector("select, textarea, input");
    if (!input) return false;
    Object.getOwnPropertyDescriptor(Object.getPrototypeOf(input), "value").set.call(input, String(value));
    input.dispatchEvent(new Event(input.tagName === "SELECT" ? "change" : "input", { bubbles: true }));
    window.__changedAt = performance.now();
    return true;
  };
  window.__giveFile = (selector, base64, name, type) => {
    const input = document.querySelector(selector);
    if (!input) return false;
    const data = new DataTransfer();
    data.items.add(new File([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))], name, { type }));
    input.files = data.files;
    input.dispatchEvent(new Event("change", { bubbles: true }));
    return true;
  };
  return true;`;

describe("the Maker studio", { timeout: 600000 }, () => {
  let app;
  const builds = () => app.execute("return window.__calls.filter((c) => c.name === 'build_local_maker').map(({ bytes, ...c }) => c);");
  const studio = () =>
    app.execute("const s = document.querySelector('.maker-studio'); return { revision: Number(s.dataset.revision), built: Number(s.dataset.builtRevision), busy: s.dataset.busy, parts: s.dataset.parts };");
  const counts = () => app.execute("return [...document.querySelectorAll('.maker-layer')].map((l) => Number(l.dataset.count));");
  const setField = (label, value) =>
    app.waitFor("return !!window.__setField(arguments[0], arguments[1]);", { args: [label, value], message: `the field "${label}"` });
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
  const settled = async () => {
    try {
      await app.waitFor(
        `const s = document.querySelector('.maker-studio');
         const b = [...document.querySelectorAll('.maker-export button')].find((x) => x.textContent === 'STL');
         return s.dataset.busy === 'false' && s.dataset.builtRevision === s.dataset.revision && b && !b.disabled;`,
        { timeout: 120000, message: "an idle studio with its STL export on" },
      );
    } catch (e) {
      const state = await app.execute(
        "return { lines: [...document.querySelectorAll('.maker-studio .build-console li')].slice(-4).map((l) => l.textContent), calls: window.__calls.slice(-4).map(({ bytes, ...c }) => c) };",
      );
      throw new Error(`${e.message}\n${JSON.stringify(state)}`);
    }
  };
  const savedAfter = async (press, { dialog = true, message }) => {
    const before = await app.execute("return window.__calls.filter((c) => c.name === 'save_artifact_binary').length;");
    await press();
    if (dialog) {
      await app.waitFor("return !!document.querySelector('.kv-device__primary:not([disabled])');", { message: "the print-device dialog" });
      await app.click(".kv-device__primary");
    }
    await app.waitFor(`return window.__calls.filter((c) => c.name === 'save_artifact_binary').length > ${before};`, { timeout: 120000, message });
    const file = await app.execute("return window.__calls.filter((c) => c.name === 'save_artifact_binary').at(-1);");
    return { name: file.fileName, bytes: Buffer.from(file.bytes, "base64") };
  };
  const run = (command, args) => execFileSync(command, args, { encoding: "utf8", stdio: ["ignore", "pipe", "pipe"] });

  before(async () => {
    mkdirSync(outDir, { recursive: true });
    app = await startApp();
    await app.waitFor("return document.querySelector('.launcher-page')", { message: "the launcher" });
    await app.setWindowRect({ width: 1500, height: 960 });
    const saved = await app.executeAsync(
      `const done = arguments[arguments.length - 1];
       fetch("varnok-ipc://localhost/save_service_connection", { method: "POST", headers: { "content-type": "application/json" },
         body: JSON.stringify({ connection: { url: arguments[0], token: arguments[1] } }) })
         .then((r) => done(r.headers.get("x-varnok-result")), (e) => done(String(e)));`,
      [service.serviceBaseUrl, TOKEN],
    );
    assert.equal(saved, "json");
    await app.execute("window.__old = true; location.reload(); return true;");
    await app.waitFor("return !window.__old && document.querySelector('.app-tile[aria-label=\"Maker · Studio ảnh\"]')", { message: "the reloaded launcher's Maker tile" });
    await app.execute(RECORDER);
    await app.click('.app-tile[aria-label="Maker · Studio ảnh"]');
    await app.waitFor("return !!document.querySelector('.maker-studio[data-active=\"true\"]');", { message: "the Maker studio" });
  });
  after(async () => {
    await app?.close();
  });

  it("builds a loaded PNG picture on the machine and shows it in the viewer", async () => {
    await app.waitFor("return window.__giveFile(arguments[0], arguments[1], 'hinh.png', 'image/png');", {
      args: ['input[aria-label="Ảnh nguồn Maker"]', picturePng(160).toString("base64")],
      message: "the picture input",
    });
    await settled();
    const done = await builds();
    assert.equal(done.length, 1, JSON.stringify(done));
    assert.equal(done[0].mode, "keychain");
    assert.ok((await studio()).parts.length > 0);
    await app.waitFor("return !!document.querySelector('.maker-main canvas') && document.querySelector('.maker-picture-image')?.complete;", {
      message: "the viewer and the shown picture",
    });
    assert.match(await app.execute("return document.querySelector('.maker-status').textContent;"), /hinh\.png · 160 × 160 px$/);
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
    await app.clickButton(".maker-tools", "Xóa mảng");
    // The middle of the blue square.
    await app.execute(`const img = document.querySelector('.maker-picture-image');
      const box = img.getBoundingClientRect();
      img.dispatchEvent(new MouseEvent('click', { bubbles: true, clientX: box.left + box.width * 0.7, clientY: box.top + box.height * 0.35 }));
      return true;`);
    await app.waitFor("return window.__calls.some((c) => c.name === 'build_local_maker' && c.edits === 1 && c.doneAt);", { message: "the build with the edit" });
    await settled();
    const after = (await builds()).at(-1);
    assert.equal(after.edits, 1);
    assert.ok(after.previewHash && after.previewHash !== before, JSON.stringify({ before, after }));
    assert.match(await app.execute("return document.querySelector('.maker-picture .maker-note').textContent;"), /^1 thao tác sửa/);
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

  it("builds the lego plate, the shoe charm and the dish", async () => {
    for (const mode of ["lego", "charm"]) {
      const before = (await builds()).length;
      await change("Sản phẩm Maker", mode);
      await settled();
      const made = (await builds()).slice(before);
      assert.deepEqual(made.map((b) => b.mode), [mode]);
      assert.ok((await studio()).parts.length > 0, mode);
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
    await shoot("maker-dish.png");
    await change("Sản phẩm Maker", "keychain");
    await settled();
  });

  it("exports an STL file that admesh and the slicer accept", async () => {
    const { revision } = await studio();
    const zip = await savedAfter(() => app.clickButton(".maker-export", "STL"), { message: "the STL file" });
    const base = `maker-keychain-r${revision}`;
    assert.equal(zip.name, `${base}.zip`);
    const stl = unzipSync(new Uint8Array(zip.bytes))[`${base}.stl`];
    assert.ok(stl, "the STL inside the printer's package");
    const file = path.join(outDir, "maker.stl");
    writeFileSync(file, stl);
    assert.match(run("admesh", [file]), /Total disconnected facets\s*:\s*0\s/);
    assert.match(run("prusa-slicer", ["--info", file]), /manifold = yes/);
  });

  it("saves the design and reopens it to the same preview", async () => {
    const hash = (await builds()).at(-1).previewHash;
    const file = await savedAfter(() => app.clickButton(".maker-actions", "Lưu Maker"), { dialog: false, message: "the design file" });
    assert.equal(file.name, "hinh.kvrmaker");
    const saved = JSON.parse(file.bytes.toString("utf8"));
    await change("Kích thước cạnh dài (mm)", 30);
    await settled();
    const before = (await builds()).length;
    await app.waitFor("return window.__giveFile(arguments[0], arguments[1], 'hinh.kvrmaker', 'application/json');", {
      args: ['input[aria-label="Mở thiết kế Maker"]', file.bytes.toString("base64")],
      message: "the design input",
    });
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
});
