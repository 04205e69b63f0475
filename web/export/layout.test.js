import { describe, expect, it } from "vitest";
import { partsBounds } from "./bounds.js";
import { box, part } from "./fixture-scenes.js";
import { groupByAssembly, groupParts } from "./grouping.js";
import { automaticLayout, gridCopies, printerLayout, shelfLayout, shownParts } from "./layout.js";

const block = (w, d, at = [0, 0, 0], h = 4) => [part("p", "#e8784c", box(at, [w, d, h]))];
const opts = (extra = {}) => ({ bed: 256, gap: 3, margin: 5, copies: 1, rotate: false, ...extra });
const group = (name, w, d, at) => ({ name, plate: 0, parts: block(w, d, at) });
const lowCorner = (object) => partsBounds(object.parts).lo;

describe("grid copies", () => {
  it("fits ten 40 x 30 mm copies on one 256 mm plate in rows of five", () => {
    const layout = gridCopies(block(40, 30, [7, -3, 2]), opts({ copies: 10 }));
    expect(layout.plates).toBe(1);
    expect(layout.placements.slice(4, 6).map((p) => [p.x, p.y])).toEqual([[5 + 4 * 43, 5], [5, 38]]);
    expect(layout.objects.map((o) => o.name).slice(0, 2)).toEqual(["Mẫu 1", "Mẫu 2"]);
    expect(lowCorner(layout.objects[5])).toEqual([5, 38, 0]);
  });

  it("spills copies onto further plates", () => {
    const layout = gridCopies(block(100, 100), opts({ copies: 5 }));
    expect(layout.plates).toBe(2);
    expect(layout.placements.map((p) => p.plate)).toEqual([0, 0, 0, 0, 1]);
  });

  it("turns the footprint a quarter turn when asked", () => {
    const layout = gridCopies(block(40, 30, [10, 10, 0]), opts({ rotate: true }));
    expect(layout.placements[0]).toMatchObject({ width: 30, height: 40, rotated: true });
    const b = partsBounds(layout.objects[0].parts);
    expect([b.lo[0], b.lo[1], b.width, b.height]).toEqual([5, 5, 30, 40]);
  });

  it.each([
    ["101 copies", block(10, 10), opts({ copies: 101 }), "Thông số bàn in ngoài giới hạn."],
    ["a fractional copy count", block(10, 10), opts({ copies: 1.5 }), "Thông số bàn in ngoài giới hạn."],
    ["a bed under 80 mm", block(10, 10), opts({ bed: 79 }), "Thông số bàn in ngoài giới hạn."],
    ["a margin over 30 mm", block(10, 10), opts({ margin: 31 }), "Thông số bàn in ngoài giới hạn."],
    ["a gap that is not a number", block(10, 10), opts({ gap: NaN }), "Thông số bàn in ngoài giới hạn."],
    ["a flat strip", [part("p", "#fff000", [0, 0, 0, 10, 0, 0, 0, 0, 1])], opts(), "Mô hình cần có chiều rộng và dài."],
    ["a part wider than the usable area", block(250, 10), opts(), "Mẫu vượt vùng in. Tăng bàn in hoặc giảm kích thước mẫu."],
    ["too many triangles once copied", [{ name: "p", color: "#ffffff", triangles: Float32Array.from({ length: 9 * 10001 }, (_, i) => i % 7) }], opts({ copies: 100 }), "Bộ sao chép vượt một triệu tam giác. Giảm số lượng."],
    ["no parts", [], opts(), "Chưa có mô hình."],
  ])("refuses %s", (_, parts, options, message) => {
    expect(() => gridCopies(parts, options)).toThrow(message);
  });
});

describe("shelf layout", () => {
  it("packs groups in rows, then onto new plates, copies outermost", () => {
    const groups = [group("A", 100, 60, [50, 50, 0]), group("B", 100, 60)];
    const layout = shelfLayout(groups, opts({ copies: 3, bed: 220 }));
    expect(layout.objects.map((o) => o.name)).toEqual(["A · 1", "B · 1", "A · 2", "B · 2", "A · 3", "B · 3"]);
    expect(layout.placements.map((p) => [p.plate, p.x, p.y])).toEqual([
      [0, 5, 5], [0, 108, 5], [0, 5, 68], [0, 108, 68], [0, 5, 131], [0, 108, 131],
    ]);
    const tall = shelfLayout(groups, opts({ copies: 4, bed: 220 }));
    expect(tall.plates).toBe(2);
    expect(tall.placements[6]).toMatchObject({ plate: 1, x: 5, y: 5 });
    expect(lowCorner(tall.objects[3])).toEqual([108, 68, 0]);
  });

  it("keeps group names as they are for one copy", () => {
    expect(shelfLayout([group("Cụm 1", 10, 10)], opts()).objects[0].name).toBe("Cụm 1");
  });

  it.each([
    ["no groups", [], opts(), "Chưa có cụm để xếp bàn."],
    ["101 copies", [group("A", 10, 10)], opts({ copies: 101 }), "Số bản sao cần từ 1 đến 100."],
    ["zero copies", [group("A", 10, 10)], opts({ copies: 0 }), "Số bản sao cần từ 1 đến 100."],
    ["a group too large for the bed", [group("A", 300, 10)], opts(), "Mẫu vượt vùng in. Tăng bàn in hoặc giảm kích thước mẫu."],
  ])("refuses %s", (_, groups, options, message) => {
    expect(() => shelfLayout(groups, options)).toThrow(message);
  });
});

describe("automatic and printer layouts", () => {
  it("refuses a 300 mm part on a 256 mm bed before packing", () => {
    expect(() => automaticLayout([group("A", 300, 20)], 256)).toThrow(
      "Một khối liền vượt kích thước bàn in. Cần xoay, giảm kích thước hoặc cắt nhỏ.",
    );
  });

  it.each([
    ["a bed under 80 mm", [group("A", 10, 10)], 70, "Thông số bàn in không hợp lệ."],
    ["no groups", [], 256, "Thông số bàn in không hợp lệ."],
  ])("refuses %s", (_, groups, bed, message) => {
    expect(() => automaticLayout(groups, bed)).toThrow(message);
  });

  it.each([
    [[10, 10], 5],
    [[250, 20], 3],
    [[256, 20], 0],
  ])("narrows the margin for a %j footprint to %d mm", ([w, d], margin) => {
    const layout = automaticLayout([group("A", w, d)], 256);
    expect(layout).toMatchObject({ margin, gap: 3 });
  });

  it("moves the layout 21 mm right of an 18 x 28 mm corner zone", () => {
    const layout = printerLayout([group("A", 20, 20), group("B", 20, 20)], "Bambu Lab P1S", 256, 256);
    expect(layout.placements.map((p) => p.x)).toEqual([26, 49]);
    expect(lowCorner(layout.objects[0])).toEqual([26, 5, 0]);
  });

  it.each(["Bambu Lab A1", "Anycubic Kobra 3", "No such printer"])("leaves %s layouts where they are", (model) => {
    expect(printerLayout([group("A", 20, 20)], model, 256).placements[0].x).toBe(5);
  });

  it("shows one plate, or all plates side by side 20 mm apart", () => {
    const layout = gridCopies(block(100, 100), opts({ copies: 5 }));
    expect(shownParts(layout.objects, 256, 1)).toHaveLength(1);
    const all = shownParts(layout.objects, 256, -1);
    expect(all).toHaveLength(5);
    expect(partsBounds([all[4]]).lo[0]).toBe(5 + 276);
  });
});

describe("grouping", () => {
  it("groups whole assemblies when every part names one", () => {
    const parts = [
      part("a", "#ffffff", box([0, 0, 0], [1, 1, 1]), { assembly: "x" }),
      part("b", "#ffffff", box([50, 0, 0], [1, 1, 1]), { assembly: "y" }),
      part("c", "#ffffff", box([90, 0, 0], [1, 1, 1]), { assembly: "x" }),
    ];
    const groups = groupParts(parts);
    expect(groups.map((g) => [g.name, g.parts.map((p) => p.name)])).toEqual([["Cụm 1", ["a", "c"]], ["Cụm 2", ["b"]]]);
    expect(groupByAssembly([parts[0], part("d", "#ffffff", box([0, 0, 0], [1, 1, 1]))])).toBeNull();
  });

  it.each([
    ["overlapping footprints form one group", [0, 0, 0], [5, 5, 3], 1],
    ["touching footprints form one group", [0, 0, 0], [10, 5, 0], 1],
    ["islands 1 mm apart form two groups", [0, 0, 0], [11, 0, 0], 2],
  ])("%s", (_, a, b, count) => {
    // One part holding two separate boxes (b stacked above a when they overlap, so no shared corner).
    const parts = [part("p", "#ffffff", [...box(a, [10, 10, 2]), ...box(b, [10, 10, 2])])];
    const groups = groupParts(parts);
    expect(groups).toHaveLength(count);
    expect(groups.flatMap((g) => g.parts).every((p) => p.triangles.length === 12 * 9)).toBe(true);
  });

  it("joins the islands of different parts when they overlap", () => {
    const parts = [part("a", "#ffffff", box([0, 0, 0], [10, 10, 2])), part("b", "#000000", box([2, 2, 2], [4, 4, 1]))];
    expect(groupParts(parts).map((g) => g.parts.length)).toEqual([2]);
  });

  it("refuses more than 2000 loose pieces", () => {
    const many = Array.from({ length: 2001 }, (_, i) => box([i * 2, 0, 0], [1, 1, 1])).flat();
    expect(() => groupParts([part("p", "#ffffff", many)])).toThrow(
      "Mẫu có quá nhiều mảnh rời để tự xếp. Hãy dùng dữ liệu cụm của mẫu.",
    );
  });
});
