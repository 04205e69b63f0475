// Binary STL of the parts as shown, part after part. Unlike the native writer, a degenerate
// triangle keeps the zero normal: slicers recompute normals from the corners anyway.
import { partsBounds } from "./bounds.js";

export function pageStl(parts) {
  const { triangles } = partsBounds(parts);
  const out = new Uint8Array(84 + 50 * triangles);
  const view = new DataView(out.buffer);
  view.setUint32(80, triangles, true);
  let at = 84;
  for (const part of parts) {
    const t = part.triangles;
    for (let i = 0; i < t.length; i += 9) {
      const ux = t[i + 3] - t[i], uy = t[i + 4] - t[i + 1], uz = t[i + 5] - t[i + 2];
      const vx = t[i + 6] - t[i], vy = t[i + 7] - t[i + 1], vz = t[i + 8] - t[i + 2];
      const nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
      const len = Math.hypot(nx, ny, nz) || 1;
      view.setFloat32(at, nx / len, true);
      view.setFloat32(at + 4, ny / len, true);
      view.setFloat32(at + 8, nz / len, true);
      for (let k = 0; k < 9; k++) view.setFloat32(at + 12 + 4 * k, t[i + k], true);
      at += 50; // the two attribute bytes stay zero
    }
  }
  return out;
}
