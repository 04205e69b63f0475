// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";
import { avoidExcludedArea, centreOnPrinter } from "./placement.js";

const U1_AREA = ["0.5x1", "270.5x1", "270.5x271", "0.5x271"];
const SQUARE = ["0x0", "256x0", "256x256", "0x256"];
const ZONE = ["0x0", "18x0", "18x28", "0x28"];

// A model of boxes given by their corners, each one object with an optional item transform.
function model(objects, { components = "" } = {}) {
  const body = objects
    .map(([id, [x0, y0, z0], [x1, y1, z1]]) =>
      `<object id="${id}" type="model"><mesh><vertices>` +
      `<vertex x="${x0}" y="${y0}" z="${z0}"/><vertex x="${x1}" y="${y1}" z="${z1}"/><vertex x="${x0}" y="${y1}" z="${z0}"/>` +
      `</vertices><triangles><triangle v1="0" v2="1" v3="2"/></triangles></mesh></object>`)
    .join("");
  const items = objects.map(([id, , , transform]) => `<item objectid="${id}"${transform ? ` transform="${transform}"` : ""}/>`).join("");
  return `<?xml version="1.0" encoding="UTF-8"?>\n<model unit="millimeter" xmlns="http://schemas.microsoft.com/3dmanufacturing/core/2015/02"><resources>${body}${components}</resources><build>${items}</build></model>`;
}

const transforms = (xml) => [...xml.matchAll(/<item[^>]*transform="([^"]*)"/g)].map((m) => m[1].split(" ").map(Number));
const translation = (m) => m.slice(9);

describe("centre on printer", () => {
  it("puts the footprint centre at the area's centre and the model on the bed", () => {
    const xml = centreOnPrinter(model([["1", [10, 20, 5], [30, 60, 9]]]), U1_AREA, "270.05");
    expect(xml.startsWith('<?xml version="1.0" encoding="UTF-8"?>\n<model')).toBe(true);
    expect(transforms(xml)).toEqual([[1, 0, 0, 0, 1, 0, 0, 0, 1, 115.5, 96, -5]]);
  });

  it("follows nested components and the item transform, rounding to six decimals", () => {
    const components =
      `<object id="2" type="model"><components><component objectid="1" transform="1 0 0 0 1 0 0 0 1 100 0 0"/></components></object>`;
    const source = model([["1", [0, 0, 0], [10, 10, 10]]], { components }).replace(
      '<item objectid="1"/>',
      '<item objectid="2" transform="0 1 0 -1 0 0 0 0 1 0 0 0.3333333333"/>',
    );
    const [m] = transforms(centreOnPrinter(source, SQUARE, "256"));
    // Turned a quarter: x' = -y, y' = x; the box spans x -10..0, y 100..110, z 0.33..10.33.
    expect(m.slice(0, 9)).toEqual([0, 1, 0, -1, 0, 0, 0, 0, 1]);
    expect(translation(m)).toEqual([133, 23, 0]);
  });

  it.each([
    ["text that is not XML", "<model", SQUARE, "Mô hình 3MF không hợp lệ."],
    ["an area point that is malformed", model([["1", [0, 0, 0], [1, 1, 1]]]), ["0x0", "ax1"], "Kích thước bàn in không hợp lệ."],
    ["an empty area", model([["1", [0, 0, 0], [1, 1, 1]]]), [], "Kích thước bàn in không hợp lệ."],
    ["a transform of eleven numbers", model([["1", [0, 0, 0], [1, 1, 1], "1 0 0 0 1 0 0 0 1 0 0"]]), SQUARE, "Vị trí mô hình 3MF không hợp lệ."],
    ["an item naming no object", model([["1", [0, 0, 0], [1, 1, 1]]]).replace('objectid="1"/>', 'objectid="9"/>'), SQUARE, "Không tìm thấy khối hình học trong file 3MF."],
    ["a component cycle", model([]).replace("</resources>", '<object id="3"><components><component objectid="3"/></components></object></resources>').replace("<build>", '<build><item objectid="3"/>'), SQUARE, "Liên kết hình học 3MF không hợp lệ."],
    ["no build items", model([]), SQUARE, "File 3MF không có hình học để in."],
    ["a model wider than the bed", model([["1", [0, 0, 0], [300, 10, 10]]]), SQUARE, "Mô hình vượt kích thước máy in đã chọn. Hãy đổi máy hoặc chia bàn in trước khi xuất."],
    ["a model taller than the printer", model([["1", [0, 0, 0], [10, 10, 256.02]]]), SQUARE, "Mô hình vượt kích thước máy in đã chọn. Hãy đổi máy hoặc chia bàn in trước khi xuất."],
    ["a vertex that is not a number", model([["1", [0, 0, 0], ["x", 1, 1]]]), SQUARE, "Tọa độ hình học không hợp lệ."],
  ])("refuses %s", (_, xml, area, message) => {
    expect(() => centreOnPrinter(xml, area, "256")).toThrow(message);
  });
});

describe("avoid excluded area", () => {
  const settings = (...plates) =>
    `<?xml version="1.0" encoding="UTF-8"?>\n<config>${plates
      .map((ids) => `<plate>${ids.map((id) => `<model_instance><metadata key="object_id" value="${id}"/></model_instance>`).join("")}</plate>`)
      .join("")}</config>`;

  it("moves a plate reaching into the zone into the largest free strip, right of it", () => {
    const source = model([["1", [5, 5, 2], [45, 25, 6]]]);
    const out = avoidExcludedArea(source, null, SQUARE, ZONE, "250");
    // Strip right of the zone grown by 3 mm: x 21..256, centre 138.5; y centre 128.
    expect(transforms(out)).toEqual([[1, 0, 0, 0, 1, 0, 0, 0, 1, 113.5, 113, -2]]);
    expect(out).toContain(`<item objectid="1" transform="1 0 0 0 1 0 0 0 1 113.5 113 -2"/>`);
    expect(out.replace(/<item[^>]*>/, "")).toBe(source.replace(/<item[^>]*>/, ""));
  });

  it("reads an excluded area written as one text with semicolons like a list", () => {
    const source = model([["1", [5, 5, 0], [45, 25, 6]]]);
    expect(avoidExcludedArea(source, null, SQUARE, "0x0;18x0;18x28;0x28", "250")).toBe(
      avoidExcludedArea(source, null, SQUARE, ZONE, "250"),
    );
  });

  it("leaves plates that are clear of the zone, and moves each plate as a whole", () => {
    const source = model([
      ["1", [100, 100, 0], [120, 120, 5]],
      ["2", [5, 5, 0], [15, 15, 5]],
      ["3", [30, 5, 0], [40, 15, 5]],
    ]);
    const out = avoidExcludedArea(source, settings(["1"], ["2", "3"]), SQUARE, ZONE, "250");
    const moved = transforms(out).map(translation);
    expect(moved).toEqual([[116, 118, 0], [116, 118, 0]]);
    expect(out).toContain('<item objectid="1"/>');
  });

  it.each([
    ["two points", ["0x0", "18x28"]],
    ["ten points", Array.from({ length: 10 }, (_, i) => `${i}x0`)],
    ["nothing", undefined],
  ])("answers the model unchanged for an area of %s", (_, excluded) => {
    const source = model([["1", [5, 5, 0], [45, 25, 6]]]);
    expect(avoidExcludedArea(source, null, SQUARE, excluded, "250")).toBe(source);
  });

  it.each([
    ["a malformed point", model([["1", [5, 5, 0], [45, 25, 6]]]), ["0x0", "18x0", "18y28"], "Vùng cấm của máy in không hợp lệ."],
    ["a plate too large for any free strip", model([["1", [0, 0, 0], [250, 250, 6]]]), ZONE, "Bố trí không vừa vùng in an toàn của máy. Giảm số mẫu trên mỗi bàn hoặc xếp lại với lề lớn hơn."],
    ["a component naming no object", model([]).replace("</resources>", '<object id="3"><components><component objectid="8"/></components></object></resources>').replace("<build>", '<build><item objectid="3"/>'), ZONE, "Liên kết mô hình không hợp lệ."],
  ])("refuses %s", (_, xml, excluded, message) => {
    expect(() => avoidExcludedArea(xml, null, SQUARE, excluded, "250")).toThrow(message);
  });
});
