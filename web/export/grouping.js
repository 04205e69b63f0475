// Printable objects from the parts a workspace shows: whole assemblies when every part names one,
// else the pieces that touch or overlap on the bed.
import { partsBounds } from "./bounds.js";

export const MAX_PIECES = 2000;
const TOUCH = 0.001;

const hasAssembly = (p) => p.assembly !== undefined && p.assembly !== null && p.assembly !== "";

export function groupByAssembly(parts) {
  if (!parts.length || !parts.every(hasAssembly)) return null;
  const groups = new Map();
  for (const part of parts) {
    if (!groups.has(part.assembly)) groups.set(part.assembly, []);
    groups.get(part.assembly).push(part);
  }
  return [...groups.values()].map((members, i) => ({ name: `Cụm ${i + 1}`, plate: 0, parts: members }));
}

function makeSets(n) {
  const parent = new Int32Array(n);
  for (let i = 0; i < n; i++) parent[i] = i;
  const find = (i) => {
    while (parent[i] !== i) {
      parent[i] = parent[parent[i]];
      i = parent[i];
    }
    return i;
  };
  const join = (a, b) => {
    const ra = find(a), rb = find(b);
    if (ra !== rb) parent[Math.max(ra, rb)] = Math.min(ra, rb);
  };
  return { find, join };
}

// The connected islands of one part: triangles sharing a corner belong together.
function islands(part) {
  const t = part.triangles;
  const count = t.length / 9;
  const sets = makeSets(count);
  const owner = new Map();
  for (let f = 0; f < count; f++) {
    for (let c = 0; c < 3; c++) {
      const o = 9 * f + 3 * c;
      const key = `${Math.round(t[o] * 1e5)},${Math.round(t[o + 1] * 1e5)},${Math.round(t[o + 2] * 1e5)}`;
      const seen = owner.get(key);
      if (seen === undefined) owner.set(key, f);
      else sets.join(seen, f);
    }
  }
  const byRoot = new Map();
  for (let f = 0; f < count; f++) {
    const r = sets.find(f);
    if (!byRoot.has(r)) byRoot.set(r, []);
    byRoot.get(r).push(f);
  }
  if (byRoot.size === 1) return [part];
  return [...byRoot.values()].map((faces) => {
    const out = new Float32Array(faces.length * 9);
    faces.forEach((f, i) => out.set(t.subarray ? t.subarray(9 * f, 9 * f + 9) : t.slice(9 * f, 9 * f + 9), 9 * i));
    return { ...part, triangles: out };
  });
}

export function groupParts(parts) {
  partsBounds(parts);
  const assemblies = groupByAssembly(parts);
  if (assemblies) return assemblies;

  const pieces = [];
  for (const part of parts) {
    for (const piece of islands(part)) {
      pieces.push(piece);
      if (pieces.length > MAX_PIECES) {
        throw new Error("Mẫu có quá nhiều mảnh rời để tự xếp. Hãy dùng dữ liệu cụm của mẫu.");
      }
    }
  }
  const boxes = pieces.map((p) => partsBounds([p]));
  const sets = makeSets(pieces.length);
  for (let i = 0; i < boxes.length; i++) {
    for (let j = i + 1; j < boxes.length; j++) {
      const a = boxes[i], b = boxes[j];
      if (
        a.lo[0] <= b.hi[0] + TOUCH && b.lo[0] <= a.hi[0] + TOUCH &&
        a.lo[1] <= b.hi[1] + TOUCH && b.lo[1] <= a.hi[1] + TOUCH
      ) {
        sets.join(i, j);
      }
    }
  }
  const groups = new Map();
  pieces.forEach((piece, i) => {
    const r = sets.find(i);
    if (!groups.has(r)) groups.set(r, []);
    groups.get(r).push(piece);
  });
  return [...groups.values()].map((members, i) => ({ name: `Cụm ${i + 1}`, plate: 0, parts: members }));
}
