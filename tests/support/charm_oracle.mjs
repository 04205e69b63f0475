// The same constructions as src/solid and src/charm, made with the manifold-3d package: the
// outside answer the native tests and the charm benchmark compare with.
//
//   node charm_oracle.mjs CASES.json
//
// CASES.json: {"sections": [{"polygons", "fill", "steps"}], "keys": [number], "charms":
// [{"glyph", "parameters"}], "repeat": n}. Each section case builds a cross section from the
// polygons under the fill rule and applies its steps in order: ["offset", delta, segments],
// ["simplify", epsilon], ["intersectCircle", radius, segments], ["unionSquare", side], ["hull"],
// ["rotate", degrees]. Each key is a number whose weld text the mesh check would use, taken as a
// 32-bit float. Each charm case is one glyph and the charm parameters in their JSON form. Prints
// {"sections": [{"area", "contours"}], "keys": [text], "charms": [{"error", "warnings", "body",
// "legend"}], "seconds"}, the seconds being the time of the quickest of `repeat` rounds of all
// charm builds (meshes exported), without the module's start-up.
import { readFileSync } from 'node:fs';
import Module from 'manifold-3d';

const wasm = await Module();
wasm.setup();
const { CrossSection, Manifold } = wasm;

const SIMPLIFY = 0.005;
const offset = (cs, delta) => cs.offset(delta, 'Round', 2, 48);

function signedArea(ring) {
  let twice = 0;
  for (let i = 0; i < ring.length; ++i) {
    const p = ring[i], q = ring[(i + 1) % ring.length];
    twice += p[0] * q[1] - q[0] * p[1];
  }
  return twice / 2;
}

function section(c) {
  let cs = new CrossSection(c.polygons, c.fill);
  for (const [name, ...args] of c.steps) {
    if (name === 'offset') cs = cs.offset(args[0], 'Round', 2, args[1]);
    else if (name === 'simplify') cs = cs.simplify(args[0]);
    else if (name === 'intersectCircle') cs = cs.intersect(CrossSection.circle(args[0], args[1]));
    else if (name === 'unionSquare') cs = cs.add(CrossSection.square([args[0], args[0]], true));
    else if (name === 'hull') cs = cs.hull();
    else if (name === 'rotate') cs = cs.rotate(args[0]);
    else throw new Error(`unknown step ${name}`);
  }
  return { area: cs.area(), contours: cs.numContour() };
}

function withDefaults(parameters) {
  const shape = parameters.charm || {};
  const lo = { d: 4, hinh: 'tron', goc: 0, lech: 0, lechZ: 0, slot: 0, huongSlot: 'ngang', vat: 0.6, ...(shape.lo || {}) };
  return { ...parameters, charm: { dang: 'om', le: 1.6, han: 0.8, R: 0, boGoc: 2, day: 8, cao: 0.8, upMat: false, ...shape, lo } };
}

function letterOf(glyph) {
  const contours = [];
  for (const region of glyph.regions) {
    contours.push(region.outer);
    for (const hole of region.holes) contours.push(hole);
  }
  return new CrossSection(contours, 'EvenOdd').simplify(SIMPLIFY);
}

function bodyOf(letter, p, warnings) {
  const shape = p.charm;
  const half = (p.size + 6) / 2;
  if (shape.dang === 'tron') return CrossSection.circle(half, 96);
  if (shape.dang === 'vuong') {
    const b = Math.min(half - 0.1, Math.max(shape.boGoc, 0));
    return offset(CrossSection.square([2 * (half - b), 2 * (half - b)], true), b);
  }
  const grown = offset(letter, shape.le);
  for (let k = 0; ; k += 0.5) {
    const r = shape.han + k;
    const closed = r > 0.01 ? offset(offset(grown, r), -r) : grown;
    const filled = new CrossSection(closed.toPolygons().filter((ring) => signedArea(ring) > 0), 'Positive');
    const apart = filled.numContour() >= 2;
    if (k >= 4 || !apart) {
      if (apart) warnings.push('còn mảnh rời');
      return filled;
    }
  }
}

function horizontal(profile, a, b) {
  return Manifold.extrude(profile, Math.abs(b - a)).translate([0, 0, -Math.max(a, b)]).rotate([0, -90, 0]);
}

// A coordinate in fixed notation with four decimals, halfway cases to the even last digit and a
// minus sign on every negative value, negative zero too. toFixed would round halfway cases up
// (0.03125 to 0.0313). The value is a 32-bit float, so v * 1e4 is exact in a double.
function fixed4(v) {
  const scaled = v * 1e4;
  let n = Math.floor(scaled);
  const rest = scaled - n;
  if (rest > 0.5 || (rest === 0.5 && n % 2 !== 0)) n += 1;
  const a = Math.abs(n);
  const text = `${Math.floor(a / 1e4)}.${String(a % 1e4).padStart(4, '0')}`;
  return v < 0 || Object.is(v, -0) ? `-${text}` : text;
}

function meshClosed(solid) {
  const mesh = solid.getMesh();
  const numbers = new Map();
  const edges = new Map();
  const corner = (i) => {
    const at = i * mesh.numProp;
    const key = `${fixed4(mesh.vertProperties[at])},${fixed4(mesh.vertProperties[at + 1])},${fixed4(mesh.vertProperties[at + 2])}`;
    if (!numbers.has(key)) numbers.set(key, numbers.size);
    return numbers.get(key);
  };
  for (let t = 0; t < mesh.triVerts.length; t += 3) {
    const c = [corner(mesh.triVerts[t]), corner(mesh.triVerts[t + 1]), corner(mesh.triVerts[t + 2])];
    if (c[0] === c[1] || c[1] === c[2] || c[0] === c[2]) continue;
    for (let k = 0; k < 3; ++k) {
      const a = c[k], b = c[(k + 1) % 3];
      const key = a < b ? `${a},${b}` : `${b},${a}`;
      edges.set(key, (edges.get(key) || 0) + 1);
    }
  }
  for (const count of edges.values()) if (count !== 2) return false;
  return true;
}

const PLACEMENTS = [[0, 0], [0.013, 0.009], [-0.021, 0.017], [0.031, -0.027]];

function boreHole(body, base, p, depth, warnings) {
  const hole = p.charm.lo;
  const r = hole.d / 2;
  let centres = [[0, 0]];
  if (hole.slot > 0) centres = hole.huongSlot === 'ngang' ? [[0, -hole.slot / 2], [0, hole.slot / 2]] : [[-hole.slot / 2, 0], [hole.slot / 2, 0]];
  const points = [];
  for (const [cu, cv] of centres) {
    for (let i = 0; i < 48; ++i) points.push([cu + r * Math.cos((2 * Math.PI * i) / 48), cv + r * Math.sin((2 * Math.PI * i) / 48)]);
    if (hole.hinh === 'giot') points.push([cu + Math.SQRT2 * r, cv]);
  }
  const ring = CrossSection.hull([points]).toPolygons()[0];
  const uMin = Math.min(...ring.map((q) => q[0])), uMax = Math.max(...ring.map((q) => q[0]));
  const profile = new CrossSection([ring], 'Positive');
  const zMid = p.charm.day / 2 + hole.lechZ;
  const floor = p.charm.day - depth;
  const kept = warnings.length;
  let candidate = base;
  for (let k = 0; k < PLACEMENTS.length; ++k) {
    warnings.length = kept;
    const zc = zMid + PLACEMENTS[k][1];
    if (zc + uMin < 0.6) warnings.push('đáy lỗ sát mặt dưới');
    if (p.charm.day - (zc + uMax) < 0.6) warnings.push('nóc lỗ quá mỏng');
    if (p.mode === 'kham' && zc + uMax + 0.3 > floor) warnings.push('hốc chữ chạm lỗ');
    const y0 = hole.lech + PLACEMENTS[k][0];
    const crossings = [];
    for (const poly of body.rotate(-hole.goc).toPolygons()) {
      for (let i = 0; i < poly.length; ++i) {
        const a = poly[i], b = poly[(i + 1) % poly.length];
        if ((y0 < a[1]) !== (y0 < b[1])) crossings.push(a[0] + ((b[0] - a[0]) * (y0 - a[1])) / (b[1] - a[1]));
      }
    }
    crossings.sort((x, y) => x - y);
    const intervals = [];
    for (let i = 0; i + 1 < crossings.length; i += 2) if (crossings[i + 1] - crossings[i] > 0.001) intervals.push([crossings[i], crossings[i + 1]]);
    if (intervals.length === 0) {
      warnings.push('lỗ không xuyên qua thân');
      candidate = base;
    } else {
      const pieces = [horizontal(profile, intervals[0][0] - 2, intervals[intervals.length - 1][1] + 2)];
      if (hole.vat > 0.05) {
        const wide = offset(profile, hole.vat), narrow = offset(profile, -0.05);
        for (const [a, b] of intervals) {
          const c = Math.min(hole.vat, (b - a) / 3);
          if (c < 0.1) continue;
          const e = c + 0.01;
          pieces.push(Manifold.union(horizontal(wide, a - 0.4, a + 0.02), horizontal(narrow, a + c, a + e)).hull());
          pieces.push(Manifold.union(horizontal(wide, b + 0.4, b - 0.02), horizontal(narrow, b - c, b - e)).hull());
        }
      }
      candidate = base.subtract(Manifold.union(pieces).translate([0, y0, zc]).rotate([0, 0, hole.goc]));
    }
    if (candidate.status() !== 'NoError') return candidate;
    if (meshClosed(candidate)) return candidate;
    if (k === PLACEMENTS.length - 1) warnings.push('lưới chưa kín');
  }
  return candidate;
}

function charm(glyph, parameters) {
  const p = withDefaults(parameters);
  const shape = p.charm;
  const warnings = [];
  const letter = letterOf(glyph);
  if (letter.isEmpty()) return { error: 'Ký tự Charm không có hình học.' };
  const body = bodyOf(letter, p, warnings).simplify(SIMPLIFY);
  let legend = letter;
  if (shape.dang !== 'om') {
    legend = letter.intersect(body).simplify(SIMPLIFY);
    if (legend.area() < 0.995 * letter.area()) warnings.push('chữ tràn thân');
  }
  let base = Manifold.extrude(body, shape.day);
  let legendSolid;
  const depth = Math.min(p.height, shape.day - 0.4);
  if (p.mode === 'kham') {
    legendSolid = Manifold.extrude(legend, depth).translate([0, 0, shape.day - depth]);
    base = base.subtract(Manifold.extrude(legend, depth + 1).translate([0, 0, shape.day - depth]));
  } else {
    legendSolid = Manifold.extrude(legend, p.height).translate([0, 0, shape.day]);
  }
  if (shape.lo.d > 0) base = boreHole(body, base, p, depth, warnings);
  for (const s of [base, legendSolid]) {
    if (s.status() !== 'NoError') return { error: `Không dựng được hình học Charm: manifold3d status: ${s.status()}` };
  }
  const bodyMesh = base.getMesh(), legendMesh = legendSolid.getMesh();
  if (bodyMesh.triVerts.length === 0 && legendMesh.triVerts.length === 0) return { error: 'Charm không có hình học.' };
  return { error: null, warnings, body: base.volume(), legend: legendSolid.volume(), bodyTriangles: bodyMesh.triVerts.length / 3 };
}

const cases = JSON.parse(readFileSync(process.argv[2], 'utf8'));
const sections = (cases.sections || []).map(section);
const keys = (cases.keys || []).map((v) => fixed4(Math.fround(v)));
let charms = [];
let seconds = Infinity;
for (let round = 0; round < (cases.repeat || 1); ++round) {
  const start = performance.now();
  charms = (cases.charms || []).map((c) => charm(c.glyph, c.parameters));
  seconds = Math.min(seconds, (performance.now() - start) / 1000);
}
console.log(JSON.stringify({ sections, keys, charms, seconds }));
