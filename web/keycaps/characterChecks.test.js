import { describe, expect, it } from "vitest";
import { characterProblems } from "./characterChecks.js";
import { characterDefaults } from "./characterParams.js";

const withChanges = (changes) => {
  const c = characterDefaults();
  for (const [path, value] of Object.entries(changes)) {
    const keys = path.split(".");
    let at = c;
    for (const k of keys.slice(0, -1)) at = at[k];
    at[keys.at(-1)] = value;
  }
  return c;
};

describe("the character fields checked before a build", () => {
  it.each([
    ["a letter size of 9999", "keycap", { size: 9999 }, "size", "Thông số Keycap: “Cỡ chữ” cần từ 3 đến 40, đang là 9999."],
    ["a charm bed of 100000", "charm", { bed: 100000 }, "bed", "Thông số Charm: “Khổ bàn in (mm)” cần từ 80 đến 400, đang là 100000."],
    ["a charm bed of 60", "charm", { bed: 60 }, "bed", "Thông số Charm: “Khổ bàn in (mm)” cần từ 80 đến 400, đang là 60."],
    ["a negative gap", "keycap", { gap: -0.5 }, "gap", "Thông số Keycap: “Khoảng cách xếp bàn (mm)” cần từ 0 đến 20, đang là -0,5."],
    ["a text of 300 characters", "keycap", { text: "A".repeat(300) }, "text", "Thông số Keycap: “Bộ ký tự” tối đa 200 ký tự, đang có 300."],
    ["an empty text", "charm", { text: "  " }, "text", "Thông số Charm: “Bộ ký tự” chưa có ký tự nào."],
    ["a charm border of 12", "charm", { "charm.le": 12 }, "charm.le", "Thông số Charm: “Viền quanh chữ (mm)” cần từ 0 đến 10, đang là 12."],
    ["a cord hole of 25", "charm", { "charm.lo.d": 25 }, "charm.lo.d", "Thông số Charm: “Đường kính lỗ” cần từ 0 đến 20, đang là 25."],
    ["a size that is no number", "keycap", { size: Number.NaN }, "size", "Thông số Keycap: “Cỡ chữ” cần từ 3 đến 40."],
  ])("name the field, its range and the product for %s", (_, product, changes, path, message) => {
    expect(characterProblems(withChanges(changes), product)).toEqual([{ path, message }]);
  });

  it.each([
    ["the defaults of a keycap", "keycap", {}],
    ["the defaults of a charm", "charm", {}],
    ["the edges of the ranges", "keycap", { size: 40, bed: 80, gap: 0, text: "Đ".repeat(200) }],
    ["a charm field out of range on a keycap, which ignores it", "keycap", { "charm.le": 99 }],
  ])("find nothing wrong with %s", (_, product, changes) => {
    expect(characterProblems(withChanges(changes), product)).toEqual([]);
  });

  it("lists every field at fault", () => {
    expect(characterProblems(withChanges({ size: 1, bed: 1 }), "keycap").map((p) => p.path)).toEqual(["size", "bed"]);
  });
});
