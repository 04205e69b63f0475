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

describe("the command bridge", { timeout: 300000 }, () => {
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

  it("answers the page's calls: JSON answers, the version, rejections and unknown commands", async () => {
    const result = await callAll(app, [
      ["local_timetable_available", {}],
      ["plugin:app|version", {}],
      ["load_design", { kind: "maker", id: "x" }], // a task: answered from the pool through the main loop
      ["cancel_local_maker", { jobId: "a" }],
      ["load_designs", {}],
      ["Load_design", {}],
      ["plugin:process|exit", {}],
    ]);
    assert.deepEqual(result, {
      desktop: true,
      out: [
        { ok: true },
        { ok: "0.1.3" },
        { rejected: { code: "INVALID_DESIGN", message: "Mã thiết kế không hợp lệ." } },
        { ok: null }, // a cancel with no job running
        { rejected: "Command load_designs not found" },
        { rejected: "Command Load_design not found" },
        { rejected: "plugin:process|exit not allowed on this window or origin" },
      ],
    });
  });

  it("stores a design and a resource blob through the real bridge", async () => {
    const id = "67e55044-10b1-426f-9247-bb680e5fe0c8";
    const record = {
      kind: "text", id, revision: 2, name: "Chữ", updatedAt: "2024-05-01T08:30:00+07:00",
      document: { schemaVersion: 1, id, revision: 2 },
    };
    const result = await app.executeAsync(
      `${wrapper}
       const done = arguments[arguments.length - 1];
       (async () => {
         const record = arguments[0];
         const saved = await invoke("checkpoint_design", { record });
         const listed = await invoke("list_designs");
         const loaded = await invoke("load_design", { kind: "text", id: record.id });
         const blob = new Uint8Array([0, 1, 2, 255, 254, 10, 13, 0]);
         const digest = new Uint8Array(await crypto.subtle.digest("SHA-256", blob));
         const hash = Array.from(digest, (b) => b.toString(16).padStart(2, "0")).join("");
         const written = await invokeRaw("write_resource_cache", blob, { "x-resource-hash": hash });
         const back = Array.from(new Uint8Array(await invoke("read_resource_cache", { hash })));
         let refused;
         try { await invokeRaw("write_resource_cache", blob); } catch (e) { refused = e; }
         return { saved, listed, loaded, written, back, refused };
       })().then(done, (e) => done({ failed: String(e && e.message || JSON.stringify(e)) }));`,
      [record],
    );
    assert.deepEqual(result, {
      saved: null,
      listed: [{ id, kind: "text", name: "Chữ", revision: 2, updatedAt: "2024-05-01T08:30:00+07:00" }],
      loaded: record,
      written: null,
      back: [0, 1, 2, 255, 254, 10, 13, 0],
      refused: { code: "INVALID_INPUT", message: "Thiếu hash tài nguyên" },
    });
  });

  it("refuses a page of a foreign origin, then still answers its own page", async () => {
    const { port } = foreign.address();
    await app.request("POST", "/url", { url: `http://127.0.0.1:${port}/` });
    await app.waitFor("return document.readyState === 'complete' && document.title === 'foreign'", { message: "the foreign page" });
    const refused = await callAll(app, [
      ["local_timetable_available", {}],
      ["plugin:app|version", {}],
    ]);
    // The shell refuses both before the gate; the page cannot even read the refusal.
    assert.equal(refused.desktop, false); // the desktop flag is set on the shell's own pages only
    assert.equal(refused.out.length, 2);
    for (const outcome of refused.out) assert.ok(!("ok" in outcome), JSON.stringify(outcome));

    await app.request("POST", "/url", { url: "varnok://localhost/index.html" });
    await app.waitFor("return document.readyState === 'complete' && location.protocol === 'varnok:'", { message: "the application's own page again" });
    const back = await callAll(app, [["local_timetable_available", {}]]);
    assert.deepEqual(back, { desktop: true, out: [{ ok: true }] });
  });
});
