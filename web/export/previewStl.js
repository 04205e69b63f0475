// An STL file of the parts on screen. Inside the desktop shell the native writer makes it from
// the triangles (sent as little-endian doubles); elsewhere the service's artifact is fetched.
import { invokeRaw, isDesktop } from "../shell/native.js";

const MAX_TRIANGLES = 1_000_000;

// One part's values into the export buffer; its own function so that each kind of array (typed
// or plain) gets its own fast loop.
function copyPart(t, out, at, narrow) {
  for (let i = 0; i < t.length; i++) {
    const v = t[i];
    const narrowed = Math.fround(v);
    // A double beyond the 32-bit range (1e39) is finite here but not in the file.
    if (!Number.isFinite(narrowed) || !Number.isFinite(v)) throw new Error("Mesh có tọa độ không hợp lệ");
    out[at + i] = narrow ? narrowed : v;
  }
  return at + t.length;
}

export function previewFloats(parts, narrow) {
  let total = 0;
  for (const part of parts) {
    const t = part?.triangles;
    if (!t || t.length === 0 || t.length % 9 !== 0) throw new Error("Mesh STL không hợp lệ");
    total += t.length;
  }
  if (total / 9 > MAX_TRIANGLES) throw new Error("Mesh STL vượt một triệu tam giác");
  if (total === 0) throw new Error("Chưa có mesh để xuất STL");
  const out = new Float64Array(total);
  let at = 0;
  for (const part of parts) at = copyPart(part.triangles, out, at, narrow);
  return out;
}

export async function exportPreviewStl(service, job, format, parts, narrow = true, deps = {}) {
  const desktop = deps.isDesktop ?? isDesktop;
  const raw = deps.invokeRaw ?? invokeRaw;
  if (desktop() && format === "stl") {
    const floats = previewFloats(parts, narrow);
    // Float64Array is in the machine's byte order; every platform the shell runs on is little-endian.
    return new Uint8Array(await raw("export_local_stl", new Uint8Array(floats.buffer)));
  }
  if (!service) throw new Error("Chưa kết nối máy chủ dựng");
  return service.artifact(job, format);
}

// The STL path of the Maker studio, the text studio and the keycap workspace. A native build
// passes roundToFloat32 so that the file holds exactly the 32-bit coordinates on screen.
export function exportStl(service, job, format, parts, roundToFloat32 = false, deps = {}) {
  return exportPreviewStl(service, job, format, parts, roundToFloat32, deps);
}
