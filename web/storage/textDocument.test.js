import { describe, expect, it } from "vitest";
import { TEXT_CATALOG } from "./catalogs.js";
import { ID, named, textDocument } from "./testing/documents.js";
import { checkTextDocument, newTextDocument } from "./textDocument.js";

const refusal = (document) => {
  try {
    checkTextDocument(document);
  } catch (e) {
    return e.message;
  }
  return null;
};
const withParameters = (parameters) => textDocument({ parameters });

describe("the text design document check", () => {
  it.each([null, [], "{}", 1, true, undefined])("refuses the non-object %j as a whole", (value) => {
    expect(refusal(value)).toBe("File thiết kế không hợp lệ");
  });

  it.each(named([
    [{ schemaVersion: 2 }, "Sai schema hoặc metadata dự án"],
    [{ schemaVersion: "1" }, "Sai schema hoặc metadata dự án"],
    [{ id: "not-a-uuid" }, "Sai schema hoặc metadata dự án"],
    [{ id: ID.slice(1) }, "Sai schema hoặc metadata dự án"],
    [{ revision: -1 }, "Sai schema hoặc metadata dự án"],
    [{ revision: 2.5 }, "Sai schema hoặc metadata dự án"],
    [{ revision: 2 ** 53 }, "Sai schema hoặc metadata dự án"],
    [{ name: 7 }, "Sai schema hoặc metadata dự án"],
    [{ name: "" }, "Sai schema hoặc metadata dự án"],
    [{ name: " \t\n\u00a0" }, "Sai schema hoặc metadata dự án"],
    [{ name: "a".repeat(101) }, "Sai schema hoặc metadata dự án"],
    // The limit counts the name before trimming.
    [{ name: " " + "a".repeat(98) + "  " }, "Sai schema hoặc metadata dự án"],
    [{ parameters: null }, "Sai schema hoặc metadata dự án"],
    [{ parameters: ["chu"] }, "Sai schema hoặc metadata dự án"],
    [{ parameters: "chu" }, "Sai schema hoặc metadata dự án"],
    // Metadata is checked before any parameter.
    [{ revision: -1, parameters: { chuNoi: 1 } }, "Sai schema hoặc metadata dự án"],
  ]))("%s: %s", (message, _, change) => {
    expect(refusal(textDocument(change))).toBe(message);
  });

  it.each(named([
    [{ chuNoi: 1 }, "Thông số không hỗ trợ: chuNoi"],
    [{ toString: "x" }, "Thông số không hỗ trợ: toString"],
    // Ranges are named by the field's label.
    [{ caoChu: 301 }, "Thông số ngoài giới hạn: Size chữ"],
    [{ caoChu: 4.99 }, "Thông số ngoài giới hạn: Size chữ"],
    [{ caoChu: null }, "Thông số ngoài giới hạn: Size chữ"],
    [{ caoChu: NaN }, "Thông số ngoài giới hạn: Size chữ"],
    [{ caoChu: "20" }, "Thông số ngoài giới hạn: Size chữ"],
    [{ caoChu: Infinity }, "Thông số ngoài giới hạn: Size chữ"],
    [{ taiX: 400.5 }, "Thông số ngoài giới hạn: Toạ độ X"],
    [{ taiY2: "auto" }, "Thông số ngoài giới hạn: Toạ độ Y (móc 2)"],
    [{ gocBong: -181 }, "Thông số ngoài giới hạn: Hướng bóng"],
    [{ oQrNgoai: 201 }, "Thông số ngoài giới hạn: Kích thước khung gắn QR (mm)"],
    // Lists: at most 200 items of their own shape.
    [{ viTriCau: [{ x: 1, y: 2, z: 3 }] }, "Danh sách thông số không hợp lệ: viTriCau"],
    [{ viTriCau: [{ x: 1 }] }, "Danh sách thông số không hợp lệ: viTriCau"],
    [{ viTriCau: [[1, 2]] }, "Danh sách thông số không hợp lệ: viTriCau"],
    [{ viTriCau: [{ x: 400.5, y: 0 }] }, "Danh sách thông số không hợp lệ: viTriCau"],
    [{ viTriCau: [{ x: 0, y: "1" }] }, "Danh sách thông số không hợp lệ: viTriCau"],
    [{ viTriCau: new Array(201).fill({ x: 0, y: 0 }) }, "Danh sách thông số không hợp lệ: viTriCau"],
    [{ viTriCau: {} }, "Danh sách thông số không hợp lệ: viTriCau"],
    [{ caoTang: new Array(201).fill(1) }, "Danh sách thông số không hợp lệ: caoTang"],
    [{ caoTang: [20.01] }, "Danh sách thông số không hợp lệ: caoTang"],
    [{ vatTang: [-0.1] }, "Danh sách thông số không hợp lệ: vatTang"],
    [{ vatTang: ["1"] }, "Danh sách thông số không hợp lệ: vatTang"],
    [{ caoTang: null }, "Danh sách thông số không hợp lệ: caoTang"],
    // Switches must be booleans.
    [{ coVong: "true" }, "Thông số không hợp lệ: coVong"],
    [{ tachRoi: 1 }, "Thông số không hợp lệ: tachRoi"],
    [{ ngatDong: null }, "Thông số không hợp lệ: ngatDong"],
    // Texts: their length and no control character but tab, line feed and carriage return.
    [{ chu: "a".repeat(401) }, "Nội dung không hợp lệ: chu"],
    [{ mauChu: "#".repeat(401) }, "Nội dung không hợp lệ: mauChu"],
    [{ fontData: "a".repeat(1400001) }, "Nội dung không hợp lệ: fontData"],
    [{ svgData: "a".repeat(1000001) }, "Nội dung không hợp lệ: svgData"],
    [{ chu: "a\u0000" }, "Nội dung không hợp lệ: chu"],
    [{ chu: "a\u0008" }, "Nội dung không hợp lệ: chu"],
    [{ chuPhu: "a\u000b" }, "Nội dung không hợp lệ: chuPhu"],
    [{ chuPhu: "a\u000c" }, "Nội dung không hợp lệ: chuPhu"],
    [{ svgData: "<svg>\u000e" }, "Nội dung không hợp lệ: svgData"],
    [{ font: "a\u001f" }, "Nội dung không hợp lệ: font"],
    // The first bad key in the document's order answers.
    [{ coVong: "x", caoChu: 301 }, "Thông số không hợp lệ: coVong"],
    [{ caoChu: 301, chuNoi: 1 }, "Thông số ngoài giới hạn: Size chữ"],
  ]))("%s: %s", (message, _, parameters) => {
    expect(refusal(withParameters(parameters))).toBe(message);
  });

  it.each(named([
    [{ taiX: null, taiY: null, taiX2: null, taiY2: null, ttX: null, ttY: null }],
    [{ taiX: -400, taiY: 400, ttX: 0.25 }],
    [{ caoChu: 5, giangCach: -4, rongDong: 300 }],
    [{ viTriCau: new Array(200).fill({ x: -400, y: 400 }), caoTang: [null, 0, 20], vatTang: [] }],
    [{ chu: "a".repeat(400), mauChu: "không phải màu", kieuDe: "không có trong danh sách" }],
    [{ chu: "a\tb\nc\r\u007f", soCau: "2-lap", hinhRieng: { any: "value" } }],
    [{ fontData: "a".repeat(1400000), svgData: "a".repeat(1000000) }],
  ].map((row) => [row[0], ""])).map(([, text, change]) => [text, change]))("accepts %s", (_, parameters) => {
    expect(refusal(withParameters(parameters))).toBeNull();
  });
});

describe("the normalised document", () => {
  it("fills every missing parameter with its default, in the catalog's order", () => {
    const out = checkTextDocument(withParameters({ product: "de-ban", caoChu: 30, chu: "AN" }));
    expect(Object.keys(out)).toEqual(["schemaVersion", "id", "revision", "name", "parameters"]);
    expect(Object.keys(out.parameters)).toEqual(Object.keys(TEXT_CATALOG.defaults));
    expect(out.parameters).toEqual({ ...TEXT_CATALOG.defaults, product: "de-ban", caoChu: 30, chu: "AN" });
  });

  it("stores the name trimmed and in NFC, counting its length before trimming", () => {
    const name = " " + "a".repeat(96) + "e\u0301 ";
    expect(name.length).toBe(100);
    expect(checkTextDocument(textDocument({ name })).name).toBe("a".repeat(96) + "é");
  });

  it("keeps only its own members and shares no object with its argument", () => {
    const document = textDocument({ extra: 1, parameters: { viTriCau: [{ x: 1, y: 2 }] } });
    const before = structuredClone(document);
    const out = checkTextDocument(document);
    expect(out).not.toHaveProperty("extra");
    out.parameters.viTriCau[0].x = 9;
    out.parameters.caoTang.push(1);
    expect(document).toEqual(before);
    expect(TEXT_CATALOG.defaults.caoTang).toEqual([]);
  });

  it("checks a template configuration against the merged parameters and keeps it first", () => {
    const templateConfig = {
      version: 1,
      groups: [{ label: "Chữ", fields: [{ label: "Cỡ", path: "parameters.caoChu", type: "number", min: 5, max: 300 }] }],
    };
    // caoChu is absent from the document: only the merged document holds it.
    const out = checkTextDocument(textDocument({ templateConfig }));
    expect(Object.keys(out)[0]).toBe("templateConfig");
    expect(out.templateConfig.groups[0].fields[0]).toMatchObject({ path: "parameters.caoChu", type: "number" });
    expect(checkTextDocument(textDocument({ templateConfig: null }))).not.toHaveProperty("templateConfig");
    const wrongPath = { ...templateConfig, groups: [{ label: "Chữ", fields: [{ label: "Cỡ", path: "parameters.khong", type: "number" }] }] };
    expect(refusal(textDocument({ templateConfig: wrongPath }))).toBe("Thông số không tồn tại: parameters.khong");
  });
});

describe("a new text document", () => {
  it("is the catalog defaults with the placeholder text, and passes its own check", () => {
    const document = newTextDocument();
    expect(document).toMatchObject({ schemaVersion: 1, revision: 0, name: "Móc khóa chữ" });
    expect(document.id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/);
    expect(document.parameters).toEqual({ ...TEXT_CATALOG.defaults, chu: "TÊN CỦA BẠN" });
    expect(checkTextDocument(document)).toEqual(document);
    expect(newTextDocument().id).not.toBe(document.id);
  });
});
