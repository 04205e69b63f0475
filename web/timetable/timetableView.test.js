import { describe, expect, it } from "vitest";
import { TIMETABLE_DEFAULTS } from "../storage/catalogs.js";
import { bedFor, printersFor, recolourParts, takeStickers, timetableConsoleVocabulary } from "./timetableView.js";
import { settingLines } from "../maker/consoleLines.js";

const part = (name, color = "#000000") => ({ name, color, triangles: new Float32Array(9) });
const MAU = { ...TIMETABLE_DEFAULTS.mau, nen: "#112233", lop: "#445566", theMon: "#ABCDEF", buoi: ["#aa0000", "", "#00aa00"] };

describe("recolourParts", () => {
  it.each([
    ["Bảng nền", MAU, "#112233"],
    ["Bảng (nguyên khối)", MAU, "#112233"],
    ["Lớp mặt", MAU, "#445566"],
    ["Thẻ môn học", MAU, "#ABCDEF"],
    ["Đế nhãn buổi", MAU, MAU.nhan],
    ["Lớp buổi sáng", MAU, "#aa0000"],
    ["Lớp buổi chiều", MAU, "#112233"], // an empty session entry falls back to the board colour
    ["Lớp buổi tối", MAU, "#00aa00"],
    ["Lớp buổi sáng", { ...MAU, buoi: "#ffffff" }, "#112233"], // no array: the board colour
    ["Sticker", MAU, "#000000"], // other names keep their colour
    ["Bảng nền", { ...MAU, nen: "red" }, "#000000"], // not a colour: kept
    ["Bảng nền", { ...MAU, nen: "#12345" }, "#000000"],
    ["Bảng nền", undefined, "#000000"],
  ])("%s with %j becomes %s", (name, mau, colour) => {
    expect(recolourParts([part(name)], mau)[0].color).toBe(colour);
  });

  it("keeps the part itself, triangles and all, when nothing changes", () => {
    const same = part("Bảng nền", "#112233");
    const [out] = recolourParts([same], MAU);
    expect(out).toBe(same);
    const [moved] = recolourParts([part("Bảng nền")], MAU);
    expect(moved.triangles).toBeInstanceOf(Float32Array);
  });
});

describe("bedFor", () => {
  it.each([
    ["u1", 270],
    ["bambu", 256],
    [undefined, 256],
  ])("%s gives %d mm", (machine, bed) => expect(bedFor(machine)).toBe(bed));
});

describe("takeStickers", () => {
  const mesh = [{ color: "#ff0000", triangles: [0, 0, 0, 1, 0, 0, 0, 1, 0], extra: 1 }];
  const settings = structuredClone(TIMETABLE_DEFAULTS);

  it("stores every code of the detail and places only the first", () => {
    const out = takeStickers({ OLD: mesh }, settings, { A: mesh, B: mesh });
    expect(Object.keys(out.stickers)).toEqual(["OLD", "A", "B"]);
    expect(out.stickers.A[0]).toEqual({ color: "#ff0000", triangles: [0, 0, 0, 1, 0, 0, 0, 1, 0] });
    expect(out.settings.sticker.ds).toEqual([{ ma: "A", x: 0, y: 0, xoay: 0, tyLe: 100 }]);
    expect(settings.sticker.ds).toEqual([]);
  });

  it("replaces a code it already holds and answers nothing for an empty detail", () => {
    const other = [{ color: "#00ff00", triangles: [1, 1, 1, 2, 1, 1, 1, 2, 1] }];
    expect(takeStickers({ A: mesh }, settings, { A: other }).stickers.A[0].color).toBe("#00ff00");
    expect(takeStickers({}, settings, {})).toBeNull();
    expect(takeStickers({}, settings, null)).toBeNull();
  });

  const codes = (n) => Object.fromEntries(Array.from({ length: n }, (_, i) => [`C${i}`, mesh]));
  it.each([
    ["a code of 101 characters", {}, { ["A".repeat(101)]: mesh }, "Sticker không hợp lệ"],
    ["a code with a blank", {}, { "A B": mesh }, "Sticker không hợp lệ"],
    ["a 21st code with those held", codes(20), { NEW: mesh }, "Sticker không hợp lệ"],
    ["a part of 10 numbers", {}, { A: [{ color: "#ff0000", triangles: Array(10).fill(0) }] }, "Mesh sticker không hợp lệ"],
    ["more than 20,000 triangles in all", { A: [{ color: "#ff0000", triangles: Array(9 * 20000).fill(0) }] }, { B: mesh }, "Sticker vượt 20.000 tam giác"],
  ])("refuses %s", (_, held, detail, message) => {
    expect(() => takeStickers(held, settings, detail)).toThrow(message);
  });
});

describe("printersFor", () => {
  it.each([
    ["u1", ["Snapmaker U1"]],
    ["bambu", ["Bambu Lab A1", "Bambu Lab P1S", "Bambu Lab P2S", "Bambu Lab X1 Carbon"]],
  ])("a board for %s is printed on %j", (machine, models) => {
    expect(printersFor(machine)).toEqual(models);
  });
});

// The console names a changed setting as the form does, within its section.
describe("timetableConsoleVocabulary", () => {
  const { labels, values } = timetableConsoleVocabulary(TIMETABLE_DEFAULTS);
  it.each([
    ["mau.lop", '"#f7b2c4"', "Cập nhật Màu sắc · Lớp màu: #f7b2c4"],
    ["tieuDe.chu", '"TKB"', "Cập nhật Tiêu đề · Nội dung tiêu đề: TKB"],
    ["bang.day", "5", "Cập nhật Bảng nền · Độ dày: 5"],
  ])("%s", (path, text, line) => {
    expect(settingLines(new Map(), new Map([[path, text]]), labels, values)).toEqual([line]);
  });

  it("shows a word list's choice and a font by their labels", () => {
    const kieu = Object.keys(values).find((p) => p === "ngay.kieu");
    expect(kieu).toBe("ngay.kieu");
    expect(settingLines(new Map(), new Map([["ngay.kieu", '"vi"']]), labels, values)).toEqual(["Cập nhật Ngày trong tuần · Kiểu: Tiếng Việt"]);
    const fontPath = Object.keys(values).find((p) => p.endsWith(".font"));
    const [code, name] = Object.entries(values[fontPath])[0];
    expect(settingLines(new Map(), new Map([[fontPath, JSON.stringify(code)]]), labels, values)[0]).toMatch(new RegExp(`: ${name}$`));
  });
});
