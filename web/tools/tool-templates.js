// What a tool keeps in a template and how a template becomes the tool's state again. A capture
// holds checked values only (the template store checks them once more); a template handed back
// has passed the store's check, so only the loose texts and missing keys are settled here.
import { decodeBase64 } from "../storage/checks.js";
import { open3mfProject } from "../export/u1-convert.js";
import { CUSTOM_DEFAULTS, LEGACY_DEFAULTS } from "./quote-calc.js";
import { checkCustomInput, checkLegacyInput, checkShop } from "./quote-store.js";
import { numbersOf, textsOf } from "./tool-kit.jsx";

const MAX_TEXT = 400;
const text = (value, fallback) => (typeof value === "string" ? value.slice(0, MAX_TEXT) : fallback);
const flag = (value, fallback) => (typeof value === "boolean" ? value : fallback);

export const LEGACY_START = { customer: "", content: "In 3D" };

export function captureLegacy({ form, customer, content, shop }) {
  return { p: checkLegacyInput(numbersOf(form)), customer, note: content, shop: checkShop(shop) };
}

// -> {form, customer, content, shop}; `shop` only when the template carries one.
export function legacyFromTemplate(doc) {
  const out = {
    form: textsOf({ ...LEGACY_DEFAULTS, ...checkLegacyInput(doc.p) }),
    customer: text(doc.customer, LEGACY_START.customer),
    content: text(doc.note, LEGACY_START.content),
  };
  if (doc.shop !== undefined) out.shop = checkShop(doc.shop);
  return out;
}

export const CUSTOM_START = { customer: "", product: "Móc khóa in 3D", bin: "", account: "" };

export function captureCustom({ form, customer, product, bin, account }) {
  return { p: checkCustomInput(numbersOf(form)), customer, product, bin, account };
}

export function customFromTemplate(doc) {
  return {
    form: textsOf({ ...CUSTOM_DEFAULTS, ...checkCustomInput(doc.p) }),
    customer: text(doc.customer, CUSTOM_START.customer),
    product: text(doc.product, CUSTOM_START.product),
    bin: text(doc.bin, CUSTOM_START.bin).slice(0, 6),
    account: text(doc.account, CUSTOM_START.account).slice(0, 19),
  };
}

function base64(bytes) {
  let binary = "";
  for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(binary);
}

export function captureLabels({ source, form, scale, solid, prefix }) {
  const doc = { prefix, o: numbersOf(form), scale, solid };
  if (source) doc.source = { width: source.width, height: source.height, rgba: base64(source.data) };
  return doc;
}

// formDefaults: the option fields the page shows, with their start values.
// -> {form, scale, solid, prefix, source}; `source` (the page's {width, height, data}) only when
// the template carries a picture, so a settings-only template keeps the picture already chosen.
export function labelsFromTemplate(doc, formDefaults) {
  const o = doc.o ?? {};
  const out = {
    form: textsOf(Object.fromEntries(Object.entries(formDefaults).map(([key, start]) => [key, typeof o[key] === "number" ? o[key] : start]))),
    scale: doc.scale,
    solid: doc.solid,
    prefix: doc.prefix.slice(0, 120),
  };
  if (doc.source) out.source = { width: doc.source.width, height: doc.source.height, data: decodeBase64(doc.source.rgba) };
  return out;
}

export function captureU1({ project, options }) {
  const { layerHeight, support, slots, carrySettings, recenter, stripGcode } = options;
  const doc = {
    o: { layerHeight: layerHeight.trim() === "" ? Number.NaN : Number(layerHeight), support, slots: [...slots], carrySettings, recenter, stripGcode },
  };
  if (project) Object.assign(doc, { source: Array.from(project.bytes), filename: project.name, count: project.count });
  return doc;
}

// -> {options, project}; the filament count is read from the project itself, and every head's
// filament is kept within it. Without a project in the template the current one stays.
export function u1FromTemplate(doc, current, filamentCount) {
  let project = current;
  if (doc.source) {
    const bytes = Uint8Array.from(doc.source);
    const count = filamentCount(open3mfProject(bytes).config);
    const name = typeof doc.filename === "string" && doc.filename.trim() !== "" ? doc.filename.slice(0, 180) : "mau.3mf";
    project = { bytes, name, count };
  }
  const last = (project?.count ?? 4) - 1;
  const o = doc.o;
  const options = {
    layerHeight: String(o.layerHeight),
    support: o.support,
    slots: o.slots.map((s) => Math.min(s, last)),
    carrySettings: flag(o.carrySettings, true),
    recenter: flag(o.recenter, true),
    stripGcode: flag(o.stripGcode, true),
  };
  return { options, project };
}
