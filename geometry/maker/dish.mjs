// The dish wall with its roundings, made from the body's outline the core traced: the concave
// fillet from the floor up the inner face, the outer edge where the wall meets the bed, and both
// edges of the rim. The wall is a stack of thin slices, each the ring between two offsets of the
// outline, unioned into one closed solid; a rounded band is cut into slices no thicker than
// SLICE so that its steps stay below what a printer lays down.
import { Arena } from '../common/manifold-sync.mjs';

const SLICE = 0.1;
const MAX_SLICES = 60;
const SEGMENTS = 48;

// How far an edge stands back at distance s from the end of a band of radius r where the edge is
// untouched: a quarter round or a 45° chamfer.
export function recess(r, shape, s) {
  if (r <= 0) return 0;
  const u = Math.min(Math.max(s, 0), r);
  return shape === 'vat' ? u : r - Math.sqrt(r * r - u * u);
}

// Heights where the wall's section changes, each rounded band cut into its slices.
function levels({ floor, top, fillet, outer, rim }) {
  const cuts = new Set([0, top]);
  const band = (from, r) => {
    if (r <= 0) return;
    const n = Math.min(Math.max(Math.ceil(r / SLICE - 1e-9), 2), MAX_SLICES);
    for (let i = 0; i <= n; i += 1) cuts.add(from + (r * i) / n);
  };
  band(0, outer.r);
  cuts.add(floor);
  band(floor, fillet.r);
  band(top - rim.r, rim.r);
  return [...cuts].filter((z) => z >= 0 && z <= top).sort((a, b) => a - b);
}

/// `dish`: the core's {outline, wall, floor, top, fillet, outer, rim: {r, shape}, flip, zMin,
/// zMax}, millimetres before the product was laid on the bed. Answers the wall's Manifold, laid
/// on the bed as the core laid the other parts; the caller deletes it.
export function dishWall(M, dish) {
  const arena = new Arena();
  const t = (x) => arena.t(x);
  try {
    const { wall, floor, top, fillet, outer, rim } = dish;
    const body = t(new M.CrossSection(dish.outline, 'EvenOdd'));
    const offsets = new Map();
    const grown = (delta) => {
      const key = Math.round(delta * 1e6);
      if (!offsets.has(key)) offsets.set(key, Math.abs(delta) < 1e-9 ? body : t(body.offset(delta, 'Round', 2, SEGMENTS)));
      return offsets.get(key);
    };
    const z = levels(dish);
    const slices = [];
    for (let i = 0; i + 1 < z.length; i += 1) {
      const a = z[i];
      const b = z[i + 1];
      if (b - a < 1e-6) continue;
      const m = (a + b) / 2;
      const rimBand = rim.r > 0 && m > top - rim.r;
      const rimBack = rimBand ? recess(rim.r, rim.shape, m - (top - rim.r)) : 0;
      const out = wall - (outer.r > 0 && m < outer.r ? recess(outer.r, outer.shape, outer.r - m) : 0) - rimBack;
      const filletIn = fillet.r > 0 && m > floor && m < floor + fillet.r ? recess(fillet.r, fillet.shape, floor + fillet.r - m) : 0;
      const section = t(grown(out).subtract(grown(rimBack - filletIn)));
      if (section.isEmpty()) continue;
      slices.push(t(t(section.extrude(b - a)).translate([0, 0, a])));
    }
    let solid = t(M.Manifold.union(slices));
    // Laid on the bed: turned over about x for a flipped product, else lowered onto z = 0.
    solid = dish.flip ? t(t(solid.rotate([180, 0, 0])).translate([0, 0, dish.zMax])) : t(solid.translate([0, 0, -dish.zMin]));
    arena.free([solid]);
    return solid;
  } catch (e) {
    arena.free();
    throw e;
  }
}
