// The picture assist in the real application, mounted on its own through the test switch: a
// small picture with a red square is enlarged by the native image command with the real
// enlargement network and comes back at twice its size, the square still where it was.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { startApp } from "./harness.mjs";

const SIDE = 16;

// White, with a red square over the middle half.
function fixture() {
  const bytes = Buffer.alloc(SIDE * SIDE * 4, 255);
  for (let y = 4; y < 12; y += 1) {
    for (let x = 4; x < 12; x += 1) bytes.set([220, 30, 30, 255], (y * SIDE + x) * 4);
  }
  return { width: SIDE, height: SIDE, rgba: bytes.toString("base64") };
}

describe("the picture assist", { timeout: 120000 }, () => {
  let app;
  before(async () => {
    app = await startApp();
    await app.waitFor("return document.querySelector('.studio-shell') && window.__varnokMounts", { message: "the shell and its automation mounts" });
    await app.execute("return window.__varnokMounts.imageAssist(arguments[0]);", [
      { image: fixture(), connection: { url: "https://service.invalid", token: "t".repeat(32) } },
    ]);
  });
  after(async () => {
    await app?.close();
  });

  it("enlarges a picture twice through the native command", async () => {
    await app.clickButton(".automation-mount", "Xử lý ảnh");
    const outcome = await app.waitFor(
      `const host = document.querySelector('.automation-mount');
       const alert = host.querySelector('[role=alert]');
       if (alert) return 'alert: ' + alert.textContent;
       return host.dataset.applied ?? false;`,
      { timeout: 60000, message: "the enlarged picture (or the panel's alert)" },
    );
    assert.equal(outcome, "32x32");
    const picture = await app.execute("return window.__varnokAssistResult;");
    const bytes = Buffer.from(picture.rgba, "base64");
    assert.equal(bytes.length, 32 * 32 * 4);
    const pixel = (x, y) => [...bytes.subarray((y * 32 + x) * 4, (y * 32 + x) * 4 + 4)];
    const [r, g, b] = pixel(16, 16);
    assert.ok(r > 150 && g < 100 && b < 100, `the square's middle stays red, got ${pixel(16, 16)}`);
    const [wr, wg, wb] = pixel(2, 2);
    assert.ok(wr > 200 && wg > 200 && wb > 200, `the corner stays white, got ${pixel(2, 2)}`);
    assert.equal(await app.execute("return document.querySelector('.automation-mount button.primary').textContent;"), "Xử lý ảnh");
  });
});
