// The text studio's design document: its parameters are tied to the text catalog (only catalog
// keys, numbers within their ranges, every missing key filled from the defaults).
import { checkTemplateConfiguration } from "../templates/configuration.js";
import { TEXT_CATALOG } from "./catalogs.js";
import { copyJson, fail, inRange, isFiniteNumber, isPlainObject, isRevision, isUuid } from "./checks.js";

const { defaults: DEFAULTS, ranges: RANGES, fields: FIELDS } = TEXT_CATALOG;
const TEXT_LIMITS = { svgData: 1000000, fontData: 1400000 };
// Tab, line feed and carriage return are allowed; every other C0 control is not.
const CONTROL = /[\u0000-\u0008\u000B\u000C\u000E-\u001F]/;

function checkList(key, value) {
  if (!Array.isArray(value) || value.length > 200) return false;
  if (key === "viTriCau") {
    return value.every(
      (item) =>
        isPlainObject(item) &&
        Object.keys(item).length === 2 &&
        Object.hasOwn(item, "x") &&
        Object.hasOwn(item, "y") &&
        inRange(item.x, -400, 400) &&
        inRange(item.y, -400, 400),
    );
  }
  return value.every((item) => item === null || inRange(item, 0, 20));
}

function checkParameter(key, value) {
  if (!Object.hasOwn(DEFAULTS, key)) fail("Thông số không hỗ trợ: " + key);
  const fallback = DEFAULTS[key];
  const range = RANGES[key];
  if (range && !(value === null && fallback === null)) {
    if (!(isFiniteNumber(value) && value >= range.min && value <= range.max)) {
      fail("Thông số ngoài giới hạn: " + (FIELDS[key]?.label ?? key));
    }
  }
  if (Array.isArray(fallback) && !checkList(key, value)) fail("Danh sách thông số không hợp lệ: " + key);
  if (typeof fallback === "boolean" && typeof value !== "boolean") fail("Thông số không hợp lệ: " + key);
  if (typeof value === "string" && (value.length > (TEXT_LIMITS[key] ?? 400) || CONTROL.test(value))) {
    fail("Nội dung không hợp lệ: " + key);
  }
}

export function checkTextDocument(document) {
  if (!isPlainObject(document)) fail("File thiết kế không hợp lệ");
  const { name, parameters } = document;
  const good =
    document.schemaVersion === 1 &&
    isUuid(document.id) &&
    isRevision(document.revision) &&
    typeof name === "string" &&
    name.trim() !== "" &&
    name.length <= 100 &&
    isPlainObject(parameters);
  if (!good) fail("Sai schema hoặc metadata dự án");
  for (const [key, value] of Object.entries(parameters)) checkParameter(key, value);
  const merged = { ...copyJson(DEFAULTS), ...copyJson(parameters) };
  const out = {};
  const config = checkTemplateConfiguration(document.templateConfig, { ...document, parameters: merged }, "text");
  if (config) out.templateConfig = config;
  return Object.assign(out, {
    schemaVersion: 1,
    id: document.id,
    revision: document.revision,
    name: name.normalize("NFC").trim(),
    parameters: merged,
  });
}

// A new text design: the catalog defaults with the placeholder text.
export function newTextDocument() {
  return {
    schemaVersion: 1,
    id: crypto.randomUUID(),
    revision: 0,
    name: "Móc khóa chữ",
    parameters: { ...copyJson(DEFAULTS), chu: "TÊN CỦA BẠN" },
  };
}
