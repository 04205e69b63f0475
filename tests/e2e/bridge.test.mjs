// The invoke bridge in the real application: the page's own wrapper (web/shell/invoke.js, its
// source run in the page) calls through varnok-ipc://localhost to the gate and the command table.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { createServer } from "node:http";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { repoRoot, startApp } from "./harness.mjs";

// The wrapper's module source as plain declarations, so that it can run inside an executed script.
const wrapper = readFileSync(path.join(repoRoot, "web", "shell", "invoke.js"), "utf8").replace(/^export /gm, "");

// Runs `calls` (an array of [name, args]) through invoke() and gives each outcome.
function callAll(app, calls) {
  return app.executeAsync(
    `${wrapper}
     const done = arguments[arguments.length - 1];
     (async () => {
       const out = [];
       for (const [name, args] of arguments[0]) {
         try { out.push({ ok: await invoke(name, args) }); } catch (e) { out.push({ rejected: e }); }
       }
       return { desktop: isDesktop(), out };
     })().then(done, (e) => done({ failed: String(e) }));`,
    [calls],
  );
}

describe("the command bridge", () => {
  let app;
  let foreign;
  before(async () => {
    app = await startApp();
    // A page of another origin, for the refusal check.
    foreign = createServer((_req, res) => {
      res.writeHead(200, { "content-type": "text/html; charset=utf-8" });
      res.end("<!doctype html><title>foreign</title>");
    });
    await new Promise((r) => foreign.listen(0, "127.0.0.1", r));
  });
  after(async () => {
    await app?.close();
    foreign?.close();
  });

  it("answers the page's calls: JSON answers, the version, not-built and unknown commands", async () => {
    const result = await callAll(app, [
      ["local_timetable_available", {}],
      ["plugin:app|version", {}],
      ["load_design", { kind: "maker", id: "x" }], // a task: answered from the pool through the main loop
      ["cancel_local_text", { jobId: "a" }],
      ["load_designs", {}],
      ["Load_design", {}],
      ["plugin:process|exit", {}],
    ]);
    assert.deepEqual(result, {
      desktop: true,
      out: [
        { ok: true },
        { ok: "0.1.3" },
        { rejected: { code: "NOT_AVAILABLE", message: "Lệnh `load_design` chưa có trong bản này." } },
        { rejected: "Lệnh `cancel_local_text` chưa có trong bản này." },
        { rejected: "Command load_designs not found" },
        { rejected: "Command Load_design not found" },
        { rejected: "plugin:process|exit not allowed on this window or origin" },
      ],
    });
  });

  it("refuses a page of a foreign origin, then still answers its own page", async () => {
    const { port } = foreign.address();
    await app.request("POST", "/url", { url: `http://127.0.0.1:${port}/` });
    await app.waitFor("return document.readyState === 'complete' && document.title === 'foreign'");
    const refused = await callAll(app, [
      ["local_timetable_available", {}],
      ["plugin:app|version", {}],
    ]);
    // The shell refuses both before the gate; the page cannot even read the refusal.
    assert.equal(refused.desktop, false); // the desktop flag is set on the shell's own pages only
    assert.equal(refused.out.length, 2);
    for (const outcome of refused.out) assert.ok(!("ok" in outcome), JSON.stringify(outcome));

    await app.request("POST", "/url", { url: "varnok://localhost/index.html" });
    await app.waitFor("return document.readyState === 'complete' && location.protocol === 'varnok:'");
    const back = await callAll(app, [["local_timetable_available", {}]]);
    assert.deepEqual(back, { desktop: true, out: [{ ok: true }] });
  });
});
