// What the quote pages keep: the materials store, the shop, the quote history and the inputs, in
// web storage and in files (quote files, the backup, imports of older data).
import { checkCustomInput, checkLegacyInput } from "./quote-calc.js";

export const KEYS = {
  legacy: "kvr-legacy-quote",
  custom: "kvr-quote-settings",
  materials: "kvr-materials",
  shop: "kvr-shop",
  history: "kvr-quotes",
};
export const MAX_MATERIALS = 2000;
export const MAX_HISTORY = 500;
export const MAX_IMPORT_BYTES = 4 * 1024 * 1024;
export const DEFAULT_SHOP = { name: "Varnok", phone: "", notes: "", bin: "", account: "" };
const PRICE_MAX = 10_000_000_000;
const HEX = /^#[0-9a-fA-F]{6}$/;

const isObject = (v) => v !== null && typeof v === "object" && !Array.isArray(v);
const text = (v, max) => typeof v === "string" && v.length <= max;
const optionalText = (v, max) => v === undefined || text(v, max);
const fail = (message) => {
  throw new Error(message);
};

export function newMaterial() {
  return { id: crypto.randomUUID(), name: "Nhựa mới", brand: "", pricePerKg: 300000, category: "PLA", color: "", colorHex: "#3b82f6", inStock: true };
}

function checkMaterial(m) {
  const good =
    isObject(m) && optionalText(m.id, 100) && text(m.name, 180) && optionalText(m.brand, 100) &&
    typeof m.pricePerKg === "number" && Number.isFinite(m.pricePerKg) && m.pricePerKg >= 0 && m.pricePerKg <= PRICE_MAX &&
    optionalText(m.category, 50) && optionalText(m.color, 100) && (m.colorHex === undefined || HEX.test(m.colorHex));
  if (!good) fail("Kho nhựa không hợp lệ");
  return {
    id: m.id || crypto.randomUUID(),
    name: m.name,
    brand: m.brand ?? "",
    pricePerKg: m.pricePerKg,
    category: m.category || "PLA",
    color: m.color ?? "",
    colorHex: m.colorHex ?? "#3b82f6",
    inStock: m.inStock !== false,
  };
}

export function checkMaterials(list) {
  if (!Array.isArray(list) || list.length > MAX_MATERIALS) fail("Kho nhựa không hợp lệ");
  return list.map(checkMaterial);
}

// Shop texts are shown on a printed sheet; an overlong one is cut rather than refused so that an
// old backup still opens.
export function checkShop(shop) {
  const source = isObject(shop) ? shop : {};
  const out = {};
  for (const key of Object.keys(DEFAULT_SHOP)) {
    const value = source[key];
    out[key] = typeof value === "string" ? value.slice(0, 400) : typeof value === "number" ? String(value).slice(0, 400) : DEFAULT_SHOP[key];
  }
  return out;
}

export function checkHistory(list) {
  if (!Array.isArray(list) || list.length > MAX_HISTORY) fail("Lịch sử không hợp lệ");
  return list.map((entry) => {
    const good =
      isObject(entry) && typeof entry.id === "string" && entry.id !== "" && entry.id.length <= 100 &&
      typeof entry.date === "string" && !Number.isNaN(Date.parse(entry.date)) &&
      optionalText(entry.customer, 400) && optionalText(entry.note, 400);
    if (!good) fail("Metadata lịch sử không hợp lệ");
    return { id: entry.id, date: entry.date, customer: entry.customer ?? "", note: entry.note ?? "", input: checkLegacyInput(entry.input) };
  });
}

// The newest entry first; the oldest fall off past the limit.
export function addHistory(history, { customer, note, input }, now = new Date()) {
  const entry = { id: crypto.randomUUID(), date: now.toISOString(), customer, note, input: checkLegacyInput(input) };
  return [entry, ...history].slice(0, MAX_HISTORY);
}

// A stored value that is missing, unreadable or fails its check gives the fallback.
export function loadStored(storage, key, check, fallback) {
  try {
    const raw = storage?.getItem(key);
    if (raw == null) return fallback;
    return check(JSON.parse(raw));
  } catch {
    return fallback;
  }
}

export function storeValue(storage, key, value) {
  try {
    storage.setItem(key, JSON.stringify(value));
    return true;
  } catch {
    return false;
  }
}

export const legacyQuoteFile = ({ customer, note, input, result }) => ({ schemaVersion: 1, customer, note, input, result });
export const customQuoteFile = ({ customer, product, input, result }) => ({ schemaVersion: 1, customer, product, input, result });

export function backupFile({ materials, input, shop, history }) {
  const { machinePowerW, electricityPriceKwh, depreciationPerHour } = input;
  return { schemaVersion: 1, materials, settings: { machinePowerW, electricityPriceKwh, depreciationPerHour }, shop, history };
}

const SETTING_KEYS = ["machinePowerW", "electricityPriceKwh", "depreciationPerHour"];

// Reads a materials store, a backup, an older data file or a legacy quote file. The answer holds
// only what the file had: {materials, input, customer, note, settings, history, shop}.
export function parseImport(content, size) {
  if (size > MAX_IMPORT_BYTES) fail("Tệp vượt 4 MB");
  let data;
  try {
    data = JSON.parse(content);
  } catch {
    fail("Không tìm thấy kho nhựa hoặc báo giá trong file");
  }
  const out = {};
  const materials = Array.isArray(data) ? data : isObject(data) ? data.materials ?? data.local_materials : undefined;
  if (materials !== undefined) out.materials = checkMaterials(materials);
  if (isObject(data)) {
    if (data.input !== undefined) {
      out.input = checkLegacyInput(data.input);
      out.customer = typeof data.customer === "string" ? data.customer.slice(0, 400) : "";
      out.note = typeof data.note === "string" ? data.note.slice(0, 400) : "";
    }
    if (isObject(data.settings)) {
      const settings = {};
      for (const key of SETTING_KEYS) {
        const v = data.settings[key];
        if (v !== undefined) {
          if (typeof v !== "number" || !Number.isFinite(v) || v < 0 || v > PRICE_MAX) fail("Thông số báo giá không hợp lệ: " + key);
          settings[key] = v;
        }
      }
      out.settings = settings;
    }
    if (data.history !== undefined) out.history = checkHistory(data.history);
    if (data.shop !== undefined) out.shop = checkShop(data.shop);
  }
  if (Object.keys(out).length === 0) fail("Không tìm thấy kho nhựa hoặc báo giá trong file");
  return out;
}

// Quote files and backups are two-space JSON in UTF-8.
export const fileText = (object) => JSON.stringify(object, null, 2);
export { checkCustomInput, checkLegacyInput };
