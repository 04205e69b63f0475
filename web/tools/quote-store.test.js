import { describe, expect, it } from "vitest";
import { LEGACY_DEFAULTS, legacyQuote } from "./quote-calc.js";
import {
  DEFAULT_SHOP, KEYS, MAX_HISTORY, addHistory, backupFile, checkMaterials, checkShop, fileText, legacyQuoteFile, loadStored,
  parseImport,
} from "./quote-store.js";

const refusal = (fn, ...args) => {
  try {
    fn(...args);
  } catch (e) {
    return e.message;
  }
  return null;
};
const importOf = (object) => {
  const content = fileText(object);
  return parseImport(content, new TextEncoder().encode(content).length);
};

describe("quote files", () => {
  it("a legacy quote file comes back as its input, customer and content", () => {
    const input = { ...LEGACY_DEFAULTS, minutes: 30 };
    const file = legacyQuoteFile({ customer: "Chị Lan", note: "Móc khóa", input, result: legacyQuote(input) });
    const content = fileText(file);
    expect(content).toContain('\n  "schemaVersion": 1,\n');
    expect(JSON.parse(content)).toMatchObject({ schemaVersion: 1, customer: "Chị Lan", note: "Móc khóa" });
    expect(importOf(file)).toEqual({ input, customer: "Chị Lan", note: "Móc khóa" });
  });

  it("a backup comes back whole", () => {
    const materials = checkMaterials([{ name: "PETG đen", pricePerKg: 250000 }]);
    const history = addHistory([], { customer: "A", note: "In 3D", input: LEGACY_DEFAULTS }, new Date("2026-12-01T10:00:00Z"));
    const shop = { ...DEFAULT_SHOP, bin: "970436", account: "0123" };
    const back = importOf(backupFile({ materials, input: { ...LEGACY_DEFAULTS, machinePowerW: 350 }, shop, history }));
    expect(back).toEqual({ materials, settings: { machinePowerW: 350, electricityPriceKwh: 5000, depreciationPerHour: 4000 }, shop, history });
    expect(materials[0]).toMatchObject({ category: "PLA", colorHex: "#3b82f6", inStock: true, brand: "" });
    expect(materials[0].id).toMatch(/^[0-9a-f-]{36}$/);
  });

  it.each([
    ["a file over 4 MiB", () => parseImport("[]", 4 * 1024 * 1024 + 1), "Tệp vượt 4 MB"],
    ["a file of another kind", () => importOf({ hello: 1 }), "Không tìm thấy kho nhựa hoặc báo giá trong file"],
    ["text that is no JSON", () => parseImport("x", 1), "Không tìm thấy kho nhựa hoặc báo giá trong file"],
    ["an input with 60 minutes", () => importOf({ input: { ...LEGACY_DEFAULTS, minutes: 60 } }), "Số phút phải nhỏ hơn 60"],
    ["501 history entries", () => importOf({ history: Array(501).fill({}) }), "Lịch sử không hợp lệ"],
    ["a history entry without a date", () => importOf({ history: [{ id: "a", input: LEGACY_DEFAULTS }] }), "Metadata lịch sử không hợp lệ"],
    ["2001 materials", () => importOf(Array(2001).fill({ name: "x", pricePerKg: 1 })), "Kho nhựa không hợp lệ"],
    ["a material name of 181 characters", () => importOf({ local_materials: [{ name: "x".repeat(181), pricePerKg: 1 }] }), "Kho nhựa không hợp lệ"],
  ])("refuses %s", (_, run, message) => {
    expect(refusal(run)).toBe(message);
  });

  it("exactly 4 MiB is read", () => {
    const content = fileText([{ name: "PLA", pricePerKg: 1 }]);
    expect(parseImport(content.padEnd(4 * 1024 * 1024), 4 * 1024 * 1024).materials).toHaveLength(1);
  });
});

describe("stored quote data", () => {
  it("keeps at most 500 history entries, newest first", () => {
    let history = [];
    for (let i = 0; i < MAX_HISTORY + 2; i += 1) history = addHistory(history, { customer: String(i), note: "", input: LEGACY_DEFAULTS });
    expect(history).toHaveLength(MAX_HISTORY);
    expect([history[0].customer, history.at(-1).customer]).toEqual(["501", "2"]);
  });

  it("cuts shop fields to 400 characters and fills the default name", () => {
    expect(checkShop({ notes: "n".repeat(500), phone: 909 })).toEqual({ ...DEFAULT_SHOP, notes: "n".repeat(400), phone: "909" });
  });

  it("falls back when stored data is missing, broken or fails its check", () => {
    const store = new Map([[KEYS.materials, "{"], [KEYS.shop, JSON.stringify({ name: "Xưởng" })]]);
    const storage = { getItem: (k) => store.get(k) ?? null };
    expect(loadStored(storage, KEYS.materials, checkMaterials, [])).toEqual([]);
    expect(loadStored(storage, KEYS.history, checkMaterials, "none")).toBe("none");
    expect(loadStored(storage, KEYS.shop, checkShop, null).name).toBe("Xưởng");
  });
});
