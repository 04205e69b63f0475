// What the build console writes: the lines of a job's state, and the lines of the settings the
// user changed, named by the labels the forms show. Kept apart from the panel so that the rules
// can be read (and tested) without rendering.
import makerCatalog from "../../data/maker-catalog.json" with { type: "json" };
import textCatalog from "../../data/text-catalog.json" with { type: "json" };

export const READY_LINE = "Sẵn sàng. Chỉnh thông số để cập nhật mô hình.";

export const STATUS_LINES = {
  queued: ["INFO", "Đang chờ xử lý"],
  running: ["INFO", "Đang dựng mô hình…"],
  succeeded: ["DONE", "Dựng mô hình hoàn tất"],
  failed: ["ERROR", "Dựng thất bại"],
  cancelled: ["INFO", "Đã hủy"],
};

// Uploaded data: logged as "updated", never by value.
const ASSET_KEYS = new Set(["svgData", "fontData", "photos", "svgPaths", "musicCodePaths"]);
// A member named like a credential never reaches the log, whatever it holds.
const SECRET = /token|password|secret/i;
const LONG_TEXT = 160;

const FIXED_LABELS = {
  fileName: "Ảnh nguồn",
  product: "Loại sản phẩm",
  mode: "Kiểu dựng",
  text: "Nội dung chữ",
  baseColor: "Màu nền",
  textColor: "Màu chữ",
  height: "Độ cao / sâu chữ",
  size: "Kích thước chữ",
  bed: "Kích thước bàn in",
  gap: "Khoảng cách",
  svgData: "Hình SVG",
  fontData: "Font riêng",
  photos: "Ảnh đã chọn",
  svgPaths: "Hình SVG",
  musicCodePaths: "Mã nhạc",
  day: "Độ dày",
  boGoc: "Bo góc",
  d: "Đường kính lỗ",
};

function makerSpecLabels(value, out) {
  if (Array.isArray(value)) for (const v of value) makerSpecLabels(v, out);
  else if (value && typeof value === "object") {
    if (typeof value.id === "string" && typeof value.l === "string") out[value.id] = value.l;
    for (const v of Object.values(value)) makerSpecLabels(v, out);
  }
  return out;
}

export const SETTING_LABELS = Object.freeze({
  ...FIXED_LABELS,
  ...Object.fromEntries(Object.entries(textCatalog.fields).map(([key, field]) => [key, field.label])),
  ...makerSpecLabels(makerCatalog.SPEC, {}),
});

const TEXT_OPTIONS = Object.fromEntries(
  Object.entries(textCatalog.fields).map(([key, field]) => [key, new Map((field.options ?? []).map((o) => [String(o.value), o.label]))]),
);

const isPlainObject = (v) => typeof v === "object" && v !== null && !Array.isArray(v);
const lastSegment = (path) => path.slice(path.lastIndexOf(".") + 1);
const isEmpty = (v) => v === null || v === undefined || v === "" || (Array.isArray(v) && v.length === 0) || (isPlainObject(v) && Object.keys(v).length === 0);

// Remembers, per path, the asset value last seen and how often it changed: the log tells a new
// upload from the same one without keeping or comparing its text in the flattening.
export function createAssetVersions() {
  const seen = new Map();
  return (path, value) => {
    const was = seen.get(path);
    if (!was) seen.set(path, { value, version: 1 });
    else if (was.value !== value && JSON.stringify(was.value) !== JSON.stringify(value)) seen.set(path, { value, version: was.version + 1 });
    return seen.get(path).version;
  };
}

// The configuration as dotted path → text: JSON text of each value, "asset:" + version (or
// "null") for uploaded data, credentials left out.
export function flattenConfiguration(configuration, versionOf, path = "", out = new Map()) {
  if (!isPlainObject(configuration)) return out;
  for (const [key, value] of Object.entries(configuration)) {
    if (SECRET.test(key)) continue;
    const at = path === "" ? key : `${path}.${key}`;
    if (ASSET_KEYS.has(key)) out.set(at, isEmpty(value) ? "null" : `asset:${versionOf(at, value)}`);
    else if (isPlainObject(value)) flattenConfiguration(value, versionOf, at, out);
    else out.set(at, value === undefined ? "null" : JSON.stringify(value));
  }
  return out;
}

export function settingLabel(path, labels = {}) {
  const last = lastSegment(path);
  return labels[path] ?? labels[last] ?? SETTING_LABELS[last] ?? path;
}

// `values` maps a path to the labels of its stored words, for forms whose words the text
// studio's catalog does not know (the character workspace's).
export function settingValue(path, text, values = {}) {
  let value;
  try {
    value = JSON.parse(text);
  } catch {
    return "Đã cập nhật dữ liệu"; // an asset version
  }
  if (value === null || value === "") return "Tự động / chưa chọn";
  if (typeof value === "boolean") return value ? "Bật" : "Tắt";
  const words = values[path];
  if ((typeof value === "string" || typeof value === "number") && words && Object.hasOwn(words, String(value))) return words[String(value)];
  if (typeof value === "string") {
    if (value.length >= LONG_TEXT) return "Đã cập nhật dữ liệu";
    return TEXT_OPTIONS[lastSegment(path)]?.get(value) ?? value;
  }
  if (typeof value === "number") return String(value);
  return "Đã cập nhật dữ liệu";
}

// One line per path whose text changed since the remembered flattening.
export function settingLines(before, after, labels = {}, values = {}) {
  const lines = [];
  for (const [path, text] of after) {
    if (before.get(path) === text) continue;
    lines.push(`Cập nhật ${settingLabel(path, labels)}: ${settingValue(path, text, values)}`);
  }
  return lines;
}

const oneDecimal = (n) => (Math.round(n * 10) / 10).toFixed(1);

export function sizeLine(m) {
  if (!m || ![m.rong, m.cao, m.day].every((n) => Number.isFinite(Number(n)))) return null;
  return `Kích thước: ${oneDecimal(Number(m.rong))} × ${oneDecimal(Number(m.cao))} × ${oneDecimal(Number(m.day))} mm`;
}

// The job's state as the console compares it: a change of any member appends its lines.
export function jobState({ job, busy, error, context }) {
  return {
    status: busy ? "running" : job?.status ?? null,
    jobId: job?.jobId ?? null,
    measurements: job?.measurements ?? null,
    warnings: job?.warnings ?? [],
    failure: error || job?.error || null,
    context: context || null,
  };
}

export function jobLines(state) {
  const lines = [];
  const status = STATUS_LINES[state.status];
  if (status) lines.push({ level: status[0], message: status[1] });
  const size = state.measurements ? sizeLine(state.measurements) : null;
  if (size) lines.push({ level: "INFO", message: size });
  if (state.context) lines.push({ level: "INFO", message: String(state.context) });
  for (const w of state.warnings ?? []) lines.push({ level: "WARN", message: String(w) });
  if (state.failure) lines.push({ level: "ERROR", message: String(state.failure) });
  return lines;
}

// The page's fonts carry no emoji: one in a line (a character a font lacks, a typed text) would
// show as an empty box, so the log writes its code point instead.
export function plainLine(text) {
  return String(text).replace(/(\p{Extended_Pictographic})\uFE0F?/gu, (all, c) => {
    const cp = c.codePointAt(0);
    return cp >= 0x1f000 ? `U+${cp.toString(16).toUpperCase()}` : all;
  });
}
