// A template configuration: the labelled form fields that a template offers, each bound to a path
// in its document. The check keeps only the members it knows and refuses a field whose path does
// not exist, whose type does not match the value there, or whose current value breaks its limits.
import { isHexColor, isPlainObject } from "../storage/checks.js";

const FORBIDDEN = new Set(["constructor", "__proto__", "prototype"]);
const IDENTIFIER = /^[A-Za-z_][A-Za-z0-9_]*$/;
const TYPES = new Set(["text", "number", "boolean", "color", "select", "font"]);
const PREVIEW_URL = /^\/fonts\/previews\/vexlor-[a-z0-9-]+\.svg$/;
const MAX_MAGNITUDE = 100000;

// Where a field may point, by the app whose document the configuration belongs to.
const ROOTS = {
  vexlor: ["parameters.values"],
  scad: ["scad.values"],
  maker: ["values", "text", "edits", "mesh"],
  text: ["parameters"],
  keycap: ["characters"],
  charm: ["characters"],
  timetable: ["settings", "importedTimetable"],
};

function pathSegments(path) {
  if (typeof path !== "string" || path.length === 0 || path.length > 200) return null;
  const segments = path.split(".");
  return segments.every((s) => IDENTIFIER.test(s) && !FORBIDDEN.has(s)) ? segments : null;
}

// The value at a dotted path, each step an own property; `found` is false when a step is missing.
export function valueAtPath(document, path) {
  const segments = pathSegments(path);
  if (!segments) return { found: false };
  let node = document;
  for (const segment of segments) {
    if (node === null || typeof node !== "object" || !Object.hasOwn(node, segment)) return { found: false };
    node = node[segment];
  }
  return { found: true, value: node };
}

// A new document with the value at `path` replaced; the path must already exist.
export function setValueAtPath(document, path, value) {
  const segments = pathSegments(path);
  if (!segments || !valueAtPath(document, path).found) throw new Error("Thông số không tồn tại: " + path);
  const write = (node, i) => {
    const copy = Array.isArray(node) ? [...node] : { ...node };
    copy[segments[i]] = i === segments.length - 1 ? value : write(node[segments[i]], i + 1);
    return copy;
  };
  return write(document, 0);
}

const isLabel = (value, max) => typeof value === "string" && value.trim() !== "" && value.length <= max;
const isLimit = (value) => typeof value === "number" && Number.isFinite(value) && Math.abs(value) <= MAX_MAGNITUDE;
const isScalar = (value) => ["string", "number", "boolean"].includes(typeof value);

function fail(message) {
  throw new Error(message);
}

function checkOptions(field, value) {
  const { options } = field;
  if (!Array.isArray(options) || options.length === 0 || options.length > 100) fail("Danh sách lựa chọn không hợp lệ.");
  const out = options.map((option) => {
    if (!isPlainObject(option) || !isLabel(option.label, 100) || typeof option.value !== typeof value) {
      fail("Danh sách lựa chọn không hợp lệ.");
    }
    const kept = { label: option.label, value: option.value };
    if (field.type === "font" && typeof option.previewUrl === "string" && PREVIEW_URL.test(option.previewUrl)) {
      kept.previewUrl = option.previewUrl;
    }
    return kept;
  });
  if (!out.some((option) => option.value === value)) fail("Danh sách lựa chọn không hợp lệ.");
  return out;
}

function checkField(field, document, roots, seen) {
  if (!isPlainObject(field) || !isLabel(field.label, 100) || !pathSegments(field.path) || !TYPES.has(field.type)) {
    fail("Trường cấu hình không hợp lệ.");
  }
  const { path, type } = field;
  if (!roots.some((root) => path.startsWith(root + ".")) || seen.has(path)) fail("Trường cấu hình không hợp lệ.");
  seen.add(path);
  const at = valueAtPath(document, path);
  if (!at.found) fail("Thông số không tồn tại: " + path);
  const { value } = at;
  const expected = { number: "number", boolean: "boolean", select: typeof value }[type] ?? "string";
  if (typeof value !== expected || !isScalar(value)) fail("Loại thông số không khớp: " + path);

  const out = { label: field.label, path, type };
  for (const key of ["min", "max", "step"]) {
    if (field[key] === undefined) continue;
    if (!isLimit(field[key]) || (key === "step" && field[key] <= 0)) fail("Giới hạn không hợp lệ: " + path);
    out[key] = field[key];
  }
  if (out.min !== undefined && out.max !== undefined && out.min > out.max) fail("Giá trị ngoài giới hạn: " + path);
  if (typeof value === "number" && ((out.min !== undefined && value < out.min) || (out.max !== undefined && value > out.max))) {
    fail("Giá trị ngoài giới hạn: " + path);
  }
  if (type === "color" && !isHexColor(value)) fail("Màu không hợp lệ: " + path);
  if (field.maxLength !== undefined) {
    const good = type === "text" && Number.isInteger(field.maxLength) && field.maxLength >= 1 && field.maxLength <= 400;
    if (!good) fail("Độ dài chữ không hợp lệ.");
    out.maxLength = field.maxLength;
  }
  if (type === "select" || field.options !== undefined) out.options = checkOptions(field, value);
  if (field.showIf !== undefined) {
    const { showIf } = field;
    if (!isPlainObject(showIf) || !pathSegments(showIf.path) || !isScalar(showIf.equals)) fail("Điều kiện hiển thị không hợp lệ.");
    out.showIf = { path: showIf.path, equals: showIf.equals };
  }
  return out;
}

// `app` names the document's app ("maker", "text", "keycap", "charm", "timetable") or the
// template kind ("vexlor", "scad"). An absent configuration answers undefined.
export function checkTemplateConfiguration(configuration, document, app) {
  if (configuration === undefined || configuration === null) return undefined;
  const roots = ROOTS[app] ?? [];
  if (!isPlainObject(configuration) || configuration.version !== 1) fail("Bộ cấu hình mẫu không hợp lệ.");
  const { groups } = configuration;
  if (!Array.isArray(groups) || groups.length === 0 || groups.length > 20) fail("Bộ cấu hình mẫu không hợp lệ.");
  const seen = new Set();
  let count = 0;
  return {
    version: 1,
    groups: groups.map((group) => {
      if (!isPlainObject(group) || !isLabel(group.label, 80)) fail("Nhóm cấu hình không hợp lệ.");
      const { fields } = group;
      if (!Array.isArray(fields) || fields.length === 0 || fields.length > 50) fail("Nhóm cấu hình không hợp lệ.");
      count += fields.length;
      if (count > 150) fail("Trường cấu hình không hợp lệ.");
      return { label: group.label, fields: fields.map((field) => checkField(field, document, roots, seen)) };
    }),
  };
}
