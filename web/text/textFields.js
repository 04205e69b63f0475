// The rules of the text studio's parameters: which group shows a key, when a key is hidden, what
// an edit also changes, how long the automatic build waits after it, and the batch's file names.
import { TEXT_CATALOG } from "../storage/catalogs.js";

const { defaults: DEFAULTS, ranges: RANGES, fields: FIELDS, presets: PRESETS } = TEXT_CATALOG;

const NAMED_GROUPS = [
  ["Kiểu chữ", ["font", "huongChu", "caoChu", "giangCach", "uonCong", "nghieng", "luanPhien", "giangDong", "ngatDong", "rongDong"]],
  ["Dòng chữ phụ", ["chuPhu", "fontPhu", "caoChuPhu", "dayPhu", "viTriPhu", "giangHai", "canhPhu", "mauChuPhu"]],
  [
    "Đế & đường viền",
    ["kieuDe", "vien", "vienNgoai", "vienNgoai2", "goc", "demKhung", "boGocKhung", "bienMuc", "xienBang", "lamMemDe", "lapVien", "songDe", "buocSong", "lapLoDe", "bacNen", "bongDo", "gocBong", "vienTrong"],
  ],
  ["Màu vật liệu", ["mauChu", "mauDe", "mauVien", "mauVien2", "mauVienTrong", "mauBong"]],
  ["Độ dày & bo cạnh", ["kieuNoi", "dayDe", "dayChu", "vatCanh", "kieuCanh", "boDe", "kieuCanhDe", "hocChu", "boHoc", "kheHoc", "tachRoi", "tachTangMau"]],
  ["Tai treo", ["coVong", "banKinhTai", "banKinhLo", "viTriVong", "taiX", "taiY", "taiHai", "viTriVong2", "banKinhTai2", "banKinhLo2", "taiX2", "taiY2"]],
  ["Nối mảnh rời", ["noiManh", "beRongCau", "kieuCau", "soCau", "lechCau"]],
  ["Chân đế", ["kieuChan", "caoChan", "leChan", "sauChan", "thanhChan", "mauChanDe"]],
  ["Trang trí", ["trangTri", "coTrangTri", "caoTrangTri", "xoayTrangTri", "neoTrangTri", "ttX", "ttY", "mauTrangTri"]],
];
// Keys the studio edits through its own controls (text, uploads) or never shows.
const NOT_IN_GROUPS = new Set([
  "chu", "product", "svgData", "fontData", "hinhRieng", "nguonFont", "googleHo", "googleTep", "nguonFontPhu", "googleHoPhu",
  "googleTepPhu", "tenHinhRieng", "mau",
]);
const named = new Set(NAMED_GROUPS.flatMap(([, keys]) => keys));

export const TEXT_FIELD_GROUPS = Object.freeze([
  ...NAMED_GROUPS.map(([label, keys]) => ({ label, keys })),
  { label: "Logo cong, QR và thông số bổ sung", keys: Object.keys(DEFAULTS).filter((k) => !named.has(k) && !NOT_IN_GROUPS.has(k)) },
]);

export const LOGO_FIELDS = new Set([
  "font", "fontPhu", "huongChu", "caoChu", "giangCach", "nghieng", "giangDong", "chuPhu", "caoChuPhu", "viTriPhu", "giangHai",
  "canhPhu", "mauChuPhu", "coQR", "qrBank", "qrSo", "qrNoiDung", "viTriQR", "canhQR", "kheQR", "dichQrX", "dichQrY", "oQrNgoai",
  "oQrTrong", "sauQR", "boQR", "dayMatQR", "leQR", "kheTamQR", "mauQrToi", "mauQrSang", "caoSvg", "viTriSvg", "kheSvg",
  "banKinhCong", "gocUonCong", "netVien", "mauNetVien", "vienChiChu", "toMatTren", "dayMau", "dayDeLogo", "vienLogo", "lienLogo",
  "mauChuLogo", "mauDeLogo",
]);
const LOGO_ONLY = new Set([
  "banKinhCong", "gocUonCong", "netVien", "mauNetVien", "vienChiChu", "toMatTren", "dayMau", "dayDeLogo", "vienLogo", "lienLogo",
  "mauChuLogo", "mauDeLogo",
]);
const FRAMED_BASES = new Set(["vien-kep", "vien-ba", "bac-thang", "nen-lech", "nen-khung", "bang-xien"]);
const DECORATION = new Set(["coTrangTri", "caoTrangTri", "xoayTrangTri", "neoTrangTri", "ttX", "ttY", "mauTrangTri"]);
const SECOND_LINE = new Set(["fontPhu", "caoChuPhu", "dayPhu", "viTriPhu", "giangHai", "canhPhu", "mauChuPhu"]);
const SVG_PLACEMENT = new Set(["caoSvg", "viTriSvg", "kheSvg"]);
const FIRST_RING = new Set(["banKinhTai", "banKinhLo", "viTriVong", "neoTai", "taiX", "taiY", "taiHai"]);
const SECOND_RING = new Set(["viTriVong2", "banKinhTai2", "banKinhLo2", "taiX2", "taiY2", "neoTai2"]);
const BRIDGES = new Set(["beRongCau", "kieuCau", "soCau", "lechCau", "viTriCau"]);
const STAND = new Set(["kieuChan", "caoChan", "leChan", "sauChan", "thanhChan", "mauChanDe"]);
const STAND_SIZES = new Set(["caoChan", "leChan", "mauChanDe", "sauChan", "thanhChan"]);

const hasSvg = (p) => typeof p.svgData === "string" && p.svgData !== "";

export function isFieldVisible(key, p) {
  const logo = p.product === "logo-cong";
  if (logo && !LOGO_FIELDS.has(key)) return false;
  if (!logo && LOGO_ONLY.has(key)) return false;
  if (key === "mauVien" && !FRAMED_BASES.has(p.kieuDe)) return false;
  if (key === "mauVien2" && p.kieuDe !== "vien-ba") return false;
  if (key === "mauDe" && p.kieuDe === "khong" && !p.coQR) return false;
  if (DECORATION.has(key) && p.trangTri === "khong" && !hasSvg(p)) return false;
  if (key === "mauTrangTri" && hasSvg(p)) return false;
  if (SECOND_LINE.has(key) && String(p.chuPhu ?? "").trim() === "") return false;
  if (key !== "coQR" && (key.startsWith("qr") || key.includes("QR") || key.includes("Qr")) && !p.coQR) return false;
  if (SVG_PLACEMENT.has(key) && !hasSvg(p)) return false;
  if (FIRST_RING.has(key) && !p.coVong) return false;
  if (SECOND_RING.has(key) && (!p.coVong || !p.taiHai)) return false;
  if ((key === "gocBong" || key === "mauBong") && p.bongDo === 0) return false;
  if (key === "mauVienTrong" && p.vienTrong === 0) return false;
  if (key === "buocSong" && p.songDe === 0) return false;
  if (BRIDGES.has(key) && !p.noiManh) return false;
  if (STAND.has(key) && p.product !== "de-ban") return false;
  if (STAND_SIZES.has(key) && p.kieuChan === "khong") return false;
  if ((key === "sauChan" || key === "thanhChan") && p.kieuChan !== "ong") return false;
  return true;
}

export const labelOf = (key) => FIELDS[key]?.label ?? key;

// The keys of a group that the studio shows for these parameters and this search text.
export function shownKeys(group, parameters, search = "") {
  const wanted = search.trim().toLowerCase();
  return group.keys.filter(
    (key) =>
      Object.hasOwn(parameters, key) &&
      isFieldVisible(key, parameters) &&
      (wanted === "" || `${labelOf(key)} ${key}`.toLowerCase().includes(wanted)),
  );
}

const optionsOf = (key) => FIELDS[key]?.options ?? [];

// Free text: a string field without options that is neither the bank, a font nor a colour.
function isFreeText(key) {
  return (
    typeof DEFAULTS[key] === "string" && optionsOf(key).length === 0 && key !== "qrBank" && !key.startsWith("font") && !key.startsWith("mau")
  );
}

export function changeKindOf(key, value) {
  if (typeof value === "number" || Array.isArray(value) || (value === null && RANGES[key])) return "value:" + key;
  if (isFreeText(key)) return "text:" + key;
  return "";
}

// The parameters after one edit, with the keys that edit drags along.
export function applyParameter(parameters, key, value) {
  const next = { ...parameters, [key]: value };
  if (key === "font") next.fontData = "";
  if (key === "trangTri" && value !== "rieng") next.svgData = "";
  if (key === "svgData") next.trangTri = value ? "rieng" : "khong";
  if ((key === "ttX" || key === "ttY") && Number.isFinite(value)) {
    const other = key === "ttX" ? "ttY" : "ttX";
    next[other] = parameters[other] ?? 0;
  }
  return next;
}

// A product's preset, keeping the text.
export function productParameters(product, parameters) {
  return { ...structuredClone(PRESETS[product]), product, chu: parameters.chu };
}

// Each product's own words: the label of its text and the name a design of it starts with, which
// also names its exported files. The key ring's are the studio's first; the others follow the
// catalog's product names.
const PRODUCT_WORDS = {
  "moc-khoa": { text: "Chữ trên móc khóa", name: "Móc khóa chữ" },
  "de-ban": { text: "Chữ để bàn", name: "Chữ để bàn" },
  "logo-cong": { text: "Chữ trên logo cong", name: "Logo cong" },
};
export const productWords = (product) => PRODUCT_WORDS[product] ?? PRODUCT_WORDS["moc-khoa"];

// The document after choosing a product: the product's preset with the text kept, and the
// product's name when the design still bears the name of the product it leaves.
export function chooseProduct(doc, product) {
  const parameters = productParameters(product, doc.parameters);
  const untouched = doc.name.trim() === productWords(doc.parameters.product).name;
  return untouched ? { parameters, name: productWords(product).name } : { parameters };
}

// A chosen option: a number where the default is one and the text reads as one.
export function choiceValue(key, text) {
  if (typeof DEFAULTS[key] === "number" && text.trim() !== "" && Number.isFinite(Number(text))) return Number(text);
  return text;
}

// An emptied number input: null where null is the default, else not-a-number, which the document
// check refuses until the user corrects it.
export function numberValue(key, text) {
  if (text.trim() === "") return DEFAULTS[key] === null ? null : Number.NaN;
  return Number(text);
}

export const buildDelay = (changeKind) => (changeKind.startsWith("text:") ? 700 : 250);

export const BATCH_LIMIT_MESSAGE = "Hàng loạt cần 1–100 tên, mỗi dòng một tên.";

export function batchNames(text) {
  const names = text
    .split(/\r?\n/)
    .map((line) => line.trim())
    .filter((line) => line !== "");
  if (names.length < 1 || names.length > 100) throw new Error(BATCH_LIMIT_MESSAGE);
  return names;
}

export function batchEntryName(n, name, extension) {
  return `${String(n).padStart(3, "0")}-${name.replace(/[\\/:*?"<>|]/g, "_")}.${extension}`;
}

export { DEFAULTS as TEXT_DEFAULTS, FIELDS as TEXT_FIELDS, RANGES as TEXT_RANGES };

const mm = (n) => String(Math.round(n * 10) / 10).replace(".", ",");

// The warning for a build larger than the printer's build volume, or "" when it fits. Desk
// lettering stands: its depth lies on the bed and its height rises from it. The printer's bed is
// taken as it stands, as the export places the product.
export function oversizeWarning(measurements, product, printer) {
  if (!measurements || !printer) return "";
  const { rong, cao, day } = measurements;
  const size = product === "de-ban" ? [rong, day, cao] : [rong, cao, day];
  const room = [printer.width, printer.depth, printer.height];
  if (size.every((s, i) => !(s > room[i] + 0.01))) return "";
  return `Sản phẩm ${size.map(mm).join(" × ")} mm lớn hơn khổ in ${room.map(mm).join(" × ")} mm của ${printer.model}. Hãy thu nhỏ chữ hoặc chọn máy in lớn hơn trước khi xuất.`;
}
