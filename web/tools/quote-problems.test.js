import { describe, expect, it } from "vitest";
import { CUSTOM_DEFAULTS, LEGACY_DEFAULTS } from "./quote-calc.js";
import { customProblems, legacyProblems } from "./quote-problems.js";

describe("the fields a quote names when it cannot be computed", () => {
  it.each([
    ["the defaults", {}, []],
    ["60 minutes", { minutes: 60 }, [["minutes", "“Phút in” cần từ 0 đến 59."]]],
    ["fine minutes and a weight past the limit", { weightG: 99_999_999_999 }, [["weightG", "“Khối lượng in (g)” cần từ 0 đến 10.000.000.000."]]],
    ["negative hours", { hours: -2 }, [["hours", "“Giờ in” cần từ 0 đến 10.000.000.000."]]],
    ["an empty price and an empty fee", { pricePerKg: Number.NaN, extraFee: Number.NaN },
      [["pricePerKg", "“Đơn giá nhựa / kg” chưa có số."], ["extraFee", "“Phụ phí” chưa có số."]]],
    ["a total past exact integers", { weightG: 1e10, pricePerKg: 1e10 }, [[null, "Tổng tiền quá lớn; hãy giảm khối lượng, thời gian hoặc đơn giá."]]],
  ])("legacy: %s", (_, change, expected) => {
    expect(legacyProblems({ ...LEGACY_DEFAULTS, ...change }).map((p) => [p.key, p.message])).toEqual(expected);
  });

  it.each([
    ["the defaults", {}, []],
    ["a batch of 0", { quantity: 0 }, [["quantity", "“Số sản phẩm trong mẻ” cần là số nguyên từ 1."]]],
    ["a batch of 1.5", { quantity: 1.5 }, [["quantity", "“Số sản phẩm trong mẻ” cần là số nguyên từ 1."]]],
    ["a discount over 100", { discountPercent: 120 }, [["discountPercent", "“Giảm giá (%)” cần từ 0 đến 100."]]],
    ["negative labour", { labor: -1 }, [["labor", "“Công hoàn thiện (đ)” cần từ 0 trở lên."]]],
    ["an empty weight", { grams: Number.NaN }, [["grams", "“Khối lượng nhựa (g)” chưa có số."]]],
    ["a total past exact integers", { grams: 1e300 }, [[null, "Tổng tiền quá lớn; hãy giảm khối lượng, thời gian hoặc đơn giá."]]],
  ])("custom: %s", (_, change, expected) => {
    expect(customProblems({ ...CUSTOM_DEFAULTS, ...change }).map((p) => [p.key, p.message])).toEqual(expected);
  });
});
