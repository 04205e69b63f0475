// What the generator adapter makes of the generator's meshes: checked page parts (with their
// palette colours mapped back), centred on the bed, and for the preview without the faces where
// two parts of one assembly touch.
import { centreParts } from "./scadBuild.js";
import { colourPalette } from "./palette.js";

const MAX_MESH_FLOATS = 9000000;
const MAX_TOTAL_FLOATS = 18000000;
const MAX_COORD = 100000;

function positionsOf(source, preview) {
  return preview && source.previewPositions ? source.previewPositions : source.positions;
}

// meshes: the generator's answer; palette: colourPalette of the build. `preview` uses the preview
// positions where given (and then no layout offset).
export function convertMeshes(meshes, palette, preview) {
  if (!Array.isArray(meshes) || meshes.length === 0) throw new Error("Mẫu không có hình học.");
  const byPlaceholder = new Map(palette.map((e) => [e.palette.toLowerCase(), e]));
  const byKey = new Map(palette.map((e) => [e.key, e]));
  const parts = [];
  let total = 0;
  meshes.forEach((mesh, i) => {
    const members = Array.isArray(mesh.parts) && mesh.parts.length ? mesh.parts : [mesh];
    for (const member of members) {
      const usesPreview = preview && (member.previewPositions || mesh.previewPositions);
      const raw = positionsOf(member, preview) ?? (preview ? mesh.previewPositions : undefined) ?? member.positions;
      const n = raw?.length;
      if (!Number.isInteger(n) || n === 0 || n % 9 !== 0 || n > MAX_MESH_FLOATS) throw new Error("Lưới không hợp lệ.");
      total += n;
      if (total > MAX_TOTAL_FLOATS) throw new Error("Mẫu quá nhiều chi tiết.");
      const offset = usesPreview ? [0, 0, 0] : mesh.layoutOffset ?? [0, 0, 0];
      const o = Array.isArray(offset) ? offset : [offset.x ?? 0, offset.y ?? 0, offset.z ?? 0];
      const triangles = new Float32Array(n);
      for (let k = 0; k < n; k++) {
        const v = Number(raw[k]) + Number(o[k % 3] ?? 0);
        if (!Number.isFinite(v) || Math.abs(v) > MAX_COORD) throw new Error("Tọa độ không hợp lệ.");
        triangles[k] = v;
      }
      const name = String(member.name ?? mesh.name ?? "Phần");
      let color = typeof member.color === "string" ? member.color : undefined;
      let partName = name;
      const entry = color ? byPlaceholder.get(color.toLowerCase()) : byKey.get(member.role === "accent" ? "accent_color" : "base_color");
      if (entry) {
        color = entry.value;
        partName = entry.key + ":" + name;
      }
      color ??= member.role === "accent" ? "#8b5cf6" : "#62baa1";
      parts.push({ name: partName, color, triangles, assembly: "mesh-" + i, ...(member.role ? { role: member.role } : {}) });
    }
  });
  const measurements = centreParts(parts);
  return { parts, measurements };
}

// What the adapter sends the generator for one build, and the palette that reads its answer.
// A colour key that the document's colour map names comes back from the generator in the mapped
// colour, so that colour stands in for the key's placeholder, both in what is sent and in how the
// answer is read: its parts then take the user's colour like every other palette key's.
export function generatorRequest({ requestId, params, values, font, colorMap = {}, colorKeys = [] }) {
  const palette = colourPalette(values, colorKeys).map((entry) => {
    const mapped = colorMap?.[entry.key];
    return typeof mapped === "string" ? { ...entry, palette: mapped } : entry;
  });
  const sent = { ...params };
  for (const entry of palette) sent[entry.key] = entry.palette;
  return { message: { params: sent, fontBytes: font, requestId, draft: false }, palette };
}

const cornerKey = (t, i) => `${t[i]},${t[i + 1]},${t[i + 2]}`;

function normal(t, i) {
  const ux = t[i + 3] - t[i], uy = t[i + 4] - t[i + 1], uz = t[i + 5] - t[i + 2];
  const vx = t[i + 6] - t[i], vy = t[i + 7] - t[i + 1], vz = t[i + 8] - t[i + 2];
  return [uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx];
}

// Within each assembly of two or more parts, a triangle whose three corners equal those of a
// triangle of another part, facing the other way, is removed from both.
export function removeHiddenFaces(parts) {
  const groups = new Map();
  parts.forEach((part, p) => {
    if (!groups.has(part.assembly)) groups.set(part.assembly, []);
    groups.get(part.assembly).push(p);
  });
  const drop = parts.map(() => new Set());
  for (const members of groups.values()) {
    if (members.length < 2) continue;
    const seen = new Map();
    for (const p of members) {
      const t = parts[p].triangles;
      for (let i = 0; i < t.length; i += 9) {
        const key = [cornerKey(t, i), cornerKey(t, i + 3), cornerKey(t, i + 6)].sort().join("|");
        const list = seen.get(key) ?? [];
        for (const other of list) {
          if (other.p === p || drop[other.p].has(other.i)) continue;
          const a = normal(t, i);
          const b = normal(parts[other.p].triangles, other.i);
          if (a[0] * b[0] + a[1] * b[1] + a[2] * b[2] < 0) {
            drop[p].add(i);
            drop[other.p].add(other.i);
            break;
          }
        }
        list.push({ p, i });
        seen.set(key, list);
      }
    }
  }
  return parts.map((part, p) => {
    if (drop[p].size === 0) return part;
    const t = part.triangles;
    const kept = new Float32Array(t.length - 9 * drop[p].size);
    let at = 0;
    for (let i = 0; i < t.length; i += 9) {
      if (drop[p].has(i)) continue;
      kept.set(t.subarray(i, i + 9), at);
      at += 9;
    }
    return { ...part, triangles: kept };
  });
}
