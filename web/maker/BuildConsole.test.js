import { describe, expect, it } from "vitest";
import { CONSOLE_VALUES, PANEL_LABELS } from "../keycaps/characterDocument.js";
import { changedLines, plainLine } from "./BuildConsole.jsx";

describe("the build console's settings lines", () => {
  it.each([
    ["a body shape", { charm: { dang: "om" } }, { charm: { dang: "tron" } }, "Cập nhật Hình đế: Tròn"],
    ["a hole shape", { charm: { lo: { hinh: "tron" } } }, { charm: { lo: { hinh: "giot" } } }, "Cập nhật charm.lo.hinh: Giọt nước"],
    ["the letter mode", { mode: "noi" }, { mode: "kham" }, "Cập nhật Kiểu chữ: Chữ khảm"],
    ["a switch", { charm: { upMat: false } }, { charm: { upMat: true } }, "Cập nhật charm.upMat: Bật"],
    ["a number", { size: 8 }, { size: 12.5 }, "Cập nhật Cỡ chữ: 12.5"],
    ["a word without a label", { charm: { dang: "om" } }, { charm: { dang: "la" } }, "Cập nhật Hình đế: la"],
  ])("name %s by the label the form shows", (_, before, after, line) => {
    expect(changedLines(before, after, PANEL_LABELS, CONSOLE_VALUES)).toEqual([line]);
  });
});

describe("a log line with emoji", () => {
  it.each([
    ["Font không hỗ trợ ký tự: 😀 中 🚀", "Font không hỗ trợ ký tự: U+1F600 中 U+1F680"],
    ["Cập nhật Bộ ký tự: A❤️B", "Cập nhật Bộ ký tự: A❤️B"],
    ["Cập nhật Bộ ký tự: A👍️", "Cập nhật Bộ ký tự: AU+1F44D"],
    ["Dựng mô hình hoàn tất", "Dựng mô hình hoàn tất"],
  ])("%s", (line, shown) => {
    expect(plainLine(line)).toBe(shown);
  });
});
