// Plane shapes of a text product: the base that follows the letters, the bridges that hold
// loose pieces together, hanging rings, rounded squares. All through manifold's CrossSection;
// every object made is registered with the build's arena.

const JOINS = { tron: 'Round', vat: 'Square', nhon: 'Miter' };

export function joinOf(corner) {
  return JOINS[corner] ?? 'Round';
}

export function rounded(M, a, size, radius) {
  const r = Math.max(0, Math.min(radius, size / 2 - 0.01));
  const core = a.t(M.CrossSection.square([size - 2 * r, size - 2 * r], true));
  return r > 0 ? a.t(core.offset(r, 'Round', 2, 48)) : core;
}

export function disc(M, a, x, y, r) {
  return a.t(a.t(M.CrossSection.circle(r, 64)).translate([x, y]));
}

// The base that follows the letters: grown by the border width, gaps narrower than the closing
// width filled, sharp outer corners softened.
export function followLetters(a, text, o) {
  let base = a.t(text.offset(o.border, joinOf(o.corner), 2, 48));
  if (o.close > 0) base = a.t(a.t(base.offset(o.close, 'Round', 2, 48)).offset(-o.close, 'Round', 2, 48));
  if (o.soften > 0) base = a.t(a.t(base.offset(-o.soften, 'Round', 2, 48)).offset(o.soften, 'Round', 2, 48));
  return base;
}

// Only the outer rings: the holes of the base filled.
export function fillHoles(M, a, cs) {
  const outers = cs.toPolygons().filter((ring) => signedArea(ring) > 0);
  return a.t(new M.CrossSection(outers, 'Positive'));
}

export function signedArea(ring) {
  let s = 0;
  for (let i = 0; i < ring.length; i += 1) {
    const [x0, y0] = ring[i];
    const [x1, y1] = ring[(i + 1) % ring.length];
    s += x0 * y1 - x1 * y0;
  }
  return s / 2;
}

function sample(cs, limit) {
  const points = cs.toPolygons().flat();
  if (points.length <= limit) return points;
  const step = points.length / limit;
  const out = [];
  for (let i = 0; i < points.length; i += step) out.push(points[Math.floor(i)]);
  return out;
}

function nearest(a, b) {
  let best = null;
  for (const p of a) {
    for (const q of b) {
      const d = (p[0] - q[0]) ** 2 + (p[1] - q[1]) ** 2;
      if (!best || d < best.d) best = { d, p, q };
    }
  }
  return best;
}

// The shortest upright link from the middle half of piece a: boundary points one above the other
// (within a quarter of the bridge width), as a mark above a letter hangs from it; null when no
// such pair exists. `b` is sorted by x.
function upright(a, b, width) {
  let lo = Infinity;
  let hi = -Infinity;
  for (const [x] of a) {
    lo = Math.min(lo, x);
    hi = Math.max(hi, x);
  }
  const mid = (lo + hi) / 2;
  const half = (hi - lo) / 4;
  const reach = width / 4;
  let best = null;
  for (const p of a) {
    if (Math.abs(p[0] - mid) > half) continue;
    // First point of b at or right of p.x − reach.
    let l = 0;
    let r = b.length;
    while (l < r) {
      const m = (l + r) >> 1;
      if (b[m][0] < p[0] - reach) l = m + 1;
      else r = m;
    }
    for (let k = l; k < b.length && b[k][0] <= p[0] + reach; k += 1) {
      const d = (p[1] - b[k][1]) ** 2;
      if (!best || d < best.d) best = { d, p, q: [p[0], b[k][1]] };
    }
  }
  return best;
}

function bar(M, a, p, q, width, shift) {
  const dx = q[0] - p[0];
  const dy = q[1] - p[1];
  const len = Math.hypot(dx, dy) || 1e-6;
  const ux = dx / len;
  const uy = dy / len;
  // Reach into both pieces so the joint is solid.
  const reach = width;
  const nx = -uy * (width / 2);
  const ny = ux * (width / 2);
  const sx = -uy * shift;
  const sy = ux * shift;
  const p0 = [p[0] - ux * reach + sx, p[1] - uy * reach + sy];
  const q0 = [q[0] + ux * reach + sx, q[1] + uy * reach + sy];
  return a.t(new M.CrossSection([[
    [p0[0] + nx, p0[1] + ny], [p0[0] - nx, p0[1] - ny], [q0[0] - nx, q0[1] - ny], [q0[0] + nx, q0[1] + ny],
  ]], 'NonZero'));
}

// Joins every loose piece to one of the pieces already joined, starting from the largest, with
// one bar or two parallel bars of the bridge width, shifted sideways by `shift`: upright bars
// ("doc") where a piece lies above or below another, else (and for "gan-nhat") the shortest bar
// between nearest points. Answers the joined shape and how many bars it took.
export function bridge(M, a, cs, o) {
  const pieces = cs.decompose().map((piece) => a.t(piece));
  if (pieces.length < 2) return { shape: cs, bridges: 0 };
  pieces.sort((x, y) => y.area() - x.area());
  const points = pieces.map((piece) => sample(piece, 300));
  const byX = points.map((list) => [...list].sort((p, q) => p[0] - q[0]));
  const boxes = points.map((list) => {
    const b = [Infinity, Infinity, -Infinity, -Infinity];
    for (const [x, y] of list) {
      b[0] = Math.min(b[0], x);
      b[1] = Math.min(b[1], y);
      b[2] = Math.max(b[2], x);
      b[3] = Math.max(b[3], y);
    }
    return b;
  });
  // No link between two pieces is shorter than the gap between their boxes.
  const gap = (i, j) => {
    const [a, b] = [boxes[i], boxes[j]];
    const dx = Math.max(0, a[0] - b[2], b[0] - a[2]);
    const dy = Math.max(0, a[1] - b[3], b[1] - a[3]);
    return dx * dx + dy * dy;
  };
  // The link between two pieces does not change as others join: work each out once.
  const links = new Map();
  const link = (i, j) => {
    const key = i * pieces.length + j;
    if (!links.has(key)) {
      let n = nearest(points[i], points[j]);
      if (o.kind === 'doc') {
        // Upright unless that is much longer than the shortest way.
        const u = upright(points[i], byX[j], o.width);
        if (u && Math.sqrt(u.d) <= 1.5 * Math.sqrt(n.d) + 0.5) n = u;
      }
      links.set(key, n);
    }
    return links.get(key);
  };
  const joined = [0];
  const waiting = new Set(pieces.map((_, i) => i).slice(1));
  const bars = [];
  while (waiting.size > 0) {
    let best = null;
    for (const i of waiting) {
      for (const j of joined) {
        if (best && gap(i, j) >= best.n.d) continue;
        const n = link(i, j);
        if (!best || n.d < best.n.d) best = { i, n };
      }
    }
    const shifts = o.count === 2 ? [-0.75 * o.width + o.shift, 0.75 * o.width + o.shift] : [o.shift];
    for (const s of shifts) bars.push(bar(M, a, best.n.p, best.n.q, o.width, s));
    waiting.delete(best.i);
    joined.push(best.i);
  }
  return { shape: a.t(M.CrossSection.union([cs, ...bars])), bridges: bars.length };
}

export function boxOf(cs) {
  const b = cs.bounds();
  return { minX: b.min[0], minY: b.min[1], maxX: b.max[0], maxY: b.max[1] };
}

// The boundary point of `cs` nearest to p.
function nearestOnBoundary(cs, p) {
  let best = null;
  for (const ring of cs.toPolygons()) {
    for (let i = 0; i < ring.length; i += 1) {
      const s = ring[i];
      const e = ring[(i + 1) % ring.length];
      const dx = e[0] - s[0];
      const dy = e[1] - s[1];
      const len2 = dx * dx + dy * dy;
      const t = len2 > 0 ? Math.max(0, Math.min(1, ((p[0] - s[0]) * dx + (p[1] - s[1]) * dy) / len2)) : 0;
      const q = [s[0] + dx * t, s[1] + dy * t];
      const d = (q[0] - p[0]) ** 2 + (q[1] - p[1]) ** 2;
      if (!best || d < best.d) best = { d, q };
    }
  }
  return best?.q ?? null;
}

// Bridges placed by hand, one at each point of `positions`: a bar of the bridge width through the
// point, upright ("doc") or along the shortest way to the nearest edge ("gan-nhat"), from the
// shape on one side of the point to the shape on the other, reaching a bridge width into both.
// A point on the shape itself, or with nothing on one side, makes no bar: its index is answered
// among the missed ones.
export function placedBridges(M, a, cs, positions, o) {
  const b = cs.bounds();
  const span = 2 * Math.hypot(b.max[0] - b.min[0], b.max[1] - b.min[1]) + 4 * o.width;
  const bars = [];
  const missed = [];
  positions.forEach((p, index) => {
    let d = [0, 1];
    if (o.kind !== 'doc') {
      const q = nearestOnBoundary(cs, p);
      const len = q ? Math.hypot(q[0] - p[0], q[1] - p[1]) : 0;
      if (len > 1e-6) d = [(q[0] - p[0]) / len, (q[1] - p[1]) / len];
    }
    const angle = (Math.atan2(d[1], d[0]) * 180) / Math.PI;
    const strip = a.t(a.t(a.t(M.CrossSection.square([span, o.width], true)).rotate(angle)).translate(p));
    // Where the line crosses the shape, as spans of distance along d from the point.
    const spans = a.t(strip.intersect(cs)).decompose().map((piece) => {
      a.t(piece);
      let lo = Infinity;
      let hi = -Infinity;
      for (const v of piece.toPolygons().flat()) {
        const t = (v[0] - p[0]) * d[0] + (v[1] - p[1]) * d[1];
        lo = Math.min(lo, t);
        hi = Math.max(hi, t);
      }
      return [lo, hi];
    }).filter(([lo, hi]) => lo <= hi);
    const inside = spans.some(([lo, hi]) => lo < 0 && hi > 0);
    const behind = spans.filter(([, hi]) => hi <= 0).sort((x, y) => y[1] - x[1])[0];
    const ahead = spans.filter(([lo]) => lo >= 0).sort((x, y) => x[0] - y[0])[0];
    if (inside || !behind || !ahead) {
      missed.push(index);
      return;
    }
    const t0 = behind[1] - Math.min(o.width, behind[1] - behind[0]);
    const t1 = ahead[0] + Math.min(o.width, ahead[1] - ahead[0]);
    const mid = (t0 + t1) / 2;
    const bar = a.t(a.t(a.t(M.CrossSection.square([t1 - t0, o.width], true)).rotate(angle))
      .translate([p[0] + d[0] * mid, p[1] + d[1] * mid]));
    bars.push(bar);
  });
  const shape = bars.length > 0 ? a.t(M.CrossSection.union([cs, ...bars])) : cs;
  return { shape, missed };
}
