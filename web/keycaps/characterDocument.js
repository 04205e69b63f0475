// The design document of the production workspace and the labels its own fields go by.
import { TEXT_CATALOG, TIMETABLE_DEFAULTS } from "../storage/catalogs.js";
import { isRevision, isUuid } from "../storage/checks.js";
import { buildDesignRecord } from "../storage/designRecord.js";
import { characterDefaults, checkOpenedDocument } from "./characterParams.js";
import { fieldLabel } from "./settingsModel.js";
import { OPTION_LABELS, WORD_LISTS } from "./settingsVocabulary.js";

// What the build console calls the side panel's own fields (a template brings its own labels).
export const PANEL_LABELS = {
  text: "Bộ ký tự", font: "Font chữ", fontData: "Font riêng cho keycap / charm", size: "Cỡ chữ", mode: "Kiểu chữ",
  height: "Độ cao chữ", bed: "Khổ bàn in (mm)", gap: "Khoảng cách xếp bàn (mm)", baseColor: "Màu thân", textColor: "Màu chữ",
  "charm.dang": "Hình đế", "charm.lo.d": "Đường kính lỗ",
};

export function newDocument(product) {
  return {
    schemaVersion: 1,
    id: crypto.randomUUID(),
    revision: 0,
    product,
    characters: characterDefaults(),
    settings: structuredClone(TIMETABLE_DEFAULTS),
    machine: "bambu",
    stickers: {},
  };
}

// Every member of a design document, whatever the product, so a switch keeps the other's work.
export function designDocument(doc) {
  const out = {
    schemaVersion: 1,
    id: doc.id,
    revision: doc.revision,
    product: doc.product,
    characters: doc.characters,
    settings: doc.settings,
    machine: doc.machine,
    stickers: doc.stickers,
  };
  if (doc.importedTimetable) out.importedTimetable = doc.importedTimetable;
  if (doc.templateConfig) out.templateConfig = doc.templateConfig;
  return out;
}

// The console's names of the character fields: the panel's, then the settings vocabulary's for the
// charm members, then the applied template's own labels.
export function consoleLabels(characters, templateConfig) {
  const labels = { ...PANEL_LABELS };
  for (const key of Object.keys(characters.charm ?? {})) labels[`charm.${key}`] ??= fieldLabel(key, `charm.${key}`);
  for (const key of Object.keys(characters.charm?.lo ?? {})) labels[`charm.lo.${key}`] ??= fieldLabel(key, `charm.lo.${key}`);
  for (const group of templateConfig?.groups ?? []) {
    for (const f of group.fields ?? []) labels[String(f.path).replace(/^characters\./, "")] = f.label;
  }
  return labels;
}

const wordLabels = (words) => Object.fromEntries(words.map((w) => [w, OPTION_LABELS[w] ?? w]));

// What the console shows for the stored words of the character fields: the labels of their choices.
export const CONSOLE_VALUES = Object.freeze({
  mode: { noi: "Chữ nổi", kham: "Chữ khảm" },
  font: Object.fromEntries(TEXT_CATALOG.fonts.map((f) => [f.value, f.label])),
  fontData: { "": "Không dùng" },
  "charm.dang": { om: "Ôm chữ", tron: "Tròn", vuong: "Vuông" },
  "charm.lo.hinh": wordLabels(WORD_LISTS["charm.lo.hinh"]),
  "charm.lo.huongSlot": wordLabels(WORD_LISTS["charm.lo.huongSlot"]),
});

export const UNUSABLE_PRODUCT = "Sản phẩm chưa có trong bản trải nghiệm";
const PRODUCTS = ["keycap", "charm", "timetable"];

// The document of an opened design file: the design check of the store, a product this workspace
// may show, then the members the workspace itself relies on. The store's own words for a broken
// version, id or revision would name a metadata the user never sees; a file says it is invalid.
export function openedDocument(raw, isUsable) {
  let document;
  try {
    ({ document } = buildDesignRecord("manufacturing", raw));
  } catch (e) {
    const metadata = raw?.schemaVersion === 1 && isUuid(raw.id) && isRevision(raw.revision);
    if (!metadata) throw new Error("Thiết kế không hợp lệ");
    throw e;
  }
  if (!PRODUCTS.includes(document.product) || !isUsable(document.product)) throw new Error(UNUSABLE_PRODUCT);
  return checkOpenedDocument(document);
}
