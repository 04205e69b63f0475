// The character parameters of the keycap and charm workspace: their defaults, the one rule every
// edit goes through, the native build request, and the checks of an opened design file.
import { CHARACTER_DEFAULTS } from "../storage/manufacturingDocument.js";

export const DEFAULT_TEXT = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
export const TEXT_PRESETS = [
  ["A–Z", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"],
  ["Tiếng Việt", "AĂÂBCDĐEÊGHIKLMNOÔƠPQRSTUƯVXY"],
  ["0–9", "0123456789"],
];
export const MAX_FONT_UPLOAD = 1048576;
export const MAX_DESIGN_FILE = 12582912;
// The timetable is offered beside them where the policy enables it: without a template pack to
// open one from, the product choice is the one way a user reaches it.
export const PRODUCT_LABELS = { keycap: "Keycap chữ / Clicky MX", charm: "Charm chữ / dây đeo", timetable: "Thời khóa biểu" };

export function characterDefaults() {
  return { ...structuredClone(CHARACTER_DEFAULTS), text: DEFAULT_TEXT };
}

const clamp = (n, lo, hi) => Math.min(hi, Math.max(lo, n));

export function heightLimit(characters, product) {
  if (characters.mode !== "kham") return 5;
  if (product !== "charm") return 1.2;
  const day = typeof characters.charm?.day === "number" ? characters.charm.day : 8;
  return clamp(day - 0.4, 0.2, 5);
}

// One member changed: the new value in a copy, an upload dropped with a new font, a charm body
// thick enough for inlaid letters, and the letter height kept within what the body allows.
export function editCharacters(characters, product, key, value) {
  const next = { ...characters, [key]: value };
  if (key === "font") next.fontData = "";
  if (product === "charm" && next.mode === "kham" && next.charm && typeof next.charm.day === "number" && next.charm.day < 0.6) {
    next.charm = { ...next.charm, day: 0.6 };
  }
  if (typeof next.height === "number") next.height = clamp(next.height, 0.2, heightLimit(next, product));
  return next;
}

// The request of the native character build, every member in the type the command reads.
export function characterRequest(c) {
  return {
    text: String(c.text ?? ""),
    font: String(c.font ?? ""),
    fontData: String(c.fontData ?? ""),
    size: Number(c.size),
    height: Number(c.height),
    bed: Number(c.bed),
    gap: Number(c.gap),
    mode: String(c.mode ?? ""),
    baseColor: c.baseColor ? String(c.baseColor) : "#e8784c",
    textColor: c.textColor ? String(c.textColor) : "#fff5e7",
    charm: c.charm,
  };
}

// The delay of an automatic build after an edit of this kind.
export function buildDelay(changeKind, native) {
  if (changeKind.startsWith("text:")) return 700;
  if (changeKind.startsWith("value:")) return 250;
  return native ? 50 : 250;
}

// The sentence of any failure.
export function errorText(error) {
  if (error instanceof Error) return error.message;
  if (typeof error === "string") return error;
  if (error && typeof error === "object" && typeof error.message === "string") return error.message;
  return "Không thực hiện được thao tác";
}

export const exportName = (product, revision, format) => `${product}-r${revision}.${format}`;

// Standard Base64 of a file's bytes.
export function bytesToBase64(bytes) {
  let binary = "";
  const CHUNK = 0x8000;
  for (let i = 0; i < bytes.length; i += CHUNK) binary += String.fromCharCode(...bytes.subarray(i, i + CHUNK));
  return btoa(binary);
}

// The parts of a checked design document that the workspace itself requires of a file.
export function checkOpenedDocument(document) {
  const good =
    document?.schemaVersion === 1 &&
    ["keycap", "charm", "timetable"].includes(document.product) &&
    typeof document.id === "string" &&
    Number.isSafeInteger(document.revision) &&
    document.characters !== undefined &&
    document.settings !== undefined;
  if (!good) throw new Error("Thiết kế không hợp lệ");
  return document;
}

// The size of one piece of a set, for the console: the machine's own measurements name the bed
// the pieces stand on, which says nothing of a keycap or a charm. The widest, deepest and tallest
// extents over the pieces; none without pieces.
export function pieceMeasurements(objects) {
  let rong = 0, cao = 0, day = 0, seen = false;
  for (const object of objects ?? []) {
    const lo = [Infinity, Infinity, Infinity], hi = [-Infinity, -Infinity, -Infinity];
    for (const part of object.parts ?? []) {
      const t = part.triangles ?? [];
      for (let i = 0; i < t.length; i++) {
        const axis = i % 3;
        if (t[i] < lo[axis]) lo[axis] = t[i];
        if (t[i] > hi[axis]) hi[axis] = t[i];
      }
    }
    if (!(hi[0] >= lo[0])) continue;
    seen = true;
    rong = Math.max(rong, hi[0] - lo[0]);
    cao = Math.max(cao, hi[1] - lo[1]);
    day = Math.max(day, hi[2] - lo[2]);
  }
  return seen ? { rong, cao, day } : null;
}
