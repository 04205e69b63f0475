// Start-up failures end the process with status 101 and one line on stderr, before any window.
import assert from "node:assert/strict";
import { mkdirSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import path from "node:path";
import { describe, it } from "node:test";
import { appEnv, makeDataHome, runVarnok } from "./harness.mjs";

describe("start-up", { timeout: 300000 }, () => {
  const cases = [
    {
      name: "without a display",
      prepare: (home) => appEnv(home, { DISPLAY: "", WAYLAND_DISPLAY: "" }),
      stderr: /^Không khởi chạy được Varnok\.: /,
    },
    {
      name: "when a plain file takes the data root's place",
      prepare: (home) => {
        writeFileSync(path.join(home, "vn.korvane.studio"), "not a folder");
        return appEnv(home);
      },
      stderr: /^Failed to setup app: error encountered during setup hook: .+/,
    },
    {
      name: "when a file stands where a parent folder should be",
      prepare: (home) => {
        writeFileSync(path.join(home, "blocked"), "");
        return appEnv(path.join(home, "blocked", "deeper"));
      },
      stderr: /^Failed to setup app: error encountered during setup hook: .+/,
    },
  ];
  for (const c of cases) {
    it(`fails with status 101 ${c.name}`, async () => {
      const home = makeDataHome();
      try {
        const { code, stderr } = await runVarnok({ env: c.prepare(home) });
        assert.equal(code, 101);
        assert.match(stderr.trim(), c.stderr);
        assert.equal(stderr.trim().split("\n").length, 1, stderr);
      } finally {
        rmSync(home, { recursive: true, force: true });
      }
    });
  }

  it("keeps the contents of an existing data root", async () => {
    const { startApp } = await import("./harness.mjs");
    const home = makeDataHome();
    const root = path.join(home, "vn.korvane.studio");
    mkdirSync(path.join(root, "designs"), { recursive: true });
    writeFileSync(path.join(root, "designs", "keep.txt"), "kept");
    const app = await startApp({ dataHome: home });
    try {
      await app.waitFor("return document.querySelector('#root h1')", { message: "the page's heading" });
      assert.deepEqual(readdirSync(path.join(root, "designs")), ["keep.txt"]);
    } finally {
      await app.close();
      rmSync(home, { recursive: true, force: true });
    }
  });
});
