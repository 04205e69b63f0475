// Rounded, chamfered or stepped top edges of the parts the core built as straight prisms. A part
// is remade as its prism below the band and a stack of thin slices in the band, each its section
// offset inward by what the edge's profile takes at that height, unioned into one closed solid.
// What sits on a bevelled part keeps off its band, so that nothing overhangs the rounded edge.
import { Arena } from '../common/manifold-sync.mjs';
import { vertexIndex } from '../common/vertex-index.mjs';
import { bandCuts, recess, slab, sliceRecess, THIN } from './dish.mjs';
import { stackSlabs } from './stack.mjs';
import { trianglesOf } from './triangles.mjs';

const SEGMENTS = 32;
const NEAR = 1e-4;
// How far into the slab below a slab reaches, as a share of the thinner of the two.
const SINK = 0.25;

// The part's triangles as a Manifold, corners that share their floats being one vertex.
function solidOf(M, t) {
  const corners = vertexIndex();
  const tris = new Uint32Array(t.length / 3);
  for (let i = 0; i < t.length; i += 3) tris[i / 3] = corners.at(t[i], t[i + 1], t[i + 2]);
  return new M.Manifold(new M.Mesh({ numProp: 3, vertProperties: new Float32Array(corners.points), triVerts: tris }));
}

// Heights from the bottom of the band and the inset of each slice: a quarter round or a chamfer
// in slices of at most SLICE, or `seg` steps a whole number of print layers high.
function profile(b, height, layerH) {
  if (b.shape === 'bac') {
    const seg = Math.max(1, Math.round(b.seg));
    const step = Math.max(layerH, Math.round(b.r / seg / layerH + 1e-9) * layerH);
    const n = Math.min(seg, Math.floor(height / step + 1e-9));
    if (n < 1) return { band: 0, slices: [] };
    const slices = [];
    for (let k = 0; k < n; k += 1) slices.push({ a: k * step, b: (k + 1) * step, inset: recess(b.r, 'tron', (b.r * (k + 1 + seg - n)) / seg) });
    return { band: n * step, slices };
  }
  const r = Math.min(b.r, height);
  const cuts = bandCuts(r, b.shape);
  const slices = [];
  for (let k = 0; k + 1 < cuts.length; k += 1) slices.push({ a: cuts[k], b: cuts[k + 1], inset: sliceRecess(r, b.shape, cuts[k], cuts[k + 1]) });
  return { band: r, slices };
}

// The highest height below `z1` that a corner of the part lies at: the bottom of its top slab.
function topSlabBottom(tri, z1, flip) {
  let zb = -Infinity;
  for (let k = 2; k < tri.length; k += 3) {
    const z = flip ? -tri[k] : tri[k];
    if (z < z1 - NEAR && z > zb) zb = z;
  }
  return zb;
}

// Whether the solid between z0 and z1 is one straight prism: the same section at both ends and
// the volume of that section carried the whole way.
function straightBetween(t, solid, z0, z1) {
  const h = z1 - z0;
  const low = t(solid.slice(z0 + h / 4));
  const high = t(solid.slice(z1 - h / 4));
  const mid = t(solid.slice((z0 + z1) / 2));
  const apart = t(t(low.subtract(high)).add(t(high.subtract(low)))).area();
  return apart <= 1e-6 * Math.max(mid.area(), 1) && Math.abs(solid.volume() - mid.area() * h) <= 1e-3 * solid.volume() + 1e-6;
}

/// `parts`: the build's parts (triangles on the bed), changed in place. `bevel`: the core's
/// {parts: [{part, r, shape, seg}], layerH, merge, flip}. A part that is no straight prism is
/// bevelled in its top slab when that slab is one (a body with a flush layer on top, a tube or a
/// hollow below), and the rest of it is kept as it is; a part whose top is not flat is left as it
/// is. Answers the names of the parts left as they were; `lowered` gathers {name, r} of the parts
/// whose profile was lower than asked, their top slab being thinner than the radius.
export function bevelParts(M, parts, bevel, lowered = null) {
  const arena = new Arena();
  const t = (x) => arena.t(x);
  const left = [];
  try {
    const wanted = new Map(bevel.parts.map((b) => [b.part, b]));
    // Every part is looked at: a part sitting on a bevelled one is cut back even when not bevelled.
    const prisms = [];
    for (let i = 0; i < parts.length; i += 1) {
      const tri = parts[i].triangles;
      if (tri.length === 0) continue;
      let z0 = Infinity;
      let z1 = -Infinity;
      for (let k = 2; k < tri.length; k += 3) {
        // A flipped product is bevelled on its design's top, which faces the bed.
        const z = bevel.flip ? -tri[k] : tri[k];
        z0 = Math.min(z0, z);
        z1 = Math.max(z1, z);
      }
      let solid = t(solidOf(M, tri));
      if (bevel.flip) solid = t(solid.scale([1, 1, -1]));
      const section = t(solid.slice((z0 + z1) / 2));
      const isPrism = Math.abs(solid.volume() - section.area() * (z1 - z0)) <= 1e-3 * solid.volume() + 1e-6;
      if (!isPrism) {
        if (!wanted.has(i)) continue;
        // Only the top slab is remade; what lies below it stays as it was.
        const zb = topSlabBottom(tri, z1, bevel.flip);
        const top = zb > z0 ? t(solid.trimByPlane([0, 0, 1], zb)) : null;
        if (!top || !straightBetween(t, top, zb, z1)) {
          left.push(parts[i].name);
          continue;
        }
        const rest = t(solid.trimByPlane([0, 0, -1], -zb));
        prisms.push({ i, z0: zb, z1, section: t(top.slice((zb + z1) / 2)), bevel: wanted.get(i), changed: false, rest, name: parts[i].name });
        continue;
      }
      prisms.push({ i, z0, z1, section, bevel: wanted.get(i) ?? null, changed: false, rest: null, name: parts[i].name });
    }
    prisms.sort((a, b) => a.z0 - b.z0);

    // With `merge`, the bevelled sections that end at one height are one shape, gaps narrower
    // than the bevel closed, and only its outline is bevelled.
    const envelope = new Map();
    if (bevel.merge)
      for (const p of prisms) {
        if (!p.bevel) continue;
        const key = Math.round(p.z1 / NEAR);
        const e = envelope.get(key) ?? { sections: [], r: 0 };
        e.sections.push(p.section);
        e.r = Math.max(e.r, p.bevel.r);
        envelope.set(key, e);
      }
    for (const e of envelope.values()) {
      const union = t(M.CrossSection.union(e.sections));
      e.shape = t(t(union.offset(e.r, 'Round', 2, SEGMENTS)).offset(-e.r, 'Round', 2, SEGMENTS));
    }

    const done = [];
    for (const p of prisms) {
      // Off the bands of what it stands on (a whole prism: the top slab of a taller part stands on
      // the rest of that part).
      if (!p.rest)
        for (const under of done)
          if (under.band && Math.abs(under.z1 - p.z0) < NEAR) {
            const cut = t(p.section.subtract(under.band));
            if (Math.abs(cut.area() - p.section.area()) > 1e-9) {
              p.section = cut;
              p.changed = true;
            }
          }
      // The part's prism and its bevel's slabs from the bottom up, each within the one below.
      const floors = [];
      let bottom = p.z1;
      if (p.bevel && p.bevel.shape !== 'khong' && p.bevel.r > 0) {
        const { band, slices } = profile(p.bevel, p.z1 - p.z0, bevel.layerH);
        if (lowered && p.bevel.shape !== 'bac' && p.bevel.r > p.z1 - p.z0 + 1e-6) lowered.push({ name: p.name, r: p.z1 - p.z0 });
        const profileTop = slices.length ? slices[slices.length - 1].b : 0;
        // Thinned, and each slice set in by at least the thinning, so that it stays on the prism.
        const outline = t((bevel.merge ? envelope.get(Math.round(p.z1 / NEAR)).shape : p.section).simplify(THIN));
        bottom = p.z1 - band;
        let top = p.section;
        // Slices that stand back alike (the thinning's least inset near the band's foot) are one slab.
        const runs = [];
        for (const s of slices) {
          const inset = Math.max(s.inset, THIN);
          const last = runs[runs.length - 1];
          if (last && last.inset === inset) last.b = s.b;
          else runs.push({ a: s.a, b: s.b, inset });
        }
        for (const s of runs) {
          const inset = t(t(outline.offset(-s.inset, 'Round', 2, SEGMENTS)).simplify(THIN));
          // Within the slab below, so that no slab overhangs the one it stands on.
          top = t((bevel.merge ? t(p.section.intersect(inset)) : inset).intersect(top));
          if (top.isEmpty()) break;
          floors.push({ section: top, lo: bottom + s.a, hi: s.b === profileTop ? p.z1 : bottom + s.b });
        }
        p.band = t(p.section.subtract(top));
        p.changed = p.changed || slices.length > 0;
      }
      if (bottom - p.z0 > 1e-6 && !p.section.isEmpty()) floors.unshift({ section: p.section, lo: p.z0, hi: bottom });
      done.push(p);
      if (!p.changed) continue;
      let solid = floors.length ? stackSlabs(M, t, floors) : null;
      // The bevel's slabs alone may close where their foot does not meet the prism's walls.
      // Sunk into the prism by a part of the thinner one's height, so that the two meet in no face.
      const sunk = floors.length > 2 ? { ...floors[1], lo: floors[1].lo - SINK * Math.min(floors[0].hi - floors[0].lo, floors[1].hi - floors[1].lo) } : null;
      const upper = !solid && sunk ? stackSlabs(M, t, [sunk, ...floors.slice(2)]) : null;
      if (upper) {
        solid = t(M.Manifold.union([t(slab(floors[0].section, floors[0].lo, floors[0].hi)), upper, ...(p.rest ? [p.rest] : [])]));
      } else if (!solid) {
        // Each slab is sunk into the one below by a part of the thinner one's height, within what
        // both cover: the solid is the same, but no two slabs only touch along a face, which is
        // where the union spends its time.
        const pieces = floors.map((f, k) => t(slab(f.section, k ? f.lo - SINK * Math.min(f.hi - f.lo, floors[k - 1].hi - floors[k - 1].lo) : f.lo, f.hi)));
        if (p.rest) pieces.push(p.rest);
        solid = t(M.Manifold.union(pieces));
      } else if (p.rest) solid = t(M.Manifold.union([solid, p.rest]));
      if (bevel.flip) solid = t(solid.scale([1, 1, -1]));
      parts[p.i].triangles = trianglesOf(solid);
    }
    return left;
  } finally {
    arena.free();
  }
}
