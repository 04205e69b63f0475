import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { unzipSync } from "fflate";
import { afterAll, describe, expect, it } from "vitest";
import { labelFiles, labelPrefix, labelZip, labelZipName, prefixOfFile } from "./label-export.js";
import { LABEL_DEFAULTS, splitLabels } from "./label-split.js";

const dir = mkdtempSync(path.join(tmpdir(), "kvr-labels-"));
afterAll(() => rmSync(dir, { recursive: true, force: true }));

// A transparent (or plain white) sheet with filled rectangles [x, y, w, h] in dark ink.
function sheet(width, height, rects, background = [0, 0, 0, 0]) {
  const data = new Uint8Array(width * height * 4);
  for (let i = 0; i < width * height; i += 1) data.set(background, i * 4);
  for (const [x0, y0, w, h] of rects) {
    for (let y = y0; y < y0 + h; y += 1) for (let x = x0; x < x0 + w; x += 1) data.set([30, 60, 200, 255], (y * width + x) * 4);
  }
  return { width, height, data };
}

const identify = (file) => execFileSync("identify", ["-format", "%w %h %[channels]", file], { encoding: "utf8", stdio: ["ignore", "pipe", "pipe"] });

describe("label split", () => {
  it.each([
    // A 12 × 12 letter (an anchor, 144 pixels) and an 8 × 8 one of the same label, 50 px apart:
    // one box with the default join of 60; 70 px apart they stay two.
    ["letters 50 px apart join", [[20, 20, 12, 12], [82, 20, 8, 8]], {}, [{ x: 8, y: 8, width: 94, height: 36, pixels: 208 }]],
    ["letters 70 px apart stay two", [[20, 20, 12, 12], [102, 20, 8, 8]], {},
      [{ x: 8, y: 8, width: 36, height: 36, pixels: 144 }, { x: 90, y: 8, width: 32, height: 32, pixels: 64 }]],
    // Two anchors never merge, however close; without any anchor every blob is one.
    ["two anchors stay apart", [[20, 20, 12, 12], [40, 20, 12, 12]], { padding: 0 },
      [{ x: 20, y: 20, width: 12, height: 12, pixels: 144 }, { x: 40, y: 20, width: 12, height: 12, pixels: 144 }]],
    ["without an anchor every blob is a label", [[20, 20, 8, 8], [40, 20, 8, 8]], { padding: 0 },
      [{ x: 20, y: 20, width: 8, height: 8, pixels: 64 }, { x: 40, y: 20, width: 8, height: 8, pixels: 64 }]],
    // A small blob takes the nearest box; one out of reach starts a box that later blobs count.
    ["a small blob joins the nearest box within reach", [[20, 20, 12, 12], [52, 22, 5, 5], [160, 20, 5, 5], [170, 20, 5, 5]], {},
      [{ x: 8, y: 8, width: 61, height: 36, pixels: 169 }, { x: 148, y: 8, width: 39, height: 29, pixels: 50 }]],
    ["dust below the filter are dropped", [[20, 20, 12, 12], [100, 60, 4, 4]], { join: 0 }, [{ x: 8, y: 8, width: 36, height: 36, pixels: 144 }]],
    ["padding is clipped to the picture", [[0, 0, 10, 10]], { padding: 500 }, [{ x: 0, y: 0, width: 200, height: 100, pixels: 100 }]],
    ["boxes come sorted by y, then x", [[150, 60, 10, 10], [10, 60, 10, 10], [80, 5, 10, 10]], { padding: 0, join: 0 },
      [{ x: 80, y: 5, width: 10, height: 10, pixels: 100 }, { x: 10, y: 60, width: 10, height: 10, pixels: 100 }, { x: 150, y: 60, width: 10, height: 10, pixels: 100 }]],
  ])("%s", (_, rects, options, boxes) => {
    expect(splitLabels(sheet(200, 100, rects), { ...LABEL_DEFAULTS, ...options })).toEqual(boxes);
  });

  it("splits a white sheet without transparency only when the corner colour is taken away", () => {
    const white = sheet(200, 100, [[20, 20, 12, 12], [120, 20, 12, 12]], [255, 255, 255, 255]);
    expect(splitLabels(white, LABEL_DEFAULTS)).toEqual([{ x: 0, y: 0, width: 200, height: 100, pixels: 20000 }]);
    expect(splitLabels(white, { ...LABEL_DEFAULTS, backgroundTolerance: 30 })).toHaveLength(2);
  });

  it("follows diagonal neighbours", () => {
    const img = sheet(40, 40, []);
    for (let i = 0; i < 30; i += 1) img.data.set([0, 0, 0, 255], (i * 40 + i) * 4);
    expect(splitLabels(img, { ...LABEL_DEFAULTS, padding: 0 })).toEqual([{ x: 0, y: 0, width: 30, height: 30, pixels: 30 }]);
  });

  it.each([
    [{ width: 0, height: 1, data: new Uint8Array(0) }, {}, "Ảnh không hợp lệ hoặc vượt quá 16 triệu pixel"],
    [{ width: 4001, height: 4000, data: { length: 4001 * 4000 * 4 } }, {}, "Ảnh không hợp lệ hoặc vượt quá 16 triệu pixel"],
    [{ width: 2, height: 2, data: new Uint8Array(15) }, {}, "Ảnh không hợp lệ hoặc vượt quá 16 triệu pixel"],
    [sheet(2, 2, []), { join: -1 }, "Thông số không hợp lệ: join"],
    [sheet(2, 2, []), { alpha: 0 }, "Thông số ảnh ngoài giới hạn"],
    [sheet(2, 2, []), { padding: 501 }, "Thông số ảnh ngoài giới hạn"],
  ])("refuses %#", (image, options, message) => {
    expect(() => splitLabels(image, { ...LABEL_DEFAULTS, ...options })).toThrow(message);
  });

  it("refuses a sheet of more than 5000 blobs", () => {
    const rects = [];
    for (let i = 0; i < 5001; i += 1) rects.push([(i % 100) * 4, Math.floor(i / 100) * 4, 2, 2]);
    expect(() => splitLabels(sheet(400, 204, rects), { ...LABEL_DEFAULTS, minPixels: 1 })).toThrow("Ảnh quá nhiều mảnh. Hãy tăng bộ lọc mảnh vụn.");
  });
});

describe("label files", () => {
  it.each([
    ["a typed prefix", labelPrefix, "Nhãn shop/A 1", "Nhãn-shop-A-1"],
    ["a blank prefix", labelPrefix, "", "nhan"],
    ["a picked picture", prefixOfFile, "Tem dán (A).v2.png", "Tem-dán--A--v2"],
    ["a picture without extension", prefixOfFile, "tem_01", "tem_01"],
    ["a picture named only by its extension", prefixOfFile, ".png", "nhan"],
    // 171 bytes of three-byte letters, so that "-nhan.zip" still fits the 180 bytes of a saved name.
    ["a long Vietnamese picture name", prefixOfFile, `${"ẩ".repeat(90)}.png`, "ẩ".repeat(57)],
  ])("names the labels after %s", (_, name, text, prefix) => {
    expect(name(text)).toBe(prefix);
  });

  it("writes each box scaled as a PNG named by prefix and number, and zips them all", () => {
    const image = sheet(200, 100, [[20, 20, 12, 12], [102, 20, 12, 30]]);
    const boxes = splitLabels(image, LABEL_DEFAULTS);
    const prefix = labelPrefix("Nhãn shop/A 1");
    const files = labelFiles(image, boxes, 4, prefix);
    expect(files.map((f) => f.name)).toEqual(["Nhãn-shop-A-1-001.png", "Nhãn-shop-A-1-002.png"]);
    const sizes = files.map((f) => {
      const file = path.join(dir, f.name);
      writeFileSync(file, f.bytes);
      return identify(file);
    });
    expect(sizes).toEqual([`${36 * 4} ${36 * 4} srgba`, `${36 * 4} ${54 * 4} srgba`]);
    // The label's ink sits 12 px (the padding) in, at four times the size.
    const pixel = execFileSync("convert", [path.join(dir, files[0].name), "-format", "%[pixel:p{47,47}] %[pixel:p{48,48}]", "info:"], { encoding: "utf8", stdio: ["ignore", "pipe", "pipe"] });
    expect(pixel).toMatch(/^srgba\(0,0,0,0\) srgba\(30,60,200,1\)$/);
    expect(labelZipName(prefix)).toBe("Nhãn-shop-A-1-nhan.zip");
    expect(Object.keys(unzipSync(labelZip(files)))).toEqual(files.map((f) => f.name));
  });

  it.each([
    [Array(501).fill({ x: 0, y: 0, width: 1, height: 1 }), 1, "Quá 500 nhãn, hãy tăng bộ lọc"],
    [[{ x: 0, y: 0, width: 2000, height: 1001 }], 4, "Tổng ảnh xuất quá lớn. Hãy chọn 1× hoặc giảm số nhãn."],
  ])("refuses %#", (boxes, scale, message) => {
    expect(() => labelFiles(sheet(1, 1, []), boxes, scale, "nhan")).toThrow(message);
  });
});
