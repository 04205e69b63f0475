// Small valid template documents for page tests; `extra` and `scad` override their parts.
export const TEMPLATE_ID = "0f8e2c1a-3b4d-4e5f-8a6b-7c8d9e0f1a2b";

export function productTemplate({ values, defaultValues, ...extra } = {}) {
  const defaults = defaultValues ?? { chu: "AN", size: 40, base_color: "#ff8800", photos: "" };
  return {
    schemaVersion: 1,
    renderer: "vexlor",
    app: "maker",
    id: TEMPLATE_ID,
    revision: 0,
    name: "Móc khóa tên",
    parameters: { version: 1, kind: "keychain", variant: "name-tag", values: { ...(values ?? defaults) }, defaultValues: { ...defaults } },
    templateConfig: {
      version: 1,
      groups: [{ label: "Chữ", fields: [
        { label: "Nội dung", path: "parameters.values.chu", type: "text", maxLength: 12 },
        { label: "Cỡ", path: "parameters.values.size", type: "number", min: 20, max: 80, step: 1 },
        { label: "Màu đế", path: "parameters.values.base_color", type: "color" },
      ] }],
    },
    ...extra,
  };
}

export const SCAD_SOURCE = `width = 30;
base_color = "#ff8800";
text_color = "#ffffff";
color(base_color) cube([width, 16, 3]);
color(text_color) translate([4, 4, 3]) cube([8, 8, 1]);
`;

export function scadTemplate({ scad, ...extra } = {}) {
  const defaults = { width: 30, base_color: "#ff8800", text_color: "#ffffff" };
  return {
    schemaVersion: 1,
    renderer: "scad",
    app: "maker",
    id: TEMPLATE_ID,
    revision: 0,
    name: "Bảng tên SCAD",
    scad: { version: 1, source: SCAD_SOURCE, values: { ...defaults }, defaultValues: { ...defaults }, files: {}, ...scad },
    templateConfig: {
      version: 1,
      groups: [{ label: "Kích thước", fields: [
        { label: "Chiều rộng", path: "scad.values.width", type: "number", min: 20, max: 80, step: 1 },
        { label: "Màu đế", path: "scad.values.base_color", type: "color" },
        { label: "Màu chữ", path: "scad.values.text_color", type: "color" },
      ] }],
    },
    ...extra,
  };
}
