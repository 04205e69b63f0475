import { describe, expect, it } from "vitest";
import { buildDesignRecord } from "../storage/designRecord.js";
import { textDocument } from "../storage/testing/documents.js";
import { checkTemplateConfiguration, setValueAtPath, valueAtPath } from "./configuration.js";

const document = { parameters: { values: { size: 40, color: "#ffffff", name: "An", on: true, style: "a" } } };
const field = (extra) => ({ label: "Cỡ", path: "parameters.values.size", type: "number", ...extra });
const config = (...fields) => ({ version: 1, groups: [{ label: "Nhóm", fields }] });
const refusal = (configuration, app = "vexlor") => {
  try {
    checkTemplateConfiguration(configuration, document, app);
  } catch (e) {
    return e.message;
  }
  return null;
};

describe("template configurations", () => {
  it.each([
    [{ version: 2, groups: [] }, "Bộ cấu hình mẫu không hợp lệ."],
    [{ version: 1, groups: [] }, "Bộ cấu hình mẫu không hợp lệ."],
    [{ version: 1, groups: [{ label: "", fields: [field()] }] }, "Nhóm cấu hình không hợp lệ."],
    [config(field({ type: "slider" })), "Trường cấu hình không hợp lệ."],
    [config(field({ path: "parameters.__proto__.x" })), "Trường cấu hình không hợp lệ."],
    [config(field(), field()), "Trường cấu hình không hợp lệ."],
    [config(field({ path: "parameters.values.depth" })), "Thông số không tồn tại: parameters.values.depth"],
    [config(field({ type: "text" })), "Loại thông số không khớp: parameters.values.size"],
    [config(field({ step: 0 })), "Giới hạn không hợp lệ: parameters.values.size"],
    [config(field({ min: 50, max: 60 })), "Giá trị ngoài giới hạn: parameters.values.size"],
    [config(field({ path: "parameters.values.name", type: "color" })), "Màu không hợp lệ: parameters.values.name"],
    [config(field({ path: "parameters.values.name", type: "text", maxLength: 401 })), "Độ dài chữ không hợp lệ."],
    [config(field({ path: "parameters.values.style", type: "select", options: [{ label: "B", value: "b" }] })), "Danh sách lựa chọn không hợp lệ."],
    [config(field({ showIf: { path: "parameters.values.on" } })), "Điều kiện hiển thị không hợp lệ."],
  ])("%# is refused with %s", (configuration, message) => {
    expect(refusal(configuration)).toBe(message);
  });

  it("keep only the members they know, and refuse fields outside the app's roots", () => {
    const font = { label: "Font", path: "parameters.values.name", type: "font", extra: 1 };
    font.options = [
      { label: "An", value: "An", previewUrl: "/fonts/previews/vexlor-an.svg" },
      { label: "Bo", value: "Bo", previewUrl: "https://elsewhere/x.svg" },
    ];
    const checked = checkTemplateConfiguration(config(field({ min: 10, max: 50, step: 1, note: "x" }), font), document, "vexlor");
    expect(checked.groups[0].fields).toEqual([
      { label: "Cỡ", path: "parameters.values.size", type: "number", min: 10, max: 50, step: 1 },
      { label: "Font", path: "parameters.values.name", type: "font", options: [{ label: "An", value: "An", previewUrl: "/fonts/previews/vexlor-an.svg" }, { label: "Bo", value: "Bo" }] },
    ]);
    expect(refusal(config(field()), "scad")).toBe("Trường cấu hình không hợp lệ.");
    expect(checkTemplateConfiguration(undefined, document, "vexlor")).toBeUndefined();
  });

  it("travel with a text design made from a template", () => {
    const templateConfig = config({ label: "Chữ", path: "parameters.chu", type: "text", maxLength: 20 });
    const record = buildDesignRecord("text", textDocument({ templateConfig }));
    expect(record.document.templateConfig).toEqual(templateConfig);
    expect(Object.keys(record.document)[0]).toBe("templateConfig");
  });

  it("read and write values by path without touching the original", () => {
    expect(valueAtPath(document, "parameters.values.size")).toEqual({ found: true, value: 40 });
    expect(valueAtPath(document, "parameters.values.toString").found).toBe(false);
    const changed = setValueAtPath(document, "parameters.values.size", 41);
    expect(changed.parameters.values.size).toBe(41);
    expect(document.parameters.values.size).toBe(40);
    expect(() => setValueAtPath(document, "parameters.nope", 1)).toThrow("Thông số không tồn tại: parameters.nope");
  });
});
