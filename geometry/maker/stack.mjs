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
  const mesh = stackedMesh(M, t, floors);
  if (!mesh) return null;
  let solid;
  try {
    solid = new M.Manifold(new M.Mesh({ numProp: 3, vertProperties: mesh.verts, triVerts: mesh.tris }));
  } catch {
    return null;
  }
  t(solid);
  if (solid.status() !== 'NoError' || solid.isEmpty()) return null;
  const want = floors.reduce((v, f) => v + f.section.area() * (f.hi - f.lo), 0);
  return Math.abs(solid.volume() - want) <= 1e-4 * want + 1e-9 ? solid : null;
}

// The same stack as a mesh, {verts: Float32Array of x, y, z, tris: Uint32Array of corner
// indices}, checked here instead of by the solid library: every edge met once each way, and the
// volume the slabs hold. Building the library's solid from it only to read its triangles back
// cost as much as the rest of a dish wall, and gave back the very triangles. Null where `stackSlabs`
// answers null.
//
// A wall that runs on unchanged through several slabs (a dish's outer face beside its fillet) is
// made one wall from its foot to its top: its corners at the heights between are met by no face.
// Where they are after all (an outline touching it there), the walls are made slab by slab.
export function closedStack(M, t, floors) {
  const closed = (mesh) => mesh && mesh.tris.length > 0 && edgesPaired(mesh.tris, mesh.verts.length / 3);
  let mesh = stackedMesh(M, t, floors, true);
  if (!closed(mesh)) mesh = stackedMesh(M, t, floors, false);
  if (!closed(mesh)) return null;
  const want = floors.reduce((v, f) => v + f.section.area() * (f.hi - f.lo), 0);
  return Math.abs(meshVolume(mesh) - want) <= 1e-4 * want + 1e-9 ? mesh : null;
}

// Whether two loops are the same corners in the same turn, whichever corner each starts at.
function sameLoop(p, q) {
  if (p.length !== q.length) return false;
  const [x, y] = p[0];
  const at = q.findIndex(([qx, qy]) => qx === x && qy === y);
  if (at < 0) return false;
  for (let i = 1; i < p.length; i += 1) {
    const [qx, qy] = q[(at + i) % q.length];
    if (qx !== p[i][0] || qy !== p[i][1]) return false;
  }
  return true;
}

function stackedMesh(M, t, floors, joinWalls = false) {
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
  // What floor k leaves uncovered of floor j, as loops: made of the two outlines' own loops where
  // the library's difference has just as many corners and the same area, which it has where the
  // outlines keep clear of each other; read from the library where it has not.
  const uncovered = (k, j) => {
    const diff = t(floors[k].section.subtract(floors[j].section));
    if (diff.isEmpty()) return [];
    const made = leftUncovered(loops[k], loops[j]);
    if (made.corners === diff.numVert() && Math.abs(made.area - diff.area()) <= 1e-9 * made.area) return made.loops;
    return diff.toPolygons();
  };
  if (!floors.length) return null;
  face(loops[0], floors[0].lo, false);
  const wall = (loop, lo, hi) => {
    for (let i = 0; i < loop.length; i += 1) {
      const [ax, ay] = loop[i];
      const [bx, by] = loop[(i + 1) % loop.length];
      const a0 = vertex(ax, ay, lo);
      const b0 = vertex(bx, by, lo);
      const b1 = vertex(bx, by, hi);
      const a1 = vertex(ax, ay, hi);
      tris.push(a0, b0, b1, a0, b1, a1);
    }
  };
  // The walls still rising: each loop and the height it rises from.
  let rising = [];
  for (let k = 0; k < floors.length; k += 1) {
    const { section, lo, hi } = floors[k];
    const went = rising;
    rising = loops[k].map((loop) => {
      const i = joinWalls ? went.findIndex((w) => w && sameLoop(w.loop, loop)) : -1;
      if (i < 0) return { loop, lo };
      const w = went[i];
      went[i] = null;
      return w;
    });
    for (const w of went) if (w) wall(w.loop, w.lo, lo);
    const next = floors[k + 1];
    if (!next) {
      for (const w of rising) wall(w.loop, w.lo, hi);
      face(loops[k], hi, true);
    } else {
      if (next.lo !== hi) return null;
      face(uncovered(k, k + 1), hi, true);
      face(uncovered(k + 1, k), hi, false);
    }
  }
  return { verts: new Float32Array(verts), tris: new Uint32Array(tris) };
}

// Whether every directed edge of the triangles is met exactly once and its reverse once too: a
// closed, consistently turned surface, as the solid library requires of a mesh.
export function edgesPaired(tris, count) {
  // Each corner's edges out, gathered corner by corner: the corners of a stacked mesh are few
  // edges apart from their neighbours in number, which a table of all edges at once is not.
  const first = new Int32Array(count + 1);
  for (let i = 0; i < tris.length; i += 1) {
    if (tris[i] >= count) return false;
    first[tris[i] + 1] += 1;
  }
  for (let v = 0; v < count; v += 1) first[v + 1] += first[v];
  const end = first.slice(0, count);
  const to = new Int32Array(tris.length);
  for (let i = 0; i < tris.length; i += 3)
    for (let k = 0; k < 3; k += 1) {
      const a = tris[i + k];
      const b = tris[i + (k === 2 ? 0 : k + 1)];
      if (a === b) return false;
      for (let j = first[a]; j < end[a]; j += 1) if (to[j] === b) return false;
      to[end[a]++] = b;
    }
  for (let a = 0; a < count; a += 1)
    for (let j = first[a]; j < first[a + 1]; j += 1) {
      const b = to[j];
      let back = false;
      for (let m = first[b]; m < first[b + 1] && !back; m += 1) back = to[m] === a;
      if (!back) return false;
    }
  return true;
}

// The volume a closed mesh of corner indices holds.
export function meshVolume({ verts: p, tris }) {
  let v = 0;
  for (let i = 0; i < tris.length; i += 3) {
    const a = 3 * tris[i];
    const b = 3 * tris[i + 1];
    const c = 3 * tris[i + 2];
    v += p[a] * (p[b + 1] * p[c + 2] - p[b + 2] * p[c + 1]) - p[a + 1] * (p[b] * p[c + 2] - p[b + 2] * p[c]) + p[a + 2] * (p[b] * p[c + 1] - p[b + 1] * p[c]);
  }
  return v / 6;
}

// Twice the signed area of a loop of [x, y] corners, positive counter-clockwise.
function loopArea(loop) {
  let a = 0;
  for (let i = 0, j = loop.length - 1; i < loop.length; j = i, i += 1) a += (loop[j][0] - loop[i][0]) * (loop[j][1] + loop[i][1]);
  return a;
}

// The loops bounding what the region of loops `a` leaves uncovered of the region of loops `b`,
// where no loop of one crosses or touches a loop of the other: the loops of a outside b, and the
// loops of b inside a turned round, a loop both have cancelling out. {loops, corners, area}.
function leftUncovered(a, b) {
  const out = [];
  const alone = (loop, other) => !other.some((o) => sameLoop(loop, o));
  for (const loop of a) if (alone(loop, b) && !within(b, loop[0])) out.push(loop);
  for (const loop of b) if (alone(loop, a) && within(a, loop[0])) out.push([...loop].reverse());
  let corners = 0;
  let area = 0;
  for (const loop of out) {
    corners += loop.length;
    area += loopArea(loop) / 2;
  }
  return { loops: out, corners, area };
}

// Whether the point lies inside the region the loops bound (crossings of all its loops).
function within(loops, point) {
  let odd = false;
  for (const loop of loops) if (inside(loop, point)) odd = !odd;
  return odd;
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
