// Rewrites an unsliced multi-colour project for the four-head Snapmaker U1 (270 x 270 mm):
// filament slots, per-face paint data, extruder assignments, centring and settings.
import { remapPaintTree } from "./paint-tree.js";
import { zipCheck } from "./zip-check.js";
import { fmt } from "./printer-profiles.js";
import { text, unzip, zipLevel6 } from "./zip-util.js";

const MODEL = "3D/3dmodel.model";
const SETTINGS = "Metadata/model_settings.config";
const PROJECT = "Metadata/project_settings.config";
const CARRIED = [
  "nozzle_temperature", "nozzle_temperature_initial_layer", "hot_plate_temp", "hot_plate_temp_initial_layer",
  "textured_plate_temp", "textured_plate_temp_initial_layer", "filament_flow_ratio", "filament_density",
  "filament_cost", "filament_diameter", "filament_max_volumetric_speed", "fan_min_speed", "fan_max_speed",
];

export function open3mfProject(bytes) {
  zipCheck(bytes);
  const files = unzip(bytes);
  if (!files[MODEL]) throw new Error("Thiếu mô hình 3MF, hãy chọn project chưa slice");
  let config = {};
  if (files[PROJECT]) {
    try {
      config = JSON.parse(text(files[PROJECT]));
    } catch {
      throw new Error("Profile JSON bị hỏng");
    }
    if (!config || typeof config !== "object" || Array.isArray(config)) throw new Error("Profile JSON bị hỏng");
  }
  return { files, config };
}

function areaCentre(list) {
  if (!Array.isArray(list)) return null;
  const points = list.map((p) => String(p).split("x").map(Number)).filter((p) => p.length === 2 && p.every(Number.isFinite));
  if (points.length < 3) return null;
  const xs = points.map((p) => p[0]);
  const ys = points.map((p) => p[1]);
  return [(Math.min(...xs) + Math.max(...xs)) / 2, (Math.min(...ys) + Math.max(...ys)) / 2];
}

function shiftTransforms(source, dx, dy) {
  return source.replace(/<((?:[\w.-]+:)?(?:item|assemble_item))\b[^>]*>/g, (tag) =>
    tag.replace(/\btransform="([^"]*)"/, (_, raw) => {
      const m = raw.trim().split(/\s+/).map(Number);
      if (m.length !== 12 || !m.every(Number.isFinite)) throw new Error("Transform 3MF không hợp lệ");
      m[9] += dx;
      m[10] += dy;
      return `transform="${m.map((v) => fmt(v)).join(" ")}"`;
    }));
}

const validOptions = (o) =>
  Number.isFinite(o?.layerHeight) && o.layerHeight >= 0.05 && o.layerHeight <= 0.4 &&
  Array.isArray(o.slots) && o.slots.length === 4 && o.slots.every((s) => Number.isInteger(s) && s >= 0 && s <= 31);

export function convertToU1(bytes, options) {
  const { files, config: source } = open3mfProject(bytes);
  if (!validOptions(options)) throw new Error("Thông số U1 không hợp lệ");
  const { slots } = options;
  const T = Array.isArray(source.filament_type) && source.filament_type.length ? source.filament_type : ["PLA"];
  const K = Array.isArray(source.filament_colour) && source.filament_colour.length ? source.filament_colour : ["#FFFFFF"];
  const types = slots.map((s) => T[s] ?? "PLA");
  const O = {
    ...(options.profile ?? {}),
    printer_model: "Snapmaker U1",
    printer_settings_id: "Snapmaker U1 (0.4 nozzle)",
    printable_area: ["0x0", "270x0", "270x270", "0x270"],
    nozzle_diameter: ["0.4", "0.4", "0.4", "0.4"],
    layer_height: String(options.layerHeight),
    filament_type: types,
    filament_colour: slots.map((s, i) => options.colors?.[i] || K[s] || "#FFFFFF"),
    filament_settings_id: types.map((t) => `Generic ${t}`),
    from: "project",
  };
  if (options.carrySettings) {
    for (const key of CARRIED) {
      const list = source[key];
      if (Array.isArray(list) && list.length) O[key] = slots.map((s) => list[s] ?? list[0]);
    }
  }
  let support = options.support ?? "auto";
  if (support === "auto") {
    support = source.enable_support !== "1" ? "off" : String(source.support_type ?? "").includes("tree") ? "tree" : "normal";
  }
  O.enable_support = support === "off" ? "0" : "1";
  O.support_type = support === "tree" ? "tree(auto)" : "normal(auto)";

  const log = ["Đã đặt máy U1, bàn in 270 × 270 mm và 4 đầu in."];
  const out = { ...files };
  const centre = options.recenter ? areaCentre(source.printable_area) : null;
  if (centre) {
    const dx = 135 - centre[0];
    const dy = 135 - centre[1];
    out[MODEL] = shiftTransforms(text(out[MODEL]), dx, dy);
    if (out[SETTINGS]) out[SETTINGS] = shiftTransforms(text(out[SETTINGS]), dx, dy);
    log.push(`Dịch tâm bàn in ${fmt(dx)} / ${fmt(dy)} mm.`);
  }

  const map = (f) => {
    if (f === 0) return 0;
    const head = slots.indexOf(f - 1);
    if (head < 0) throw new Error(`Filament ${f} đang được dùng nhưng chưa gán vào đầu U1`);
    return head + 1;
  };
  const identity = slots.every((s, i) => s === i);
  let painted = 0;
  for (const name of Object.keys(out)) {
    if (!name.endsWith(".model")) continue;
    const model = typeof out[name] === "string" ? out[name] : text(out[name]);
    if (!identity && /\s(?:[\w.-]+:)?segmentation\s*=/.test(model)) {
      throw new Error("Định dạng segmentation chưa được xác định; chưa thể đổi mapping an toàn.");
    }
    out[name] = model.replace(/<(?:[\w.-]+:)?triangle\b[^>]*>/g, (tag) =>
      tag.replace(/(\s(?:paint_color|(?:[\w.-]+:)?mmu_segmentation)=")([^"]*)"/g, (_, head, value) => {
        painted += 1;
        return `${head}${remapPaintTree(value, map)}"`;
      }));
  }
  if (painted > 0) log.push(`Đã ánh xạ ${painted} vùng tô màu, giữ cây chia tam giác và vị trí vùng tô.`);

  if (out[SETTINGS]) {
    const settings = typeof out[SETTINGS] === "string" ? out[SETTINGS] : text(out[SETTINGS]);
    out[SETTINGS] = settings.replace(/<metadata\s+key="extruder"\s+value="(\d+)"/g, (_, v) => `<metadata key="extruder" value="${map(Number(v))}"`);
    log.push("Đã ánh xạ extruder theo đầu U1 đã chọn.");
  }

  if (options.stripGcode) {
    const sliced = Object.keys(out).filter((n) => /\.gcode(\.md5)?$/i.test(n) || /^Metadata\/plate_\d+\.json$/.test(n));
    for (const n of sliced) delete out[n];
    log.push(`Đã gỡ ${sliced.length} file slice; cần slice lại trên Snapmaker Orca.`);
  }

  out[PROJECT] = JSON.stringify(O, null, 2);
  if (!options.profile) {
    log.push("Chưa nhập profile máy chuẩn: chỉ chuyển cấu trúc/mapping, kiểm tra preset U1 trong slicer trước khi in.");
  }
  return { bytes: zipLevel6(out), log, config: O };
}

export const U1_DEFAULTS = { layerHeight: 0.2, support: "auto", recenter: true, stripGcode: true, carrySettings: true, slots: [0, 1, 2, 3] };
