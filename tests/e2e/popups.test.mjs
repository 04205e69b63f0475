// The new-window policy in the real application: the page opens a window only for about:blank
// and the sign-in service, and a second web view cannot call commands.
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { after, before, describe, it } from "node:test";
import { startApp } from "./harness.mjs";

describe("sign-in popups", { timeout: 300000 }, () => {
  let app;
  before(async () => {
    app = await startApp();
  });
  after(async () => {
    await app?.close();
  });

  // window.open needs a user gesture, so each attempt is a real click on a button.
  async function openByClick(url) {
    await app.execute(
      `const b = document.createElement('button');
       b.id = 'open-popup'; b.textContent = 'open';
       b.onclick = () => { window.__popup = window.open(arguments[0], '_blank', 'width=520,height=640'); };
       document.getElementById('open-popup')?.remove();
       document.body.append(b);`,
      [url],
    );
    const el = await app.request("POST", "/element", { using: "css selector", value: "#open-popup" });
    await app.request("POST", `/element/${Object.values(el)[0]}/click`, {});
    return app.waitFor("return window.__popup === undefined ? null : { opened: window.__popup !== null };", { message: `window.open of ${url} to answer` });
  }

  const cases = [
    ["about:blank", true],
    ["https://puter.com/action/sign-in", true],
    ["https://auth.puter.com:8443/", true],
    ["about:blank#x", false],
    ["http://puter.com/", false],
    ["https://user:pw@puter.com/", false],
    ["https://evilputer.com/", false],
    ["varnok://localhost/index.html", false],
  ];
  for (const [url, opened] of cases) {
    it(`${opened ? "opens" : "refuses"} ${url}`, async () => {
      await app.execute("window.__popup = undefined;");
      assert.deepEqual(await openByClick(url), { opened });
      await app.execute("window.__popup && window.__popup.close();");
    });
  }

  it("keeps a popup on the sign-in service: other navigations are cancelled", async () => {
    await app.execute("window.__popup = undefined;");
    assert.deepEqual(await openByClick("about:blank"), { opened: true });
    // A page that would load if the navigation went ahead: it must never be asked for.
    let requests = 0;
    const server = createServer((_req, res) => {
      requests++;
      res.end("<!doctype html><title>elsewhere</title>");
    });
    await new Promise((r) => server.listen(0, "127.0.0.1", r));
    try {
      await app.execute("window.__popup.location.href = arguments[0];", [`http://127.0.0.1:${server.address().port}/`]);
      await new Promise((r) => setTimeout(r, 700));
      assert.equal(await app.execute("return window.__popup.location.href;"), "about:blank");
      assert.equal(requests, 0);
    } finally {
      server.close();
    }
    await app.execute("window.__popup.close();");
  });

  it("refuses commands from the popup's web view at the gate", async () => {
    await app.execute("window.__popup = undefined;");
    assert.deepEqual(await openByClick("about:blank"), { opened: true });
    // An about:blank popup shares the opener's origin, so only the gate stands in the way.
    const answer = await app.executeAsync(`
      const done = arguments[arguments.length - 1];
      window.__popup.fetch('varnok-ipc://localhost/load_design', {
        method: 'POST', headers: { 'content-type': 'application/json' }, body: '{"kind":"maker","id":"x"}',
      }).then(async (r) => done({ result: r.headers.get('x-varnok-result'), body: await r.json() }), (e) => done(String(e)));`);
    assert.deepEqual(answer, { result: "error", body: "Cửa sổ ngoài không được truy cập dữ liệu thiết kế." });
    await app.execute("window.__popup.close();");
  });
});
