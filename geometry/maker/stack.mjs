import earcut from 'earcut';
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
  const face = (polygons, z, up) => {
    if (!polygons.length) return;
    const at = [];
    for (const loop of polygons) for (const [x, y] of loop) at.push(vertex(x, y, z));
    const order = triangulated(M, polygons);
    for (let i = 0; i < order.length; i += 3) {
      if (up) tris.push(at[order[i]], at[order[i + 1]], at[order[i + 2]]);
      else tris.push(at[order[i]], at[order[i + 2]], at[order[i + 1]]);
    }
  };
  // Each section's outline leaves the solid library once, for its walls and its faces both.
  const loops = floors.map((f) => (f.section.isEmpty() ? [] : f.section.toPolygons()));
  const loopsOf = (section) => (section.isEmpty() ? [] : section.toPolygons());
  if (!floors.length) return null;
  face(loops[0], floors[0].lo, false);
  for (let k = 0; k < floors.length; k += 1) {
    const { section, lo, hi } = floors[k];
    for (const loop of loops[k])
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
      face(loops[k], hi, true);
    } else {
      if (next.lo !== hi) return null;
      face(loopsOf(t(section.subtract(next.section))), hi, true);
      face(loopsOf(t(next.section.subtract(section))), hi, false);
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

// Twice the signed area of a loop of [x, y] corners, positive counter-clockwise.
function loopArea(loop) {
  let a = 0;
  for (let i = 0, j = loop.length - 1; i < loop.length; j = i, i += 1) a += (loop[j][0] - loop[i][0]) * (loop[j][1] + loop[i][1]);
  return a;
}

// Whether the point lies inside the loop (crossings of a ray towards +x).
function inside(loop, [px, py]) {
  let odd = false;
  for (let i = 0, j = loop.length - 1; i < loop.length; j = i, i += 1) {
    const [xi, yi] = loop[i];
    const [xj, yj] = loop[j];
    if (yi > py !== yj > py && px < ((xj - xi) * (py - yi)) / (yj - yi) + xi) odd = !odd;
  }
  return odd;
}

// The triangles of a cross-section's polygons (counter-clockwise outlines, clockwise holes, as the
// solid library hands them), as corner indices into the polygons' corners one after another,
// counter-clockwise. Each outline is cut with its holes here: handing every corner to the solid
// library's triangulator and its triangles back cost more than the whole remaining wall. When the
// triangles do not cover the polygons' area exactly (a hole whose outline cannot be told, a
// corner touching another), the solid library triangulates them as before.
export function triangulated(M, polygons) {
  const starts = [];
  let n = 0;
  for (const loop of polygons) {
    starts.push(n);
    n += loop.length;
  }
  const areas = polygons.map(loopArea);
  const outers = polygons.map((_, i) => i).filter((i) => areas[i] > 0);
  const groups = new Map(outers.map((i) => [i, []]));
  let total = 0;
  for (let i = 0; i < polygons.length; i += 1) {
    total += areas[i];
    if (areas[i] > 0) continue;
    // The smallest outline round one of the hole's corners holds it.
    let holder = -1;
    for (const o of outers)
      if ((holder < 0 || areas[o] < areas[holder]) && (outers.length === 1 || inside(polygons[o], polygons[i][0]))) holder = o;
    if (holder < 0) return library(M, polygons);
    groups.get(holder).push(i);
  }
  const order = [];
  let covered = 0;
  for (const [outer, holes] of groups) {
    const rings = [outer, ...holes];
    const data = [];
    const holeAt = [];
    const global = [];
    for (const r of rings) {
      if (r !== outer) holeAt.push(data.length / 2);
      for (let j = 0; j < polygons[r].length; j += 1) {
        data.push(polygons[r][j][0], polygons[r][j][1]);
        global.push(starts[r] + j);
      }
    }
    const cut = earcut(data, holeAt);
    let signed = 0;
    for (let i = 0; i < cut.length; i += 3) {
      const [a, b, c] = [2 * cut[i], 2 * cut[i + 1], 2 * cut[i + 2]];
      const area = (data[b] - data[a]) * (data[c + 1] - data[a + 1]) - (data[c] - data[a]) * (data[b + 1] - data[a + 1]);
      signed += area;
      covered += Math.abs(area);
    }
    const flip = signed < 0;
    for (let i = 0; i < cut.length; i += 3) order.push(global[cut[i]], global[cut[i + (flip ? 2 : 1)]], global[cut[i + (flip ? 1 : 2)]]);
  }
  // Overlapping, missing or turned triangles all show in the sum of their areas.
  return Math.abs(covered - total) <= 1e-9 * total ? order : library(M, polygons);
}

function library(M, polygons) {
  return M.triangulate(polygons).flat();
}
