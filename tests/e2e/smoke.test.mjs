import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { startApp } from "./harness.mjs";

describe("the main window", { timeout: 300000 }, () => {
  let app;
  before(async () => {
    app = await startApp();
  });
  after(async () => {
    await app?.close();
  });

  it("renders the page from the embedded table", async () => {
    const page = await app.waitFor(
      `const h = document.querySelector('#root .brand-name');
       return h && { href: location.href, title: document.title, brand: h.textContent, lang: document.documentElement.lang };`,
      { message: "the shell's brand" },
    );
    assert.deepEqual(page, { href: "varnok://localhost/index.html", title: "Varnok", brand: "Varnok", lang: "vi" });
  });

  it("loads images from its own origin and refuses connections the policy does not name", async () => {
    const result = await app.executeAsync(`
      const done = arguments[arguments.length - 1];
      const violations = [];
      document.addEventListener('securitypolicyviolation', (e) => violations.push(e.violatedDirective));
      const img = new Image();
      img.onload = () => fetch('http://127.0.0.1:4319/').then(() => 'admitted', () => 'refused')
        .then((loopback) => setTimeout(() => done({ logo: img.naturalWidth, loopback, violations }), 50));
      img.onerror = () => done('logo failed');
      img.src = '/brand/varnok-logo.svg';`);
    assert.deepEqual(result, { logo: 64, loopback: "refused", violations: ["connect-src"] });
  });

  it("answers a path it does not hold with the page's document", async () => {
    await app.request("POST", "/url", { url: "varnok://localhost/maker" });
    const brand = await app.waitFor("const h = document.querySelector('#root .brand-name'); return h && h.textContent;", { message: "the shell's brand" });
    assert.equal(brand, "Varnok");
  });

  it("enforces the content-security policy: no eval, WebAssembly compiles", async () => {
    const result = await app.execute(`
      let evalRefused = false;
      try { (0, eval)('1'); } catch (e) { evalRefused = true; }
      // The smallest valid module: magic and version.
      const wasm = new WebAssembly.Module(new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0]));
      return { evalRefused, wasm: wasm instanceof WebAssembly.Module, secure: window.isSecureContext };`);
    assert.deepEqual(result, { evalRefused: true, wasm: true, secure: true });
  });

  it("opens at 1366 x 850 and cannot be made smaller than 800 x 600", async () => {
    const inner = "return [window.innerWidth, window.innerHeight];";
    assert.deepEqual(await app.execute(inner), [1366, 850]);
    // The page learns of a new window size a few frames after the window manager does.
    for (const [rect, expected] of [
      [{ width: 1000, height: 700 }, [1000, 700]],
      [{ width: 400, height: 300 }, [800, 600]],
    ]) {
      await app.setWindowRect(rect);
      await app.waitForEqual(inner, expected, { timeout: 10000, message: `the page's size after asking for ${rect.width} x ${rect.height}` });
    }
  });
});
