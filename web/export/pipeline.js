// The one save path for everything the page exports: printable files go through the
// print-device choice, other 3MF packages are normalised, and the bytes reach the native save
// command (desktop) or a browser download.
import { strToU8 } from "fflate";
import { invokeRaw, isDesktop } from "../shell/native.js";
import { choosePrintDevice } from "./print-device.js";
import { hasPrintableFiles, normalise } from "./normalise-3mf.js";
import { pageStl } from "./stl.js";
import { multiPlate3mfEntries } from "./threemf-multi.js";
import { endsWithCi, zipLevel6 } from "./zip-util.js";
import { checkExportName, fitExportName } from "./export-name.js";

// Standard Base64 (with padding) of the UTF-8 bytes, so any name survives an HTTP header.
export function base64Name(name) {
  let binary = "";
  for (const byte of new TextEncoder().encode(name)) binary += String.fromCharCode(byte);
  return btoa(binary);
}

function download(bytes, name, type, doc = globalThis.document) {
  const url = URL.createObjectURL(new Blob([bytes], { type }));
  const a = doc.createElement("a");
  a.href = url;
  a.download = name;
  doc.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
  return name;
}

// Sent on the window with {path} whenever a file has been written where the user chose: the
// shell confirms it, since the system's dialog says nothing once it has closed.
export const SAVED_EVENT = "kvr:saved";

function announceSaved(path) {
  try {
    globalThis.dispatchEvent?.(new CustomEvent(SAVED_EVENT, { detail: { path } }));
  } catch {
    // a page without events only misses the confirmation
  }
}

// deps lets tests (and the e2e harness) stand in for the dialog and the native bridge.
export function createExporter(deps = {}) {
  const choose = deps.choosePrintDevice ?? choosePrintDevice;
  const desktop = deps.isDesktop ?? isDesktop;
  const raw = deps.invokeRaw ?? invokeRaw;
  const loadDevice = deps.loadDeviceExport ?? (() => import("./device-export.js"));

  // `options.printer` names the printer model the file was made for (a converted U1 project): the
  // print-device dialog then starts on that printer.
  async function save(bytes, name, type = "application/octet-stream", options = {}) {
    if (endsWithCi(name, ".scad")) throw new Error("Định dạng xuất SCAD đã được bỏ.");
    let out = { bytes, name, type };
    if (endsWithCi(name, ".3mf") || endsWithCi(name, ".stl") || endsWithCi(name, ".zip")) {
      const { deviceFileName, prepareDeviceExport } = await loadDevice();
      if (hasPrintableFiles(bytes, name)) {
        const id = await choose(deviceFileName(name), { printer: options.printer });
        if (!id) return null;
        out = prepareDeviceExport(bytes, name, id);
      } else {
        out = { ...out, bytes: normalise(bytes, name) };
      }
    } else {
      out = { ...out, bytes: normalise(bytes, name) };
    }
    checkExportName(out.name);
    if (desktop()) {
      const result = await raw("save_artifact_binary", out.bytes, { "x-artifact-name": base64Name(out.name) });
      if (typeof result === "string") announceSaved(result);
      return result ?? null;
    }
    return download(out.bytes, out.name, out.type);
  }

  const saveJson = (object, name) => save(strToU8(JSON.stringify(object, null, 2)), name, "application/json");

  // `options` as for `save`: the printer the file was made for.
  async function saveWithLayout(bytes, name, layout, options = {}) {
    const is3mf = endsWithCi(name, ".3mf");
    if (!layout?.objects?.length || !(is3mf || endsWithCi(name, ".stl"))) return save(bytes, name, undefined, options);
    if (is3mf) {
      const entries = multiPlate3mfEntries(layout.objects, name.replace(/\.3mf$/i, ""));
      entries["Metadata/Quellin/layout.json"] = JSON.stringify({ bed: layout.bed, plates: layout.plates, preservePlacement: true });
      return save(zipLevel6(entries), name, "model/3mf", options);
    }
    const plates = [...new Set(layout.objects.map((o) => o.plate))].sort((a, b) => a - b);
    const partsOf = (plate) => layout.objects.filter((o) => o.plate === plate).flatMap((o) => o.parts);
    if (plates.length === 1) return save(pageStl(partsOf(plates[0])), name, "model/stl", options);
    const entries = Object.fromEntries(plates.map((p) => [`ban-in-${p + 1}.stl`, pageStl(partsOf(p))]));
    return save(zipLevel6(entries), fitExportName(name.replace(/\.stl$/i, "-ban-in.zip")), "application/zip", options);
  }

  return { save, saveJson, saveWithLayout };
}

export const exporter = createExporter();
