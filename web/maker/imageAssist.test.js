import { describe, expect, it } from "vitest";
import { addPoint, assistBlocker, canRunAssist, checkAssistResult, pointAt } from "./imageAssist.js";

const rgbaOf = (width, height) => btoa("\0".repeat(width * height * 4));

describe("the result picture", () => {
  it("passes a picture whose bytes match its size", () => {
    const picture = { width: 8, height: 10, rgba: rgbaOf(8, 10) };
    expect(checkAssistResult({ ...picture, extra: 1 })).toEqual(picture);
  });

  it.each([
    ["1281 × 100", { width: 1281, height: 100, rgba: rgbaOf(1, 1) }],
    ["a 7-pixel side", { width: 7, height: 8, rgba: rgbaOf(7, 8) }],
    ["a side that is not whole", { width: 8.5, height: 8, rgba: rgbaOf(8, 8) }],
    ["one byte short", { width: 8, height: 8, rgba: btoa("\0".repeat(255)) }],
    ["no rgba text", { width: 8, height: 8 }],
    ["rgba over 8,800,000 characters", { width: 1280, height: 1280, rgba: "A".repeat(8800004) }],
    ["nothing", undefined],
  ])("refuses %s", (_, picture) => {
    expect(() => checkAssistResult(picture)).toThrow("Ảnh xử lý không hợp lệ");
  });
});

describe("when the assist may run", () => {
  const wide = { width: 700, height: 500 };
  const ready = { disabled: false, busy: false, service: {}, image: { width: 640, height: 100 }, action: "scale2x", points: [] };
  it.each([
    ["an enlargement of a 640-pixel side", {}, true],
    ["an enlargement of 700 × 500", { image: wide }, false],
    ["a cut-out of 700 × 500 with a keep point", { image: wide, action: "sam", points: [{ x: 1, y: 1, label: 1 }] }, true],
    ["a cut-out with remove points only", { action: "sam", points: [{ x: 1, y: 1, label: 0 }] }, false],
    ["a disabled panel", { disabled: true }, false],
    ["a busy panel", { busy: true }, false],
    ["no service", { service: null }, false],
    ["no picture", { image: null }, false],
  ])("%s", (_, change, expected) => {
    expect(canRunAssist({ ...ready, ...change })).toBe(expected);
  });
});

// A greyed "Xử lý ảnh" says why: every case that stops it has its own sentence.
describe("why the assist cannot run", () => {
  const ready = { disabled: false, busy: false, service: {}, image: { width: 640, height: 100 }, action: "scale2x", points: [] };
  it.each([
    ["no picture", { image: null }, /^Chọn ảnh nguồn/],
    ["no service", { service: null }, /^Chưa kết nối máy chủ dựng/],
    ["a studio that builds", { disabled: true }, /^Đang dựng mô hình/],
    ["a cut-out without a keep point", { action: "sam" }, /Giữ vật thể/],
    ["an enlargement of a 1040-pixel side", { image: { width: 1040, height: 1040 } }, /cạnh dài 1040 px.*640 px/],
    ["the assist at work", { busy: true }, /^$/],
  ])("%s", (_, change, reason) => {
    expect(assistBlocker({ ...ready, ...change })).toMatch(reason);
  });
  it("has nothing to say when the assist may run", () => expect(assistBlocker(ready)).toBeNull());
});

describe("points", () => {
  it("ignores a 33rd point", () => {
    let points = [];
    for (let i = 0; i < 33; i += 1) points = addPoint(points, { x: i, y: 0, label: 1 });
    expect(points).toHaveLength(32);
    expect(points[31].x).toBe(31);
  });

  it("maps a click to picture pixels, unrounded, and keeps it inside the picture", () => {
    const rect = { left: 10, top: 20, width: 200, height: 100 };
    const image = { width: 400, height: 300 };
    expect(pointAt(60, 45, rect, image, 0)).toEqual({ x: 100, y: 75, label: 0 });
    expect(pointAt(60.5, 20, rect, image, 1)).toEqual({ x: 101, y: 0, label: 1 });
    const edge = pointAt(500, -5, rect, image, 1);
    expect(edge.x).toBeLessThan(400);
    expect(edge.x).toBeGreaterThan(399.99);
    expect(edge.y).toBe(0);
  });
});
