import { describe, expect, it } from "vitest";
import { APP_TILES, sectionLabel, shownTileCount, tileSearchKey, visibleTiles } from "./appTiles.js";
import { defaultExperiencePolicy } from "./experiencePolicy.js";

const everything = {
  schemaVersion: 1,
  revision: 1,
  applications: Object.fromEntries(APP_TILES.map((t) => [t.id, "enabled"])),
  products: ["keycap", "charm", "timetable"],
  templates: {},
};
const withApps = (apps, products = ["keycap"]) => ({ ...everything, applications: { settings: "enabled", ...apps }, products });

describe("the tile list", () => {
  it("holds 30 tiles in order, the generators from the 4th to the 24th", () => {
    expect(APP_TILES).toHaveLength(30);
    expect(APP_TILES.slice(0, 4).map((t) => t.id)).toEqual(["maker", "production", "manufacturing", "vexlor:vase"]);
    expect(APP_TILES[23].id).toBe("vexlor:keepsake");
    expect(APP_TILES.slice(24).map((t) => t.id)).toEqual(["quote", "labels", "u1", "projects", "library", "settings"]);
    expect(APP_TILES.some((t) => t.id === "timetable")).toBe(false);
  });
});

describe("visibleTiles", () => {
  it("shows four tiles under the built-in policy, the manufacturing one named Keycap", () => {
    const tiles = visibleTiles("", defaultExperiencePolicy);
    expect(tiles.map((t) => [t.id, t.name])).toEqual([
      ["maker", "Maker · Studio ảnh"],
      ["production", "Studio chữ"],
      ["manufacturing", "Keycap"],
      ["settings", "Cài đặt"],
    ]);
    expect(shownTileCount(defaultExperiencePolicy)).toBe(4);
  });

  it("keeps updating tiles with their state and drops hidden ones", () => {
    const tiles = visibleTiles("", withApps({ quote: "updating", labels: "hidden" }));
    expect(tiles.map((t) => [t.id, t.state])).toEqual([
      ["quote", "updating"],
      ["settings", "enabled"],
    ]);
  });

  it.each([
    ["thu vien", ["library"]],
    ["THƯ VIỆN", ["library"]],
    ["  Thư viện sản xuất  ", ["library"]],
    ["do dung", ["vexlor:utility", "vexlor:baby"]],
    ["ĐỒ DÙNG", ["vexlor:utility", "vexlor:baby"]],
    ["khong co", []],
    ["keycap tùy", []],
    ["charm phu kien", ["manufacturing"]],
    ["studio", ["maker", "production"]],
  ])("the query %o finds %o", (query, ids) => {
    expect(visibleTiles(query, everything).map((t) => t.id)).toEqual(ids);
  });

  it("searches the shown name, so without charms the manufacturing tile answers to Keycap only", () => {
    const policy = withApps({ manufacturing: "enabled" });
    expect(visibleTiles("keycap phu kien", policy).map((t) => t.id)).toEqual(["manufacturing"]);
    expect(visibleTiles("charm", policy)).toEqual([]);
  });
});

describe("tileSearchKey", () => {
  it.each([
    ["Đồ dùng cho bé", "do dung cho be"],
    ["Maker · Studio ảnh", "maker · studio anh"],
    ["Tùy biến & dựng bản in", "tuy bien & dung ban in"],
    ["İ", "i"],
  ])("%s → %s", (text, key) => expect(tileSearchKey(text)).toBe(key));
});

describe("sectionLabel", () => {
  it.each([
    ["home", everything, "Trang chủ"],
    ["timetable", everything, "Trang chủ"],
    ["manufacturing", everything, "Keycap · Charm"],
    ["manufacturing", defaultExperiencePolicy, "Keycap"],
    ["vexlor:qr", everything, "Bảng mã QR"],
    ["settings", defaultExperiencePolicy, "Cài đặt"],
  ])("%s reads %s", (section, policy, label) => expect(sectionLabel(section, policy)).toBe(label));
});
