import { describe, expect, it } from "vitest";
import { TEXT_CATALOG } from "../storage/catalogs.js";
import {
  BATCH_LIMIT_MESSAGE, TEXT_FIELD_GROUPS, applyParameter, batchEntryName, batchNames, changeKindOf, choiceValue, isFieldVisible,
  numberValue, productParameters, shownKeys,
} from "./textFields.js";
import { checkTextBuild } from "./textClient.js";

const base = { ...TEXT_CATALOG.defaults, product: "moc-khoa" };
const tri = [0, 0, 0, 1, 0, 0, 0, 1, 0];
const good = () => ({ parts: [{ name: "Chữ", color: "#FFd93b", triangles: tri }], warnings: [], measurements: { rong: 1, cao: 2, day: 3 } });

describe("an edit's couplings", () => {
  it.each([
    ["a library font drops an uploaded one", { fontData: "AAAA" }, "font", "Anton", { font: "Anton", fontData: "" }],
    ["a decoration other than the own SVG drops it", { svgData: "<svg/>", trangTri: "rieng" }, "trangTri", "tim", { trangTri: "tim", svgData: "" }],
    ["the own SVG keeps its data", { svgData: "<svg/>", trangTri: "rieng" }, "trangTri", "rieng", { svgData: "<svg/>" }],
    ["an SVG selects the own decoration", { trangTri: "khong" }, "svgData", "<svg/>", { trangTri: "rieng" }],
    ["an emptied SVG selects none", { trangTri: "rieng", svgData: "<svg/>" }, "svgData", "", { trangTri: "khong" }],
    ["a set X gives Y a place", { ttX: null, ttY: null }, "ttX", 4, { ttX: 4, ttY: 0 }],
    ["a set Y keeps X", { ttX: 7, ttY: null }, "ttY", -2, { ttX: 7, ttY: -2 }],
    ["an emptied X leaves Y automatic", { ttX: 3, ttY: null }, "ttX", null, { ttX: null, ttY: null }],
  ])("%s", (_, before, key, value, expected) => {
    const out = applyParameter({ ...base, ...before }, key, value);
    expect(out).toMatchObject(expected);
  });

  it("a product choice takes the preset and keeps the text", () => {
    const out = productParameters("de-ban", { ...base, chu: "AN", caoChu: 99 });
    expect(out).toEqual({ ...TEXT_CATALOG.presets["de-ban"], product: "de-ban", chu: "AN" });
  });

  it.each([
    ["chu", "AB", "text:chu"],
    ["chuPhu", "x", "text:chuPhu"],
    ["qrSo", "123", "text:qrSo"],
    ["caoChu", 12, "value:caoChu"],
    ["caoChu", Number.NaN, "value:caoChu"],
    ["taiX", null, "value:taiX"],
    ["caoTang", [null], "value:caoTang"],
    ["font", "Anton", ""],
    ["fontPhu", "Anton", ""],
    ["mauChu", "#000000", ""],
    ["qrBank", "970436", ""],
    ["kieuDe", "vien-kep", ""],
    ["coVong", false, ""],
  ])("%s set to %j is a change of kind %j", (key, value, kind) => {
    expect(changeKindOf(key, value)).toBe(kind);
  });

  it.each([
    ["soCau", "2", 2],
    ["soCau", "2-lap", "2-lap"],
    ["kieuDe", "3", "3"],
  ])("choosing %s %j stores %j", (key, text, value) => {
    expect(choiceValue(key, text)).toBe(value);
  });

  it.each([
    ["taiX", "", null],
    ["caoChu", "", Number.NaN],
    ["caoChu", "12.5", 12.5],
  ])("an emptied or typed %s %j stores %j", (key, text, value) => {
    expect(numberValue(key, text)).toBe(value);
  });
});

describe("which fields show", () => {
  it.each([
    ["the logo's own keys only for the logo", "banKinhCong", {}, false],
    ["", "banKinhCong", { product: "logo-cong" }, true],
    ["", "kieuDe", { product: "logo-cong" }, false],
    ["the middle rim colour with a framed base", "mauVien", { kieuDe: "theo-chu" }, false],
    ["", "mauVien", { kieuDe: "bang-xien" }, true],
    ["the second rim colour only for three rims", "mauVien2", { kieuDe: "vien-kep" }, false],
    ["", "mauVien2", { kieuDe: "vien-ba" }, true],
    ["the base colour without base and QR", "mauDe", { kieuDe: "khong", coQR: false }, false],
    ["", "mauDe", { kieuDe: "khong", coQR: true }, true],
    ["decoration settings without decoration", "ttX", { trangTri: "khong", svgData: "" }, false],
    ["", "ttX", { trangTri: "khong", svgData: "<svg/>" }, true],
    ["the decoration colour with an SVG", "mauTrangTri", { trangTri: "rieng", svgData: "<svg/>" }, false],
    ["", "mauTrangTri", { trangTri: "tim" }, true],
    ["second-line settings for a blank second line", "fontPhu", { chuPhu: "  " }, false],
    ["", "fontPhu", { chuPhu: "Hà Nội" }, true],
    ["QR settings without QR", "qrSo", { coQR: false }, false],
    ["", "dichQrX", { coQR: false }, false],
    ["", "coQR", { coQR: false }, true],
    ["", "oQrNgoai", { coQR: true }, true],
    ["SVG placement on the logo without an SVG", "caoSvg", { product: "logo-cong" }, false],
    ["", "caoSvg", { product: "logo-cong", svgData: "<svg/>" }, true],
    ["ring settings without a ring", "taiX", { coVong: false }, false],
    ["the second ring needs both", "taiX2", { coVong: true, taiHai: false }, false],
    ["", "taiX2", { coVong: true, taiHai: true }, true],
    ["shadow, core and wave settings at zero", "gocBong", { bongDo: 0 }, false],
    ["", "mauVienTrong", { vienTrong: 0 }, false],
    ["", "buocSong", { songDe: 0.5 }, true],
    ["bridges when pieces are not joined", "viTriCau", { noiManh: false }, false],
    ["the stand only on desk lettering", "kieuChan", { product: "moc-khoa" }, false],
    ["", "kieuChan", { product: "de-ban" }, true],
    ["", "caoChan", { product: "de-ban", kieuChan: "khong" }, false],
    ["tube sizes only for a tube", "sauChan", { product: "de-ban", kieuChan: "phang" }, false],
    ["", "sauChan", { product: "de-ban", kieuChan: "ong" }, true],
  ])("%s: %s with %j shown %s", (_, key, over, shown) => {
    expect(isFieldVisible(key, { ...base, ...over })).toBe(shown);
  });

  it("puts every shown key in exactly one group, the last in catalog order", () => {
    const keys = TEXT_FIELD_GROUPS.flatMap((g) => g.keys);
    expect(new Set(keys).size).toBe(keys.length);
    for (const hidden of ["chu", "product", "svgData", "fontData", "mau", "tenHinhRieng", "googleHo"]) expect(keys).not.toContain(hidden);
    const last = TEXT_FIELD_GROUPS.at(-1).keys;
    expect(last.slice(0, 5)).toEqual(["viTriCau", "caoTang", "vatTang", "neoTai", "neoTai2"]);
    for (const key of Object.keys(TEXT_CATALOG.defaults)) if (!keys.includes(key)) expect(["chu", "product", "svgData", "fontData", "hinhRieng", "nguonFont", "googleHo", "googleTep", "tenHinhRieng", "mau"]).toContain(key);
  });

  it("searches labels and keys, lower-cased", () => {
    const group = TEXT_FIELD_GROUPS.find((g) => g.label === "Đế & đường viền");
    expect(shownKeys(group, base, "vien")).toEqual(expect.arrayContaining(["vien", "vienNgoai", "vienTrong"]));
    expect(shownKeys(group, base, "BỀ RỘNG")).toEqual(["vien", "vienNgoai", "vienNgoai2"]);
    expect(shownKeys(group, base, "tai")).toEqual([]);
  });
});

describe("the batch", () => {
  it.each([
    ["one per line, blanks dropped", "  AN \r\n\r\nBÌNH\n", ["AN", "BÌNH"]],
    ["one hundred", Array.from({ length: 100 }, (_, i) => `N${i}`).join("\n"), Array.from({ length: 100 }, (_, i) => `N${i}`)],
  ])("%s", (_, text, names) => expect(batchNames(text)).toEqual(names));

  it.each([["empty", " \n \n"], ["101 names", Array.from({ length: 101 }, (_, i) => `N${i}`).join("\n")]])("refuses %s", (_, text) => {
    expect(() => batchNames(text)).toThrow(BATCH_LIMIT_MESSAGE);
  });

  it("numbers entries and replaces the characters a file name cannot hold", () => {
    expect(batchEntryName(1, "A/B", "stl")).toBe("001-A_B.stl");
    expect(batchEntryName(42, 'a\\b:c*d?e"f<g>h|i', "3mf")).toBe("042-a_b_c_d_e_f_g_h_i.3mf");
  });
});

describe("a native build answer", () => {
  it("passes a well-formed answer", () => expect(checkTextBuild(good())).toEqual(good()));
  it.each([
    ["no parts", (a) => (a.parts = []), "Bản dựng mô hình không hợp lệ"],
    ["no warnings", (a) => delete a.warnings, "Bản dựng mô hình không hợp lệ"],
    ["a size not a number", (a) => (a.measurements.day = "3"), "Bản dựng mô hình không hợp lệ"],
    ["a short colour", (a) => (a.parts[0].color = "#fff"), "Mesh mô hình không hợp lệ"],
    ["a partial triangle", (a) => (a.parts[0].triangles = tri.slice(1)), "Mesh mô hình không hợp lệ"],
    ["a non-finite number", (a) => (a.parts[0].triangles = [...tri.slice(1), null]), "Mesh mô hình không hợp lệ"],
    ["no name", (a) => delete a.parts[0].name, "Mesh mô hình không hợp lệ"],
    ["too many numbers", (a) => (a.parts[0].triangles = new Array(9000009).fill(0)), "Mesh vượt giới hạn"],
  ])("refuses %s", (_, spoil, message) => {
    const answer = good();
    spoil(answer);
    expect(() => checkTextBuild(answer)).toThrow(message);
  });
});
