import { describe, expect, it } from "vitest";
import { MAKER_CATALOG } from "../storage/catalogs.js";
import { addImportedProfiles, importMakerProfiles, loadProfiles, PROFILES_KEY, saveProfile, storeProfiles } from "./makerProfiles.js";

const { V, MODEPRESET } = MAKER_CATALOG;
const own = (entry) => ({ profiles: [{ name: "A", mode: "keychain", values: {}, ...entry }] });
const legacy = (entry) => ({ app: "tesmora", loai: "ho-so-cau-hinh", hoSo: [{ ten: "Cũ", mode: "keychain", phan: { thongSo: {} }, ...entry }] });
const named = (names, mode = "keychain") => names.map((name) => ({ name, mode, values: {} }));

function memoryStorage(initial = {}) {
  const data = new Map(Object.entries(initial));
  return { getItem: (k) => (data.has(k) ? data.get(k) : null), setItem: (k, v) => data.set(k, String(v)), data };
}

describe("importing Maker profiles", () => {
  it("fills a profile up from the catalog values and the mode's preset, its own values on top", () => {
    const [p] = importMakerProfiles(own({ mode: "strap", values: { size: 60, k: 6 } }));
    expect(p.values).toEqual({ ...V, ...MODEPRESET.strap, size: 60, k: 6 });
    expect(p).toMatchObject({ name: "A", mode: "strap", machine: "bambu", layers: {} });
    expect(p.text.font).toBe("BeVietnamProBold");
  });

  it("reads a legacy file: groups flattened with the later one winning, fontName becoming font", () => {
    const [p] = importMakerProfiles(
      legacy({ machine: "u1", phan: { thongSo: { mau: { k: 5, size: 30 }, khung: { k: 9 } }, chu: { s: "Lan", fontName: "Anton", font: "x" } } }),
    );
    expect(p).toMatchObject({ name: "Cũ", machine: "u1" });
    expect(p.values.k).toBe(9);
    expect(p.values.size).toBe(30);
    expect(p.text).toMatchObject({ s: "Lan", font: "Anton" });
    const [plain] = importMakerProfiles(legacy({ phan: { thongSo: { a: { k: 3 } }, chu: { s: "B", font: "Anton" } } }));
    expect(plain.text.font).toBe("BeVietnamProBold");
  });

  it.each([
    ["a string", "x", "Gói mẫu không hợp lệ"],
    ["no profiles", { profiles: [] }, "Gói mẫu không hợp lệ"],
    ["201 profiles", { profiles: named(Array.from({ length: 201 }, (_, i) => `p${i}`)) }, "Gói mẫu không hợp lệ"],
    ["a legacy file read by its own key only", { app: "tesmora", loai: "ho-so-cau-hinh", profiles: named(["a"]) }, "Gói mẫu không hợp lệ"],
    ["an entry that is a list", { profiles: [[]] }, "Mẫu không hợp lệ"],
    ["a legacy group that is a number", legacy({ phan: { thongSo: { a: { k: 3 }, b: 7 } } }), "Nhóm thông số cũ không hợp lệ"],
    ["values that are a list", own({ values: [] }), "Thông số mẫu không hợp lệ"],
    ["a legacy entry without groups", legacy({ phan: {} }), "Thông số mẫu không hợp lệ"],
    ["an unknown mode", own({ mode: "vase" }), "Tên hoặc sản phẩm mẫu không hợp lệ"],
    ["a blank name", own({ name: "   " }), "Tên hoặc sản phẩm mẫu không hợp lệ"],
    ["a missing name", own({ name: undefined }), "Tên hoặc sản phẩm mẫu không hợp lệ"],
    ["a name of 181 characters", own({ name: "n".repeat(181) }), "Tên hoặc sản phẩm mẫu không hợp lệ"],
    ["an unknown value", own({ values: { zoom: 1 } }), "Thông số không hỗ trợ: zoom"],
    ["an inherited key", own({ values: JSON.parse('{"__proto__": 1}') }), "Thông số không hỗ trợ: __proto__"],
    ["a number as text", own({ values: { k: "4" } }), "Thông số không hỗ trợ: k"],
    ["a number above its maximum", own({ values: { k: 20 } }), "Thông số ngoài miền: k"],
    ["a number below its minimum", own({ values: { k: 1 } }), "Thông số ngoài miền: k"],
    ["an option the field lacks", own({ values: { res: "999" } }), "Thông số ngoài miền: res"],
    ["an unknown text option", own({ text: { colour: 1 } }), "Thông số chữ không hỗ trợ"],
    ["a legacy text that is a string", legacy({ phan: { thongSo: {}, chu: "x" } }), "Chữ Maker không hợp lệ"],
    ["another machine", own({ machine: "prusa" }), "Máy in mẫu không hợp lệ"],
    ["broken layers", own({ layers: { colors: { 0: "red" } } }), "Giá trị tầng màu không hợp lệ"],
  ])("refuses %s", (_, input, message) => {
    expect(() => importMakerProfiles(input)).toThrow(message);
  });

  it("keeps values at the edges of their range and options compared as text", () => {
    const [p] = importMakerProfiles(own({ values: { k: 16, res: "720", size: 12 } }));
    expect(p.values).toMatchObject({ k: 16, res: "720", size: 12 });
  });

  it("keeps both of two profiles with the same name", () => {
    const list = importMakerProfiles({ profiles: [...named(["A"]), { name: "A", mode: "lego", values: {} }, ...named(["B"])] });
    expect(list.map((p) => [p.name, p.mode])).toEqual([["A", "keychain"], ["A", "lego"], ["B", "keychain"]]);
  });
});

describe("the profile list", () => {
  const list = (names) => importMakerProfiles({ profiles: named(names) });

  it("saves the current design first, in place of a profile of the same name", () => {
    const next = saveProfile(list(["A", "B", "C"]), { name: "B", mode: "lego", values: { k: 3 } });
    expect(next.map((p) => p.name)).toEqual(["B", "A", "C"]);
    expect(next[0]).toMatchObject({ mode: "lego", values: { k: 3 } });
  });

  it("puts 150 imported profiles before the 50 newest of 100 old ones", () => {
    const old = list(Array.from({ length: 100 }, (_, i) => `old${i}`));
    const next = addImportedProfiles(old, { profiles: named(Array.from({ length: 150 }, (_, i) => `new${i}`)) });
    expect(next).toHaveLength(200);
    expect(next[149].name).toBe("new149");
    expect(next[150].name).toBe("old0");
    expect(next[199].name).toBe("old49");
  });

  it("puts an imported profile before an old one of the same name and keeps both", () => {
    const next = addImportedProfiles(list(["A", "B"]), { profiles: [{ name: "B", mode: "dia", values: {} }] });
    expect(next.map((p) => [p.name, p.mode])).toEqual([["B", "dia"], ["A", "keychain"], ["B", "keychain"]]);
    // Saving under that name then replaces both.
    expect(saveProfile(next, { name: "B", mode: "lego", values: {} }).map((p) => [p.name, p.mode])).toEqual([["B", "lego"], ["A", "keychain"]]);
  });

  it("reads back what it stored, and an unreadable store as an empty list", () => {
    const storage = memoryStorage();
    storeProfiles(list(["A"]), storage);
    expect(loadProfiles(storage).map((p) => p.name)).toEqual(["A"]);
    for (const broken of ["{", '{"profiles":[]}', '{"profiles":[{"name":"x","mode":"vase","values":{}}]}']) {
      expect(loadProfiles(memoryStorage({ [PROFILES_KEY]: broken }))).toEqual([]);
    }
    expect(loadProfiles(memoryStorage())).toEqual([]);
  });
});
