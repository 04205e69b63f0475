import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";
import { missingCharacters } from "./missingCharacters.js";

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "..");
const node = (p) => path.join(repo, "node_modules/@expo-google-fonts", p);
const FONTS = [
  "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", // formats 4 and 12
  "/usr/share/fonts/truetype/noto/NotoSansMath-Regular.ttf", // mostly above U+FFFF
  node("be-vietnam-pro/700Bold/BeVietnamPro_700Bold.ttf"),
  node("anton/400Regular/Anton_400Regular.ttf"),
  node("press-start-2p/400Regular/PressStart2P_400Regular.ttf"),
];

// Latin with Vietnamese, Greek, Cyrillic, arrows, a little CJK, mathematical letters and emoji.
function wideText() {
  const ranges = [[0x20, 0x24f], [0x1ea0, 0x1ef9], [0x370, 0x3ff], [0x400, 0x45f], [0x2190, 0x21ff],
    [0x4e00, 0x4e3f], [0x1d400, 0x1d4ff], [0x1f600, 0x1f64f], [0xfff0, 0x1000f]];
  let text = "";
  for (const [from, to] of ranges) for (let c = from; c <= to; c++) text += String.fromCodePoint(c);
  return text;
}

// fontTools reads the same subtables (platform 0, and platform 3 encodings 1 and 10, formats 4 and
// 12) on its own; a code point is shown when one of them maps it to a glyph other than .notdef.
function shownByFontTools(file) {
  const script = `
import sys, json
from fontTools.ttLib import TTFont
font = TTFont(sys.argv[1], lazy=True)
notdef = font.getGlyphOrder()[0]
shown = set()
for table in font["cmap"].tables:
    if table.format in (4, 12) and (table.platformID == 0 or (table.platformID == 3 and table.platEncID in (1, 10))):
        shown.update(code for code, name in table.cmap.items() if name != notdef)
print(json.dumps(sorted(shown)))
`;
  return new Set(JSON.parse(execFileSync("/usr/bin/python3", ["-c", script, file], { encoding: "utf8", maxBuffer: 1 << 26 })));
}

describe("missingCharacters on real fonts", () => {
  it.each(FONTS)("agrees with fontTools for %s", (file) => {
    const text = wideText();
    const shown = shownByFontTools(file);
    const expected = [...new Set(text.normalize("NFC"))].filter((c) => !/\s/u.test(c) && !shown.has(c.codePointAt(0)));
    expect(missingCharacters(readFileSync(file), text)).toEqual(expected);
  });

  it("reports each missing letter once, in order, never the blanks, and reads the text in NFC", () => {
    const anton = readFileSync(node("anton/400Regular/Anton_400Regular.ttf"));
    const pressStart = new Uint8Array(readFileSync(node("press-start-2p/400Regular/PressStart2P_400Regular.ttf")));
    expect(missingCharacters(anton, "Xin chào")).toEqual([]);
    // Press Start 2P has no Vietnamese letters; "ê" + U+0301 composes to "ế".
    expect(missingCharacters(pressStart.buffer, "Tie\u0302\u0301ng Việt  tiếng\tviệt\n")).toEqual(["ế", "ệ"]);
  });
});

// A font file of just a table directory and the tables given.
function sfnt(tables) {
  const head = 12 + 16 * tables.length;
  const size = head + tables.reduce((n, t) => n + t.bytes.length, 0);
  const bytes = new Uint8Array(size);
  const view = new DataView(bytes.buffer);
  view.setUint32(0, 0x00010000);
  view.setUint16(4, tables.length);
  let at = head;
  tables.forEach((table, i) => {
    const record = 12 + 16 * i;
    for (let k = 0; k < 4; k++) bytes[record + k] = table.tag.charCodeAt(k);
    view.setUint32(record + 8, table.offset ?? at);
    view.setUint32(record + 12, table.bytes.length);
    bytes.set(table.bytes, at);
    at += table.bytes.length;
  });
  return bytes;
}

function cmap(subtables) {
  const head = 4 + 8 * subtables.length;
  const bytes = new Uint8Array(head + subtables.reduce((n, s) => n + s.bytes.length, 0));
  const view = new DataView(bytes.buffer);
  view.setUint16(2, subtables.length);
  let at = head;
  subtables.forEach((s, i) => {
    view.setUint16(4 + 8 * i, s.platform);
    view.setUint16(6 + 8 * i, s.encoding);
    view.setUint32(8 + 8 * i, at);
    bytes.set(s.bytes, at);
    at += s.bytes.length;
  });
  return { tag: "cmap", bytes };
}

function words(...values) {
  const bytes = new Uint8Array(values.length * 2);
  values.forEach((v, i) => new DataView(bytes.buffer).setUint16(2 * i, v));
  return bytes;
}

// Format 4 mapping "A" to glyph 1 with a delta, then the closing 0xFFFF segment.
const format4 = words(4, 32, 0, 4, 0, 0, 0, 0x41, 0xffff, 0, 0x41, 0xffff, 0xffc0, 1, 0, 0);
const format12 = (groups, count = groups.length) => {
  const bytes = new Uint8Array(16 + 12 * groups.length);
  const view = new DataView(bytes.buffer);
  view.setUint16(0, 12);
  view.setUint32(12, count);
  groups.forEach(([start, end, glyph], i) => {
    view.setUint32(16 + 12 * i, start);
    view.setUint32(20 + 12 * i, end);
    view.setUint32(24 + 12 * i, glyph);
  });
  return bytes;
};

describe("missingCharacters on made-up character maps", () => {
  it("reads a format 4 segment with a delta and a format 12 group", () => {
    expect(missingCharacters(sfnt([cmap([{ platform: 3, encoding: 1, bytes: format4 }])]), "AB")).toEqual(["B"]);
    const emoji = sfnt([cmap([{ platform: 3, encoding: 10, bytes: format12([[0x1f600, 0x1f602, 5]]) }])]);
    expect(missingCharacters(emoji, "😀😂😃A")).toEqual(["😃", "A"]);
    // a group whose start glyph is 0 leaves its first code point unshown
    expect(missingCharacters(sfnt([cmap([{ platform: 0, encoding: 4, bytes: format12([[0x41, 0x42, 0]]) }])]), "AB")).toEqual(["A"]);
  });

  const table = (records) => sfnt([cmap(records)]);
  it.each([
    ["fewer than 12 bytes", new Uint8Array(11), "Font không hợp lệ."],
    ["a table record past the end", sfnt([cmap([])]).slice(0, 20), "Bảng font bị thiếu."],
    ["no cmap table", sfnt([{ tag: "head", bytes: new Uint8Array(8) }]), "Font không có bảng Unicode."],
    ["a cmap table past the end", sfnt([{ tag: "cmap", bytes: new Uint8Array(2), offset: 100 }]), "Font không có bảng Unicode."],
    ["an encoding record past the end", (() => {
      const font = table([]);
      new DataView(font.buffer).setUint16(28 + 2, 3);
      return font;
    })(), "Font không hợp lệ."],
    ["only a Macintosh table", table([{ platform: 1, encoding: 0, bytes: words(0, 262, 0, ...new Array(128).fill(0)) }]), "Chưa hỗ trợ bảng Unicode của font này."],
    ["only a Windows Shift JIS table", table([{ platform: 3, encoding: 2, bytes: format4 }]), "Chưa hỗ trợ bảng Unicode của font này."],
    ["a format 6 Unicode table", table([{ platform: 0, encoding: 3, bytes: words(6, 12, 0, 0x41, 1, 1) }]), "Chưa hỗ trợ bảng Unicode của font này."],
    ["more than 100,000 groups", table([{ platform: 3, encoding: 10, bytes: format12([], 100_001) }]), "Font không hợp lệ."],
    ["groups past the end", table([{ platform: 3, encoding: 10, bytes: format12([[0x41, 0x41, 1]], 2) }]), "Font không hợp lệ."],
    ["an odd segment count", table([{ platform: 3, encoding: 1, bytes: words(4, 32, 0, 3, 0, 0, 0, 0x41, 0xffff, 0, 0x41, 0xffff, 0xffc0, 1, 0, 0) }]), "Font không hợp lệ."],
    ["segment arrays past the end", table([{ platform: 3, encoding: 1, bytes: words(4, 32, 0, 40, 0, 0, 0, 0x41) }]), "Font không hợp lệ."],
    ["a glyph index past the end", table([{ platform: 3, encoding: 1, bytes: words(4, 32, 0, 2, 0, 0, 0, 0xffff, 0, 0x41, 0, 200) }]), "Font không hợp lệ."],
  ])("throws for %s", (_, bytes, message) => {
    expect(() => missingCharacters(bytes, "A")).toThrow(message);
  });
});
