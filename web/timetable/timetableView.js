// What the timetable product of the workspace shows and takes in beyond the build itself: the
// board's parts in the colours being edited, the bed of the chosen machine, and stickers handed
// over by another part of the page.
import { printerModels, printerPresets } from "../export/presets.js";
import { checkStickers } from "../storage/manufacturingDocument.js";
import { fieldLabel, keyLabel, normalisePath, optionLabel } from "../keycaps/settingsModel.js";
import { WORD_LISTS } from "../keycaps/settingsVocabulary.js";
import { TIMETABLE_FONTS } from "../keycaps/timetableFonts.js";
import { flattenConfiguration } from "../maker/consoleLines.js";

export const STICKER_EVENT = "kvr:maker-sticker";
export const MACHINES = [
  ["bambu", "Bambu 256 mm"],
  ["u1", "Snapmaker U1 270 mm"],
];

const COLOUR_OF_PART = Object.freeze({
  "Bảng (nguyên khối)": "nen",
  "Bảng nền": "nen",
  "Lớp mặt": "lop",
  "Nhãn ngày": "nhan",
  "Chữ ngày": "chuNgay",
  "Chữ tiêu đề": "chuTieuDe",
  "Viền nền tiêu đề": "nenTieuDe",
  "Thẻ tên (miếng rời)": "theTen",
  "Chữ thẻ tên": "chuTheTen",
  "Viền nền chữ thẻ tên": "nenTheTen",
  "Đế nhãn buổi": "nhan",
  "Chữ nhãn buổi": "nhanBuoi",
  "Thẻ môn học": "theMon",
  "Chữ thẻ môn": "chuTheMon",
  "Viền nền chữ thẻ môn": "nenTheMon",
});
const SESSION_LAYERS = ["Lớp buổi sáng", "Lớp buổi chiều", "Lớp buổi tối"];
const COLOUR = /^#[0-9a-fA-F]{6}$/;

export const bedFor = (machine) => (machine === "u1" ? 270 : 256);

// The printer models a board laid out for `machine` is printed on, for the print-device dialog to
// start from: the U1 itself, or a Bambu Lab printer with the 256 mm bed.
export function printersFor(machine) {
  const vendor = machine === "u1" ? "Snapmaker" : "Bambu Lab";
  const width = bedFor(machine);
  const ofVendor = new Set(printerPresets.filter((p) => p.vendor === vendor).map((p) => p.model));
  return printerModels.filter((m) => ofVendor.has(m.model) && m.width === width).map((m) => m.model);
}

function settingColour(name, mau) {
  if (typeof mau !== "object" || mau === null) return undefined;
  const session = SESSION_LAYERS.indexOf(name);
  if (session >= 0) {
    const entry = Array.isArray(mau.buoi) ? mau.buoi[session] : undefined;
    return entry === undefined || entry === null || entry === "" ? mau.nen : entry;
  }
  const key = COLOUR_OF_PART[name];
  return key === undefined ? undefined : mau[key];
}

// The built parts in the colours of `mau`, so that a colour edit shows before its rebuild answers.
// A part keeps its own object unless its colour really changes.
export function recolourParts(parts, mau) {
  return parts.map((part) => {
    const colour = settingColour(part.name, mau);
    return typeof colour === "string" && COLOUR.test(colour) && colour !== part.color ? { ...part, color: colour } : part;
  });
}

// A sticker map handed over: the merged map (the detail's codes replace the same codes) and the
// settings with one placement for the detail's first code; null when the detail has no code.
// Throws the sticker rule's message, leaving the caller's state as it was.
export function takeStickers(stickers, settings, detail) {
  const given = checkStickers(detail);
  const first = Object.keys(given)[0];
  if (first === undefined) return null;
  const merged = checkStickers({ ...(stickers ?? {}), ...given });
  const sticker = typeof settings?.sticker === "object" && settings.sticker !== null ? settings.sticker : {};
  const ds = Array.isArray(sticker.ds) ? sticker.ds : [];
  const placement = { ma: first, x: 0, y: 0, xoay: 0, tyLe: 100 };
  return { stickers: merged, settings: { ...settings, sticker: { ...sticker, ds: [...ds, placement] } } };
}

export const stickerPlacements = (settings) => (Array.isArray(settings?.sticker?.ds) ? settings.sticker.ds.length : 0);

const FONT_NAMES = Object.freeze(Object.fromEntries(TIMETABLE_FONTS.map((f) => [f.value, f.label])));

// What the build console calls each timetable setting and shows for its words: the settings
// form's own label, after the label of the section it sits in ("Màu sắc · Lớp màu"), and the
// option labels of word lists and the names of fonts.
export function timetableConsoleVocabulary(settings) {
  const labels = {};
  const values = {};
  for (const path of flattenConfiguration(settings, () => 0).keys()) {
    const segments = path.split(".");
    const last = segments.at(-1);
    const normalised = normalisePath(path);
    const own = fieldLabel(last, normalised);
    labels[path] = segments.length > 1 ? `${keyLabel(segments[0]) ?? segments[0]} · ${own}` : own;
    // A font's word list holds its codes: the font goes by its name.
    if (last === "font") values[path] = FONT_NAMES;
    else if (Object.hasOwn(WORD_LISTS, normalised)) values[path] = Object.fromEntries(WORD_LISTS[normalised].map((w) => [String(w), optionLabel(String(w))]));
  }
  return { labels, values };
}
