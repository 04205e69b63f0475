import { describe, expect, it } from "vitest";
import { addPoint, assistBlocker, canRunAssist, checkAssistResult, followTiles, pointAt, tilesText } from "./imageAssist.js";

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

describe("the tiles of a running enlargement", () => {
  // Counts read at the given milliseconds, followed from nothing.
  const follow = (reads) => reads.reduce((view, [at, count]) => followTiles(view, count, at), null);

  it.each([
    ["the first count, before any tile has been seen to end", [[500, { done: 0, total: 40 }]], "0/40 ô"],
    ["ten tiles in 6 s, read again 1 s later", [[0, { done: 0, total: 40 }], [6000, { done: 10, total: 40 }], [7000, { done: 10, total: 40 }]], "10/40 ô · còn khoảng 17 giây"],
    ["a count first seen part way", [[0, { done: 5, total: 40 }], [2000, { done: 10, total: 40 }]], "10/40 ô · còn khoảng 12 giây"],
    ["the first tile's warm-up left out once another has ended", [[0, { done: 0, total: 10 }], [6000, { done: 1, total: 10 }], [7000, { done: 3, total: 10 }]], "3/10 ô · còn khoảng 4 giây"],
    ["minutes for a long wait", [[0, { done: 0, total: 40 }], [10000, { done: 2, total: 40 }]], "2/40 ô · còn khoảng 3 phút"],
    ["a tile that runs past its pace", [[0, { done: 0, total: 4 }], [1000, { done: 1, total: 4 }], [9000, { done: 1, total: 4 }]], "1/4 ô · còn khoảng 1 giây"],
    ["the last tile done", [[0, { done: 0, total: 4 }], [3000, { done: 4, total: 4 }]], "4/4 ô"],
  ])("%s", (_, reads, shown) => {
    expect(tilesText(follow(reads))).toBe(shown);
  });

  it.each([
    ["null (no such job)", null],
    ["a job with no tiles to count", { done: 0, total: 0 }],
    ["more done than there are", { done: 5, total: 4 }],
    ["a count that is not whole", { done: 1.5, total: 4 }],
    ["a text", "3/4"],
  ])("keeps the view for %s", (_, count) => {
    const view = follow([[0, { done: 1, total: 4 }]]);
    expect(followTiles(view, count, 500)).toBe(view);
    expect(followTiles(null, count, 500)).toBeNull();
  });
});
