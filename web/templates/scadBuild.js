// One OpenSCAD run, as the SCAD worker does it: the template's files in a project folder, the
// values as -D definitions, and the output read back into parts. The pinned OpenSCAD build writes
// STL and coloured OFF (its 3MF writer is not usable), so a build that needs colours asks for OFF
// with the solid-modelling backend that keeps colours, and the 3MF is written here.
import { STLLoader } from "three/examples/jsm/loaders/STLLoader.js";
import { pageStl } from "../export/stl.js";
import { singlePlate3mfEntries } from "../export/threemf-single.js";
import { closeOpenings } from "./closeParts.js";
import { colourPalette } from "./palette.js";
import { zipLevel5 } from "./scad3mf.js";

export const MAX_OUTPUT = 33554432;
const MAX_FLOATS = 9000000;
const MAX_COORD = 100000;
const MAX_VERTICES = 3000000;
const MAX_FACES = 600000;
const SCAD_PART = "Mẫu SCAD";
const SCAD_COLOUR = "#62baa1";
const SCAD_ASSEMBLY = "scad";

const FONT_CONF = `<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig><dir>/fonts</dir><dir>/project</dir><cachedir>/tmp</cachedir></fontconfig>
`;

function mkdirs(FS, path) {
  let at = "";
  for (const segment of path.split("/").filter(Boolean)) {
    at += "/" + segment;
    try {
      FS.mkdir(at);
    } catch {
      // already there
    }
  }
}

function decodeBase64(text) {
  const binary = atob(text);
  const out = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) out[i] = binary.charCodeAt(i);
  return out;
}

// The arguments of one run; a palette key is defined as its placeholder colour.
export function scadArguments(values, palette, output) {
  const placeholders = new Map(palette.map((e) => [e.key, e.palette]));
  const args = ["/project/input.scad"];
  for (const [key, value] of Object.entries(values ?? {})) {
    args.push("-D", `${key}=${JSON.stringify(placeholders.get(key) ?? value)}`);
  }
  return [...args, "-o", output];
}

// x and y on the middle of the bounds, the lowest z on 0; answers the extents.
export function centreParts(parts) {
  const lo = [Infinity, Infinity, Infinity];
  const hi = [-Infinity, -Infinity, -Infinity];
  for (const { triangles: t } of parts) {
    for (let i = 0; i < t.length; i++) {
      const k = i % 3;
      if (t[i] < lo[k]) lo[k] = t[i];
      if (t[i] > hi[k]) hi[k] = t[i];
    }
  }
  const shift = [(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, lo[2]];
  for (const { triangles: t } of parts) for (let i = 0; i < t.length; i++) t[i] -= shift[i % 3];
  return { rong: hi[0] - lo[0], cao: hi[1] - lo[1], day: hi[2] - lo[2] };
}

export function readScadStl(bytes) {
  if (bytes.length < 100 || bytes.length > MAX_OUTPUT) throw new Error("Lưới SCAD trống hoặc quá lớn.");
  let positions;
  try {
    const copy = bytes.slice();
    positions = new STLLoader().parse(copy.buffer).getAttribute("position").array;
  } catch {
    throw new Error("Lưới SCAD không hợp lệ.");
  }
  const n = positions.length;
  if (n === 0 || n % 9 !== 0 || n > MAX_FLOATS) throw new Error("Lưới SCAD không hợp lệ.");
  for (let i = 0; i < n; i++) {
    if (!Number.isFinite(positions[i]) || Math.abs(positions[i]) >= MAX_COORD) throw new Error("Lưới SCAD không hợp lệ.");
  }
  return Float32Array.from(positions);
}

// OFF with one colour per face ("3 a b c r g b [a]", channels 0..255), polygons fanned into
// triangles; answers the triangles grouped by hex colour in order of first appearance.
export function readColouredOff(text) {
  const lines = text.split("\n").map((l) => l.replace(/#.*/, "").trim()).filter((l) => l !== "");
  const head = lines[0]?.split(/\s+/) ?? [];
  let at = 1;
  let counts = head.slice(1);
  if (head[0] !== "OFF" && head[0] !== "COFF") throw new Error("Mô hình SCAD không hợp lệ.");
  if (counts.length < 2) counts = (lines[at++] ?? "").split(/\s+/);
  const nv = Number(counts[0]);
  const nf = Number(counts[1]);
  if (!Number.isInteger(nv) || nv < 1 || nv > MAX_VERTICES) throw new Error("Tọa độ SCAD không hợp lệ.");
  if (!Number.isInteger(nf) || nf > MAX_FACES) throw new Error("Lưới quá lớn.");
  if (lines.length < at + nv + nf) throw new Error("Mô hình SCAD không hợp lệ.");
  const vertices = new Float64Array(nv * 3);
  for (let i = 0; i < nv; i++) {
    const v = lines[at + i].split(/\s+/).map(Number);
    for (let k = 0; k < 3; k++) {
      if (!Number.isFinite(v[k]) || Math.abs(v[k]) >= MAX_COORD) throw new Error("Tọa độ SCAD không hợp lệ.");
      vertices[i * 3 + k] = v[k];
    }
  }
  at += nv;
  const groups = new Map();
  let triangles = 0;
  for (let f = 0; f < nf; f++) {
    const w = lines[at + f].split(/\s+/).map(Number);
    const count = w[0];
    const corners = w.slice(1, 1 + count);
    const rgb = w.slice(1 + count, 4 + count);
    if (!Number.isInteger(count) || count < 3 || corners.length !== count) throw new Error("Chỉ mục tam giác không hợp lệ.");
    if (corners.some((c) => !Number.isInteger(c) || c < 0 || c >= nv)) throw new Error("Chỉ mục tam giác không hợp lệ.");
    if (rgb.length !== 3 || rgb.some((c) => !Number.isInteger(c) || c < 0 || c > 255)) throw new Error("Màu tam giác không hợp lệ.");
    const hex = "#" + rgb.map((c) => c.toString(16).padStart(2, "0")).join("");
    let list = groups.get(hex);
    if (!list) groups.set(hex, (list = []));
    for (let k = 1; k + 1 < count; k++) {
      triangles += 1;
      if (triangles > MAX_FACES) throw new Error("Lưới quá lớn.");
      for (const c of [corners[0], corners[k], corners[k + 1]]) list.push(vertices[c * 3], vertices[c * 3 + 1], vertices[c * 3 + 2]);
    }
  }
  if (triangles === 0) throw new Error("Lưới SCAD trống.");
  return groups;
}

// Parts from colour groups: a placeholder colour becomes the part named by its key in the
// user's colour, any other colour the one SCAD part in that colour. `useUser` false keeps the
// placeholder colours (for the 3MF that the editor recolours later).
function partsFromGroups(groups, palette, useUser = true) {
  const byPlaceholder = new Map(palette.map((e) => [e.palette, e]));
  return [...groups].map(([hex, list]) => {
    const entry = byPlaceholder.get(hex);
    const triangles = groups.size > 1 ? closeOpenings(Float32Array.from(list)) : Float32Array.from(list);
    // One assembly: the colour groups are faces of one solid, open where two colours meet, and
    // only print as one object.
    if (entry) return { name: entry.key, color: useUser ? entry.value : entry.palette, triangles, assembly: SCAD_ASSEMBLY };
    return { name: SCAD_PART, color: hex, triangles, assembly: SCAD_ASSEMBLY };
  });
}

function runOpenScad(OpenSCAD, wasm, onError) {
  return OpenSCAD({
    noInitialRun: true,
    print: () => {},
    printErr: onError,
    instantiateWasm(imports, receive) {
      WebAssembly.instantiate(wasm, imports).then((r) => receive(r.instance));
      return {};
    },
  });
}

// `OpenSCAD` is the emscripten factory matching the pinned WebAssembly.
export async function runScadBuild(message, OpenSCAD) {
  const { source, values = {}, files = {}, wasm, font, format, colorKeys = [] } = message;
  const errors = [];
  const scad = await runOpenScad(OpenSCAD, wasm, (line) => {
    if (errors.length < 50) errors.push(String(line).slice(0, 300));
  });
  const { FS } = scad;
  mkdirs(FS, "/project");
  for (const [path, content] of Object.entries(files)) {
    const full = "/project/" + path;
    mkdirs(FS, full.slice(0, full.lastIndexOf("/")));
    FS.writeFile(full, decodeBase64(content));
  }
  if (font && font.length) {
    mkdirs(FS, "/fonts");
    mkdirs(FS, "/etc/fonts");
    FS.writeFile("/fonts/BeVietnamProBold.ttf", font);
    FS.writeFile("/etc/fonts/fonts.conf", FONT_CONF);
  }
  FS.writeFile("/project/input.scad", source);
  FS.chdir("/project");

  const palette = colourPalette(values, colorKeys);
  const plainStl = format === "stl" && palette.length === 0;
  const output = plainStl ? "/output.stl" : "/output.off";
  const args = scadArguments(values, palette, output);
  if (!plainStl) args.push("--backend=manifold");
  let status;
  try {
    status = scad.callMain(args);
  } catch {
    status = 1;
  }
  if (status !== 0) throw new Error(errors.length ? errors.join("\n") : "SCAD không dựng được.");
  let bytes;
  try {
    bytes = FS.readFile(output);
  } catch {
    bytes = new Uint8Array(0);
  }
  if (bytes.length === 0 || bytes.length > MAX_OUTPUT) throw new Error("Kết quả SCAD quá lớn hoặc trống.");

  if (plainStl) {
    const triangles = readScadStl(bytes);
    const parts = [{ name: SCAD_PART, color: SCAD_COLOUR, triangles }];
    const measurements = centreParts(parts);
    return { parts, measurements, bytes };
  }
  const groups = readColouredOff(new TextDecoder().decode(bytes));
  const parts = partsFromGroups(groups, palette);
  const measurements = centreParts(parts);
  const coded = partsFromGroups(groups, palette, false).map((p, i) => ({ ...p, triangles: parts[i].triangles }));
  if (format === "3mf") return { bytes: zipLevel5(singlePlate3mfEntries(parts, "SCAD")) };
  return { parts, measurements, bytes: pageStl(parts), raw3mf: zipLevel5(singlePlate3mfEntries(coded, "SCAD")) };
}
