// The parts of a manufacturing design document (keycaps, charms, timetables) that are checked
// beyond their shape: sticker meshes and an imported timetable board.
import { base64Length, decodeBase64, fail, inRange, isFiniteNumber, isHexColor, isPlainObject } from "./checks.js";

export const CHARACTER_DEFAULTS = Object.freeze({
  text: "",
  font: "BeVietnamProBold",
  fontData: "",
  size: 8,
  mode: "noi",
  height: 0.8,
  bed: 256,
  gap: 3,
  baseColor: "#e8784c",
  textColor: "#fff5e7",
  charm: {
    dang: "om",
    le: 1.6,
    han: 0.8,
    boGoc: 2,
    day: 8,
    lo: { d: 4, hinh: "tron", goc: 0, lech: 0, lechZ: 0, slot: 0, huongSlot: "ngang", vat: 0.6 },
    upMat: false,
  },
});

const STICKER_CODE = /^[A-Za-z0-9_-]{1,100}$/;
const MAX_STICKER_TRIANGLES = 20000;

export function checkStickers(stickers) {
  if (stickers === undefined || stickers === null) return {};
  if (!isPlainObject(stickers) || Object.keys(stickers).length > 20) fail("Sticker không hợp lệ");
  const out = {};
  let triangles = 0;
  for (const [code, parts] of Object.entries(stickers)) {
    if (!STICKER_CODE.test(code) || !Array.isArray(parts) || parts.length === 0 || parts.length > 32) {
      fail("Sticker không hợp lệ");
    }
    out[code] = parts.map((part) => {
      const good =
        isPlainObject(part) &&
        isHexColor(part.color) &&
        Array.isArray(part.triangles) &&
        part.triangles.length > 0 &&
        part.triangles.length % 9 === 0 &&
        part.triangles.every((n) => inRange(n, -1000, 1000));
      if (!good) fail("Mesh sticker không hợp lệ");
      triangles += part.triangles.length / 9;
      return { color: part.color, triangles: [...part.triangles] };
    });
  }
  if (triangles > MAX_STICKER_TRIANGLES) fail("Sticker vượt 20.000 tam giác");
  return out;
}

const isShortText = (value, max) => typeof value === "string" && value.length <= max;

// A finished board made elsewhere: its parts as ready triangles (Base64 of 32-bit floats).
export function checkImportedTimetable(board) {
  const colors = board?.colors;
  const good =
    isPlainObject(board) &&
    board.version === 1 &&
    isShortText(board.name, 100) &&
    Array.isArray(colors) &&
    colors.length >= 3 &&
    colors.length <= 8 &&
    colors.every(isHexColor) &&
    isShortText(board.text, 50) &&
    isHexColor(board.textColor) &&
    inRange(board.textSize, 2, 7) &&
    Array.isArray(board.namePosition) &&
    board.namePosition.length === 3 &&
    board.namePosition.every((n) => isFiniteNumber(n) && Math.abs(n) < 500) &&
    base64Length(board.source, 8000000) >= 0 &&
    Array.isArray(board.parts) &&
    board.parts.length >= 1 &&
    board.parts.length <= 30;
  if (!good) fail("Mẫu 3MF không hợp lệ.");
  let total = 0;
  const parts = board.parts.map((part) => {
    const valid =
      isPlainObject(part) &&
      isShortText(part.name, 100) &&
      Number.isInteger(part.slot) &&
      part.slot >= 0 &&
      part.slot < colors.length &&
      typeof part.data === "string";
    if (!valid) fail("Bộ phận mẫu không hợp lệ.");
    total += part.data.length;
    if (total > 8000000) fail("Mẫu 3D quá lớn.");
    const length = base64Length(part.data);
    if (length <= 0 || length % 36 !== 0) fail("Lưới mẫu không hợp lệ.");
    const bytes = decodeBase64(part.data);
    const floats = new DataView(bytes.buffer);
    for (let i = 0; i < bytes.length; i += 4) {
      const f = floats.getFloat32(i, true);
      if (!(Number.isFinite(f) && Math.abs(f) < 2000)) fail("Tọa độ mẫu không hợp lệ.");
    }
    return { name: part.name, slot: part.slot, data: part.data };
  });
  return {
    version: 1,
    name: board.name,
    colors: [...colors],
    text: board.text,
    textColor: board.textColor,
    textSize: board.textSize,
    namePosition: [...board.namePosition],
    source: board.source,
    parts,
  };
}
