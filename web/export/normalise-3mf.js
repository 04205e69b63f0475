// Brings a 3MF package into the project form the supported slicers open with their colours
// assigned: one filament per base-material colour, the object/part extruders and a plate.
import { XML_DECLARATION } from "./xml.js";
import { byLocalName, childrenNamed, endsWithCi, parseXml, text, unzip, zipLevel6 } from "./zip-util.js";

const MODEL = "3D/3dmodel.model";
const SETTINGS = "Metadata/model_settings.config";
const PROJECT = "Metadata/project_settings.config";
const BAMBU_NS = "http://schemas.bambulab.com/package/2021";
const VERSION = "02.08.02.61";
const DECLARATION = /<\?xml[^?]*\?>/g;

// A config that carries a second XML declaration (concatenated writers) no parser accepts.
function singleDeclaration(source) {
  const found = source.match(DECLARATION);
  if (!found || found.length < 2) return null;
  return `${found[0]}\n${source.replace(DECLARATION, "").trimStart()}`;
}

function readColours(doc) {
  const groups = new Map();
  for (const group of byLocalName(doc, "basematerials")) {
    const colours = childrenNamed(group, "base").map((base) => {
      const c = base.getAttribute("displaycolor") ?? "";
      if (!/^#([0-9a-f]{6}|[0-9a-f]{8})$/i.test(c)) throw new Error("Màu trong file 3MF không hợp lệ.");
      return c.slice(0, 7).toUpperCase();
    });
    groups.set(group.getAttribute("id"), colours);
  }
  return groups;
}

function setMetadata(doc, el, key, value) {
  let entry = childrenNamed(el, "metadata").find((m) => m.getAttribute("key") === key);
  if (!entry) {
    entry = doc.createElementNS(doc.documentElement.namespaceURI, "metadata");
    entry.setAttribute("key", key);
    el.appendChild(entry);
  }
  entry.setAttribute("value", String(value));
}

function findOrAdd(doc, parent, name, id, extra = {}) {
  let el = childrenNamed(parent, name).find((e) => e.getAttribute("id") === id);
  if (!el) {
    el = doc.createElementNS(doc.documentElement.namespaceURI, name);
    el.setAttribute("id", id);
    for (const [k, v] of Object.entries(extra)) el.setAttribute(k, v);
    parent.appendChild(el);
  }
  return el;
}

function rewriteModel(source) {
  let out = source.replace(/<metadata\s+name="Application"\s*>[^<]*<\/metadata>/, "");
  out = out.replace(/<model\b[^>]*>/, (tag) => {
    const declared = /xmlns:BambuStudio\s*=/.test(tag) ? tag : tag.replace(/^<model\b/, `<model xmlns:BambuStudio="${BAMBU_NS}"`);
    return `${declared}<metadata name="Application">BambuStudio-${VERSION}</metadata><metadata name="BambuStudio:3mfVersion">1</metadata>`;
  });
  return out;
}

const times = (n, value) => Array.from({ length: n }, () => value);

function projectSettings(colours) {
  const n = colours.length;
  return JSON.stringify({
    name: "project_settings",
    from: "project",
    version: VERSION,
    filament_self_index: colours.map((_, i) => String(i + 1)),
    filament_colour: colours,
    filament_settings_id: times(n, ""),
    filament_type: times(n, "PLA"),
    filament_diameter: times(n, "1.75"),
    filament_is_support: times(n, "0"),
    different_settings_to_system: times(n + 2, ""),
    printer_technology: "FFF",
    printer_settings_id: "",
    print_settings_id: "",
    nozzle_diameter: ["0.4"],
    max_layer_height: ["0.28"],
    min_layer_height: ["0.08"],
    printable_height: "256",
    printable_area: ["0x0", "256x0", "256x256", "0x256"],
  });
}

// One 3MF package; answers the input bytes when nothing needed changing.
export function normalise3mf(bytes) {
  const files = unzip(bytes);
  if (!files[MODEL]) return bytes;
  const entries = { ...files };
  let changed = false;
  for (const name of Object.keys(entries)) {
    if (!name.endsWith(".config")) continue;
    const fixed = singleDeclaration(text(entries[name]));
    if (fixed !== null) {
      entries[name] = fixed;
      changed = true;
    }
  }
  const modelText = text(files[MODEL]);
  if (/<metadata\s+name="Application"\s*>\s*BambuStudio-/.test(modelText) && files[PROJECT]) {
    return changed ? zipLevel6(entries) : bytes;
  }
  const doc = parseXml(modelText, "File 3MF có cấu trúc không hợp lệ.");
  const groups = readColours(doc);
  if (!groups.size) return bytes;

  const objects = new Map();
  const resources = byLocalName(doc, "resources")[0];
  for (const object of resources ? childrenNamed(resources, "object") : []) objects.set(object.getAttribute("id"), object);
  const colours = [];
  const filamentOf = new Map();
  for (const [id, object] of objects) {
    const mesh = childrenNamed(object, "mesh")[0];
    if (!mesh) continue;
    const first = byLocalName(mesh, "triangle")[0];
    const pid = object.getAttribute("pid") ?? first?.getAttribute("pid");
    const index = Number(object.getAttribute("pindex") ?? first?.getAttribute("p1") ?? 0);
    const colour = groups.get(pid)?.[index];
    if (!colour) continue;
    if (!colours.includes(colour)) colours.push(colour);
    filamentOf.set(id, colours.indexOf(colour) + 1);
  }
  if (!colours.length) return bytes;

  // The repair above may already have replaced the settings by their repaired text.
  const settings = entries[SETTINGS];
  const settingsText = settings === undefined ? "<config/>" : typeof settings === "string" ? settings : text(settings);
  const config = parseXml(settingsText, "Cấu hình chi tiết 3MF không hợp lệ.");
  const root = config.documentElement;
  const items = byLocalName(doc, "item").map((item) => item.getAttribute("objectid"));
  for (const id of items) {
    const object = objects.get(id);
    const entry = findOrAdd(config, root, "object", id);
    setMetadata(config, entry, "name", object?.getAttribute("name") || "Varnok");
    setMetadata(config, entry, "extruder", filamentOf.get(id) ?? 1);
    const components = object ? byLocalName(object, "component").map((c) => c.getAttribute("objectid")) : [];
    for (const partId of components.length ? components : [id]) {
      if (!filamentOf.has(partId)) continue;
      const part = findOrAdd(config, entry, "part", partId, { subtype: "normal_part" });
      setMetadata(config, part, "name", objects.get(partId)?.getAttribute("name") || "Chi tiết");
      setMetadata(config, part, "extruder", filamentOf.get(partId));
    }
  }
  if (!childrenNamed(root, "plate").length) {
    const plate = config.createElementNS(root.namespaceURI, "plate");
    setMetadata(config, plate, "plater_id", "1");
    setMetadata(config, plate, "plater_name", "Bàn 1");
    setMetadata(config, plate, "locked", "false");
    for (const id of items) {
      const instance = config.createElementNS(root.namespaceURI, "model_instance");
      setMetadata(config, instance, "object_id", id);
      setMetadata(config, instance, "instance_id", "0");
      setMetadata(config, instance, "identify_id", id);
      plate.appendChild(instance);
    }
    root.appendChild(plate);
  }
  for (const plate of childrenNamed(root, "plate")) {
    setMetadata(config, plate, "filament_maps", colours.map((_, i) => i + 1).join(" "));
    setMetadata(config, plate, "filament_map_mode", "Auto");
  }

  entries[MODEL] = rewriteModel(modelText);
  entries[SETTINGS] = `${XML_DECLARATION}${new XMLSerializer().serializeToString(root)}`;
  entries[PROJECT] = projectSettings(colours);
  const types = entries["[Content_Types].xml"];
  if (types) {
    const t = text(types);
    entries["[Content_Types].xml"] = /Extension=["']config["']/i.test(t)
      ? t
      : t.replace(/<\/(\w+:)?Types>/, (close) => `<Default Extension="config" ContentType="text/xml"/>${close}`);
  }
  return zipLevel6(entries);
}

// Normalise(bytes, name): a ".3mf" package, or each ".3mf" entry of a ".zip".
export function normalise(bytes, name) {
  if (endsWithCi(name, ".3mf")) return normalise3mf(bytes);
  if (!endsWithCi(name, ".zip")) return bytes;
  const files = unzip(bytes);
  let changed = false;
  for (const [entry, data] of Object.entries(files)) {
    if (!endsWithCi(entry, ".3mf")) continue;
    const next = normalise3mf(data);
    if (next !== data) {
      files[entry] = next;
      changed = true;
    }
  }
  return changed ? zipLevel6(files) : bytes;
}

export function hasPrintableFiles(bytes, name) {
  if (endsWithCi(name, ".3mf") || endsWithCi(name, ".stl")) return true;
  if (!endsWithCi(name, ".zip")) return false;
  return Object.keys(unzip(bytes)).some((e) => endsWithCi(e, ".3mf") || endsWithCi(e, ".stl"));
}
