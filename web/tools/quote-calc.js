// The two quote formulas: the custom one (cost plus markup, batch aware) and the legacy one kept
// for the shop's old price sheet (internal cost rounded to thousands, times 2.25, plus a fee).
import { checkSafeTotal, roundHalfUp } from "./money.js";

export const CUSTOM_DEFAULTS = {
  grams: 100, materialPerKg: 200000, wastePercent: 10, hours: 2, watts: 100, electricityPerKwh: 3000,
  machinePerHour: 5000, labor: 10000, other: 0, quantity: 1, markupPercent: 30, discountPercent: 0,
};

export const CUSTOM_LABELS = {
  grams: "Khối lượng nhựa (g)", materialPerKg: "Giá nhựa / kg (đ)", wastePercent: "Hao hụt (%)",
  hours: "Thời gian in (giờ)", watts: "Công suất máy (W)", electricityPerKwh: "Giá điện / kWh (đ)",
  machinePerHour: "Khấu hao máy / giờ (đ)", labor: "Công hoàn thiện (đ)", other: "Chi phí khác (đ)",
  quantity: "Số sản phẩm trong mẻ", markupPercent: "Cộng lãi trên chi phí (%)", discountPercent: "Giảm giá (%)",
};

export const LEGACY_DEFAULTS = {
  hours: 10, minutes: 14, weightG: 394, pricePerKg: 300000, machinePowerW: 200, electricityPriceKwh: 5000,
  depreciationPerHour: 4000, extraFee: 10000,
};

export const LEGACY_LABELS = {
  hours: "Giờ in", minutes: "Phút in", weightG: "Khối lượng in (g)", pricePerKg: "Đơn giá nhựa / kg",
  machinePowerW: "Công suất máy in", electricityPriceKwh: "Điện / kWh", depreciationPerHour: "Khấu hao / giờ",
  extraFee: "Phụ phí",
};

const LEGACY_MAX = 10_000_000_000;
const isObject = (v) => v !== null && typeof v === "object" && !Array.isArray(v);
const finite = (v) => typeof v === "number" && Number.isFinite(v);

const pick = (input, defaults) => Object.fromEntries(Object.keys(defaults).map((key) => [key, input[key]]));

// Throws the first problem of a custom input, else answers a copy holding only the formula's keys
// (stored or templated inputs may carry other numbers; they are dropped, never used).
export function checkCustomInput(input) {
  if (!isObject(input)) throw new Error("Thiếu thông số: grams");
  for (const [key, value] of Object.entries(input)) {
    if (!finite(value) || value < 0) throw new Error("Giá trị không hợp lệ: " + key);
  }
  for (const key of Object.keys(CUSTOM_DEFAULTS)) if (!(key in input)) throw new Error("Thiếu thông số: " + key);
  const { quantity, discountPercent, wastePercent, markupPercent } = input;
  if (!Number.isInteger(quantity) || quantity < 1 || discountPercent > 100 || wastePercent > 1000 || markupPercent > 1000) {
    throw new Error("Số lượng hoặc phần trăm không hợp lệ");
  }
  return pick(input, CUSTOM_DEFAULTS);
}

export function customQuote(input) {
  const p = checkCustomInput(input);
  const material = (p.grams / 1000) * p.materialPerKg * (1 + p.wastePercent / 100);
  const energy = ((p.hours * p.watts) / 1000) * p.electricityPerKwh;
  const machine = p.hours * p.machinePerHour;
  const cost = material + energy + machine + p.labor + p.other;
  const total = checkSafeTotal(roundHalfUp(cost * (1 + p.markupPercent / 100) * (1 - p.discountPercent / 100)));
  return {
    material: roundHalfUp(material),
    energy: roundHalfUp(energy),
    machine: roundHalfUp(machine),
    cost: roundHalfUp(cost),
    total,
    unitPrice: roundHalfUp(total / p.quantity),
    profit: roundHalfUp(total - cost),
  };
}

// Throws the first problem of a legacy input, else answers a copy of its eight keys.
export function checkLegacyInput(input) {
  for (const key of Object.keys(LEGACY_DEFAULTS)) {
    const value = isObject(input) ? input[key] : undefined;
    if (!finite(value) || value < 0 || value > LEGACY_MAX) throw new Error("Thông số báo giá không hợp lệ: " + key);
  }
  if (input.minutes >= 60) throw new Error("Số phút phải nhỏ hơn 60");
  return pick(input, LEGACY_DEFAULTS);
}

export function legacyQuote(input) {
  const p = checkLegacyInput(input);
  const t = p.hours + p.minutes / 60;
  const materialCost = (p.weightG / 1000) * p.pricePerKg;
  const electricityCost = (p.machinePowerW / 1000) * p.electricityPriceKwh * t;
  const depreciationCost = p.depreciationPerHour * t;
  const internalTotal = checkSafeTotal(roundHalfUp((materialCost + electricityCost + depreciationCost) / 1000) * 1000);
  const customerTotal = checkSafeTotal(Math.ceil((internalTotal * 2.25 + p.extraFee) / 1000) * 1000);
  return { materialCost, electricityCost, depreciationCost, internalTotal, customerTotal };
}

// True when the input passes, for pages that fall back to the defaults instead of showing why.
export function isValid(check, input) {
  try {
    check(input);
    return true;
  } catch {
    return false;
  }
}
