import { describe, expect, it } from "vitest";
import { BED_FIT_MESSAGE, bedFitStatus, checkBedFit } from "./bedFit.js";
import { GLOSSARY, TROUBLESHOOTING } from "./helpContent.js";
import { matchingRows } from "./helpSearch.js";

describe("checkBedFit", () => {
  it.each([
    [[100, 100, 256, 5], { fits: true, available: 246, percent: 100 }, "Khung mẫu vừa vùng in. Vùng còn lại: 246 × 246 mm."],
    [
      [300, 200, 256, 5],
      { fits: false, available: 246, percent: 82 },
      "Khung mẫu vượt vùng in. Tỷ lệ thu nhỏ tối đa gợi ý: 82%. Vùng còn lại: 246 × 246 mm.",
    ],
    [[247, 100, 256, 5], { fits: false, available: 246, percent: 99.5 }, null],
    [[320, 100, 256, 5], { fits: false, available: 246, percent: 76.8 }, null],
    [[246, 246, 256, 5], { fits: true, available: 246, percent: 100 }, null],
    [[1000, 1000, 500, 0], { fits: false, available: 500, percent: 50 }, null],
    // One decimal would suggest 0 %: two significant digits, still cut.
    [[1000000, 10, 256, 5], { fits: false, available: 246, percent: 0.024 }, "Khung mẫu vượt vùng in. Tỷ lệ thu nhỏ tối đa gợi ý: 0.024%. Vùng còn lại: 246 × 246 mm."],
    [[10, 10, 80, 0], { fits: true, available: 80, percent: 100 }, null],
    [[10, 10, 500, 0], { fits: true, available: 500, percent: 100 }, null],
    [[1, 1, 256, 127.5], { fits: true, available: 1, percent: 100 }, "Khung mẫu vừa vùng in. Vùng còn lại: 1 × 1 mm."],
  ])("%j gives %j", (input, result, status) => {
    expect(checkBedFit(...input)).toEqual(result);
    if (status) expect(bedFitStatus(result)).toBe(status);
  });

  it.each([
    [100, 100, 79.9, 5],
    [100, 100, 500.5, 5],
    [100, 100, 256, 128],
    [100, 100, 256, -1],
    [0, 100, 256, 5],
    [100, -3, 256, 5],
    [Number.NaN, 100, 256, 5],
    [100, 100, Number.POSITIVE_INFINITY, 5],
  ])("refuses %d × %d on %d with margin %d", (...input) => {
    expect(() => checkBedFit(...input)).toThrow(new Error(BED_FIT_MESSAGE));
  });
});

describe("help search", () => {
  const titles = (rows) => rows.map((r) => r.title);
  it.each(["NOZZLE", "nozzle", "dau phun", "đầu phun", "ĐẦU PHUN"])("%s finds the nozzle row only", (query) => {
    expect(titles(matchingRows(GLOSSARY, query))).toEqual(["Đầu phun / nozzle"]);
  });

  it("lists every row in table order for an empty query, and none for xyz", () => {
    expect(matchingRows(GLOSSARY, "")).toHaveLength(9);
    expect(matchingRows(TROUBLESHOOTING, "")).toEqual(TROUBLESHOOTING);
    expect(matchingRows(GLOSSARY, "xyz")).toEqual([]);
  });

  it("searches the text as well as the title", () => {
    expect(titles(matchingRows(TROUBLESHOOTING, "say nhua"))).toEqual(["Kéo sợi / stringing"]);
  });
});
