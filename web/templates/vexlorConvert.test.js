import { describe, expect, it } from "vitest";
import { colourPalette } from "./palette.js";
import { convertMeshes, generatorRequest, removeHiddenFaces } from "./vexlorConvert.js";

// Two unit cubes side by side, as two parts of one mesh: they share the square at x = 1.
function cube(x0) {
  const c = (x, y, z) => [x0 + x, y, z];
  const quads = [
    [c(0, 0, 0), c(0, 1, 0), c(1, 1, 0), c(1, 0, 0)], [c(0, 0, 1), c(1, 0, 1), c(1, 1, 1), c(0, 1, 1)],
    [c(0, 0, 0), c(1, 0, 0), c(1, 0, 1), c(0, 0, 1)], [c(0, 1, 0), c(0, 1, 1), c(1, 1, 1), c(1, 1, 0)],
    [c(0, 0, 0), c(0, 0, 1), c(0, 1, 1), c(0, 1, 0)], [c(1, 0, 0), c(1, 1, 0), c(1, 1, 1), c(1, 0, 1)],
  ];
  return quads.flatMap(([a, b, cc, d]) => [...a, ...b, ...cc, ...a, ...cc, ...d]);
}

describe("the generator's meshes", () => {
  const palette = colourPalette({ base_color: "#ff0000", accent_color: "#00ff00" }, ["base_color", "accent_color"]);

  it("become centred parts with palette colours mapped back and role colours for uncoloured parts", () => {
    const meshes = [{ name: "Thân", layoutOffset: [10, 0, 5], parts: [
      { name: "Đế", color: palette.find((e) => e.key === "base_color").palette, positions: cube(0) },
      { name: "Viền", role: "accent", positions: cube(1) },
    ] }, { name: "Móc", positions: cube(5) }];
    const { parts, measurements } = convertMeshes(meshes, [palette[1], palette[0]], false);
    expect(parts.map((p) => [p.name, p.color, p.assembly])).toEqual([
      ["base_color:Đế", "#ff0000", "mesh-0"], ["accent_color:Viền", "#00ff00", "mesh-0"], ["base_color:Móc", "#ff0000", "mesh-1"],
    ]);
    expect(measurements).toEqual({ rong: 7, cao: 1, day: 6 });
    expect(convertMeshes([{ name: "x", parts: [{ positions: cube(0), role: "accent" }] }], [], false).parts[0].color).toBe("#8b5cf6");
  });

  it("read parts painted in a colour-map colour as that key's parts, in the user's colour", () => {
    const values = { base_color: "#ff0000", part_color_1: "#123456", size: 3 };
    const build = { requestId: "r", params: { ...values, kind: "gift" }, values, font: null, colorMap: { part_color_1: "#ABCDEF" }, colorKeys: ["base_color", "part_color_1"] };
    const { message, palette: read } = generatorRequest(build);
    expect(message.params).toMatchObject({ base_color: "#010001", part_color_1: "#ABCDEF", size: 3, kind: "gift" });
    const meshes = [{ name: "Quà", parts: [{ name: "Nơ", color: "#abcdef", positions: cube(0) }, { name: "Hộp", color: "#010001", positions: cube(1) }] }];
    expect(convertMeshes(meshes, read, false).parts.map((p) => [p.name, p.color])).toEqual([
      ["part_color_1:Nơ", "#123456"], ["base_color:Hộp", "#ff0000"],
    ]);
  });

  it.each([
    [[], "Mẫu không có hình học."],
    [[{ positions: [0, 0, 0] }], "Lưới không hợp lệ."],
    [[{ positions: [0, 0, 0, 1, 0, 0, 0, 1e6, 0] }], "Tọa độ không hợp lệ."],
    [[{ positions: [0, 0, 0, 1, 0, 0, 0, NaN, 0] }], "Tọa độ không hợp lệ."],
  ])("%# are refused with %s", (meshes, message) => {
    expect(() => convertMeshes(meshes, [], false)).toThrow(message);
  });

  it("lose the faces where two parts of one assembly touch, in the preview only", () => {
    const { parts } = convertMeshes([{ parts: [{ name: "a", positions: cube(0) }, { name: "b", positions: cube(1) }] }], [], true);
    const shown = removeHiddenFaces(parts);
    expect(shown.map((p) => p.triangles.length / 9)).toEqual([10, 10]);
    expect(parts.map((p) => p.triangles.length / 9)).toEqual([12, 12]);
    // Parts of different assemblies keep everything.
    const apart = convertMeshes([{ positions: cube(0) }, { positions: cube(1) }], [], true).parts;
    expect(removeHiddenFaces(apart).map((p) => p.triangles.length / 9)).toEqual([12, 12]);
  });
});
