// The trial assembly ("Lắp thử"): the product shown put together, its moving piece shifted by the
// given offsets, turned about its own upright axis and, when asked, flipped over, so that the
// person sees how the pieces meet before printing them. For the charm the moving piece is the
// separately printed button, for the charm clicker the charm that slides onto the clicker body; the
// clicky keycap moves a reference switch instead (switch-fit.mjs).
import { fmt } from './picture-top.mjs';

// The display names of the charm button's pieces, as the core names them.
export const CHARM_BUTTON = new Set(['Charm — vành chặn', 'Charm — cổ qua lỗ dép', 'Charm — chốt cắm vào ổ']);

/// The trial assembly asked for, with its defaults: {x, y, z, xoay, lat}, or null.
export function trialOf(assembly) {
  if (assembly === null || typeof assembly !== 'object') return null;
  const n = (v) => (Number.isFinite(v) ? v : 0);
  return { x: n(assembly.x), y: n(assembly.y), z: n(assembly.z), xoay: n(assembly.xoay), lat: assembly.lat === true };
}

// Quarter turns exactly, so that a quarter-turned piece keeps its corners on the same floats.
function turn(degrees) {
  const quarter = degrees / 90;
  if (Number.isInteger(quarter)) return [[1, 0], [0, 1], [-1, 0], [0, -1]][((quarter % 4) + 4) % 4];
  const r = (degrees * Math.PI) / 180;
  return [Math.cos(r), Math.sin(r)];
}

/// Triangles (nine floats each) turned by `xoay` degrees about the upright axis through `pivot`,
/// flipped half a turn about the x axis through it when `lat`, then shifted by x, y, z. Both are
/// rotations, so the faces keep facing outwards.
export function moveTriangles(triangles, trial, pivot) {
  const [c, s] = turn(trial.xoay);
  const flip = trial.lat ? -1 : 1;
  const out = new Float32Array(triangles.length);
  for (let i = 0; i < triangles.length; i += 3) {
    const x = triangles[i] - pivot[0];
    const y = triangles[i + 1] - pivot[1];
    const z = triangles[i + 2] - pivot[2];
    out[i] = c * x - s * y + pivot[0] + trial.x;
    out[i + 1] = flip * (s * x + c * y) + pivot[1] + trial.y;
    out[i + 2] = flip * z + pivot[2] + trial.z;
  }
  return out;
}

/// The pivot of a group of triangle lists: the middle of their bounding box.
export function middleOf(lists) {
  const lo = [Infinity, Infinity, Infinity];
  const hi = [-Infinity, -Infinity, -Infinity];
  for (const t of lists)
    for (let i = 0; i < t.length; i += 1) {
      lo[i % 3] = Math.min(lo[i % 3], t[i]);
      hi[i % 3] = Math.max(hi[i % 3], t[i]);
    }
  return lo.map((l, k) => (l + hi[k]) / 2);
}

/// A charm built in its assembled view: its button moved as the trial asks; `separate`: the button
/// is printed apart (a one-piece charm has nothing that moves). Answers {parts, warnings}.
export function assembleCharm(parts, trial, separate) {
  const button = separate ? parts.filter((p) => CHARM_BUTTON.has(p.name)) : [];
  if (button.length === 0) return { parts, warnings: ['Lắp thử chỉ dời nút bấm in rời của charm; sản phẩm này không có nút rời nên được dựng như khi in.'] };
  const pivot = middleOf(button.map((p) => p.triangles));
  return { parts: parts.map((p) => (CHARM_BUTTON.has(p.name) ? { ...p, triangles: moveTriangles(p.triangles, trial, pivot) } : p)), warnings: [] };
}

/// A solid moved as moveTriangles moves triangles (a new solid; the given one is kept).
export function moveSolid(solid, trial, pivot) {
  const steps = [
    (s) => s.translate([-pivot[0], -pivot[1], -pivot[2]]),
    (s) => s.rotate([0, 0, trial.xoay]),
    (s) => (trial.lat ? s.rotate([180, 0, 0]) : s),
    (s) => s.translate([pivot[0] + trial.x, pivot[1] + trial.y, pivot[2] + trial.z]),
  ];
  let at = solid;
  for (const step of steps) {
    const next = step(at);
    if (at !== solid && next !== at) at.delete();
    at = next;
  }
  return at === solid ? solid.translate([0, 0, 0]) : at;
}

// The charm clicker's pieces that are not the charm: the clicker body the charm slides onto, with
// its tail, and the keycaps beside it.
const CLICKER_BODY = new Set(['Than-clicker', 'Than-dau-ngam']);
const CLICKER = new Set([...CLICKER_BODY, 'Keycap', 'Keycap-chu']);
// Less common room than this (mm³) is where the tail meets the groove's faces.
const TOUCH = 0.01;

/// The charm clicker tried in its assembled view: the charm moved by the trial about the middle
/// of its box, the body and the keycaps where they are. `parts`: the builder's [{id, solid}], of
/// which `apart` (a set of indexes) stand on their own beside the product and do not move.
/// Answers {moving: the indexes of the charm's parts, pivot, warnings}; the caller moves their
/// triangles with moveTriangles, and the warning tells of a charm that runs into the body.
export function tryCharmClick(parts, trial, apart = new Set()) {
  const moving = [];
  parts.forEach((p, i) => {
    if (!CLICKER.has(p.id) && !apart.has(i) && !p.solid.isEmpty()) moving.push(i);
  });
  const lo = [Infinity, Infinity, Infinity];
  const hi = [-Infinity, -Infinity, -Infinity];
  for (const i of moving) {
    const b = parts[i].solid.boundingBox();
    for (let k = 0; k < 3; k += 1) {
      lo[k] = Math.min(lo[k], b.min[k]);
      hi[k] = Math.max(hi[k], b.max[k]);
    }
  }
  const pivot = lo.map((l, k) => (l + hi[k]) / 2);
  const body = parts.filter((p) => CLICKER_BODY.has(p.id));
  let common = 0;
  for (const i of moving) {
    const moved = moveSolid(parts[i].solid, trial, pivot);
    for (const b of body) {
      const both = moved.intersect(b.solid);
      common += both.volume();
      both.delete();
    }
    moved.delete();
  }
  const warnings = common > TOUCH ? [`Ở vị trí lắp thử này charm lấn vào thân clicker ${fmt(common)} mm³.`] : [];
  return { moving, pivot, warnings };
}
