// The built-in printer presets: one complete machine, process and PLA filament profile per
// printer model and nozzle, the printer models the viewer offers, and the remembered choice.
import { PRINTER_SPECS } from "./printer-specs.js";
import { filamentProfile } from "./filament-profile.js";
import { layerHeight, machineProfile } from "./printer-profiles.js";
import { processProfile } from "./process-profile.js";

export const PRESET_STORAGE_KEY = "varnok-print-preset";

// A stable identifier from what the preset is (model and nozzle): 64-bit FNV-1a, in hex.
export function presetId(model, nozzle) {
  let h = 0xcbf29ce484222325n;
  for (const byte of new TextEncoder().encode(`${model}\u0000${nozzle}`)) {
    h ^= BigInt(byte);
    h = (h * 0x100000001b3n) & 0xffffffffffffffffn;
  }
  return h.toString(16).padStart(16, "0");
}

function buildPresets() {
  const out = [];
  for (const spec of PRINTER_SPECS) {
    for (const nozzle of spec.nozzles) {
      const id = presetId(spec.model, nozzle);
      out.push({
        id,
        vendor: spec.vendor,
        model: spec.model,
        nozzle,
        slicer: spec.vendor === "Bambu Lab" ? "Bambu Studio / OrcaSlicer" : "OrcaSlicer",
        machine: machineProfile(spec, nozzle, id),
        process: processProfile(spec, nozzle, id),
        filament: filamentProfile(spec, nozzle, id),
        source: `Thông số công bố của ${spec.vendor} cho ${spec.model}, đầu in ${nozzle} mm (bộ preset Varnok ${layerHeight(spec, nozzle)} mm)`,
      });
    }
  }
  return out;
}

export const printerPresets = buildPresets();

export const presetById = (id) => printerPresets.find((p) => p.id === id) ?? null;

export const vendors = () => [...new Set(printerPresets.map((p) => p.vendor))];

// "XxY" corner texts, as slicer profiles write them, to points.
export function parsePoints(list) {
  const items = typeof list === "string" ? list.split(/[,;\s]+/).filter(Boolean) : list ?? [];
  return items.map((s) => {
    const m = /^(-?\d+(?:\.\d+)?)x(-?\d+(?:\.\d+)?)$/.exec(String(s).trim());
    return m ? [Number(m[1]), Number(m[2])] : null;
  });
}

function extent(points) {
  const xs = points.map((p) => p[0]);
  const ys = points.map((p) => p[1]);
  return { width: Math.max(...xs) - Math.min(...xs), depth: Math.max(...ys) - Math.min(...ys) };
}

// One printer model per distinct model name, in preset order, with the bed of its 0.4 preset.
export const printerModels = (() => {
  const models = [];
  for (const p of printerPresets) {
    if (models.some((m) => m.model === p.model)) continue;
    const all = printerPresets.filter((q) => q.model === p.model);
    const chosen = all.find((q) => q.nozzle === "0.4") ?? all[0];
    const { width, depth } = extent(parsePoints(chosen.machine.printable_area));
    models.push({ model: p.model, preset: chosen.id, width, depth, height: Number(chosen.machine.printable_height) });
  }
  return models;
})();

export function readRememberedPreset() {
  try {
    return globalThis.localStorage?.getItem(PRESET_STORAGE_KEY) ?? null;
  } catch {
    return null;
  }
}

export function rememberPreset(id) {
  try {
    globalThis.localStorage?.setItem(PRESET_STORAGE_KEY, id);
  } catch {
    // a full or refused storage only loses the remembered choice
  }
}

// The viewer's first printer: the remembered preset's model, else one with the host's bed width.
export function defaultPrinterModel(bedWidth) {
  const remembered = presetById(readRememberedPreset());
  return (
    (remembered && printerModels.find((m) => m.model === remembered.model)) ??
    printerModels.find((m) => m.width === bedWidth) ??
    printerModels[0]
  );
}

// The three profiles a user imports into the slicer, renamed so they never shadow its own.
export function slicerProfiles(preset) {
  const M = preset.machine.name;
  const P = preset.process.name;
  const machineName = `Varnok - ${M}`;
  const strip = ({ setting_id: _drop, ...rest }) => rest;
  return {
    machine: {
      ...strip(preset.machine),
      name: machineName,
      from: "User",
      instantiation: "true",
      type: "machine",
      default_print_profile: `Varnok - ${P}`,
      default_filament_profile: [`Varnok - PLA @ ${M}`],
    },
    process: {
      ...strip(preset.process),
      name: `Varnok - ${P}`,
      from: "User",
      instantiation: "true",
      type: "process",
      compatible_printers: [machineName],
    },
    filament: {
      ...strip(preset.filament),
      name: `Varnok - PLA @ ${M}`,
      from: "User",
      instantiation: "true",
      type: "filament",
      compatible_printers: [machineName],
    },
  };
}
