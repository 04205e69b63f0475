// What the settings form shows for a value, as plain data: which fields, in which order, with
// which label and which kind of input. The component only draws this, so the rules can be read
// (and tested) without a page.
import {
  DEFAULT_FIELD_ORDER, FIELD_ORDER, INPUT_LIMITS, KEY_LABELS, OPTION_LABELS, PATH_LABELS, WORD_LISTS,
} from "./settingsVocabulary.js";

const NUMERIC_SEGMENT = /^\d+$/;
const OMITTED_KEYS = new Set(["phienBan", "ma"]);
const OMITTED_PATHS = new Set(["charm.dang", "charm.cao", "charm.lo.d"]);
const REMOVABLE_LISTS = new Set(["monHoc.ds", "sticker.ds"]);

export const joinPath = (path, key) => (path === "" ? String(key) : `${path}.${key}`);

export function normalisePath(path) {
  return path === "" ? "" : path.split(".").filter((s) => !NUMERIC_SEGMENT.test(s)).join(".");
}

export const isObject = (v) => typeof v === "object" && v !== null && !Array.isArray(v);

export function keyLabel(key) {
  return Object.hasOwn(KEY_LABELS, key) ? KEY_LABELS[key] : undefined;
}

export function fieldLabel(key, normalised) {
  if (Object.hasOwn(PATH_LABELS, normalised)) return PATH_LABELS[normalised];
  return keyLabel(key) ?? key;
}

export const optionLabel = (word) => (Object.hasOwn(OPTION_LABELS, word) ? OPTION_LABELS[word] : word);

// Keys of the listed order first, in list order; every other key after them in stored order.
export function orderedKeys(object, normalised) {
  const order = Object.hasOwn(FIELD_ORDER, normalised) ? FIELD_ORDER[normalised] : DEFAULT_FIELD_ORDER;
  const rank = (key) => {
    const i = order.indexOf(key);
    return i === -1 ? order.length : i;
  };
  return Object.keys(object)
    .map((key, stored) => ({ key, stored }))
    .sort((a, b) => rank(a.key) - rank(b.key) || a.stored - b.stored)
    .map((entry) => entry.key);
}

function omitted(object, key, normalised) {
  if (OMITTED_KEYS.has(key) || OMITTED_PATHS.has(normalised)) return true;
  if (normalised === "charm.lo.huongSlot") return !(typeof object.slot === "number" && object.slot > 0);
  return false;
}

function limitsOf(normalised) {
  if (Object.hasOwn(INPUT_LIMITS, normalised)) {
    const { min, max, step } = INPUT_LIMITS[normalised];
    return { min, max, step };
  }
  return { min: 0, step: "any" };
}

// One field of an object: its input kind and what that input needs.
export function describeMember(object, key, path) {
  const value = object[key];
  const fieldPath = joinPath(path, key);
  const normalised = normalisePath(fieldPath);
  if (Array.isArray(value) || isObject(value)) {
    return { key, path: fieldPath, normalised, kind: "section", label: keyLabel(key) ?? key };
  }
  const label = fieldLabel(key, normalised);
  const base = { key, path: fieldPath, normalised, label };
  if (typeof value === "boolean") return { ...base, kind: "checkbox" };
  if (key === "font") return { ...base, kind: "font" };
  if (Object.hasOwn(WORD_LISTS, normalised)) {
    const words = WORD_LISTS[normalised];
    return { ...base, kind: "select", numeric: typeof value === "number", options: words.map((w) => ({ value: w, label: optionLabel(w) })) };
  }
  if (typeof value === "string" && value.startsWith("#")) return { ...base, kind: "color" };
  if (typeof value === "number") return { ...base, kind: "number", ...limitsOf(normalised) };
  return { ...base, kind: "text" };
}

export function objectFields(object, path = "") {
  return orderedKeys(object, normalisePath(path))
    .filter((key) => !omitted(object, key, normalisePath(joinPath(path, key))))
    .map((key) => describeMember(object, key, path));
}

// One entry per element of a list, with its title and whether it can be removed.
export function arrayEntries(list, path = "") {
  const normalised = normalisePath(path);
  const last = path.split(".").pop();
  const title = normalised === "mau.buoi" ? "Màu buổi" : (keyLabel(last) ?? "Mục");
  return list.map((element, index) => {
    const label = `${title} ${index + 1}`;
    const elementPath = joinPath(path, index);
    if (isObject(element) || Array.isArray(element)) {
      return { index, label, path: elementPath, kind: "section", removable: REMOVABLE_LISTS.has(normalised) };
    }
    const colour = typeof element === "string" && element.startsWith("#");
    return { index, label, path: elementPath, kind: colour ? "color" : "text" };
  });
}

export const canAddSubject = (path) => normalisePath(path) === "monHoc.ds";
export const NEW_SUBJECT = Object.freeze({ ten: "Môn mới", so: 1 });

// The stored value of a number input's text: an empty field is 0; limits only guide the input.
export function numberFromInput(text) {
  if (text === "") return 0;
  const n = Number(text);
  return Number.isFinite(n) ? n : 0;
}

// The value a select stores: a number when the field held a number.
export const selectValue = (word, numeric) => (numeric ? Number(word) : word);

// Immutable updates: a copy with one member or element replaced, removed or appended.
export function withMember(object, key, value) {
  return { ...object, [key]: value };
}

export function withElement(list, index, value) {
  const copy = [...list];
  copy[index] = value;
  return copy;
}

export const withoutElement = (list, index) => list.filter((_, i) => i !== index);
