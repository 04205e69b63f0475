import { describe, expect, it } from "vitest";
import { foldFontLabel, normaliseText } from "./fontText.js";

describe("foldFontLabel", () => {
  it.each([
    ["Tiếng Việt", "tieng viet"],
    ["Đậm Nhạt", "dam nhat"],
    ["đường", "duong"],
    ["Be Vietnam Pro — Bold", "be vietnam pro — bold"],
    ["Ả Ằ Ỵ", "a a y"],
    ["", ""],
  ])("%s folds to %s", (text, folded) => {
    expect(foldFontLabel(text)).toBe(folded);
  });

  it("lets a search without diacritics find labels with them", () => {
    expect(foldFontLabel("Chữ Đẹp Tiếng Việt").includes(foldFontLabel("tieng"))).toBe(true);
    expect(foldFontLabel("Chữ Đẹp").includes(foldFontLabel("dep"))).toBe(true);
  });
});

describe("normaliseText", () => {
  it.each([
    ["composes to NFC", "Tie\u0302\u0301ng", "Tiếng"],
    ["keeps tabs and line breaks", "a\tb\nc\r\nd", "a\tb\nc\r\nd"],
    ["removes a zero-width space and a byte-order mark", "a\u200Bb\uFEFFc", "abc"],
    ["removes C0 controls and DEL", "a\u0000b\u0008c\u000Bd\u000Ce\u000Ef\u001Fg\u007Fh", "abcdefgh"],
    ["leaves other spaces", "a\u00A0b\u3000c", "a\u00A0b\u3000c"],
  ])("%s", (_, text, cleaned) => {
    expect(normaliseText(text)).toBe(cleaned);
  });
});
