// The choices of the print-device dialog as plain state, so the rules can be read and checked
// apart from the markup: vendor, search text, model and nozzle, and what the user may press.
import { printerPresets, presetById } from "./presets.js";

const modelsOf = (vendor) => [...new Set(printerPresets.filter((p) => p.vendor === vendor).map((p) => p.model))];
const presetsOf = (vendor, model) => printerPresets.filter((p) => p.vendor === vendor && p.model === model);

// A file made for one printer model (a converted U1 project) starts on that model: the remembered
// preset when it is one of that model's, else the model's 0.4 mm preset.
export function initialChoice(rememberedId, printerModel) {
  const remembered = presetById(rememberedId);
  const forModel = printerModel ? printerPresets.filter((p) => p.model === printerModel) : [];
  const start =
    (forModel.length ? (forModel.includes(remembered) ? remembered : forModel.find((p) => p.nozzle === "0.4") ?? forModel[0]) : null) ??
    remembered ??
    printerPresets.find((p) => p.model === "Bambu Lab A1" && p.nozzle === "0.4") ??
    printerPresets[0];
  return { vendor: start.vendor, model: start.model, nozzle: start.nozzle, search: "" };
}

export function offeredModels({ vendor, search }) {
  const needle = search.toLowerCase();
  return modelsOf(vendor).filter((m) => m.toLowerCase().includes(needle));
}

export const offeredNozzles = ({ vendor, model }) => presetsOf(vendor, model).map((p) => p.nozzle);

export function chosenPreset(state) {
  return presetsOf(state.vendor, state.model).find((p) => p.nozzle === state.nozzle) ?? null;
}

export function chooseModel(state, model) {
  const presets = presetsOf(state.vendor, model);
  const nozzle = presets.some((p) => p.nozzle === state.nozzle)
    ? state.nozzle
    : presets.some((p) => p.nozzle === "0.4")
      ? "0.4"
      : presets[0]?.nozzle ?? state.nozzle;
  return { ...state, model, nozzle };
}

export function chooseVendor(state, vendor) {
  const first = modelsOf(vendor)[0];
  return chooseModel({ ...state, vendor, search: "" }, first);
}

export function typeSearch(state, search) {
  const next = { ...state, search };
  const first = offeredModels(next)[0];
  return first ? chooseModel(next, first) : next;
}

export const chooseNozzle = (state, nozzle) => ({ ...state, nozzle });

export function canDownload(state) {
  const preset = chosenPreset(state);
  return !!preset && offeredModels(state).includes(preset.model);
}
