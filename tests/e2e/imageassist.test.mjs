// The picture assist in the real application, mounted on its own through the test switch: a
// small picture with a red square is enlarged by the native image command with the real
// enlargement network and comes back at twice its size, the square still where it was; and a
// cut-out with one keep point clicked inside the red square of a blue picture leaves that square.
//
// The application runs from its own install: the executable beside a resource folder holding the
// build's runtime and enlargement networks plus the image tests' synthetic segmentation pair
// (made here with python3-onnx), whose masks are the picture's red pixels.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { copyFileSync, linkSync, mkdirSync, mkdtempSync, readdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { repoRoot, startApp, varnokBinary } from "./harness.mjs";

const SIDE = 16;

// A 16 x 16 picture of `ground`, with a red square over [4, 12) in both directions.
function fixture(ground) {
  const bytes = Buffer.alloc(SIDE * SIDE * 4);
  for (let y = 0; y < SIDE; y += 1) {
    for (let x = 0; x < SIDE; x += 1) {
      bytes.set(inSquare(x, y) ? [220, 30, 30, 255] : ground, (y * SIDE + x) * 4);
    }
  }
  return { width: SIDE, height: SIDE, rgba: bytes.toString("base64") };
}
const inSquare = (x, y) => x >= 4 && x < 12 && y >= 4 && y < 12;

// A hard link where the file system allows one (the build's files are large), else a copy; never
// a symbolic link, which the resource loader refuses.
function place(from, to) {
  try {
    linkSync(from, to);
  } catch {
    copyFileSync(from, to);
  }
}

// The executable beside a resource folder of its own: the build's resources and the pair.
function install(dir) {
  const bin = path.join(dir, "bin");
  const resources = path.join(bin, "resources");
  mkdirSync(resources, { recursive: true });
  const executable = path.join(bin, "varnok");
  place(varnokBinary, executable);
  const built = path.join(path.dirname(varnokBinary), "resources");
  for (const entry of readdirSync(built, { withFileTypes: true })) {
    const from = path.join(built, entry.name);
    const to = path.join(resources, entry.name);
    if (!entry.isDirectory()) {
      place(from, to);
      continue;
    }
    mkdirSync(to);
    for (const name of readdirSync(from)) place(path.join(from, name), path.join(to, name));
  }
  const models = path.join(dir, "models");
  execFileSync("/usr/bin/python3", [path.join(repoRoot, "tests", "support", "make_onnx_models.py"), models]);
  copyFileSync(path.join(models, "sam-encoder.onnx"), path.join(resources, "sam-vision_encoder_fp16.kvrpack"));
  copyFileSync(path.join(models, "sam-decoder-second.onnx"), path.join(resources, "sam-prompt_encoder_mask_decoder_fp16.kvrpack"));
  return executable;
}

// The applied picture of the panel in `host`, or the panel's alert, once either is there.
const outcome = (host) =>
  `const host = document.querySelector(${JSON.stringify(host)});
   const alert = host.querySelector('[role=alert]');
   if (alert) return 'alert: ' + alert.textContent;
   return host.dataset.applied ?? false;`;

describe("the picture assist", { timeout: 300000 }, () => {
  let app, dir;
  const connection = { url: "https://service.invalid", token: "t".repeat(32) };
  before(async () => {
    dir = mkdtempSync(path.join(tmpdir(), "varnok-e2e-assist-"));
    app = await startApp({ binary: install(dir) });
    await app.waitFor("return document.querySelector('.studio-shell') && window.__varnokMounts", { message: "the shell and its automation mounts" });
    // Two panels side by side: the first enlarges a white picture, the second cuts out a blue one.
    await app.execute(
      `window.__varnokMounts.imageAssist(arguments[0]);
       window.__varnokMounts.imageAssist(arguments[1]);
       const second = document.querySelectorAll('.automation-mount')[1];
       second.id = 'cut-out';
       second.style.left = '400px';
       return true;`,
      [
        { image: fixture([255, 255, 255, 255]), connection },
        { image: fixture([20, 40, 230, 255]), connection },
      ],
    );
  });
  after(async () => {
    await app?.close();
    if (dir) rmSync(dir, { recursive: true, force: true });
  });

  it("enlarges a picture twice through the native command", async () => {
    await app.clickButton(".automation-mount", "Xử lý ảnh");
    const applied = await app.waitFor(outcome(".automation-mount"), {
      timeout: 60000,
      message: "the enlarged picture (or the panel's alert)",
    });
    assert.equal(applied, "32x32");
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

  it("cuts out the red square from one keep point clicked inside it", async () => {
    // The action is picked and the point clicked as a person would: the driver clicks the option
    // and the picture's centre, which lies inside the square.
    await app.click("#cut-out option[value=sam]");
    await app.waitForEqual("return document.querySelector('#cut-out select').value;", "sam", { message: "the cut-out action" });
    await app.click("#cut-out .image-assist-picture img");
    await app.waitForEqual(
      "return document.querySelector('#cut-out .image-assist-count')?.textContent;",
      "1 / 32 điểm",
      { message: "one point on the picture" },
    );
    const dot = await app.execute(
      `const d = document.querySelector('#cut-out .image-assist-dot');
       return [d.dataset.label, parseFloat(d.style.left), parseFloat(d.style.top)];`,
    );
    assert.equal(dot[0], "1", "a keep point");
    assert.ok(inSquare((dot[1] / 100) * SIDE, (dot[2] / 100) * SIDE), `the point lies inside the square, got ${dot}`);

    await app.clickButton("#cut-out", "Xử lý ảnh");
    const applied = await app.waitFor(outcome("#cut-out"), { timeout: 60000, message: "the cut-out picture (or the panel's alert)" });
    assert.equal(applied, "16x16");
    const picture = await app.execute("return window.__varnokAssistResult;");
    const source = Buffer.from(fixture([20, 40, 230, 255]).rgba, "base64");
    const bytes = Buffer.from(picture.rgba, "base64");
    assert.equal(bytes.length, source.length);
    const wrong = [];
    for (let y = 0; y < SIDE; y += 1) {
      for (let x = 0; x < SIDE; x += 1) {
        const at = (y * SIDE + x) * 4;
        const got = [...bytes.subarray(at, at + 4)];
        const ok = inSquare(x, y) ? source.subarray(at, at + 4).equals(bytes.subarray(at, at + 4)) : got[3] === 0;
        if (!ok) wrong.push(`(${x}, ${y}): ${got}`);
      }
    }
    assert.deepEqual(wrong, [], "the square kept as it was, everything else transparent");
  });
});
