// How a template editor shows and exports the parts of a build: the placeholder-coded names of
// the build are turned into the user's current colours and the configuration's labels, so that a
// colour change recolours the shown parts and the next export without a new build.
import { groupByAssembly } from "../export/grouping.js";
import { isHex } from "./palette.js";

// Product templates: a part named "key:name" takes the colour of that key and is shown as name.
export function productParts(parts, values) {
  return (parts ?? []).map((part) => {
    const at = part.name.indexOf(":");
    if (at < 0) return part;
    const key = part.name.slice(0, at);
    if (!isHex(values[key])) return part;
    return { ...part, name: part.name.slice(at + 1), color: values[key] };
  });
}

// SCAD templates: a part named by a colour key takes that key's value and its field's label.
export function scadParts(parts, values, config) {
  const labels = new Map();
  for (const group of config?.groups ?? []) for (const field of group.fields) labels.set(field.path, field.label);
  return (parts ?? []).map((part) => {
    const value = values[part.name];
    if (typeof value !== "string") return part;
    return { ...part, name: labels.get("scad.values." + part.name) ?? part.name, color: isHex(value) ? value : part.color };
  });
}

// The viewer's printable objects: the print parts grouped by their assembly.
export function printObjectsOf(parts) {
  return groupByAssembly(parts ?? []) ?? undefined;
}

export function valuesOf(document) {
  return document.renderer === "scad" ? document.scad.values : document.parameters.values;
}

export function defaultsOf(document) {
  return document.renderer === "scad" ? document.scad.defaultValues : document.parameters.defaultValues;
}

export function withValues(document, values, revision) {
  if (document.renderer === "scad") return { ...document, revision, scad: { ...document.scad, values } };
  return { ...document, revision, parameters: { ...document.parameters, values } };
}

const KEPT_ON_RESET = ["photos", "svgPaths", "musicCodePaths"];

// Default values; product templates keep the pictures the user chose.
export function defaultValuesFor(document) {
  const defaults = { ...defaultsOf(document) };
  if (document.renderer !== "scad") {
    const values = valuesOf(document);
    for (const key of KEPT_ON_RESET) if (Object.hasOwn(values, key)) defaults[key] = values[key];
  }
  return defaults;
}
