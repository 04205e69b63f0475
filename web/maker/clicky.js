// Where the parts of a clicky assembly stand in the preview while the key is pressed by `press`
// millimetres: the moving parts sink with the key, the housing and the letters stay put. The
// assembly result's own parts (the reference switch) are the viewer's auxiliary parts.
const FIXED_ROLES = new Set(["housing", "chu", "chude"]);

export function clickyOffsets(parts, result, press) {
  const max = Number(result?.fit?.nhanMax);
  const r = result ? Math.min(Math.max(Number(press) || 0, 0), Number.isFinite(max) ? Math.max(max, 0) : 0) : 0;
  const delta = Number(result?.fit?.delta) || 0;
  const base = (parts ?? []).map((part) => (result?.assembled && !FIXED_ROLES.has(part?.role) ? delta - r : 0));
  const aux = (result?.parts ?? []).map((part) => (part?.role === "truc" ? (result.flipped ? r : -r) : 0));
  return { base, aux };
}
