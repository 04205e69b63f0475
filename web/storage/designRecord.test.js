import { describe, expect, it } from "vitest";
import { MAKER_CATALOG, TEXT_CATALOG, TIMETABLE_DEFAULTS } from "./catalogs.js";
import { buildDesignRecord } from "./designRecord.js";
import { MAKER_TEXT_DEFAULTS } from "./makerDocument.js";
import { ID, floatData, importedTimetable, makerDocument, manufacturingDocument, named, picture, stickerPart, textDocument } from "./testing/documents.js";

const refusal = (kind, document) => {
  try {
    buildDesignRecord(kind, document);
  } catch (e) {
    return e.message;
  }
  return null;
};

describe("the envelope and the record", () => {
  it.each([
    ["maker", null, "Thiết kế không hợp lệ"],
    ["maker", [], "Thiết kế không hợp lệ"],
    ["sticker", makerDocument(), "Thiết kế không hợp lệ"],
    ["maker", makerDocument({ schemaVersion: "1" }), "Metadata thiết kế không hợp lệ"],
    ["maker", makerDocument({ id: "0b9c6a52-61a6-4e5c-9d62-1f8b2b3c4d5" }), "Metadata thiết kế không hợp lệ"],
    ["maker", makerDocument({ id: ` ${ID}` }), "Metadata thiết kế không hợp lệ"],
    ["manufacturing", manufacturingDocument({ revision: -1 }), "Metadata thiết kế không hợp lệ"],
    ["manufacturing", manufacturingDocument({ revision: 1.5 }), "Metadata thiết kế không hợp lệ"],
    ["manufacturing", manufacturingDocument({ revision: 2 ** 53 }), "Metadata thiết kế không hợp lệ"],
    ["text", "{}", "File thiết kế không hợp lệ"],
  ])("%s document %# is refused with %s", (kind, document, message) => {
    expect(refusal(kind, document)).toBe(message);
  });

  it("accepts an upper-case UUID and the largest safe revision", () => {
    const record = buildDesignRecord("maker", makerDocument({ id: ID.toUpperCase(), revision: 2 ** 53 - 1 }));
    expect(record).toMatchObject({ kind: "maker", id: ID.toUpperCase(), revision: 2 ** 53 - 1 });
  });

  it("stamps the record with the moment it was built, in UTC with milliseconds", () => {
    const { updatedAt } = buildDesignRecord("text", textDocument());
    expect(updatedAt).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    expect(Math.abs(Date.parse(updatedAt) - Date.now())).toBeLessThan(5000);
  });

  it("never changes its argument", () => {
    const document = makerDocument({ text: { s: "Hi" } });
    const before = structuredClone(document);
    buildDesignRecord("maker", document);
    expect(document).toEqual(before);
  });
});

describe("Maker documents", () => {
  it("are completed: catalog values, default machine, full text defaults, key order", () => {
    const { name, document } = buildDesignRecord("maker", makerDocument({ extra: 1 }));
    expect(Object.keys(document)).toEqual(["schemaVersion", "id", "revision", "mode", "machine", "values", "source", "fileName", "edits", "layers", "mesh", "text", "assembly"]);
    expect(document.values).toEqual({ ...MAKER_CATALOG.V, size: 50 });
    expect(document).toMatchObject({ machine: "bambu", layers: {}, mesh: null, assembly: null, text: MAKER_TEXT_DEFAULTS });
    expect(name).toBe("Mèo");
  });

  it.each([
    ["a missing file name", undefined, "Maker"],
    ["200 characters", "a".repeat(200), "a".repeat(180)],
    // Cutting between the halves of an emoji would leave a lone surrogate, which no JSON
    // reader of the native half accepts: the cut moves before the emoji.
    ["an emoji across the limit", "a".repeat(179) + "😀", "a".repeat(179)],
    ["an emoji inside the limit", "a".repeat(178) + "😀b", "a".repeat(178) + "😀"],
  ])("cut the file name at 180 code units: %s", (_, fileName, expected) => {
    const record = buildDesignRecord("maker", makerDocument({ fileName }));
    expect(record.document.fileName).toBe(expected);
    expect(record.name).toBe(expected);
  });

  it("accept the largest picture", () => {
    const source = picture(1280, 1280);
    expect(source.rgba.length).toBeLessThan(8800000);
    expect(refusal("maker", makerDocument({ source, edits: [] }))).toBeNull();
  });

  const unpadded = picture().rgba.replace(/=+$/, "");
  it.each(named([
    [{ mode: "keycap" }, "Thiết kế Maker không hợp lệ"],
    [{ mode: "toString" }, "Thiết kế Maker không hợp lệ"],
    [{ values: undefined }, "Thiết kế Maker không hợp lệ"],
    [{ source: null }, "Thiết kế Maker không hợp lệ"],
    [{ values: { size: "45" } }, "Giá trị không hợp lệ: values.size"],
    [{ values: { impFile: "x" } }, "Trường không hỗ trợ: values.impFile"],
    [{ values: [] }, "Cấu trúc không hợp lệ: values"],
    [{ values: { size: 1e6 } }, "Giá trị không hợp lệ: values.size"],
    [{ source: picture(1281, 8) }, "Dữ liệu ảnh không hợp lệ"],
    [{ source: picture(7, 8) }, "Dữ liệu ảnh không hợp lệ"],
    [{ source: { ...picture(), rgba: picture().rgba.slice(4) } }, "Dữ liệu ảnh không hợp lệ"],
    [{ source: { ...picture(), rgba: "-" + picture().rgba.slice(1) } }, "Dữ liệu ảnh không hợp lệ"],
    [{ source: { ...picture(), width: 8.5 } }, "Dữ liệu ảnh không hợp lệ"],
    [{ machine: "prusa" }, "Máy in Maker không hợp lệ"],
    [{ machine: null }, "Máy in Maker không hợp lệ"],
    [{ edits: undefined }, "Thao tác ảnh không hợp lệ"],
    [{ edits: new Array(101).fill({ cmd: "undo" }) }, "Thao tác ảnh không hợp lệ"],
    [{ edits: [{ cmd: "blur" }] }, "Thao tác ảnh không hợp lệ"],
    [{ edits: [{ cmd: "erase", color: 1 }] }, "Thao tác ảnh không hợp lệ"],
    [{ edits: [{ cmd: "erase", x: 9 }] }, "Tọa độ sửa ảnh không hợp lệ"],
    [{ edits: [{ cmd: "paint", ci: -1 }] }, "Tọa độ sửa ảnh không hợp lệ"],
    [{ edits: [{ cmd: "brush", pts: [1, 1, 2], wpx: 1 }] }, "Nét vẽ không hợp lệ"],
    [{ edits: [{ cmd: "brush", pts: [1, 1, 2, 2], wpx: 0 }] }, "Nét vẽ không hợp lệ"],
    [{ edits: [{ cmd: "cutline", pts: [1, 1, 9, 2], wpx: 1 }] }, "Nét vẽ không hợp lệ"],
    [{ edits: [{ cmd: "frame", box: [0, 0, 8, 8], shape: "star", mode: "keep" }] }, "Khung cắt không hợp lệ"],
    [{ edits: [{ cmd: "frame", box: [0, 0, 8], shape: "rect", mode: "keep" }] }, "Khung cắt không hợp lệ"],
    [{ layers: null }, "Tầng màu không hợp lệ"],
    [{ layers: { depth: 1 } }, "Thông số tầng màu không hỗ trợ"],
    [{ layers: { baseColor: 64 } }, "Màu nền không hợp lệ"],
    [{ layers: { flip: 1 } }, "Hướng mô hình không hợp lệ"],
    [{ layers: { colors: [] } }, "Tầng màu không hợp lệ"],
    [{ layers: { heights: Object.fromEntries(Array.from({ length: 65 }, (_, i) => [`c${i}`, 1])) } }, "Tầng màu không hợp lệ"],
    [{ layers: { colors: { 100: "#ffffff" } } }, "Giá trị tầng màu không hợp lệ"],
    [{ layers: { colors: { c1: "white" } } }, "Giá trị tầng màu không hợp lệ"],
    [{ layers: { heights: { 1: 21 } } }, "Giá trị tầng màu không hợp lệ"],
    [{ layers: { slots: { 1: 17 } } }, "Giá trị tầng màu không hợp lệ"],
    [{ layers: { bevels: { 1: { r: 1, shape: "tron", seg: 13 } } } }, "Giá trị tầng màu không hợp lệ"],
    [{ layers: { bevels: { 1: { r: 1, shape: "tron", seg: 2, x: 1 } } } }, "Giá trị tầng màu không hợp lệ"],
    [{ mesh: { name: "a.step", data: "AAAA" } }, "Mô hình nhập không hợp lệ"],
    [{ mesh: { name: "a.stl", data: "" } }, "Mô hình nhập không hợp lệ"],
    [{ text: "Hi" }, "Chữ Maker không hợp lệ"],
    [{ text: { bold: true } }, "Thông số chữ không hỗ trợ"],
    [{ text: { s: "x".repeat(201) } }, "Chữ Maker không hợp lệ"],
    [{ text: { side: "middle" } }, "Vị trí chữ không hợp lệ"],
    [{ text: { plateOn: "yes" } }, "Vị trí chữ không hợp lệ"],
    [{ text: { size: 41 } }, "Thông số chữ ngoài giới hạn"],
    [{ text: { offX: "abc" } }, "Thông số chữ ngoài giới hạn"],
    [{ assembly: 3 }, "Lắp thử không hợp lệ"],
    [{ assembly: { x: 21 } }, "Vị trí lắp thử không hợp lệ"],
    [{ assembly: { tilt: 1 } }, "Vị trí lắp thử không hợp lệ"],
    [{ assembly: { lat: 0 } }, "Vị trí lắp thử không hợp lệ"],
  ]))("%s: %s", (message, _, change) => {
    expect(refusal("maker", makerDocument(change))).toBe(message);
  });

  it("keep the parts they accept, copied", () => {
    const edits = [
      { cmd: "brush", pts: [0, 0, 8, 8], wpx: 2, mode: "x" },
      { cmd: "frame", box: [1, 1, 7, 7], shape: "ellipse", mode: "remove" },
      { cmd: "erase", x: 8, y: 0, ci: 2 },
    ];
    const layers = { baseColor: null, bgSel: -1, colors: { c12: "#AABBCC" }, bevels: { 3: { r: 3, shape: "bac", seg: 12 } }, flip: true };
    const { document } = buildDesignRecord("maker", makerDocument({
      edits,
      layers,
      unpadded: true,
      source: { ...picture(), rgba: unpadded, extra: 1 },
      mesh: { name: "Cup.OBJ", data: "AAAA", size: 3 },
      text: { s: "Hi", size: "12" },
      assembly: { x: -20, xoay: 360 },
      machine: "u1",
    }));
    expect(document.edits).toEqual(edits);
    expect(document.edits[0]).not.toBe(edits[0]);
    expect(document.layers).toEqual(layers);
    expect(document.source).toEqual({ width: 8, height: 8, rgba: unpadded });
    expect(document.mesh).toEqual({ name: "Cup.OBJ", data: "AAAA" });
    expect(document.text).toEqual({ ...MAKER_TEXT_DEFAULTS, s: "Hi", size: 12 });
    expect(document.assembly).toEqual({ x: -20, y: 0, z: 0, xoay: 360, lat: false });
    expect(document.machine).toBe("u1");
  });
});

describe("manufacturing documents", () => {
  it("are completed with the character and timetable defaults, in the declared key order", () => {
    const { name, document } = buildDesignRecord("manufacturing", manufacturingDocument({ settings: { bang: { day: 5 } } }));
    expect(name).toBe("keycap");
    expect(Object.keys(document)).toEqual(["schemaVersion", "machine", "stickers", "id", "revision", "product", "characters", "settings"]);
    expect(document.characters).toMatchObject({ text: "ABC", font: "BeVietnamProBold", charm: { lo: { huongSlot: "ngang" } } });
    expect(document.settings).toEqual({ ...TIMETABLE_DEFAULTS, bang: { ...TIMETABLE_DEFAULTS.bang, day: 5 } });
    expect(document).toMatchObject({ machine: "bambu", stickers: {} });
  });

  it("complete array items against the first default item", () => {
    const settings = { buoi: [{ ten: "Sáng" }, { bat: false }], monHoc: { ds: [] } };
    const { document } = buildDesignRecord("manufacturing", manufacturingDocument({ product: "timetable", settings }));
    expect(document.settings.buoi).toEqual([
      { ma: "sang", ten: "Sáng", bat: true, soTiet: 5 },
      { ma: "sang", ten: "Buổi sáng", bat: false, soTiet: 5 },
    ]);
    expect(document.settings.monHoc.ds).toEqual([]);
  });

  const system = "system:" + "a".repeat(64);
  it.each(named([
    [{ product: "lamp" }, "Bộ sản phẩm không hợp lệ"],
    [{ characters: undefined }, "Bộ sản phẩm không hợp lệ"],
    [{ settings: { bang: { abc: 1 } } }, "Trường không hỗ trợ: settings.bang.abc"],
    [{ settings: { buoi: "sang" } }, "Danh sách không hợp lệ: settings.buoi"],
    [{ settings: { buoi: [{ soTiet: "5" }] } }, "Giá trị không hợp lệ: settings.buoi.soTiet"],
    [{ characters: { charm: { lo: { d: "4" } } } }, "Giá trị không hợp lệ: characters.charm.lo.d"],
    [{ characters: { text: "x".repeat(401) } }, "Giá trị không hợp lệ: characters.text"],
    [{ characters: { fontData: "x".repeat(1400001) } }, "Giá trị không hợp lệ: characters.fontData"],
    [{ characters: { font: "Comic Sans" } }, "Font hoặc kiểu chữ không hợp lệ"],
    [{ characters: { font: "system:" + "A".repeat(64) } }, "Font hoặc kiểu chữ không hợp lệ"],
    [{ characters: { mode: "chim" } }, "Font hoặc kiểu chữ không hợp lệ"],
    [{ stickers: [] }, "Sticker không hợp lệ"],
    [{ stickers: Object.fromEntries(Array.from({ length: 21 }, (_, i) => [`s${i}`, [stickerPart()]])) }, "Sticker không hợp lệ"],
    [{ stickers: { "tim đỏ": [stickerPart()] } }, "Sticker không hợp lệ"],
    [{ stickers: { tim: [] } }, "Sticker không hợp lệ"],
    [{ stickers: { tim: new Array(33).fill(stickerPart()) } }, "Sticker không hợp lệ"],
    [{ stickers: { tim: [{ ...stickerPart(), color: "red" }] } }, "Mesh sticker không hợp lệ"],
    [{ stickers: { tim: [{ ...stickerPart(), triangles: [1, 2, 3] }] } }, "Mesh sticker không hợp lệ"],
    [{ stickers: { tim: [{ ...stickerPart(), triangles: [...new Array(8).fill(0), 1001] }] } }, "Mesh sticker không hợp lệ"],
    [{ stickers: { a: [stickerPart(10000)], b: [stickerPart(10001)] } }, "Sticker vượt 20.000 tam giác"],
    [{ machine: "bambu-x1" }, "Máy in không hợp lệ"],
    [{ importedTimetable: importedTimetable() }, "Mẫu robot chỉ dành cho thời khóa biểu."],
  ]))("%s: %s", (message, _, change) => {
    expect(refusal("manufacturing", manufacturingDocument(change))).toBe(message);
  });

  it("accept installed fonts, catalog fonts and 20,000 sticker triangles, keeping only colour and triangles", () => {
    const stickers = { a: [stickerPart(10000)], b: [{ ...stickerPart(10000), name: "x" }] };
    for (const font of [system, TEXT_CATALOG.fonts.at(-1).value]) {
      const { document } = buildDesignRecord("manufacturing", manufacturingDocument({ characters: { font, mode: "kham" }, stickers }));
      expect(document.characters).toMatchObject({ font, mode: "kham" });
      expect(Object.keys(document.stickers.b[0])).toEqual(["color", "triangles"]);
    }
  });

  const part = (extra) => ({ name: "Thân", slot: 0, data: floatData(new Array(9).fill(1)), ...extra });
  it.each(named([
    [{ version: 2 }, "Mẫu 3MF không hợp lệ."],
    [{ colors: ["#111111", "#222222"] }, "Mẫu 3MF không hợp lệ."],
    [{ textSize: 8 }, "Mẫu 3MF không hợp lệ."],
    [{ namePosition: [0, 500, 0] }, "Mẫu 3MF không hợp lệ."],
    [{ parts: [] }, "Mẫu 3MF không hợp lệ."],
    [{ parts: [part({ slot: 3 })] }, "Bộ phận mẫu không hợp lệ."],
    [{ parts: [part({ data: 5 })] }, "Bộ phận mẫu không hợp lệ."],
    [{ parts: [part({ data: Buffer.alloc(40).toString("base64") })] }, "Lưới mẫu không hợp lệ."],
    [{ parts: [part({ data: "" })] }, "Lưới mẫu không hợp lệ."],
    [{ parts: [part({ data: floatData([...new Array(8).fill(0), 2000]) })] }, "Tọa độ mẫu không hợp lệ."],
    [{ parts: [part({ data: floatData([...new Array(8).fill(0), NaN]) })] }, "Tọa độ mẫu không hợp lệ."],
    [{ parts: [part({ data: "A".repeat(3999984) }), part({ data: "A".repeat(4000032) })] }, "Mẫu 3D quá lớn."],
  ]))("imported timetable %s: %s", (message, _, change) => {
    const document = manufacturingDocument({ product: "timetable", importedTimetable: importedTimetable(change) });
    expect(refusal("manufacturing", document)).toBe(message);
  });

  it("keep a good imported timetable on a timetable, first in the document", () => {
    const board = importedTimetable();
    const { document } = buildDesignRecord("manufacturing", manufacturingDocument({ product: "timetable", importedTimetable: board }));
    expect(Object.keys(document)[0]).toBe("importedTimetable");
    expect(document.importedTimetable).toEqual(board);
  });
});

describe("text documents", () => {
  const label = (key) => TEXT_CATALOG.fields[key].label;
  it("are completed with every catalog default, the name in NFC and trimmed", () => {
    const { name, document } = buildDesignRecord("text", textDocument({ name: "  Cafe\u0301 " }));
    expect(name).toBe("Café");
    expect(Object.keys(document)).toEqual(["schemaVersion", "id", "revision", "name", "parameters"]);
    expect(document.parameters).toEqual({ ...TEXT_CATALOG.defaults, chu: "AN" });
    expect(Object.keys(document.parameters)).toEqual(Object.keys(TEXT_CATALOG.defaults));
  });

  it.each(named([
    [{ name: "   " }, "Sai schema hoặc metadata dự án"],
    [{ name: " " + "a".repeat(98) + "  " }, "Sai schema hoặc metadata dự án"],
    [{ parameters: [] }, "Sai schema hoặc metadata dự án"],
    [{ revision: "1" }, "Sai schema hoặc metadata dự án"],
    [{ parameters: { chuNoi: 1 } }, "Thông số không hỗ trợ: chuNoi"],
    [{ parameters: { caoChu: 301 } }, "Thông số ngoài giới hạn: " + label("caoChu")],
    [{ parameters: { caoChu: null } }, "Thông số ngoài giới hạn: " + label("caoChu")],
    [{ parameters: { caoChu: NaN } }, "Thông số ngoài giới hạn: " + label("caoChu")],
    [{ parameters: { viTriCau: [{ x: 1, y: 2, z: 3 }] } }, "Danh sách thông số không hợp lệ: viTriCau"],
    [{ parameters: { viTriCau: [{ x: 1 }] } }, "Danh sách thông số không hợp lệ: viTriCau"],
    [{ parameters: { viTriCau: new Array(201).fill({ x: 0, y: 0 }) } }, "Danh sách thông số không hợp lệ: viTriCau"],
    [{ parameters: { caoTang: [21] } }, "Danh sách thông số không hợp lệ: caoTang"],
    [{ parameters: { coVong: "true" } }, "Thông số không hợp lệ: coVong"],
    [{ parameters: { chu: "a\u0007" } }, "Nội dung không hợp lệ: chu"],
    [{ parameters: { chu: "a".repeat(401) } }, "Nội dung không hợp lệ: chu"],
    [{ parameters: { fontData: "a".repeat(1400001) } }, "Nội dung không hợp lệ: fontData"],
    [{ parameters: { svgData: "a".repeat(1000001) } }, "Nội dung không hợp lệ: svgData"],
  ]))("%s: %s", (message, _, change) => {
    expect(refusal("text", textDocument(change))).toBe(message);
  });

  it.each([
    [{ name: " " + "a".repeat(98) + " " }],
    [{ parameters: { chu: "a\tb\nc\r", taiX: null, viTriCau: [{ x: -400, y: 400 }], caoTang: [null, 20] } }],
    [{ parameters: { svgData: "a".repeat(1000000), fontData: "a".repeat(1400000) } }],
  ])("accepts %#", (change) => {
    expect(refusal("text", textDocument(change))).toBeNull();
  });
});
