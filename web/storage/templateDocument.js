// The gate for the documents kept in templates: product-app documents go through the design
// checks, tool documents through their own short lists of keys and limits.
import { buildDesignRecord } from "./designRecord.js";
import { base64Length, copyJson, fail, inRange, isPlainObject } from "./checks.js";
import { checkCustomInput, checkLegacyInput } from "../tools/quote-calc.js";

const PRODUCT_APPS = new Set(["maker", "text", "keycap", "charm", "timetable"]);
const TOOL_KEYS = {
  "quote-custom": ["p", "customer", "product", "bin", "account"],
  "quote-legacy": ["p", "customer", "note", "shop"],
  labels: ["source", "prefix", "o", "scale", "solid"],
};
const OTHER_TOOL_KEYS = ["source", "filename", "count", "o"];

// The checks that belong to the template pages and the U1 converter. Each module registers its
// own when it loads; until then such a document is refused, never let through unchecked. The
// quote parameters are plain numbers checked by the calculators themselves.
const refusals = {
  vexlor: "Mẫu tham số không hợp lệ.",
  scad: "Mẫu SCAD không hợp lệ.",
  u1: "Tệp mẫu U1 không hợp lệ",
};
const QUOTE_CHECKS = { "quote-custom": checkCustomInput, "quote-legacy": checkLegacyInput };
const registered = new Map();

// name: "vexlor" or "scad" (data, app) -> checked copy; "u1" (bytes) -> nothing or throws.
export function registerTemplateCheck(name, check) {
  registered.set(name, check);
}

function run(name, ...args) {
  const check = registered.get(name);
  if (!check) fail(refusals[name]);
  return check(...args);
}

function checkLabels(data) {
  const { source } = data;
  if (source !== undefined) {
    const { width, height } = source ?? {};
    const good =
      isPlainObject(source) &&
      Number.isInteger(width) &&
      Number.isInteger(height) &&
      width >= 1 &&
      height >= 1 &&
      width * height <= 16000000 &&
      base64Length(source.rgba) === width * height * 4;
    if (!good) fail("Ảnh mẫu không hợp lệ");
  }
  const good =
    [1, 2, 4].includes(data.scale) &&
    typeof data.solid === "boolean" &&
    typeof data.prefix === "string" &&
    isPlainObject(data.o) &&
    Object.values(data.o).every((v) => inRange(v, 0, 10000));
  if (!good) fail("Thông số nhãn không hợp lệ");
}

const isByteArray = (value) => Array.isArray(value) && value.every((b) => Number.isInteger(b) && b >= 0 && b <= 255);

function checkU1(data) {
  if (data.source !== undefined) {
    if (!isByteArray(data.source)) fail("Tệp mẫu U1 không hợp lệ");
    run("u1", Uint8Array.from(data.source));
  }
  const { o } = data;
  const good =
    isPlainObject(o) &&
    inRange(o.layerHeight, 0.05, 0.4) &&
    ["auto", "off", "normal", "tree"].includes(o.support) &&
    Array.isArray(o.slots) &&
    o.slots.length === 4 &&
    o.slots.every((s) => Number.isInteger(s) && s >= 0 && s <= 31);
  if (!good) fail("Thông số U1 không hợp lệ");
}

export function checkTemplateDocument(app, data) {
  if (!isPlainObject(data)) fail("Dữ liệu mẫu không hợp lệ");
  if (data.renderer === "vexlor" || data.renderer === "scad") return run(data.renderer, data, app);
  if (PRODUCT_APPS.has(app)) {
    const kind = app === "maker" || app === "text" ? app : "manufacturing";
    const { document } = buildDesignRecord(kind, data);
    if (kind === "manufacturing" && document.product !== app) fail("Mẫu không thuộc ứng dụng này");
    return document;
  }
  const allowed = TOOL_KEYS[app] ?? OTHER_TOOL_KEYS;
  if (Object.keys(data).some((key) => !allowed.includes(key))) fail("Mẫu có thông tin không được hỗ trợ");
  if (QUOTE_CHECKS[app]) QUOTE_CHECKS[app](data.p);
  if (app === "labels") checkLabels(data);
  if (app === "u1") checkU1(data);
  return copyJson(data);
}

// A copy ready to become the user's new design: product-app documents start afresh as a new
// design (new id, revision 0).
export function instantiateTemplateDocument({ app, document }) {
  const copy = copyJson(document);
  if (PRODUCT_APPS.has(app) && isPlainObject(copy)) return { ...copy, id: crypto.randomUUID(), revision: 0 };
  return copy;
}
