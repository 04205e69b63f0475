import { describe, expect, it } from "vitest";
import { checkTemplateDocument } from "../storage/templateDocument.js";
import { checkProductTemplate, checkScadTemplate } from "./templateDocuments.js";
import { productTemplate, scadTemplate } from "./testing/templates.js";

const refusal = (fn) => {
  try {
    fn();
  } catch (e) {
    return e.message;
  }
  return null;
};

describe("product template documents", () => {
  const field = (extra) => ({ version: 1, groups: [{ label: "G", fields: [{ label: "Nội dung", path: "parameters.values.chu", type: "text", ...extra }] }] });
  it.each([
    [{ renderer: "scad" }, "Mẫu tham số không hợp lệ."],
    [{ name: "   " }, "Mẫu tham số không hợp lệ."],
    [{ templateConfig: undefined }, "Mẫu tham số không hợp lệ."],
    [{ parameters: { ...productTemplate().parameters, kind: "rocket" } }, "Thông số mẫu không hợp lệ."],
    [{ parameters: { ...productTemplate().parameters, variant: "Tên" } }, "Thông số mẫu không hợp lệ."],
    [{ parameters: { ...productTemplate().parameters, values: { chu: "A" } } }, "Số thông số không hợp lệ."],
    [{ parameters: { ...productTemplate().parameters, values: { chu: "A", size: "40", base_color: "#000000", photos: "" } } }, "Giá trị thông số không hợp lệ."],
    [{ parameters: { ...productTemplate().parameters, colorMap: { part_color_1: "#ffffff" } } }, "Bảng màu mẫu không hợp lệ."],
    [{ templateConfig: { version: 1, groups: [{ label: "G", fields: [{ label: "x", path: "name", type: "text" }] }] } }, "Cấu hình chỉ được chỉnh thông số của mẫu."],
    [{ templateConfig: field({ path: "parameters.values.depth" }) }, "Thông số không tồn tại: parameters.values.depth"],
    [{ templateConfig: field({ maxLength: 1 }) }, "Thông số nằm ngoài giới hạn: Nội dung"],
  ])("%# is refused with %s", (extra, message) => {
    expect(refusal(() => checkProductTemplate(productTemplate(extra)))).toBe(message);
  });

  it("come back as a clean copy and reach the storage gate", () => {
    const checked = checkProductTemplate({ ...productTemplate(), note: "x" });
    expect(Object.keys(checked)).toEqual(["schemaVersion", "renderer", "app", "id", "revision", "name", "parameters", "templateConfig"]);
    expect(checkTemplateDocument("maker", productTemplate())).toEqual(checked);
    expect(refusal(() => checkTemplateDocument("text", productTemplate()))).toBe("Mẫu tham số không hợp lệ.");
  });
});

describe("SCAD template documents", () => {
  it.each([
    [{ app: "labels" }, "Mẫu SCAD không hợp lệ."],
    [{ scad: { source: "  " } }, "Nguồn SCAD không hợp lệ."],
    [{ scad: { values: { width: 30 } } }, "Thông số SCAD không hợp lệ."],
    [{ scad: { values: { width: "30", base_color: "#ff8800", text_color: "#ffffff" } } }, "Giá trị SCAD không hợp lệ."],
    [{ scad: { files: { "../secret.scad": "" } } }, "Tài nguyên SCAD không hợp lệ."],
    [{ scad: { files: { "lib/../x.scad": "" } } }, "Tài nguyên SCAD không hợp lệ."],
    [{ scad: { files: { "/etc/x.scad": "" } } }, "Tài nguyên SCAD không hợp lệ."],
    [{ scad: { files: { "run.sh": "" } } }, "Tài nguyên SCAD không hợp lệ."],
    [{ scad: { source3mf: "QUJD" } }, "File 3MF hoặc gói SCAD vượt giới hạn."],
    [{ templateConfig: undefined }, "Mẫu cần bộ cấu hình thông số."],
    [{ templateConfig: { version: 1, groups: [{ label: "G", fields: [{ label: "x", path: "parameters.values.width", type: "number" }] }] } }, "Cấu hình chỉ được chỉnh thông số SCAD."],
  ])("%# is refused with %s", (extra, message) => {
    const base = scadTemplate();
    const doc = { ...base, ...extra, scad: { ...base.scad, ...(extra.scad ?? {}) } };
    if (Object.hasOwn(extra, "templateConfig")) doc.templateConfig = extra.templateConfig;
    expect(refusal(() => checkScadTemplate(doc))).toBe(message);
  });

  it("accept files in folders, no values without a configuration, and check the expected app", () => {
    const doc = scadTemplate({ scad: { files: { "Lib/Part 1.SCAD": btoa("cube(1);") } } });
    expect(checkScadTemplate(doc).scad.files).toEqual({ "Lib/Part 1.SCAD": btoa("cube(1);") });
    const bare = scadTemplate({ scad: { values: {}, defaultValues: {} }, templateConfig: undefined });
    delete bare.templateConfig;
    expect(checkScadTemplate(bare)).not.toHaveProperty("templateConfig");
    expect(refusal(() => checkTemplateDocument("text", scadTemplate()))).toBe("Mẫu SCAD không hợp lệ.");
  });
});
