// Which characters of a text a font file cannot show, read straight from its character map: the
// Maker studio's print check warns about them before a build fails on them.

const INVALID = "Font không hợp lệ.";
const MAX_GROUPS = 100_000;

class FontReader {
  constructor(bytes) {
    this.bytes = bytes;
    this.view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    this.size = bytes.byteLength;
  }
  // Reads past the end answer `message`, never a RangeError.
  u16(at, message = INVALID) {
    if (at < 0 || at + 2 > this.size) throw new Error(message);
    return this.view.getUint16(at);
  }
  u32(at, message = INVALID) {
    if (at < 0 || at + 4 > this.size) throw new Error(message);
    return this.view.getUint32(at);
  }
  tag(at) {
    return String.fromCharCode(...this.bytes.subarray(at, at + 4));
  }
}

// The Unicode subtables of format 4 or 12: platform 0 (any encoding), platform 3 encodings 1 and 10.
function unicodeSubtables(font) {
  const tables = font.u16(4);
  let cmap = -1;
  for (let i = 0; i < tables; i++) {
    const record = 12 + 16 * i;
    if (record + 16 > font.size) throw new Error("Bảng font bị thiếu.");
    if (font.tag(record) === "cmap") cmap = font.u32(record + 8);
  }
  if (cmap < 0 || cmap + 4 > font.size) throw new Error("Font không có bảng Unicode.");
  const count = font.u16(cmap + 2);
  const kept = [];
  for (let i = 0; i < count; i++) {
    const record = cmap + 4 + 8 * i;
    if (record + 8 > font.size) throw new Error(INVALID);
    const platform = font.u16(record);
    const encoding = font.u16(record + 2);
    const offset = cmap + font.u32(record + 4);
    if (!(platform === 0 || (platform === 3 && (encoding === 1 || encoding === 10)))) continue;
    if (offset + 3 > font.size) continue;
    const format = font.u16(offset);
    if (format === 4 || format === 12) kept.push({ format, offset });
  }
  if (kept.length === 0) throw new Error("Chưa hỗ trợ bảng Unicode của font này.");
  return kept;
}

function glyphFormat12(font, offset, codePoint) {
  const groups = font.u32(offset + 12);
  if (groups > MAX_GROUPS || offset + 16 + 12 * groups > font.size) throw new Error(INVALID);
  for (let i = 0; i < groups; i++) {
    const group = offset + 16 + 12 * i;
    const start = font.u32(group);
    const end = font.u32(group + 4);
    if (start <= codePoint && codePoint <= end) return font.u32(group + 8) + codePoint - start;
  }
  return 0;
}

function glyphFormat4(font, offset, codePoint) {
  if (codePoint > 0xffff || offset + 14 > font.size) return 0;
  const segX2 = font.u16(offset + 6);
  if (segX2 % 2 !== 0) throw new Error(INVALID);
  const ends = offset + 14;
  const starts = ends + segX2 + 2;
  const deltas = starts + segX2;
  const rangeOffsets = deltas + segX2;
  if (rangeOffsets + segX2 > font.size) throw new Error(INVALID);
  for (let i = 0; i < segX2 / 2; i++) {
    if (font.u16(ends + 2 * i) < codePoint) continue;
    const start = font.u16(starts + 2 * i);
    if (codePoint < start) return 0;
    const delta = font.u16(deltas + 2 * i);
    const rangeAt = rangeOffsets + 2 * i;
    const range = font.u16(rangeAt);
    if (range === 0) return (codePoint + delta) % 65536;
    const word = font.u16(rangeAt + range + 2 * (codePoint - start));
    return word === 0 ? 0 : (word + delta) % 65536;
  }
  return 0;
}

// The distinct characters of `text` (in NFC, in order of first appearance, blanks left out) that
// no Unicode subtable of the font maps to a glyph other than 0.
export function missingCharacters(fontBytes, text) {
  const bytes = fontBytes instanceof Uint8Array ? fontBytes : new Uint8Array(fontBytes);
  if (bytes.byteLength < 12) throw new Error(INVALID);
  const font = new FontReader(bytes);
  const subtables = unicodeSubtables(font);
  const shown = (codePoint) =>
    subtables.some(({ format, offset }) =>
      (format === 12 ? glyphFormat12(font, offset, codePoint) : glyphFormat4(font, offset, codePoint)) !== 0,
    );
  const missing = [];
  const seen = new Set();
  for (const character of String(text ?? "").normalize("NFC")) {
    if (seen.has(character) || /\s/u.test(character)) continue;
    seen.add(character);
    if (!shown(character.codePointAt(0))) missing.push(character);
  }
  return missing;
}
