// The 3D viewer in the real application: a fixture scene mounted through the test-only hook,
// rendered by WebGL under Xvfb, and its screenshot checked for an actual picture.
import assert from "node:assert/strict";
import { mkdirSync, readFileSync } from "node:fs";
import path from "node:path";
import { inflateSync } from "node:zlib";
import { after, before, describe, it } from "node:test";
import { scenes } from "../../web/export/fixture-scenes.js";
import { outDir, startApp, waitUntil } from "./harness.mjs";

const shoot = (app, name) => app.paintedScreenshot(path.join(outDir, name));

// The scene draws its first frame only once software GL has compiled its shaders, which a busy
// machine can take seconds over: screenshots are taken until one shows more than the page's own
// few colours, and the count of the last one is answered.
async function shootScene(app, name) {
  let colours = 0;
  await waitUntil(
    async () => {
      colours = pngColours(readFileSync(await shoot(app, name))).colours;
      return colours > 50;
    },
    { interval: 250, message: `a rendered scene in ${name}` },
  ).catch(() => {});
  return colours;
}

// Distinct colours in an 8-bit RGB or RGBA PNG (the WebDriver screenshot format).
function pngColours(bytes) {
  let at = 8;
  let width = 0, height = 0, channels = 0;
  const idat = [];
  while (at < bytes.length) {
    const len = bytes.readUInt32BE(at);
    const type = bytes.toString("latin1", at + 4, at + 8);
    const data = bytes.subarray(at + 8, at + 8 + len);
    if (type === "IHDR") {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      channels = { 2: 3, 6: 4 }[data[9]];
      assert.equal(data[8], 8, "8-bit channels");
    }
    if (type === "IDAT") idat.push(data);
    at += 12 + len;
  }
  const raw = inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const prev = Buffer.alloc(stride);
  const row = Buffer.alloc(stride);
  const colours = new Set();
  for (let y = 0; y < height; y++) {
    const base = y * (stride + 1);
    const filter = raw[base];
    for (let x = 0; x < stride; x++) {
      const a = x >= channels ? row[x - channels] : 0;
      const b = prev[x];
      const c = x >= channels ? prev[x - channels] : 0;
      const v = raw[base + 1 + x];
      const p = a + b - c;
      const paeth = Math.abs(p - a) <= Math.abs(p - b) && Math.abs(p - a) <= Math.abs(p - c) ? a : Math.abs(p - b) <= Math.abs(p - c) ? b : c;
      row[x] = (v + [0, a, b, (a + b) >> 1, paeth][filter]) & 255;
    }
    for (let x = 0; x < stride; x += channels) colours.add((row[x] << 16) | (row[x + 1] << 8) | row[x + 2]);
    row.copy(prev);
  }
  return { width, height, colours: colours.size };
}

mkdirSync(outDir, { recursive: true });

describe("the 3D viewer", { timeout: 300000 }, () => {
  let app;
  before(async () => {
    app = await startApp();
  });
  after(async () => {
    await app?.close();
  });

  it("renders a fixture scene with WebGL", async () => {
    const webgl = await app.execute("const c = document.createElement('canvas'); return !!c.getContext('webgl2');");
    assert.equal(webgl, true, "WebGL 2 is available in the application's web view");
    const parts = scenes.multiPart.parts.map((p) => ({ ...p, triangles: Array.from(p.triangles) }));
    await app.waitFor("return typeof window.__varnokMountScene === 'function'", { message: "the scene mount" });
    await app.execute("return window.__varnokMountScene(arguments[0]);", [parts]);
    await app.waitFor("return !!document.querySelector('[data-testid=viewer] canvas')", { message: "the viewer's canvas" });
    const state = await app.execute(`
      const v = document.querySelector('[data-testid=viewer]');
      const c = v.querySelector('canvas');
      return { failed: v.textContent.includes('Không mở được vùng xem 3D.'), width: c.width, height: c.height };`);
    assert.equal(state.failed, false);
    assert.ok(state.width > 0 && state.height > 0);
    const colours = await shootScene(app, "viewer-fixture.png");
    assert.ok(colours > 50, `the screenshot shows a rendered scene (${colours} colours)`);
  });

  it("lays the scene out on the bed of the chosen printer", async () => {
    const parts = scenes.multiPart.parts.map((p) => ({ ...p, triangles: Array.from(p.triangles) }));
    await app.execute("return window.__varnokMountScene(arguments[0]);", [parts]);
    await app.clickButton("[data-testid=viewer]", "Bàn in");
    const summary = await app.waitFor("const s = document.querySelector('[data-testid=layout-summary]'); return s && s.textContent;", {
      message: "the layout summary",
    });
    assert.equal(summary, "1 bàn · lề 5 mm · cách 3 mm");
    const colours = await shootScene(app, "viewer-bed.png");
    assert.ok(colours > 50, `the screenshot shows the bed (${colours} colours)`);

    await app.clickButton("[data-testid=viewer]", "Chuẩn bị bàn in");
    await app.clickButton(".kv-modal", "Xếp bàn");
    const result = await app.waitFor("const m = document.querySelector('.kv-bedmap'); return m && m.querySelector('p')?.textContent;", {
      message: "the bed map's result",
    });
    assert.equal(result, "2 cụm · 1 bàn in");
    await shoot(app, "bed-layout-dialog.png");
  });
});

describe("the 3D viewer without WebGL", { timeout: 240000 }, () => {
  let app;
  before(async () => {
    app = await startApp();
  });
  after(async () => {
    await app?.close();
  });

  // WebGL works under Xvfb whatever the compositing setting, so the page is made to lose it: the
  // viewer then takes its failure path in the real web view.
  it("shows its failure text and keeps its toolbar off", async () => {
    await app.waitFor("return typeof window.__varnokMountScene === 'function'", { message: "the scene mount" });
    const parts = scenes.onePart.parts.map((p) => ({ ...p, triangles: Array.from(p.triangles) }));
    await app.execute(`
      const original = HTMLCanvasElement.prototype.getContext;
      HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
        return /webgl/.test(kind) ? null : original.call(this, kind, ...rest);
      };
      return window.__varnokMountScene(arguments[0]);`, [parts]);
    const result = await app.waitFor(`
      const v = document.querySelector('[data-testid=viewer]');
      return v && v.textContent.includes('Không mở được') && {
        text: v.querySelector('[role=alert]').textContent,
        canvas: !!v.querySelector('canvas'),
        enabled: [...v.querySelectorAll('[role=toolbar] button')].filter((b) => !b.disabled).length,
      };`, { message: "the viewer's failure text" });
    assert.deepEqual(result, {
      text: "Không mở được vùng xem 3D.Thiết kế vẫn được giữ. Thử mở lại ứng dụng để khôi phục vùng xem.",
      canvas: false,
      enabled: 0,
    });
    await shoot(app, "viewer-no-webgl.png");
  });
});

describe("the print-device dialog", { timeout: 240000 }, () => {
  let app;
  before(async () => {
    app = await startApp();
  });
  after(async () => {
    await app?.close();
  });

  it("loads as its own chunk and answers the chosen preset", async () => {
    await app.waitFor("return typeof window.__varnokChoosePrintDevice === 'function'", { message: "the print-device hook" });
    const before = await app.execute("return [...document.querySelectorAll('script')].map((s) => s.src).length;");
    await app.execute("return window.__varnokChoosePrintDevice('móc-khóa.3mf');");
    const title = await app.waitFor("const d = document.querySelector('.kv-device'); return d && d.textContent;", { message: "the print-device dialog" });
    assert.match(title, /Xuất file để in/);
    assert.match(title, /móc-khóa\.3mf/);
    const styled = await app.execute("return getComputedStyle(document.querySelector('.kv-device')).position;");
    assert.equal(styled, "fixed");
    await shoot(app, "print-device-dialog.png");
    await app.clickButton(".kv-device", "Tải file");
    const id = await app.waitFor("return window.__varnokPrintDevice;", { message: "the chosen preset" });
    assert.match(id, /^[0-9a-f]{16}$/);
    assert.equal(await app.execute("return localStorage.getItem('varnok-print-preset');"), id);
    await app.waitFor("return !document.querySelector('.kv-device');", { message: "the dialog to close" });
    assert.equal(before, 1);
  });
});
