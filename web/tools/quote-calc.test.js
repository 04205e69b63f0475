import { describe, expect, it } from "vitest";
import { CUSTOM_DEFAULTS, LEGACY_DEFAULTS, customQuote, legacyQuote } from "./quote-calc.js";
import { roundHalfUp } from "./money.js";

const refusal = (fn, input) => {
  try {
    fn(input);
  } catch (e) {
    return e.message;
  }
  return null;
};

describe("custom quote", () => {
  it.each([
    ["the defaults", {}, { material: 22000, energy: 600, machine: 10000, cost: 42600, total: 55380, unitPrice: 55380, profit: 12780 }],
    ["a batch of 4 with a discount", { quantity: 4, discountPercent: 10 },
      { material: 22000, energy: 600, machine: 10000, cost: 42600, total: 49842, unitPrice: 12461, profit: 7242 }],
    // 50 g at 1000 đ/kg with 15 % waste is 57.5 exactly; binary arithmetic makes it 57.4999…
    // The profit is taken against the unrounded cost: 58 − 57.5 rounds up to 1.
    ["a true half rounds up", { grams: 50, materialPerKg: 1000, wastePercent: 15, hours: 0, labor: 0, markupPercent: 0 },
      { material: 58, energy: 0, machine: 0, cost: 58, total: 58, unitPrice: 58, profit: 1 }],
    ["unit price of an odd split", { grams: 0, hours: 0, labor: 10, markupPercent: 0, quantity: 4 },
      { material: 0, energy: 0, machine: 0, cost: 10, total: 10, unitPrice: 3, profit: 0 }],
  ])("%s", (_, change, result) => {
    expect(customQuote({ ...CUSTOM_DEFAULTS, ...change })).toEqual(result);
  });

  it.each([
    [{ grams: -1 }, "Giá trị không hợp lệ: grams"],
    [{ watts: Number.NaN }, "Giá trị không hợp lệ: watts"],
    [{ labor: "5" }, "Giá trị không hợp lệ: labor"],
    [{ other: undefined }, "Giá trị không hợp lệ: other"],
    [{ quantity: 1.5 }, "Số lượng hoặc phần trăm không hợp lệ"],
    [{ quantity: 0 }, "Số lượng hoặc phần trăm không hợp lệ"],
    [{ discountPercent: 101 }, "Số lượng hoặc phần trăm không hợp lệ"],
    [{ markupPercent: 1001 }, "Số lượng hoặc phần trăm không hợp lệ"],
    [{ grams: 1e300, materialPerKg: 1e10 }, "Tổng tiền quá lớn"],
  ])("refuses %j", (change, message) => {
    expect(refusal(customQuote, { ...CUSTOM_DEFAULTS, ...change })).toBe(message);
  });

  it("names the first missing key", () => {
    const { hours, ...rest } = CUSTOM_DEFAULTS;
    expect(hours).toBe(2);
    expect(refusal(customQuote, rest)).toBe("Thiếu thông số: hours");
  });
});

describe("legacy quote", () => {
  it("with the defaults", () => {
    const r = legacyQuote(LEGACY_DEFAULTS);
    expect(r.materialCost).toBeCloseTo(118200, 6);
    expect(r.electricityCost).toBeCloseTo(10233.3333333, 5);
    expect(r.depreciationCost).toBeCloseTo(40933.3333333, 5);
    expect([r.internalTotal, r.customerTotal]).toEqual([169000, 391000]);
  });

  it.each([
    // 12,500 đ of cost is half a thousand: up to 13,000; 13,000 × 2.25 = 29,250 → up to 30,000.
    ["a half thousand rounds up", { hours: 0, minutes: 0, weightG: 125, pricePerKg: 100000, extraFee: 0 }, 13000, 30000],
    ["nothing costs nothing", { hours: 0, minutes: 0, weightG: 0, extraFee: 0 }, 0, 0],
    ["the fee alone is taken up to a thousand", { hours: 0, minutes: 0, weightG: 0, extraFee: 1 }, 0, 1000],
  ])("%s", (_, change, internal, customer) => {
    const r = legacyQuote({ ...LEGACY_DEFAULTS, ...change });
    expect([r.internalTotal, r.customerTotal]).toEqual([internal, customer]);
  });

  it.each([
    [{ minutes: 60 }, "Số phút phải nhỏ hơn 60"],
    [{ minutes: 59.5 }, null],
    [{ weightG: 10_000_000_001 }, "Thông số báo giá không hợp lệ: weightG"],
    [{ extraFee: -1 }, "Thông số báo giá không hợp lệ: extraFee"],
    [{ hours: Infinity }, "Thông số báo giá không hợp lệ: hours"],
  ])("checks %j", (change, message) => {
    expect(refusal(legacyQuote, { ...LEGACY_DEFAULTS, ...change })).toBe(message);
  });
});

describe("rounding", () => {
  it.each([[0.5, 1], [1.4999999999999998, 2], [2.4999, 2], [-0.5, 0], [9007199254740991, 9007199254740991]])("%d -> %d", (v, r) => {
    expect(roundHalfUp(v)).toBe(r);
  });
});
