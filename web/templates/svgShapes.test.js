// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";
import { svgShapesValue } from "./svgShapes.js";

describe("SVG shape values", () => {
  it("keep each filled shape with its holes and colour", () => {
    const svg = `<svg xmlns="http://www.w3.org/2000/svg"><path fill="#ffffff" d="M0 0 H10 V10 H0 Z M2 2 V8 H8 V2 Z"/><path fill="none" stroke="#000" d="M0 0 L5 5"/></svg>`;
    const [shape, ...rest] = JSON.parse(svgShapesValue(svg));
    expect(rest).toEqual([]);
    expect(shape.color).toBe("#ffffff");
    expect(shape.white).toBe(true);
    expect(shape.contours).toHaveLength(2);
  });

  // Whiteness is judged on the colour as written: 245 of 255 is above 0.95, 242 is not.
  it.each([
    ["#f5f5f5", true],
    ["#f2f2f2", false],
    ["#ffffff", true],
    ["#fffff0", false],
  ])("call %s white: %s", (fill, white) => {
    const [shape] = JSON.parse(svgShapesValue(`<svg xmlns="http://www.w3.org/2000/svg"><path fill="${fill}" d="M0 0 H10 V10 H0 Z"/></svg>`));
    expect([shape.color, shape.white]).toEqual([fill, white]);
  });

  it.each([
    ['<!DOCTYPE svg><svg xmlns="http://www.w3.org/2000/svg"/>', "SVG quá lớn hoặc có dữ liệu không được hỗ trợ."],
    ['<svg xmlns="http://www.w3.org/2000/svg"><path fill="none" d="M0 0 L1 1"/></svg>', "SVG cần có đường nét hoặc mảng hình để tạo mô hình."],
  ])("refuse %#", (svg, message) => {
    expect(() => svgShapesValue(svg)).toThrow(message);
  });
});
