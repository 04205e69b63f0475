// The pure rules of the Maker studio: the new design, which controls the catalog shows for a mode,
// how edits follow a picture to another resolution, where a pointer lands on the picture, how
// long a change waits before its build, and what an opened design file must hold.
import catalog from "../../data/maker-catalog.json" with { type: "json" };
import { buildDesignRecord } from "../storage/designRecord.js";
import { MAKER_TEXT_DEFAULTS } from "../storage/makerDocument.js";

export const MAKER_CATALOG = catalog;
export const MAX_EDITS = 100;
export const MAX_STROKE_COORDINATES = 2000;
export const MAX_DESIGN_FILE = 12 * 1024 * 1024;
export const DESIGN_INVALID = "Thiết kế Maker không hợp lệ";
export const VALUES_INVALID = "Thông số không hợp lệ";
export const FALLBACK_ERROR = "Không thực hiện được thao tác";

export function newMakerDocument() {
  return {
    id: crypto.randomUUID(),
    revision: 0,
    mode: "keychain",
    machine: "bambu",
    values: structuredClone(catalog.V),
    source: null,
    fileName: "",
    edits: [],
    layers: {},
    mesh: null,
    text: { ...MAKER_TEXT_DEFAULTS },
    assembly: null,
    templateConfig: null,
  };
}

// The values of a mode: the catalog's, then the mode's own, then a preset's.
export function modeValues(mode, preset) {
  return { ...structuredClone(catalog.V), ...(catalog.MODEPRESET[mode] ?? {}), ...(preset?.v ?? {}) };
}

export function errorText(error) {
  if (typeof error === "string") return error;
  if (error && typeof error.message === "string" && error.message !== "") return error.message;
  return FALLBACK_ERROR;
}

export function toBase64(bytes) {
  let binary = "";
  for (let i = 0; i < bytes.length; i += 32768) binary += String.fromCharCode(...bytes.subarray(i, i + 32768));
  return btoa(binary);
}

const DEP_TERM = /^([A-Za-z_][A-Za-z0-9_]*)(!=|=|~|>|<)(.*)$/;

function valueText(value) {
  if (typeof value === "boolean") return value ? "1" : "0";
  if (value === undefined || value === null) return "";
  return String(value);
}

export function isMakerFieldVisible(field, mode, values) {
  const id = field?.id;
  if (!id || id === "layerStep" || !Object.hasOwn(catalog.V, id) || field.t === "a" || field.t === "f") return false;
  if (field.mode && !String(field.mode).split(",").includes(mode)) return false;
  if (!field.dep) return true;
  return String(field.dep)
    .split("&")
    .every((term) => {
      const match = DEP_TERM.exec(term);
      if (!match) return false;
      const [, name, op, wanted] = match;
      // Only the strap can be built from the letters alone; every other body comes from the picture.
      const current = name === "thanTu" && mode !== "strap" ? "anh" : valueText(values?.[name]);
      switch (op) {
        case "=":
          return current === wanted;
        case "!=":
          return current !== wanted;
        case "~":
          return wanted.split(",").includes(current);
        case ">":
          return Number(current) > Number(wanted);
        default:
          return Number(current) < Number(wanted);
      }
    });
}

// The catalog's groups in order, each with the fields shown for the mode and the search text.
export function makerGroups(mode, values, search = "") {
  const needle = search.trim().toLowerCase();
  const groups = [];
  for (const entry of catalog.SPEC) {
    if (entry.g) {
      groups.push({ name: entry.g, fields: [] });
      continue;
    }
    if (!groups.length || !isMakerFieldVisible(entry, mode, values)) continue;
    const words = `${entry.l ?? ""} ${entry.id} ${entry.kw ?? ""}`.toLowerCase();
    if (needle && !words.includes(needle)) continue;
    groups.at(-1).fields.push(entry);
  }
  return groups.filter((g) => g.fields.length > 0);
}

// "text:" for typed fields, "value:" for numbers, nothing for the rest: the reason sets the delay.
export function changeReasonOf(field) {
  if (field?.t === "x") return `text:${field.id}`;
  if (field?.t === "r") return `value:${field.id}`;
  return "";
}

export function buildDelay(reason, native) {
  if (reason.startsWith("text:")) return 700;
  if (reason.startsWith("value:")) return 250;
  return native ? 50 : 250;
}

const clamp = (n, low, high) => Math.min(Math.max(n, low), high);

export function rescaleEdits(edits, before, after) {
  const rx = after.width / before.width;
  const ry = after.height / before.height;
  const scaled = (list) => list.map((n, i) => n * (i % 2 === 0 ? rx : ry));
  return edits.map((edit) => {
    const out = { ...edit };
    if (typeof edit.x === "number") out.x = clamp(Math.floor(edit.x * rx), 0, after.width - 1);
    if (typeof edit.y === "number") out.y = clamp(Math.floor(edit.y * ry), 0, after.height - 1);
    if (Array.isArray(edit.pts)) out.pts = scaled(edit.pts);
    if (Array.isArray(edit.box)) out.box = scaled(edit.box);
    if (typeof edit.wpx === "number") out.wpx = clamp((edit.wpx * (rx + ry)) / 2, 1, 128);
    return out;
  });
}

// The picture pixel under the pointer, in the box the picture is shown in; not rounded, so that a
// stroke keeps its sub-pixel path.
export function pointerToImage(event, picture) {
  const box = event.currentTarget.getBoundingClientRect();
  const x = box.width > 0 ? ((event.clientX - box.left) / box.width) * picture.width : 0;
  const y = box.height > 0 ? ((event.clientY - box.top) / box.height) * picture.height : 0;
  return [clamp(x, 0, picture.width - 1), clamp(y, 0, picture.height - 1)];
}

export const isStrokeTool = (tool) => tool === "brush" || tool === "cutline" || tool === "frame" || tool === "ellipse";
export const isClickTool = (tool) => tool === "erase" || tool === "paint" || tool === "patch";

// The edit a finished stroke makes, or null when it makes none.
export function strokeEdit(tool, pts, brush, target) {
  if (pts.length < 4) return null;
  if (tool === "frame" || tool === "ellipse") {
    return { cmd: "frame", box: [pts[0], pts[1], pts.at(-2), pts.at(-1)], shape: tool === "ellipse" ? "ellipse" : "rect", mode: "keep", cut: 1 };
  }
  return { cmd: tool, pts: [...pts], wpx: brush, ci: target, cut: 1 };
}

export function clickEdit(tool, [x, y], target) {
  return { cmd: tool, x: Math.floor(x), y: Math.floor(y), ci: target, cut: 1 };
}

const isObject = (v) => typeof v === "object" && v !== null && !Array.isArray(v);

// An opened design file's document, checked as the library checks a record, with the studio's
// own sentences for what the studio itself relies on.
export function readMakerDesign(parsed) {
  const d = parsed;
  const shaped =
    isObject(d) &&
    d.schemaVersion === 1 &&
    typeof d.mode === "string" &&
    Object.hasOwn(catalog.MODENAME, d.mode) &&
    typeof d.id === "string" &&
    Number.isSafeInteger(d.revision) &&
    isObject(d.values) &&
    isObject(d.source) &&
    Array.isArray(d.edits);
  if (!shaped) throw new Error(DESIGN_INVALID);
  if (Object.keys(d.values).some((key) => !Object.hasOwn(catalog.V, key))) throw new Error(VALUES_INVALID);
  const { document } = buildDesignRecord("maker", d);
  return {
    ...newMakerDocument(),
    ...document,
    values: { ...structuredClone(catalog.V), ...document.values },
    machine: document.machine ?? "bambu",
    templateConfig: document.templateConfig ?? null,
  };
}

export function parseMakerDesignText(text) {
  let parsed;
  try {
    parsed = JSON.parse(text);
  } catch {
    throw new Error(DESIGN_INVALID);
  }
  return readMakerDesign(parsed);
}

// The stored design: the document's members in their declared order.
export function designFileOf(doc) {
  return {
    schemaVersion: 1,
    id: doc.id,
    revision: doc.revision,
    mode: doc.mode,
    values: doc.values,
    source: doc.source,
    fileName: doc.fileName,
    edits: doc.edits,
    layers: doc.layers,
    mesh: doc.mesh,
    text: doc.text,
    machine: doc.machine,
    assembly: doc.assembly,
    templateConfig: doc.templateConfig,
  };
}

export function designFileName(fileName) {
  const stem = String(fileName ?? "").replace(/\.[^.]*$/, "");
  return `${stem || "maker"}.kvrmaker`;
}

export function batchEntryName(position, fileName) {
  const stem = String(fileName ?? "").replace(/\.[^.]*$/, "").replace(/[^\p{L}\p{N}_-]/gu, "-");
  return `${String(position).padStart(3, "0")}-${[...stem].slice(0, 80).join("")}`;
}

export function buildRequest(doc) {
  const request = {
    mode: doc.mode,
    machine: doc.machine,
    values: doc.values,
    image: doc.source,
    edits: doc.edits,
    layers: doc.layers,
    mesh: doc.mesh,
    text: doc.text,
  };
  if (doc.mode === "clicky" && doc.assembly) request.assembly = doc.assembly;
  return request;
}

// What the print check hands back, kept to the keys the Maker text knows.
export function makerTextOf(next, current) {
  const out = { ...current };
  for (const key of Object.keys(MAKER_TEXT_DEFAULTS)) if (next && Object.hasOwn(next, key)) out[key] = next[key];
  return out;
}
