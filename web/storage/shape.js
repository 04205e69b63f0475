// A document part that overrides a table of defaults must have the defaults' shape; the checked
// part is then completed with the defaults it leaves out.
import { copyJson, fail, isPlainObject } from "./checks.js";

const MAX_ITEMS = 200;
const MAX_NUMBER = 100000;
const MAX_TEXT = 400;
// The one text that may be large: an uploaded font for keycaps and charms, in Base64.
const LONG_TEXTS = { "characters.fontData": 1400000 };

export function checkShape(value, template, path) {
  if (Array.isArray(template)) {
    if (!Array.isArray(value) || value.length > MAX_ITEMS) fail("Danh sách không hợp lệ: " + path);
    if (template.length > 0) for (const item of value) checkShape(item, template[0], path);
    return;
  }
  if (isPlainObject(template)) {
    if (!isPlainObject(value)) fail("Cấu trúc không hợp lệ: " + path);
    for (const key of Object.keys(value)) {
      if (!Object.hasOwn(template, key)) fail("Trường không hỗ trợ: " + path + "." + key);
    }
    for (const key of Object.keys(template)) {
      if (Object.hasOwn(value, key)) checkShape(value[key], template[key], path + "." + key);
    }
    return;
  }
  if (typeof value !== typeof template) fail("Giá trị không hợp lệ: " + path);
  if (typeof value === "number" && !(Number.isFinite(value) && Math.abs(value) <= MAX_NUMBER)) {
    fail("Giá trị không hợp lệ: " + path);
  }
  if (typeof value === "string" && value.length > (LONG_TEXTS[path] ?? MAX_TEXT)) fail("Giá trị không hợp lệ: " + path);
}

// The value completed by the template: only the template's keys, each from the value where it
// has one (not null), else from the template. Array items are completed against the template's
// first item.
export function fillDefaults(value, template) {
  if (Array.isArray(template)) {
    if (!Array.isArray(value)) return copyJson(template);
    if (template.length === 0) return copyJson(value);
    return value.map((item) => fillDefaults(item, template[0]));
  }
  if (isPlainObject(template)) {
    const source = isPlainObject(value) ? value : {};
    const out = {};
    for (const key of Object.keys(template)) {
      out[key] = fillDefaults(Object.hasOwn(source, key) ? source[key] : undefined, template[key]);
    }
    return out;
  }
  return value === null || value === undefined ? template : copyJson(value);
}
