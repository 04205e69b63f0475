import { describe, expect, it } from "vitest";
import { partsBounds } from "./bounds.js";
import { box, part } from "./fixture-scenes.js";
import { pageStl } from "./stl.js";

describe("bounds of parts", () => {
  it.each([
    ["no parts", [], "Chưa có mô hình."],
    ["a part without triangles", [part("a", "#ffffff", [])], "Mô hình không hợp lệ."],
    ["a float count off nine", [part("a", "#ffffff", [0, 0, 0, 1, 0, 0, 0, 1])], "Mô hình không hợp lệ."],
    ["a coordinate that is not finite", [part("a", "#ffffff", [0, 0, 0, 1, 0, 0, 0, NaN, 0])], "Tọa độ mô hình không hợp lệ."],
    ["an infinite coordinate", [part("a", "#ffffff", [0, 0, 0, Infinity, 0, 0, 0, 1, 0])], "Tọa độ mô hình không hợp lệ."],
  ])("refuses %s", (_, parts, message) => {
    expect(() => partsBounds(parts)).toThrow(message);
  });

  it("refuses more than a million triangles in all, counting every part", () => {
    const half = { name: "a", color: "#ffffff", triangles: { length: 9 * 500_001 } };
    expect(() => partsBounds([half, half])).toThrow("Mô hình vượt một triệu tam giác.");
  });

  it("answers the box over every part", () => {
    const b = partsBounds([part("a", "#fff000", box([1, 2, 3], [4, 5, 6])), part("b", "#fff000", box([-1, 0, 0], [1, 1, 1]))]);
    expect(b).toMatchObject({ lo: [-1, 0, 0], hi: [5, 7, 9], width: 6, height: 7, triangles: 24 });
  });
});

describe("page STL", () => {
  it("writes 84 + 50 n bytes with a zero header, the count and each facet in part order", () => {
    const parts = [part("a", "#ffffff", box([0, 0, 0], [10, 10, 10])), part("b", "#000000", box([20, 0, 0], [1, 2, 3]))];
    const bytes = pageStl(parts);
    expect(bytes.length).toBe(84 + 50 * 24);
    expect(bytes.subarray(0, 80).every((b) => b === 0)).toBe(true);
    const view = new DataView(bytes.buffer);
    expect(view.getUint32(80, true)).toBe(24);
    // First facet of the first box: (0,0,0) (10,10,0) (10,0,0), facing down.
    const facet = Array.from({ length: 12 }, (_, k) => view.getFloat32(84 + 4 * k, true));
    expect(facet).toEqual([0, 0, -1, 0, 0, 0, 10, 10, 0, 10, 0, 0]);
    expect(view.getUint16(84 + 48, true)).toBe(0);
    // The 13th facet starts the second part.
    expect(view.getFloat32(84 + 12 * 50 + 12, true)).toBe(20);
  });

  it("gives a degenerate triangle the zero normal", () => {
    const bytes = pageStl([part("a", "#ffffff", [0, 0, 0, 1, 1, 1, 2, 2, 2])]);
    const view = new DataView(bytes.buffer);
    expect([0, 4, 8].map((o) => view.getFloat32(84 + o, true))).toEqual([0, 0, 0]);
  });

  it("applies the bounds refusals", () => {
    expect(() => pageStl([])).toThrow("Chưa có mô hình.");
  });
});
