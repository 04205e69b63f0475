// The colour parts of a SCAD build are the faces of one solid split by colour, so each part is
// open where it met another colour (the base lacks the patch under the lettering, the lettering
// lacks its bottom). Slicers print each part as a volume of its own and want it closed: every
// flat opening is filled with its own triangulation; an opening that is not flat is left as it is.
import { ShapeUtils, Vector2 } from "three";

const PLANE_EPS = 1e-4;

const key3 = (t, i) => `${t[i]},${t[i + 1]},${t[i + 2]}`;

// Directed boundary edges as loops of vertex ids, oriented the way the filling faces run.
function openingLoops(triangles) {
  const ids = new Map();
  const points = [];
  const corner = (i) => {
    const k = key3(triangles, i);
    let id = ids.get(k);
    if (id === undefined) {
      id = points.length;
      ids.set(k, id);
      points.push([triangles[i], triangles[i + 1], triangles[i + 2]]);
    }
    return id;
  };
  const edges = new Map(); // "a,b" -> count of the directed edge a->b
  for (let i = 0; i < triangles.length; i += 9) {
    const v = [corner(i), corner(i + 3), corner(i + 6)];
    for (let k = 0; k < 3; k++) {
      const e = `${v[k]},${v[(k + 1) % 3]}`;
      edges.set(e, (edges.get(e) ?? 0) + 1);
    }
  }
  // A boundary edge a->b has no b->a; the filling face runs b->a.
  const next = new Map();
  for (const [e, n] of edges) {
    if (n !== 1) return { points, loops: null }; // not a plain surface: leave it alone
    const [a, b] = e.split(",").map(Number);
    if (edges.has(`${b},${a}`)) continue;
    if (next.has(b)) return { points, loops: null }; // openings that touch at a corner
    next.set(b, a);
  }
  const loops = [];
  const seen = new Set();
  for (const start of next.keys()) {
    if (seen.has(start)) continue;
    const loop = [];
    let at = start;
    while (!seen.has(at)) {
      seen.add(at);
      loop.push(at);
      at = next.get(at);
      if (at === undefined) return { points, loops: null };
    }
    if (at !== start) return { points, loops: null };
    loops.push(loop);
  }
  return { points, loops };
}

function newellNormal(loop, points) {
  const n = [0, 0, 0];
  for (let i = 0; i < loop.length; i++) {
    const p = points[loop[i]];
    const q = points[loop[(i + 1) % loop.length]];
    n[0] += (p[1] - q[1]) * (p[2] + q[2]);
    n[1] += (p[2] - q[2]) * (p[0] + q[0]);
    n[2] += (p[0] - q[0]) * (p[1] + q[1]);
  }
  return n;
}

// Flat loops grouped by their plane (normal axis and offset); non-flat loops are dropped.
function planeGroups(loops, points) {
  const groups = new Map();
  for (const loop of loops) {
    const n = newellNormal(loop, points);
    const len = Math.hypot(...n);
    if (len === 0) continue;
    const axis = n.map(Math.abs).indexOf(Math.max(...n.map(Math.abs)));
    const unit = n.map((c) => c / len);
    const d = unit[0] * points[loop[0]][0] + unit[1] * points[loop[0]][1] + unit[2] * points[loop[0]][2];
    const flat = loop.every((id) => Math.abs(unit[0] * points[id][0] + unit[1] * points[id][1] + unit[2] * points[id][2] - d) < PLANE_EPS);
    if (!flat || Math.abs(unit[axis]) < 0.999) continue; // only openings in the three main planes
    const sign = Math.sign(unit[axis]);
    const level = Math.round((d * sign) / PLANE_EPS);
    const key = `${axis}:${level}`;
    if (!groups.has(key)) groups.set(key, { axis, loops: [] });
    groups.get(key).loops.push(loop);
  }
  return [...groups.values()];
}

function project(loop, points, axis) {
  const [u, v] = [[1, 2], [2, 0], [0, 1]][axis];
  return loop.map((id) => new Vector2(points[id][u], points[id][v]));
}

function inside(point, ring) {
  let hit = false;
  for (let i = 0, j = ring.length - 1; i < ring.length; j = i++) {
    const a = ring[i], b = ring[j];
    if (a.y > point.y !== b.y > point.y && point.x < ((b.x - a.x) * (point.y - a.y)) / (b.y - a.y) + a.x) hit = !hit;
  }
  return hit;
}

// Answers the triangles with every flat opening filled.
export function closeOpenings(triangles) {
  const { points, loops } = openingLoops(triangles);
  if (!loops || loops.length === 0) return triangles;
  const added = [];
  for (const { axis, loops: members } of planeGroups(loops, points)) {
    const rings = members.map((loop) => ({ loop, ring: project(loop, points, axis) }));
    for (const r of rings) r.area = ShapeUtils.area(r.ring);
    const outerSign = Math.sign(rings.reduce((best, r) => (Math.abs(r.area) > Math.abs(best.area) ? r : best)).area);
    const outers = rings.filter((r) => Math.sign(r.area) === outerSign).sort((a, b) => Math.abs(a.area) - Math.abs(b.area));
    const holes = rings.filter((r) => Math.sign(r.area) !== outerSign);
    const holesOf = new Map(outers.map((o) => [o, []]));
    for (const hole of holes) {
      const owner = outers.find((o) => inside(hole.ring[0], o.ring));
      if (owner) holesOf.get(owner).push(hole);
    }
    for (const outer of outers) {
      const own = holesOf.get(outer);
      const ids = [...outer.loop, ...own.flatMap((h) => h.loop)];
      const faces = ShapeUtils.triangulateShape(outer.ring.slice(), own.map((h) => h.ring.slice()));
      const flat = [...outer.ring, ...own.flatMap((h) => h.ring)];
      for (const [a, b, c] of faces) {
        // Keep the loop's own turning sense, which faces the filling outwards.
        const turn = Math.sign((flat[b].x - flat[a].x) * (flat[c].y - flat[a].y) - (flat[b].y - flat[a].y) * (flat[c].x - flat[a].x));
        const order = turn === outerSign ? [a, b, c] : [a, c, b];
        for (const k of order) added.push(...points[ids[k]]);
      }
    }
  }
  if (added.length === 0) return triangles;
  const out = new Float32Array(triangles.length + added.length);
  out.set(triangles);
  out.set(added, triangles.length);
  return out;
}
