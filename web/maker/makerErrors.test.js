// The sentence the studio shows for each kind of refusal text, whichever road built it.
import { describe, expect, it, vi } from "vitest";
import { makerRefusal, makerSentence, missingGlyphs, reportMakerRefusal } from "./makerErrors.js";

describe("makerRefusal", () => {
  it.each([
    ["a field out of range, named by its label", "INVALID_MAKER_FIELD: size", "Thông số “Kích thước cạnh dài” có giá trị không hợp lệ hoặc ngoài khoảng cho phép."],
    ["the same with an engine's English prefix", "Error: INVALID_MAKER_FIELD: size", "Thông số “Kích thước cạnh dài” có giá trị không hợp lệ hoặc ngoài khoảng cho phép."],
    ["an option the field lacks", "INVALID_MAKER_OPTION: res", "Thông số “Độ phân giải xử lý” không có lựa chọn này."],
    ["a key outside the catalog keeps the key", "UNKNOWN_MAKER_FIELD: mau", "Thông số “mau” không có trong bộ dựng Maker."],
    ["a bare code", "INVALID_MAKER_TEXT", "Tùy chọn chữ Maker không hợp lệ hoặc nằm ngoài khoảng cho phép."],
    ["a bare code behind the prefix", "Error: EMPTY_GEOMETRY", "Không còn mảng ảnh nào để dựng sau khi tách nền; hãy đổi “Màu loại khỏi nền” hoặc chọn ảnh khác."],
    ["the script host's own codes", "NATIVE_JS_OUTPUT_INVALID", "Chương trình dựng hình gặp lỗi; hãy bấm “Dựng Maker” lại."],
    ["a code not listed", "SOME_NEW_MAKER_CODE", "Bộ dựng Maker không dựng được sản phẩm với thiết lập này."],
    ["the glyph refusal names the characters", "UNSUPPORTED_MAKER_GLYPH: 中文", "Font đang chọn không có ký tự “中文”. Chọn font hỗ trợ tiếng Việt hoặc bấm “Dùng Be Vietnam Pro”."],
    ["the studio's own form of it", "UNSUPPORTED_GLYPH:ữ", "Font đang chọn không có ký tự “ữ”. Chọn font hỗ trợ tiếng Việt hoặc bấm “Dùng Be Vietnam Pro”."],
  ])("%s", (_, text, sentence) => {
    expect(makerRefusal(text)).toEqual({ sentence, code: text });
    expect(makerSentence(sentence)).toBe(sentence);
  });

  it.each([
    "Đã hủy dựng Maker.",
    "Ảnh vượt 20 MB",
    "ảnh 1.png: Chữ Maker chỉ có khoảng trắng; hãy nhập chữ hoặc xoá hết.",
    "",
  ])("leaves a sentence as it is: %j", (text) => {
    expect(makerRefusal(text)).toEqual({ sentence: text, code: null });
  });

  it("finds the missing characters only in a glyph refusal", () => {
    expect(missingGlyphs("UNSUPPORTED_MAKER_GLYPH: ữ ơ")).toBe("ữ ơ");
    expect(missingGlyphs("UNSUPPORTED_MAKER_GLYPH")).toBeNull();
    expect(missingGlyphs("INVALID_MAKER_TEXT")).toBeNull();
    expect(makerSentence("UNSUPPORTED_MAKER_GLYPH")).toBe("Font đang chọn thiếu ký tự của chữ Maker. Chọn font hỗ trợ tiếng Việt.");
  });

  it("notes the code on the console, never a sentence", () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    try {
      expect(reportMakerRefusal("TOO_MANY_TRIANGLES")).toMatch(/^Mô hình vượt 500.000 tam giác/);
      reportMakerRefusal("Đã hủy dựng Maker.");
      expect(warn.mock.calls).toEqual([["Maker: TOO_MANY_TRIANGLES"]]);
    } finally {
      warn.mockRestore();
    }
  });
});
