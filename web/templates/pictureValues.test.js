// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";
import { greyBytes, photosValue, scaledSize } from "./pictureValues.js";

const file = (type, size = 100) => ({ type, size });
const decodeAs = (width, height) => async () => ({ width, height, draw: (w, h) => new Uint8Array(w * h * 4).fill(255) });

describe("photo values", () => {
  it("scale to 320 pixels on the longer side without enlarging, and turn to grey on white", async () => {
    expect(scaledSize(1280, 640)).toEqual({ width: 320, height: 160 });
    expect(scaledSize(200, 100)).toEqual({ width: 200, height: 100 });
    expect(scaledSize(3200, 20)).toEqual({ width: 320, height: 10 });
    expect([...greyBytes(new Uint8Array([255, 0, 0, 255, 0, 0, 0, 0]))]).toEqual([54, 255]);
    const value = await photosValue([file("image/png"), file("image/webp")], decodeAs(640, 320));
    const [first, second] = value.split("|");
    expect(first.startsWith("320,160,")).toBe(true);
    expect(atob(first.split(",")[2]).length).toBe(320 * 160);
    expect(second).toBe(first);
  });

  it.each([
    [[], "Chọn từ 1 đến 4 ảnh."],
    [Array(5).fill(file("image/png")), "Chọn từ 1 đến 4 ảnh."],
    [[file("image/gif")], "Chọn ảnh PNG, JPG hoặc WebP không quá 10 MB."],
    [[file("image/png", 10 * 1024 * 1024 + 1)], "Chọn ảnh PNG, JPG hoặc WebP không quá 10 MB."],
    [[file("image/jpeg")], "Chọn ảnh PNG, JPG hoặc WebP không quá 10 MB.", async () => Promise.reject(new DOMException("The source image could not be decoded."))],
  ])("refuse %#", async (files, message, decode = decodeAs(10, 10)) => {
    await expect(photosValue(files, decode)).rejects.toThrow(message);
  });

  it("refuse a picture of more than 64 million pixels", async () => {
    await expect(photosValue([file("image/jpeg")], decodeAs(10000, 6401))).rejects.toThrow("Ảnh vượt kích thước hỗ trợ.");
  });
});
