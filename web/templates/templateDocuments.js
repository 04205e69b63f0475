// The two template documents that have pages of their own: product templates (".kvrlume", built
// by the model generator) and SCAD templates (".kvrscad", built by OpenSCAD). Each check answers a
// clean deep copy or throws the sentence the page shows. Registered with the storage's template
// gate when this module loads.
import { base64Length, copyJson, fail, isHexColor, isPlainObject, isRevision, isUuid } from "../storage/checks.js";
import { registerTemplateCheck } from "../storage/templateDocument.js";
import { checkTemplateConfiguration, valueAtPath } from "./configuration.js";
import { PRODUCT_KIND_IDS } from "./productKinds.js";

const IDENTIFIER = /^[A-Za-z_][A-Za-z0-9_]*$/;
const FORBIDDEN = new Set(["constructor", "__proto__", "prototype"]);
const VARIANT = /^[a-z0-9-]{1,80}$/;
const COLOR_MAP_KEY = /^part_color_[0-9]+$/;
const SCAD_APPS = new Set(["maker", "text", "keycap", "charm", "timetable"]);
const FILE_PATH = /^[A-Za-z0-9_ ./-]{1,180}$/;
const FILE_EXTENSIONS = new Set(["scad", "svg", "stl", "dxf", "png", "ttf", "otf"]);
const LONG_TEXTS = { svgPaths: 1000000, musicCodePaths: 1000000, photos: 1400000 };

const isName = (name) => typeof name === "string" && name.length >= 1 && name.length <= 100 && name.trim() !== "";

function checkEnvelope(data, renderer, apps, expectedApp, message) {
  const good =
    isPlainObject(data) &&
    data.schemaVersion === 1 &&
    data.renderer === renderer &&
    apps.has(data.app) &&
    (expectedApp === undefined || expectedApp === null || data.app === expectedApp) &&
    isUuid(data.id) &&
    isRevision(data.revision) &&
    isName(data.name);
  if (!good) fail(message);
}

// values and defaultValues: same key count within [min, max], identifier keys, each value of its
// default's type within the limits. `long` gives the longer text limits by key.
function checkValues(values, defaults, { min, max, countMessage, valueMessage, long = {} }) {
  if (!isPlainObject(values) || !isPlainObject(defaults)) fail(countMessage);
  const keys = Object.keys(values);
  const count = keys.length;
  if (count !== Object.keys(defaults).length || count < min || count > max) fail(countMessage);
  const scalar = (value, key) => {
    if (typeof value === "number") return Number.isFinite(value) && Math.abs(value) <= 100000;
    if (typeof value === "string") return value.length <= (long[key] ?? 400);
    return typeof value === "boolean";
  };
  for (const key of keys) {
    const good =
      IDENTIFIER.test(key) &&
      !FORBIDDEN.has(key) &&
      Object.hasOwn(defaults, key) &&
      typeof values[key] === typeof defaults[key] &&
      scalar(values[key], key) &&
      scalar(defaults[key], key);
    if (!good) fail(valueMessage);
  }
}

function checkConfigRoot(config, root, message) {
  if (!isPlainObject(config) || !Array.isArray(config.groups)) return;
  for (const group of config.groups) {
    for (const field of Array.isArray(group?.fields) ? group.fields : []) {
      if (typeof field?.path === "string" && !field.path.startsWith(root)) fail(message);
    }
  }
}

// Every field's current value within its limits, colour form, options and length.
function checkFieldValues(config, document) {
  for (const group of config.groups) {
    for (const field of group.fields) {
      const { value } = valueAtPath(document, field.path);
      const within =
        (field.min === undefined || typeof value !== "number" || value >= field.min) &&
        (field.max === undefined || typeof value !== "number" || value <= field.max) &&
        (field.type !== "color" || isHexColor(value)) &&
        (!field.options || field.options.some((o) => o.value === value)) &&
        (typeof value !== "string" || field.type === "color" || value.length <= (field.maxLength ?? 400));
      if (!within) fail("Thông số nằm ngoài giới hạn: " + field.label);
    }
  }
}

export function checkProductTemplate(data, expectedApp) {
  checkEnvelope(data, "vexlor", new Set(["maker"]), expectedApp, "Mẫu tham số không hợp lệ.");
  const { parameters } = data;
  const good =
    isPlainObject(parameters) && parameters.version === 1 && PRODUCT_KIND_IDS.includes(parameters.kind) && typeof parameters.variant === "string" && VARIANT.test(parameters.variant);
  if (!good) fail("Thông số mẫu không hợp lệ.");
  if (parameters.colorMap !== undefined) {
    const map = parameters.colorMap;
    const fine =
      isPlainObject(map) &&
      Object.keys(map).length <= 50 &&
      Object.entries(map).every(([key, value]) => COLOR_MAP_KEY.test(key) && isPlainObject(parameters.values) && Object.hasOwn(parameters.values, key) && isHexColor(value));
    if (!fine) fail("Bảng màu mẫu không hợp lệ.");
  }
  checkValues(parameters.values, parameters.defaultValues, {
    min: 1,
    max: 150,
    countMessage: "Số thông số không hợp lệ.",
    valueMessage: "Giá trị thông số không hợp lệ.",
    long: LONG_TEXTS,
  });
  if (data.templateConfig === undefined || data.templateConfig === null) fail("Mẫu tham số không hợp lệ.");
  checkConfigRoot(data.templateConfig, "parameters.values.", "Cấu hình chỉ được chỉnh thông số của mẫu.");
  const templateConfig = checkTemplateConfiguration(data.templateConfig, data, "vexlor");
  checkFieldValues(templateConfig, data);
  const { schemaVersion, renderer, app, id, revision, name } = data;
  return { schemaVersion, renderer, app, id, revision, name, parameters: copyJson(parameters), templateConfig };
}

function isFilePath(path) {
  if (!FILE_PATH.test(path) || path.startsWith("/")) return false;
  const segments = path.split("/");
  if (segments.some((s) => s === "" || s === "." || s === ".." || FORBIDDEN.has(s))) return false;
  const ext = path.slice(path.lastIndexOf(".") + 1).toLowerCase();
  return path.includes(".") && FILE_EXTENSIONS.has(ext);
}

export function checkScadTemplate(data, expectedApp) {
  checkEnvelope(data, "scad", SCAD_APPS, expectedApp, "Mẫu SCAD không hợp lệ.");
  const { scad } = data;
  if (!isPlainObject(scad) || scad.version !== 1) fail("Mẫu SCAD không hợp lệ.");
  if (typeof scad.source !== "string" || scad.source.trim() === "" || scad.source.length > 2000000) fail("Nguồn SCAD không hợp lệ.");
  checkValues(scad.values, scad.defaultValues, {
    min: 0,
    max: 150,
    countMessage: "Thông số SCAD không hợp lệ.",
    valueMessage: "Giá trị SCAD không hợp lệ.",
  });
  let total = scad.source.length;
  if (scad.files !== undefined) {
    const files = scad.files;
    if (!isPlainObject(files) || Object.keys(files).length > 100) fail("Tài nguyên SCAD không hợp lệ.");
    for (const [path, content] of Object.entries(files)) {
      if (!isFilePath(path) || base64Length(content) < 0) fail("Tài nguyên SCAD không hợp lệ.");
      total += path.length + content.length;
    }
  }
  if (scad.source3mf !== undefined) {
    const zip = scad.source3mf;
    if (typeof zip !== "string" || !zip.startsWith("UEsDB") || zip.length > 24000000 || base64Length(zip) < 0) {
      fail("File 3MF hoặc gói SCAD vượt giới hạn.");
    }
    total += zip.length;
  }
  if (total > 28000000) fail("File 3MF hoặc gói SCAD vượt giới hạn.");
  const hasValues = Object.keys(scad.values).length > 0;
  let templateConfig;
  if (data.templateConfig !== undefined && data.templateConfig !== null) {
    checkConfigRoot(data.templateConfig, "scad.values.", "Cấu hình chỉ được chỉnh thông số SCAD.");
    templateConfig = checkTemplateConfiguration(data.templateConfig, data, "scad");
    checkFieldValues(templateConfig, data);
  } else if (hasValues) {
    fail("Mẫu cần bộ cấu hình thông số.");
  }
  const { schemaVersion, renderer, app, id, revision, name } = data;
  const out = { schemaVersion, renderer, app, id, revision, name, scad: copyJson(scad) };
  if (templateConfig) out.templateConfig = templateConfig;
  return out;
}

registerTemplateCheck("vexlor", (data, app) => checkProductTemplate(data, app));
registerTemplateCheck("scad", (data, app) => checkScadTemplate(data, app));
