// Turns a printable export into a file prepared for the chosen printer preset: a 3MF project
// carrying the preset's settings and placed on its bed, or a ZIP with the slicer profiles.
import { presetById, slicerProfiles } from "./presets.js";
import { avoidExcludedArea, centreOnPrinter } from "./placement.js";
import { normalise3mf } from "./normalise-3mf.js";
import { byLocalName, childrenNamed, endsWithCi, parseXml, text, unzip, zipLevel6 } from "./zip-util.js";
import { fitExportName } from "./export-name.js";

const MODEL = "3D/3dmodel.model";
const SETTINGS = "Metadata/model_settings.config";
const PROJECT = "Metadata/project_settings.config";
const LAYOUT = "Metadata/Quellin/layout.json";
const PROFILE_META = ["name", "type", "from", "instantiation", "setting_id", "inherits"];
const json2 = (value) => JSON.stringify(value, null, 2);

const without = (object, keys) => Object.fromEntries(Object.entries(object).filter(([k]) => !keys.includes(k)));

function parseArea(list) {
  const points = (Array.isArray(list) ? list : []).map((p) => String(p).split("x").map(Number));
  if (points.length < 3 || points.some((p) => p.length !== 2 || !p.every(Number.isFinite))) return null;
  const xs = points.map((p) => p[0]);
  const ys = points.map((p) => p[1]);
  return { x0: Math.min(...xs), x1: Math.max(...xs), y0: Math.min(...ys), y1: Math.max(...ys) };
}

const IDENTITY = [1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0];
function transformOf(el) {
  const raw = el.getAttribute("transform");
  if (!raw) return IDENTITY;
  const m = raw.trim().split(/\s+/).map(Number);
  if (m.length !== 12 || !m.every(Number.isFinite)) throw new Error("Vị trí mô hình 3MF không hợp lệ.");
  return m;
}
const apply = (m, [x, y, z]) => [
  m[0] * x + m[3] * y + m[6] * z + m[9],
  m[1] * x + m[4] * y + m[7] * z + m[10],
  m[2] * x + m[5] * y + m[8] * z + m[11],
];
// inner then outer, both in the 3MF row-vector form.
const compose = (inner, outer) => {
  const r = (v) => apply(outer, v);
  const o = r([0, 0, 0]);
  const cols = [[1, 0, 0], [0, 1, 0], [0, 0, 1]].map((axis) => r(apply([...inner.slice(0, 9), 0, 0, 0], axis)).map((v, i) => v - o[i]));
  const t = r(inner.slice(9, 12));
  return [...cols[0], ...cols[1], ...cols[2], ...t];
};

// A laid-out project is trusted to be placed, but not to fit a printer other than the one it
// was laid out for: every vertex, where the build puts it, must be on the bed.
function checkWithinArea(modelXml, area, height) {
  const doc = parseXml(modelXml, "File 3MF có cấu trúc không hợp lệ.");
  const bed = parseArea(area);
  const objects = new Map(byLocalName(doc, "object").map((o) => [o.getAttribute("id"), o]));
  const outside = "Bố trí bàn in vượt vùng in của máy đã chọn. Chọn đúng máy hoặc xếp lại bàn trước khi xuất.";
  const visit = (id, m, depth) => {
    const object = objects.get(id);
    if (!object || depth > 32) throw new Error("Liên kết mô hình không hợp lệ.");
    const mesh = childrenNamed(object, "mesh")[0];
    for (const v of mesh ? byLocalName(mesh, "vertex") : []) {
      const [x, y, z] = apply(m, ["x", "y", "z"].map((k) => Number(v.getAttribute(k))));
      if (!bed || x < bed.x0 - 0.01 || x > bed.x1 + 0.01 || y < bed.y0 - 0.01 || y > bed.y1 + 0.01 || z < -0.01 || z > height + 0.01) {
        throw new Error(outside);
      }
    }
    for (const c of byLocalName(object, "component")) visit(c.getAttribute("objectid"), compose(transformOf(c), m), depth + 1);
  };
  for (const item of byLocalName(doc, "item")) visit(item.getAttribute("objectid"), transformOf(item), 0);
}

// A broken settings file would otherwise surface as the parser's English message.
function projectSettings(source) {
  let value;
  try {
    value = JSON.parse(source);
  } catch {
    value = null;
  }
  if (!value || typeof value !== "object" || Array.isArray(value)) throw new Error("Cấu hình dự án 3MF không hợp lệ.");
  return value;
}

export function deviceFiles(preset) {
  const { machine, process, filament } = slicerProfiles(preset);
  return { printer: json2(machine), process: json2(process), filament: json2(filament) };
}

export function prepare3mf(bytes, preset) {
  const files = unzip(normalise3mf(bytes));
  if (!files[MODEL]) throw new Error("File 3MF không chứa mô hình để in.");
  const M = preset.machine;
  const P = preset.process;
  const F = preset.filament;
  const R = files[PROJECT] ? projectSettings(text(files[PROJECT])) : {};
  const S = without({ ...M, ...P }, PROFILE_META);
  const A = Object.fromEntries(Object.entries(R).filter(([k]) => k.startsWith("filament_") || k.startsWith("ams_")));
  const n = Array.isArray(R.filament_colour) ? R.filament_colour.length : 1;
  const D = {};
  if (!Array.isArray(R.filament_type) || R.filament_type.every((t) => t === "PLA")) {
    for (const [k, v] of Object.entries(without(F, [...PROFILE_META, "compatible_printers", "compatible_printers_condition"]))) {
      D[k] = Array.isArray(v) && v.length === 1 ? Array.from({ length: n }, () => v[0]) : v;
    }
  }
  if (Array.isArray(S.extruder_variant_list) && S.extruder_variant_list.length &&
      !Array.isArray(A.filament_extruder_variant) && !Array.isArray(D.filament_extruder_variant)) {
    D.filament_extruder_variant = Array.from({ length: n }, () => S.extruder_variant_list[0]);
  }
  const C = {
    ...D, ...R, ...S, ...A,
    name: "project_settings",
    from: "project",
    version: "02.08.02.61",
    filament_self_index: Array.from({ length: n }, (_, i) => String(i + 1)),
    printer_model: M.printer_model,
    printer_settings_id: M.name,
    print_settings_id: P.name,
    nozzle_diameter: M.nozzle_diameter,
  };
  const settingsXml = files[SETTINGS] ? text(files[SETTINGS]) : null;
  const plates = settingsXml ? (settingsXml.match(/<plate[\s>/]/g) ?? []).length : 1;
  const height = Number(C.printable_height);
  let model = text(files[MODEL]);
  if (files[LAYOUT]) checkWithinArea(model, C.printable_area, height);
  else if (plates <= 1) model = centreOnPrinter(model, C.printable_area, height);
  model = avoidExcludedArea(model, settingsXml, C.printable_area, C.bed_exclude_area ?? [], height);

  const out = { ...files, [MODEL]: model, [PROJECT]: JSON.stringify(C) };
  const device = deviceFiles(preset);
  out["Metadata/Quellin/printer.json"] = device.printer;
  out["Metadata/Quellin/process.json"] = device.process;
  out["Metadata/Quellin/filament.json"] = device.filament;
  out["Metadata/Quellin/device.json"] = JSON.stringify({ model: preset.model, nozzle: preset.nozzle, slicer: preset.slicer, source: preset.source });
  const types = out["[Content_Types].xml"];
  if (types) {
    const t = text(types);
    if (!/Extension=["']json["']/i.test(t)) {
      out["[Content_Types].xml"] = t.replace(/<\/(\w+:)?Types>/, (close) => `<Default Extension="json" ContentType="application/json"/>${close}`);
    }
  }
  return zipLevel6(out);
}

// The sentence about a 3MF stays only where the package holds one: a package of an STL and the
// three profiles carries the printer settings in those profiles, not in a 3MF.
export function instructions(preset, { with3mf = false } = {}) {
  const stlLine = "STL giữ nguyên hình học và không chứa màu hay cấu hình máy.";
  return [
    `Varnok — ${preset.model}, đầu in ${preset.nozzle} mm`,
    `Phần mềm: ${preset.slicer}`,
    "Nhập printer.json, process.json và filament.json bằng chức năng Import Configs của slicer, chọn preset Varnok tương ứng rồi mở STL. Preset vật liệu ban đầu là PLA; chọn đúng vật liệu thực tế trong slicer.",
    with3mf ? `${stlLine} File 3MF trong gói đã có cấu hình máy/đầu in.` : `${stlLine} Cấu hình máy/đầu in nằm trong printer.json, process.json và filament.json.`,
    "Dùng chức năng Slice của slicer trước khi in; đây không phải G-code.",
    `Preset gốc: ${preset.source}`,
  ].map((line) => `${line}\n`).join("");
}

export function prepareDeviceExport(bytes, name, id) {
  if (endsWithCi(name, ".scad")) throw new Error("Định dạng xuất SCAD đã được bỏ.");
  const preset = presetById(id);
  if (!preset) throw new Error("Máy in hoặc đầu in chưa có preset phù hợp.");
  if (endsWithCi(name, ".3mf")) return { bytes: prepare3mf(bytes, preset), name, type: "model/3mf" };
  const source = endsWithCi(name, ".zip") ? unzip(bytes) : { [name]: bytes };
  const entries = {};
  for (const [entry, data] of Object.entries(source)) {
    if (endsWithCi(entry, ".scad")) continue;
    entries[entry] = endsWithCi(entry, ".3mf") ? prepare3mf(data, preset) : data;
  }
  const device = deviceFiles(preset);
  entries["printer.json"] = device.printer;
  entries["process.json"] = device.process;
  entries["filament.json"] = device.filament;
  entries["HUONG-DAN.txt"] = instructions(preset, { with3mf: Object.keys(entries).some((e) => endsWithCi(e, ".3mf")) });
  return { bytes: zipLevel6(entries), name: deviceFileName(name), type: "application/zip" };
}

// The name the prepared file is saved under: a 3MF keeps its name, anything else becomes a ZIP.
export function deviceFileName(name) {
  if (endsWithCi(name, ".3mf")) return name;
  const zipName = /\.(stl|zip)$/i.test(name) ? name.replace(/\.(stl|zip)$/i, ".zip") : name;
  return fitExportName(zipName);
}
