// Rounded, chamfered or stepped top edges of the parts the core built as straight prisms. A part
// is remade as its prism below the band and a stack of thin slices in the band, each its section
// offset inward by what the edge's profile takes at that height, unioned into one closed solid.
// What sits on a bevelled part keeps off its band, so that nothing overhangs the rounded edge.
import { Arena } from '../common/manifold-sync.mjs';
import { bandCuts, recess, slab, sliceRecess, THIN } from './dish.mjs';
import { trianglesOf } from './modes.mjs';

const SEGMENTS = 32;
const NEAR = 1e-4;

// The part's triangles as a Manifold, corners that share their floats being one vertex.
function solidOf(M, t) {
  const index = new Map();
  const verts = [];
  const tris = new Uint32Array(t.length / 3);
  for (let i = 0; i < t.length; i += 3) {
    const key = `${t[i]},${t[i + 1]},${t[i + 2]}`;
    let k = index.get(key);
    if (k === undefined) {
      k = verts.length / 3;
      index.set(key, k);
      verts.push(t[i], t[i + 1], t[i + 2]);
    }
    tris[i / 3] = k;
  }
  return new M.Manifold(new M.Mesh({ numProp: 3, vertProperties: new Float32Array(verts), triVerts: tris }));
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

/// `parts`: the build's parts (triangles on the bed), changed in place. `bevel`: the core's
/// {parts: [{part, r, shape, seg}], layerH, merge, flip}. A part that is no straight prism is left
/// as it is. Answers the names of the parts left as they were.
export function bevelParts(M, parts, bevel) {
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
        if (wanted.has(i)) left.push(parts[i].name);
        continue;
      }
      prisms.push({ i, z0, z1, section, bevel: wanted.get(i) ?? null, changed: false });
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
      // Off the bands of what it stands on.
      for (const under of done)
        if (under.band && Math.abs(under.z1 - p.z0) < NEAR) {
          const cut = t(p.section.subtract(under.band));
          if (Math.abs(cut.area() - p.section.area()) > 1e-9) {
            p.section = cut;
            p.changed = true;
          }
        }
      const pieces = [];
      let bottom = p.z1;
      if (p.bevel && p.bevel.shape !== 'khong' && p.bevel.r > 0) {
        const { band, slices } = profile(p.bevel, p.z1 - p.z0, bevel.layerH);
        const profileTop = slices.length ? slices[slices.length - 1].b : 0;
        // Thinned, and each slice set in by at least the thinning, so that it stays on the prism.
        const outline = t((bevel.merge ? envelope.get(Math.round(p.z1 / NEAR)).shape : p.section).simplify(THIN));
        bottom = p.z1 - band;
        let top = p.section;
        for (const s of slices) {
          const inset = t(t(outline.offset(-Math.max(s.inset, THIN), 'Round', 2, SEGMENTS)).simplify(THIN));
          top = bevel.merge ? t(p.section.intersect(inset)) : inset;
          if (!top.isEmpty()) pieces.push(t(slab(top, bottom + s.a, s.b === profileTop ? p.z1 : bottom + s.b)));
        }
        p.band = t(p.section.subtract(top));
        p.changed = p.changed || slices.length > 0;
      }
      if (bottom - p.z0 > 1e-6 && !p.section.isEmpty()) pieces.unshift(t(slab(p.section, p.z0, bottom)));
      done.push(p);
      if (!p.changed) continue;
      let solid = t(M.Manifold.union(pieces));
      if (bevel.flip) solid = t(solid.scale([1, 1, -1]));
      parts[p.i].triangles = trianglesOf(solid);
    }
    return left;
  } finally {
    arena.free();
  }
}
