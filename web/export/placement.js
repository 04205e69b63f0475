// Places an existing 3MF model on a chosen printer: centring a one-plate model on the printable
// area, and moving plates out of a keep-out zone. Both read the model through the 3MF transforms
// (item, then nested components) so that what is checked is where the slicer will put it.
import { parsePoints } from "./presets.js";

const IDENTITY = [1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0];
const EPS = 0.01;

function parseTransform(text, message) {
  if (text === null || text === undefined) return IDENTITY;
  const parts = String(text).trim().split(/\s+/);
  const m = parts.map(Number);
  if (parts.length !== 12 || m.some((v) => !Number.isFinite(v))) throw new Error(message);
  return m;
}

const apply = (m, [x, y, z]) => [
  x * m[0] + y * m[3] + z * m[6] + m[9],
  x * m[1] + y * m[4] + z * m[7] + m[10],
  x * m[2] + y * m[5] + z * m[8] + m[11],
];

// The transform that applies `inner` first, then `outer`.
function compose(inner, outer) {
  const out = new Array(12);
  for (let r = 0; r < 4; r++) {
    for (let c = 0; c < 3; c++) {
      const row = r < 3 ? [inner[3 * r], inner[3 * r + 1], inner[3 * r + 2]] : [inner[9], inner[10], inner[11]];
      out[3 * r + c] = row[0] * outer[c] + row[1] * outer[3 + c] + row[2] * outer[6 + c] + (r === 3 ? outer[9 + c] : 0);
    }
  }
  return out;
}

const round6 = (v) => {
  const r = Math.round(v * 1e6) / 1e6;
  return String(Object.is(r, -0) ? 0 : r);
};
export const formatTransform = (m) => m.map(round6).join(" ");

const elements = (root, name) => [...root.getElementsByTagName("*")].filter((e) => e.localName === name);
const child = (el, name) => [...el.children].find((e) => e.localName === name);

function parseXml(text, message) {
  let doc;
  try {
    doc = new DOMParser().parseFromString(text, "application/xml");
  } catch {
    throw new Error(message);
  }
  if (!doc?.documentElement || doc.getElementsByTagName("parsererror").length) throw new Error(message);
  return doc;
}

function readArea(area) {
  const points = parsePoints(area);
  if (!points.length || points.some((p) => !p)) throw new Error("Kích thước bàn in không hợp lệ.");
  return boxOf(points);
}

function boxOf(points) {
  const xs = points.map((p) => p[0]);
  const ys = points.map((p) => p[1]);
  return { x0: Math.min(...xs), y0: Math.min(...ys), x1: Math.max(...xs), y1: Math.max(...ys) };
}

function objectTable(doc) {
  const table = new Map();
  for (const o of elements(doc, "object")) table.set(o.getAttribute("id"), o);
  return table;
}

class Extent {
  constructor() {
    this.lo = [Infinity, Infinity, Infinity];
    this.hi = [-Infinity, -Infinity, -Infinity];
  }
  add(p) {
    for (let k = 0; k < 3; k++) {
      if (p[k] < this.lo[k]) this.lo[k] = p[k];
      if (p[k] > this.hi[k]) this.hi[k] = p[k];
    }
  }
  get empty() {
    return !(this.lo[0] <= this.hi[0]);
  }
  corners() {
    const out = [];
    for (const x of [this.lo[0], this.hi[0]]) for (const y of [this.lo[1], this.hi[1]]) for (const z of [this.lo[2], this.hi[2]]) out.push([x, y, z]);
    return out;
  }
}

// Centre on printer: the model's footprint centred on the printable area, resting on the bed.
export function centreOnPrinter(modelXml, area, height) {
  const doc = parseXml(modelXml, "Mô hình 3MF không hợp lệ.");
  const bed = readArea(area);
  const objects = objectTable(doc);
  const items = elements(doc, "item");
  const extent = new Extent();

  const walk = (id, matrix, path) => {
    const object = objects.get(id);
    if (!object) throw new Error("Không tìm thấy khối hình học trong file 3MF.");
    const mesh = child(object, "mesh");
    if (mesh) {
      for (const v of elements(mesh, "vertex")) {
        const p = apply(matrix, [Number(v.getAttribute("x")), Number(v.getAttribute("y")), Number(v.getAttribute("z"))]);
        if (!p.every(Number.isFinite)) throw new Error("Tọa độ hình học không hợp lệ.");
        extent.add(p);
      }
    }
    const components = child(object, "components");
    for (const c of components ? elements(components, "component") : []) {
      const ref = c.getAttribute("objectid");
      if (!ref || path.includes(ref)) throw new Error("Liên kết hình học 3MF không hợp lệ.");
      const m = parseTransform(c.getAttribute("transform"), "Vị trí mô hình 3MF không hợp lệ.");
      walk(ref, compose(m, matrix), [...path, ref]);
    }
  };

  const itemTransforms = items.map((item) => {
    const m = parseTransform(item.getAttribute("transform"), "Vị trí mô hình 3MF không hợp lệ.");
    const id = item.getAttribute("objectid");
    walk(id, m, [id]);
    return m;
  });
  if (!items.length || extent.empty) throw new Error("File 3MF không có hình học để in.");

  const size = [extent.hi[0] - extent.lo[0], extent.hi[1] - extent.lo[1], extent.hi[2] - extent.lo[2]];
  if (size[0] > bed.x1 - bed.x0 + EPS || size[1] > bed.y1 - bed.y0 + EPS || size[2] > Number(height) + EPS) {
    throw new Error("Mô hình vượt kích thước máy in đã chọn. Hãy đổi máy hoặc chia bàn in trước khi xuất.");
  }
  const dx = (bed.x0 + bed.x1) / 2 - (extent.lo[0] + extent.hi[0]) / 2;
  const dy = (bed.y0 + bed.y1) / 2 - (extent.lo[1] + extent.hi[1]) / 2;
  const dz = -extent.lo[2];
  items.forEach((item, i) => {
    const m = [...itemTransforms[i]];
    m[9] += dx;
    m[10] += dy;
    m[11] += dz;
    item.setAttribute("transform", formatTransform(m));
  });
  return `<?xml version="1.0" encoding="UTF-8"?>\n${new XMLSerializer().serializeToString(doc.documentElement)}`;
}

// Bounds of an object in its own coordinates, through nested components.
function objectBounds(objects, id, path, cache) {
  if (cache.has(id)) return cache.get(id);
  const object = objects.get(id);
  if (!object) throw new Error("Liên kết mô hình không hợp lệ.");
  const extent = new Extent();
  const mesh = child(object, "mesh");
  if (mesh) {
    for (const v of elements(mesh, "vertex")) {
      extent.add([Number(v.getAttribute("x")), Number(v.getAttribute("y")), Number(v.getAttribute("z"))]);
    }
  }
  const components = child(object, "components");
  for (const c of components ? elements(components, "component") : []) {
    const ref = c.getAttribute("objectid");
    if (!ref || path.includes(ref)) throw new Error("Liên kết mô hình không hợp lệ.");
    const inner = objectBounds(objects, ref, [...path, ref], cache);
    if (inner.empty) continue;
    const m = parseTransform(c.getAttribute("transform"), "Vị trí mô hình 3MF không hợp lệ.");
    for (const corner of inner.corners()) extent.add(apply(m, corner));
  }
  cache.set(id, extent);
  return extent;
}

// Avoid excluded area: a plate that reaches into the keep-out zone moves, whole, into the largest
// free strip beside it that holds it.
export function avoidExcludedArea(modelXml, settingsXml, area, excluded, height) {
  const points = parsePoints(excluded ?? []);
  if (points.length < 3 || points.length > 5) return modelXml;
  if (points.some((p) => !p)) throw new Error("Vùng cấm của máy in không hợp lệ.");
  const bed = readArea(area);
  const zone = boxOf(points);
  const box = { x0: zone.x0 - 3, y0: zone.y0 - 3, x1: zone.x1 + 3, y1: zone.y1 + 3 };
  const candidates = [
    { x0: box.x1, y0: bed.y0, x1: bed.x1, y1: bed.y1 },
    { x0: bed.x0, y0: bed.y0, x1: box.x0, y1: bed.y1 },
    { x0: bed.x0, y0: box.y1, x1: bed.x1, y1: bed.y1 },
    { x0: bed.x0, y0: bed.y0, x1: bed.x1, y1: box.y0 },
  ]
    .filter((r) => r.x1 > r.x0 && r.y1 > r.y0)
    .map((r, i) => ({ ...r, i, size: (r.x1 - r.x0) * (r.y1 - r.y0) }))
    .sort((a, b) => b.size - a.size || a.i - b.i);

  const doc = parseXml(modelXml, "Mô hình 3MF không hợp lệ.");
  const objects = objectTable(doc);
  const items = elements(doc, "item");
  const cache = new Map();
  const placed = items.map((item) => {
    const id = item.getAttribute("objectid");
    const m = parseTransform(item.getAttribute("transform"), "Vị trí mô hình 3MF không hợp lệ.");
    const own = objectBounds(objects, id, [id], cache);
    const extent = new Extent();
    if (!own.empty) for (const corner of own.corners()) extent.add(apply(m, corner));
    return { id, m, extent };
  });

  let plates = [];
  if (settingsXml) {
    const settings = parseXml(settingsXml, "Cấu hình chi tiết 3MF không hợp lệ.");
    plates = elements(settings, "plate").map((plate) =>
      elements(plate, "metadata").filter((m) => m.getAttribute("key") === "object_id").map((m) => m.getAttribute("value")),
    );
  }
  if (!plates.length) plates = [placed.map((p) => p.id)];

  const moved = new Map(); // item index -> new transform
  for (const ids of plates) {
    const members = placed.map((p, i) => ({ ...p, i })).filter((p) => ids.includes(p.id) && !p.extent.empty);
    if (!members.length) continue;
    const extent = new Extent();
    for (const p of members) {
      extent.add(p.extent.lo);
      extent.add(p.extent.hi);
    }
    const clear = extent.hi[0] <= box.x0 || extent.lo[0] >= box.x1 || extent.hi[1] <= box.y0 || extent.lo[1] >= box.y1;
    if (clear) continue;
    const w = extent.hi[0] - extent.lo[0];
    const d = extent.hi[1] - extent.lo[1];
    const h = extent.hi[2] - extent.lo[2];
    const target = candidates.find((r) => w <= r.x1 - r.x0 + EPS && d <= r.y1 - r.y0 + EPS && h <= Number(height) + EPS);
    if (!target) {
      throw new Error(
        "Bố trí không vừa vùng in an toàn của máy. Giảm số mẫu trên mỗi bàn hoặc xếp lại với lề lớn hơn.",
      );
    }
    const dx = (target.x0 + target.x1) / 2 - (extent.lo[0] + extent.hi[0]) / 2;
    const dy = (target.y0 + target.y1) / 2 - (extent.lo[1] + extent.hi[1]) / 2;
    const dz = -extent.lo[2];
    for (const p of members) {
      const m = [...p.m];
      m[9] += dx;
      m[10] += dy;
      m[11] += dz;
      moved.set(p.i, formatTransform(m));
    }
  }
  if (!moved.size) return modelXml;

  // Rewrite only the moved item tags, leaving the rest of the text as it was.
  let index = -1;
  return modelXml.replace(/<((?:[\w.-]+:)?item)(\s[^>]*?)?(\/?)>/g, (tag, name, attrs = "", selfClosing) => {
    index += 1;
    if (!moved.has(index)) return tag;
    const kept = attrs.replace(/\s+transform\s*=\s*("[^"]*"|'[^']*')/, "");
    return `<${name}${kept} transform="${moved.get(index)}"${selfClosing ? "/" : ""}>`;
  });
}
