// The one check every writer and the bed layout run before touching parts: shape, size and
// finite coordinates, answered with the box the parts fill.
export const MAX_TRIANGLES = 1_000_000;

export function partsBounds(parts) {
  if (!Array.isArray(parts) || parts.length === 0) throw new Error("Chưa có mô hình.");
  let count = 0;
  for (const part of parts) {
    const t = part?.triangles;
    if (!t || typeof t.length !== "number" || t.length === 0 || t.length % 9 !== 0) {
      throw new Error("Mô hình không hợp lệ.");
    }
    count += t.length / 9;
  }
  if (count > MAX_TRIANGLES) throw new Error("Mô hình vượt một triệu tam giác.");
  const lo = [Infinity, Infinity, Infinity];
  const hi = [-Infinity, -Infinity, -Infinity];
  for (const part of parts) {
    const t = part.triangles;
    for (let i = 0; i < t.length; i += 3) {
      for (let k = 0; k < 3; k++) {
        const v = t[i + k];
        if (typeof v !== "number" || !Number.isFinite(v)) throw new Error("Tọa độ mô hình không hợp lệ.");
        if (v < lo[k]) lo[k] = v;
        if (v > hi[k]) hi[k] = v;
      }
    }
  }
  return { lo, hi, width: hi[0] - lo[0], height: hi[1] - lo[1], triangles: count };
}
