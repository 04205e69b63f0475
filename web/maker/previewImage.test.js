// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { pictureCanvas, previewDataUrl, previewDataUrlSync } from "./previewImage.js";

const picture = (fill = 0, width = 8, height = 8) => ({ width, height, rgba: btoa(String.fromCharCode(...new Array(width * height * 4).fill(fill))) });

// A canvas that records what it was given and makes one PNG per call.
let drawn, blobs, failBlob;
function fakeCanvas() {
  const canvas = {
    getContext: () => ({
      createImageData: (w, h) => ({ data: new Uint8ClampedArray(w * h * 4) }),
      putImageData: (image) => drawn.push(image.data[0]),
    }),
    toBlob: (done) => {
      blobs += 1;
      setTimeout(() => done(failBlob ? null : new Blob([`png${blobs}`], { type: "image/png" })), 0);
    },
    toDataURL: () => `data:image/png;base64,sync${drawn.at(-1)}`,
  };
  return canvas;
}

describe("preview pictures as image addresses", () => {
  beforeEach(() => {
    drawn = [];
    blobs = 0;
    failBlob = false;
    const create = document.createElement.bind(document);
    vi.spyOn(document, "createElement").mockImplementation((tag) => (tag === "canvas" ? fakeCanvas() : create(tag)));
  });
  afterEach(() => vi.restoreAllMocks());

  it("converts a picture once, and shares the conversion under way with an equal picture", async () => {
    const a = picture(1);
    const b = picture(1);
    const [first, second] = await Promise.all([previewDataUrl(a), previewDataUrl(b)]);
    expect(first).toMatch(/^data:image\/png;base64,/);
    expect(second).toBe(first);
    expect(await previewDataUrl(a)).toBe(first);
    expect(previewDataUrlSync(b)).toBe(first);
    expect(blobs).toBe(1);
    expect(await previewDataUrl(picture(2))).not.toBe(first);
    expect(blobs).toBe(2);
  });

  it("forgets a failed conversion, so the next try starts anew", async () => {
    failBlob = true;
    await expect(previewDataUrl(picture(3))).rejects.toThrow("Không tạo được ảnh xem trước");
    failBlob = false;
    await expect(previewDataUrl(picture(3))).resolves.toMatch(/^data:image\/png/);
    expect(blobs).toBe(2);
  });

  it.each([
    ["a side below 8", { ...picture(), width: 7 }, "Kích thước ảnh không hợp lệ"],
    ["a side above 1280", { width: 1281, height: 8, rgba: "" }, "Kích thước ảnh không hợp lệ"],
    ["a fractional side", { ...picture(), height: 8.5 }, "Kích thước ảnh không hợp lệ"],
    ["too few bytes", { ...picture(), height: 9 }, "Dữ liệu ảnh không hợp lệ"],
    ["text that is no Base64", { ...picture(), rgba: "%%%" }, "Dữ liệu ảnh không hợp lệ"],
  ])("refuses %s", (_name, p, message) => {
    expect(() => pictureCanvas(p)).toThrow(message);
  });

  it("refuses a canvas without a 2-D context", () => {
    document.createElement.mockImplementation(() => ({ getContext: () => null }));
    expect(() => pictureCanvas(picture())).toThrow("Không đọc được ảnh");
  });
});
