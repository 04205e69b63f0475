// The choices of the print-device dialog as plain state, so the rules can be read and checked
// apart from the markup: vendor, search text, model and nozzle, and what the user may press.
import { printerPresets, presetById } from "./presets.js";

const modelsOf = (vendor) => [...new Set(printerPresets.filter((p) => p.vendor === vendor).map((p) => p.model))];
const presetsOf = (vendor, model) => printerPresets.filter((p) => p.vendor === vendor && p.model === model);

// A file made for one printer (a converted U1 project) or for one bed (a timetable laid out for
// its machine) starts on that printer: `printer` is a model name or a list of models that fit.
// The remembered preset is kept when it is one of theirs, else the first of them with a 0.4 mm
// nozzle is taken; with nothing named the dialog starts from the remembered preset.
export function initialChoice(rememberedId, printer) {
  const remembered = presetById(rememberedId);
  const wanted = printer ? [].concat(printer) : [];
  const fitting = printerPresets.filter((p) => wanted.includes(p.model));
  const start =
    (fitting.length ? (fitting.includes(remembered) ? remembered : fitting.find((p) => p.nozzle === "0.4") ?? fitting[0]) : null) ??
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
