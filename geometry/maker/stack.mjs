import { vertexIndex } from '../common/vertex-index.mjs';

// A stack of slabs, each a cross-section standing between two heights, made into one closed mesh
// without a boolean: each slab's walls, the bottom and top faces, and at every height where two
// slabs meet, what the lower one leaves uncovered (facing up) and what the upper one overhangs
// (facing down). Uniting slabs that meet only along faces costs far more than the whole build
// around them; this is the same solid when the outlines of neighbouring slabs do not cross.
//
// `floors`: [{section: CrossSection, lo, hi}] from the bottom up, each starting where the one
// below ends. Answers the Manifold (handed to `t`), or null when the faces do not close: an
// outline that crosses or touches its neighbour's meets its walls between their corners, and
// the caller then unites the slabs instead.
export function stackSlabs(M, t, floors) {
  const corners = vertexIndex();
  const verts = corners.points;
  const tris = [];
  const vertex = corners.at;
  // A face at height z, up or down, triangulated on the outline's own corners.
  const face = (section, z, up) => {
    if (section.isEmpty()) return;
    const polygons = section.toPolygons();
    const at = polygons.flat().map(([x, y]) => vertex(x, y, z));
    for (const [a, b, c] of M.triangulate(polygons)) tris.push(...(up ? [at[a], at[b], at[c]] : [at[a], at[c], at[b]]));
  };
  if (!floors.length) return null;
  face(floors[0].section, floors[0].lo, false);
  for (let k = 0; k < floors.length; k += 1) {
    const { section, lo, hi } = floors[k];
    for (const loop of section.toPolygons())
      for (let i = 0; i < loop.length; i += 1) {
        const [ax, ay] = loop[i];
        const [bx, by] = loop[(i + 1) % loop.length];
        const a0 = vertex(ax, ay, lo);
        const b0 = vertex(bx, by, lo);
        const b1 = vertex(bx, by, hi);
        const a1 = vertex(ax, ay, hi);
        tris.push(a0, b0, b1, a0, b1, a1);
      }
    const next = floors[k + 1];
    if (!next) {
      face(section, hi, true);
    } else {
      if (next.lo !== hi) return null;
      face(t(section.subtract(next.section)), hi, true);
      face(t(next.section.subtract(section)), hi, false);
    }
  }
  let solid;
  try {
    solid = new M.Manifold(new M.Mesh({ numProp: 3, vertProperties: new Float32Array(verts), triVerts: new Uint32Array(tris) }));
  } catch {
    return null;
  }
  t(solid);
  if (solid.status() !== 'NoError' || solid.isEmpty()) return null;
  const want = floors.reduce((v, f) => v + f.section.area() * (f.hi - f.lo), 0);
  return Math.abs(solid.volume() - want) <= 1e-4 * want + 1e-9 ? solid : null;
}
