import { describe, expect, it } from "vitest";
import { checkTemplateDocument, instantiateTemplateDocument } from "./templateDocument.js";
import { ID, manufacturingDocument, named, textDocument } from "./testing/documents.js";
import { CUSTOM_DEFAULTS, LEGACY_DEFAULTS } from "../tools/quote-calc.js";

const refusal = (app, data) => {
  try {
    checkTemplateDocument(app, data);
  } catch (e) {
    return e.message;
  }
  return null;
};

describe("template documents", () => {
  it.each(named([
    [["keycap", null], "Dữ liệu mẫu không hợp lệ"],
    [["keycap", manufacturingDocument({ product: "charm" })], "Mẫu không thuộc ứng dụng này"],
    [["text", { ...textDocument(), name: "" }], "Sai schema hoặc metadata dự án"],
    [["labels", { source: null, scale: 1, solid: true, prefix: "", o: {} }], "Ảnh mẫu không hợp lệ"],
    [["labels", { source: { width: 1, height: 1, rgba: "AAAA" }, scale: 1, solid: true, prefix: "", o: {} }], "Ảnh mẫu không hợp lệ"],
    [["labels", { scale: 3, solid: true, prefix: "", o: {} }], "Thông số nhãn không hợp lệ"],
    [["labels", { scale: 2, solid: true, prefix: "", o: { gap: 10001 } }], "Thông số nhãn không hợp lệ"],
    [["labels", { scale: 2, filename: "x" }], "Mẫu có thông tin không được hỗ trợ"],
    [["u1", { source: [256], o: {} }], "Tệp mẫu U1 không hợp lệ"],
    [["u1", { o: { layerHeight: 0.2, support: "auto", slots: [0, 1, 2] } }], "Thông số U1 không hợp lệ"],
    [["lamp", { source: 1, extra: 2 }], "Mẫu có thông tin không được hỗ trợ"],
    [["quote-legacy", { p: { ...LEGACY_DEFAULTS, minutes: 60 } }], "Số phút phải nhỏ hơn 60"],
    [["quote-legacy", { p: { ...LEGACY_DEFAULTS, hours: -1 }, shop: {} }], "Thông số báo giá không hợp lệ: hours"],
    [["quote-custom", { p: { ...CUSTOM_DEFAULTS, quantity: 0 } }], "Số lượng hoặc phần trăm không hợp lệ"],
    [["quote-custom", { p: CUSTOM_DEFAULTS, note: "" }], "Mẫu có thông tin không được hỗ trợ"],
    // The product-template and SCAD checks and the U1 project reader belong to their own
    // modules; until they register, such documents are refused.
    [["lamp", { renderer: "vexlor" }], "Mẫu tham số không hợp lệ."],
    [["maker", { renderer: "scad" }], "Mẫu SCAD không hợp lệ."],
    [["u1", { source: [1, 2], o: { layerHeight: 0.2, support: "auto", slots: [0, 1, 2, 3] } }], "Tệp mẫu U1 không hợp lệ"],
  ]))("%s: %s", (message, _, [app, data]) => {
    expect(refusal(app, data)).toBe(message);
  });

  it("answer checked copies", () => {
    const labels = { source: { width: 1, height: 1, rgba: "AAAAAA==" }, scale: 4, solid: false, prefix: "A-", o: { gap: 2 } };
    const copy = checkTemplateDocument("labels", labels);
    expect(copy).toEqual(labels);
    expect(copy.source).not.toBe(labels.source);
    expect(checkTemplateDocument("charm", manufacturingDocument({ product: "charm" }))).toMatchObject({ product: "charm", machine: "bambu" });
    expect(checkTemplateDocument("u1", { o: { layerHeight: 0.05, support: "tree", slots: [0, 31, 2, 3] } })).toBeTruthy();
    const quote = { p: CUSTOM_DEFAULTS, customer: "A", product: "Móc khóa in 3D", bin: "970436", account: "1" };
    expect(checkTemplateDocument("quote-custom", quote)).toEqual(quote);
  });

  it("become a new design when instantiated for a product app, and stay as they are otherwise", () => {
    const document = manufacturingDocument({ revision: 7 });
    const made = instantiateTemplateDocument({ app: "keycap", document });
    expect(made.id).not.toBe(ID);
    expect(made.id).toMatch(/^[0-9a-f-]{36}$/);
    expect(made).toMatchObject({ revision: 0, product: "keycap" });
    expect(document.revision).toBe(7);
    expect(instantiateTemplateDocument({ app: "labels", document: { prefix: "A", o: {} } })).toEqual({ prefix: "A", o: {} });
  });
});
