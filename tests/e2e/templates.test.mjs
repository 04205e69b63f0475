// Template pages in the real application against a stand-in of the maker's service on this
// machine: the library downloads a pack, a SCAD template builds with the pinned OpenSCAD
// runtime, and its 3MF export opens in PrusaSlicer. A runtime that differs from its pin is refused
// and never cached. Screenshots are left in tests/e2e/out/.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, describe, it } from "node:test";
import { startTemplateService } from "../support/template-service.mjs";
import { outDir, startApp } from "./harness.mjs";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The page may reach a stand-in service only on the port its content-security policy names; a
// run of this file elsewhere on the machine may hold it for a while.
async function serviceOnPolicyPort(options) {
  const end = Date.now() + 180000;
  for (;;) {
    try {
      return await startTemplateService({ port: 4318, ...options });
    } catch (e) {
      if (e.code !== "EADDRINUSE") throw e;
      if (Date.now() > end) throw new Error("port 4318 stayed in use: another run of the template tests?");
      await sleep(200);
    }
  }
}

const shoot = (app, name) => app.paintedScreenshot(path.join(outDir, name));

// Cache Storage lives under the cache folder, which outlives a test's data directory: each
// application gets its own. The mounted button renders a moment after the mount call.
async function openLibrary(service) {
  const cacheHome = mkdtempSync(path.join(tmpdir(), "varnok-e2e-cache-"));
  let app;
  try {
    app = await startApp({ env: { VARNOK_SERVICE_ORIGIN: service.origin, XDG_CACHE_HOME: cacheHome } });
  } catch (e) {
    rmSync(cacheHome, { recursive: true, force: true });
    throw e;
  }
  const close = app.close.bind(app);
  app.close = async () => {
    await close();
    rmSync(cacheHome, { recursive: true, force: true });
  };
  try {
    await app.waitFor("return typeof window.__varnokMounts?.templateLibrary === 'function'", { message: "the automation mounts" });
    await app.execute("return window.__varnokMounts.templateLibrary({ app: 'maker' });");
    await app.clickButton(".automation-mount", "Kho mẫu");
  } catch (e) {
    await app.close();
    throw e;
  }
  return app;
}

const cacheNames = (app) =>
  app.executeAsync("const done = arguments[arguments.length - 1]; (globalThis.caches ? caches.keys() : Promise.resolve(['no Cache Storage'])).then(done, (e) => done(String(e)));");

describe("template pages against the service stand-in", { timeout: 600000 }, () => {
  let app;
  let service;
  after(async () => {
    await app?.close();
    await service?.close();
  });

  it("lists the service's pack, builds a SCAD template and saves a 3MF that PrusaSlicer opens", async () => {
    service = await serviceOnPolicyPort();
    app = await openLibrary(service);
    const names = await app.waitFor(
      "const n = [...document.querySelectorAll('.template-card__name')].map((e) => e.textContent); return n.length && n;",
      { timeout: 30000, message: "the pack's template cards" },
    );
    assert.deepEqual(names, ["Bảng tên SCAD"]);
    assert.ok(service.requests.every((r) => !r.credentials), "packs and runtimes go out without credentials");
    await shoot(app, "template-library.png");

    await app.press(".template-card__open");
    const status = await app.waitFor(
      `const s = document.querySelector('[data-testid=template-status]');
       const alert = document.querySelector('[data-testid=template-editor] [role=alert]');
       if (alert) return 'alert: ' + alert.textContent;
       return s && s.textContent.endsWith('mm') && s.textContent;`,
      { timeout: 240000, interval: 250, message: "the template's built size (or its alert)" },
    );
    assert.match(status, /^40 × 18 × 4,2 mm$/);
    const fetched = service.requests.map((r) => r.url).filter((u) => u.startsWith("/template-runtime/"));
    assert.deepEqual(fetched.sort(), ["/template-runtime/scad-20261008.wasm", "/template-runtime/scad-font.ttf"]);
    assert.ok((await cacheNames(app)).includes("varnok-scad-runtime-v1"));
    await sleep(800);
    await shoot(app, "template-scad-editor.png");

    // The save command is the native dialog's business; here the bytes it would get are kept.
    await app.execute(`const real = window.fetch;
      window.fetch = async (url, init) => {
        if (String(url).endsWith('/save_artifact_binary')) {
          const bytes = new Uint8Array(await new Response(init.body).arrayBuffer());
          let binary = ''; for (const b of bytes) binary += String.fromCharCode(b);
          window.__saved = { name: init.headers['x-artifact-name'], base64: btoa(binary) };
          return new Response(JSON.stringify('/tmp/saved.3mf'), { headers: { 'x-varnok-result': 'json' } });
        }
        return real(url, init);
      }; return true;`);
    await app.clickButton("[data-testid=template-editor]", "3MF");
    await app.waitFor("return !!document.querySelector('.kv-device__primary:not([disabled])')", { timeout: 20000, message: "the print-device dialog" });
    await app.press(".kv-device__primary:not([disabled])");
    const saved = await app.waitFor("return window.__saved", { timeout: 120000, message: "the saved 3MF" });
    assert.match(Buffer.from(saved.name, "base64").toString("utf8"), /^Bảng tên SCAD.*\.3mf$/);
    const dir = mkdtempSync(path.join(tmpdir(), "varnok-e2e-3mf-"));
    const file = path.join(dir, "plate.3mf");
    writeFileSync(file, Buffer.from(saved.base64, "base64"));
    const info = execFileSync("prusa-slicer", ["--info", file], { encoding: "utf8", stdio: ["ignore", "pipe", "pipe"] });
    mkdirSync(outDir, { recursive: true });
    writeFileSync(path.join(outDir, "template-scad.info.txt"), info);
    // One object of two closed coloured parts: the base, 40 mm wide, and the two letters on it.
    assert.match(info, /size_x = 40\.0+\nsize_y = 18\.0+\nsize_z = 3\.0+/);
    assert.match(info, /number_of_parts = +2/);
    assert.doesNotMatch(info, /manifold = no/);
    assert.match(info, /min_z = 3\.0+\n(.*\n)*max_z = 4\.2/);
  });

  it("refuses a runtime that differs from its pin and keeps it out of the cache", async () => {
    await app?.close();
    await service?.close();
    service = await serviceOnPolicyPort({ tamper: "runtime" });
    app = await openLibrary(service);
    await app.waitFor("return document.querySelector('.template-card__open')", { timeout: 30000, message: "the pack's template card" });
    await app.press(".template-card__open");
    const alert = await app.waitFor("const a = document.querySelector('[data-testid=template-editor] [role=alert]'); return a && a.textContent;", {
      timeout: 60000,
      message: "the editor's alert",
    });
    assert.equal(alert, "Bộ dựng chưa tải đúng, vui lòng thử lại.");
    const cached = await app.executeAsync(`const done = arguments[arguments.length - 1];
      caches.open('varnok-scad-runtime-v1').then((c) => c.keys()).then((k) => done(k.map((r) => r.url)), (e) => done(String(e)));`);
    assert.ok(!cached.some((u) => u.endsWith(".wasm")), `no WebAssembly cached: ${cached}`);
    await shoot(app, "template-runtime-refused.png");
  });
});
