// The dish wall with its roundings, made from the body's outline the core traced: the concave
// fillet from the floor up the inner face, the outer edge where the wall meets the bed, and both
// edges of the rim. The wall is a stack of thin slices, each the ring between two offsets of the
// outline, joined into one closed solid; a rounded band is cut into slices no thicker than
// SLICE so that its steps stay below what a printer lays down.
import { Arena } from '../common/manifold-sync.mjs';
import { closedStack, stackSlabs } from './stack.mjs';
import { trianglesOf } from './triangles.mjs';

const SLICE = 0.1;
const MAX_SLICES = 80;
const SEGMENTS = 48;
// How far the outlines may be thinned before they are offset: each slice then carries a few
// hundred corners instead of thousands, and the wall's triangles stay in the tens of thousands.
export const THIN = 0.02;

// How far an edge stands back at distance s from the end of a band of radius r where the edge is
// untouched: a quarter round or a 45° chamfer.
export function recess(r, shape, s) {
  if (r <= 0) return 0;
  const u = Math.min(Math.max(s, 0), r);
  return shape === 'vat' ? u : r - Math.sqrt(r * r - u * u);
}

// What a slice spanning s0..s1 of the band stands back: the profile at its middle, which keeps
// the band's volume, except the slice at the band's far end, which stands back the whole radius
// so that the flat face beyond the edge is exactly the offset the radius implies.
export function sliceRecess(r, shape, s0, s1) {
  if (r <= 0) return 0;
  return Math.max(s0, s1) >= r * (1 - 1e-9) ? r : recess(r, shape, (s0 + s1) / 2);
}

// Distances s from the untouched end of a band where its slices meet: even for a chamfer; for a
// quarter round even in angle, so that no step of the curve, across or up, is longer than SLICE
// and the slices grow thin where the curve turns flat.
export function bandCuts(r, shape) {
  if (r <= 0) return [];
  const round = shape !== 'vat';
  const n = Math.min(Math.max(Math.ceil(((round ? Math.PI / 2 : 1) * r) / SLICE - 1e-9), 2), MAX_SLICES);
  const cuts = [];
  for (let i = 0; i <= n; i += 1) cuts.push(round ? r * Math.sin((Math.PI / 2) * (i / n)) : (r * i) / n);
  cuts[n] = r;
  return cuts;
}

// The section standing from z = a to z = b. Its faces are set to a and b exactly, so that slices
// stacked on each other meet on one plane and the union joins them; a bottom at a + (b - a)
// could miss the slice below by a rounding and leave two shells.
export function slab(section, a, b) {
  const unit = section.extrude(1);
  try {
    return unit.warp((v) => {
      v[2] = v[2] < 0.5 ? a : b;
    });
  } finally {
    unit.delete();
  }
}

// Heights where the wall's section changes, each rounded band cut into its slices.
function levels({ floor, top, fillet, outer, rim }) {
  const cuts = new Set([0, top, floor]);
  for (const s of bandCuts(outer.r, outer.shape)) cuts.add(outer.r - s);
  for (const s of bandCuts(fillet.r, fillet.shape)) cuts.add(floor + fillet.r - s);
  for (const s of bandCuts(rim.r, rim.shape)) cuts.add(top - rim.r + s);
  // Heights a rounding apart (a band's end computed as floor + r - r) are one height, the floor
  // or top itself where it is one of them: slabs must meet exactly to be stacked.
  const exact = new Set([0, top, floor]);
  const z = [];
  for (const h of [...cuts].filter((v) => v >= 0 && v <= top).sort((a, b) => a - b)) {
    if (z.length && h - z[z.length - 1] < 1e-6) {
      if (exact.has(h)) z[z.length - 1] = h;
    } else z.push(h);
  }
  return z;
}

/// `dish`: the core's {outline, wall, floor, top, fillet, outer, rim: {r, shape}, flip, zMin,
/// zMax}, millimetres before the product was laid on the bed. Answers the wall's triangles (nine
/// floats each), laid on the bed as the core laid the other parts.
export function dishWall(M, dish) {
  const arena = new Arena();
  const t = (x) => arena.t(x);
  try {
    const { wall, floor, top, fillet, outer, rim } = dish;
    const body = t(t(new M.CrossSection(dish.outline, 'EvenOdd')).simplify(THIN));
    const offsets = new Map();
    const grown = (delta) => {
      const key = Math.round(delta * 1e6);
      if (!offsets.has(key)) offsets.set(key, t(t(body.offset(delta, 'Round', 2, SEGMENTS)).simplify(THIN)));
      return offsets.get(key);
    };
    const z = levels(dish);
    const floors = [];
    for (let i = 0; i + 1 < z.length; i += 1) {
      const a = z[i];
      const b = z[i + 1];
      if (b - a < 1e-6) continue;
      const m = (a + b) / 2;
      const rimBand = rim.r > 0 && m > top - rim.r;
      const rimBack = rimBand ? sliceRecess(rim.r, rim.shape, a - (top - rim.r), b - (top - rim.r)) : 0;
      const out = wall - (outer.r > 0 && m < outer.r ? sliceRecess(outer.r, outer.shape, outer.r - a, outer.r - b) : 0) - rimBack;
      const filletIn =
        fillet.r > 0 && m > floor && m < floor + fillet.r ? sliceRecess(fillet.r, fillet.shape, floor + fillet.r - a, floor + fillet.r - b) : 0;
      // The inner face stands a thinning inside the floor's edge, so that the thinned wall
      // overlaps the floor rather than leaving a slit beside it.
      const section = t(grown(out).subtract(grown(rimBack - filletIn - THIN)));
      if (section.isEmpty()) continue;
      floors.push({ section, lo: a, hi: b });
    }
    // Stacked directly when neighbouring outlines keep clear of each other, as offsets of one
    // outline do; united otherwise.
    const mesh = closedStack(M, t, floors);
    if (mesh) return laidOnBed(mesh, dish);
    let solid = stackSlabs(M, t, floors) ?? t(M.Manifold.union(floors.map(({ section, lo, hi }) => t(slab(section, lo, hi)))));
    solid = dish.flip ? t(t(solid.rotate([180, 0, 0])).translate([0, 0, dish.zMax])) : t(solid.translate([0, 0, -dish.zMin]));
    return trianglesOf(solid);
  } finally {
    arena.free();
  }
}

// The stacked mesh's triangles laid on the bed: turned over about x for a flipped product (a
// half turn keeps every triangle's winding), else lowered onto z = 0. A triangle two of whose
// corners fall on one float is dropped, as `trianglesOf` drops it.
function laidOnBed({ verts, tris }, { flip, zMin, zMax }) {
  const at = new Float32Array(verts.length);
  for (let i = 0; i < verts.length; i += 3) {
    at[i] = verts[i];
    at[i + 1] = flip ? -verts[i + 1] : verts[i + 1];
    at[i + 2] = flip ? zMax - verts[i + 2] : verts[i + 2] - zMin;
  }
  const out = new Float32Array(tris.length * 3);
  let n = 0;
  for (let i = 0; i < tris.length; i += 3) {
    const a = 3 * tris[i];
    const b = 3 * tris[i + 1];
    const c = 3 * tris[i + 2];
    const same = (p, q) => at[p] === at[q] && at[p + 1] === at[q + 1] && at[p + 2] === at[q + 2];
    if (same(a, b) || same(b, c) || same(a, c)) continue;
    for (const v of [a, b, c]) {
      out[n] = at[v];
      out[n + 1] = at[v + 1];
      out[n + 2] = at[v + 2];
      n += 3;
    }
  }
  return out.slice(0, n);
}
