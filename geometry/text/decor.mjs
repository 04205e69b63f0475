// Decorations beside the text: drawn shapes (flowers, hearts, stars, brush strokes, …) about one
// unit wide centred on the origin, and the shapes of an uploaded SVG drawing. Each answers a
// CrossSection registered with the build's arena, y up.

const TAU = 2 * Math.PI;

function ring(n, f) {
  const out = [];
  for (let i = 0; i < n; i += 1) out.push(f((i / n) * TAU, i));
  return out;
}
const circle = (cx, cy, r, n = 48) => ring(n, (t) => [cx + r * Math.cos(t), cy + r * Math.sin(t)]);
const oval = (cx, cy, rx, ry, turn = 0, n = 48) => ring(n, (t) => {
  const x = rx * Math.cos(t);
  const y = ry * Math.sin(t);
  return [cx + x * Math.cos(turn) - y * Math.sin(turn), cy + x * Math.sin(turn) + y * Math.cos(turn)];
});
const star = (points, outer, inner, turn = Math.PI / 2) => ring(2 * points, (t, i) => {
  const r = i % 2 === 0 ? outer : inner;
  return [r * Math.cos(t + turn), r * Math.sin(t + turn)];
});
const heart = (cx, cy, size) => ring(96, (t) => [
  cx + (size * 16 * Math.sin(t) ** 3) / 34,
  cy + (size * (13 * Math.cos(t) - 5 * Math.cos(2 * t) - 2 * Math.cos(3 * t) - Math.cos(4 * t))) / 34 + size * 0.05,
]);
// A rounded bar from (x0, y0) to (x1, y1).
function bar(x0, y0, x1, y1, w) {
  const a = Math.atan2(y1 - y0, x1 - x0);
  const out = [];
  for (let i = 0; i <= 12; i += 1) {
    const t = a + Math.PI / 2 + (i / 12) * Math.PI;
    out.push([x0 + (w / 2) * Math.cos(t), y0 + (w / 2) * Math.sin(t)]);
  }
  for (let i = 0; i <= 12; i += 1) {
    const t = a - Math.PI / 2 + (i / 12) * Math.PI;
    out.push([x1 + (w / 2) * Math.cos(t), y1 + (w / 2) * Math.sin(t)]);
  }
  return out;
}
// A brush stroke: thick in the middle, tapering to both ends, its edges a little uneven.
function brush(cy, length, thick, seed) {
  const n = 40;
  const top = [];
  const bottom = [];
  for (let i = 0; i <= n; i += 1) {
    const u = i / n;
    const x = -length / 2 + u * length;
    const h = (thick / 2) * Math.sin(Math.PI * u) ** 0.6 * (1 + 0.12 * Math.sin(u * 17 + seed));
    const bow = 0.04 * Math.sin(Math.PI * u);
    top.push([x, cy + bow + h + 0.005]);
    bottom.push([x, cy + bow - h * 0.8 - 0.005]);
  }
  return [...bottom, ...top.reverse()];
}

const SHAPES = {
  'hoa-5-canh': () => [...ring(5, (t) => t).map((t) => circle(0.26 * Math.cos(t + Math.PI / 2), 0.26 * Math.sin(t + Math.PI / 2), 0.22)), circle(0, 0, 0.16)],
  'hoa-cuc': () => [...ring(8, (t) => t).map((t) => oval(0.27 * Math.cos(t), 0.27 * Math.sin(t), 0.22, 0.08, t)), circle(0, 0, 0.15)],
  'trai-tim': () => [heart(0, 0, 1)],
  'ngoi-sao': () => [star(5, 0.5, 0.2)],
  'sao-lap-lanh': () => [star(4, 0.5, 0.11), star(4, 0.18, 0.06, Math.PI / 4).map(([x, y]) => [x + 0.32, y + 0.32])],
  'co-bon-la': () => [...[0, 1, 2, 3].map((k) => heart(0, 0, 0.5).map(([x, y]) => {
    const t = (k * Math.PI) / 2;
    const yy = y + 0.22;
    return [x * Math.cos(t) - yy * Math.sin(t), x * Math.sin(t) + yy * Math.cos(t)];
  })), bar(0, 0, 0.18, -0.48, 0.07)],
  may: () => [circle(-0.24, -0.05, 0.2), circle(0, 0.08, 0.26), circle(0.25, -0.04, 0.2), bar(-0.26, -0.14, 0.26, -0.14, 0.2)],
  'giot-nuoc': () => [ring(96, (t) => {
    // A drop: round below, pointed above.
    const s = Math.sin(t);
    return [0.34 * Math.cos(t) * (1 - s) ** 0.9 / 1.1, -0.5 * s * 0.9 + 0.05];
  })],
  buom: () => [oval(-0.22, 0.14, 0.24, 0.18, 0.5), oval(0.22, 0.14, 0.24, 0.18, -0.5), oval(-0.17, -0.17, 0.15, 0.12, -0.5),
    oval(0.17, -0.17, 0.15, 0.12, 0.5), oval(0, 0, 0.05, 0.3)],
  'hinh-tron': () => [circle(0, 0, 0.5, 96)],
  'vuong-bo-goc': () => {
    const r = 0.15;
    const h = 0.5 - r;
    const out = [];
    for (const [cx, cy, a0] of [[h, h, 0], [-h, h, 90], [-h, -h, 180], [h, -h, 270]]) {
      for (let i = 0; i <= 8; i += 1) {
        const t = ((a0 + (i / 8) * 90) * Math.PI) / 180;
        out.push([cx + r * Math.cos(t), cy + r * Math.sin(t)]);
      }
    }
    return [out];
  },
  'net-co': () => [brush(0, 1, 0.18, 1)],
  'net-co-doi': () => [brush(0.1, 1, 0.15, 1), brush(-0.12, 0.8, 0.13, 4).map(([x, y]) => [x + 0.08, y])],
  'tia-toc-do': () => [bar(-0.5, 0.2, 0.3, 0.2, 0.09), bar(-0.3, 0, 0.5, 0, 0.09), bar(-0.45, -0.2, 0.2, -0.2, 0.09)],
  'chop-loe': () => [[[0.08, 0.5], [-0.3, -0.04], [-0.02, -0.04], [-0.12, -0.5], [0.3, 0.08], [0.02, 0.08], [0.2, 0.5]]],
  'ba-nhay': () => [bar(-0.32, 0.05, -0.46, 0.32, 0.1), bar(0, 0.12, 0, 0.45, 0.1), bar(0.32, 0.05, 0.46, 0.32, 0.1)],
  'no-xinh': () => [
    [[0, 0], [-0.5, 0.28], [-0.46, -0.28]], [[0, 0], [0.5, 0.28], [0.46, -0.28]],
    [[-0.05, -0.05], [-0.2, -0.42], [-0.1, -0.44], [0, -0.1]], [[0.05, -0.05], [0.2, -0.42], [0.1, -0.44], [0, -0.1]],
    circle(0, 0, 0.1),
  ],
  'tim-doi': () => [heart(-0.18, 0.08, 0.62), heart(0.22, -0.1, 0.5)],
};

export const DRAWN = Object.keys(SHAPES);

export function drawnShape(M, a, kind) {
  if (kind === 'trang-khuyet') {
    // A crescent: the disc less a disc moved towards its upper right.
    const disc = a.t(new M.CrossSection([circle(0, 0, 0.5, 96)], 'Positive'));
    const bite = a.t(new M.CrossSection([circle(0.2, 0.12, 0.42, 96)], 'Positive'));
    return a.t(disc.subtract(bite));
  }
  const make = SHAPES[kind];
  if (!make) return null;
  return a.t(new M.CrossSection(make(), 'NonZero'));
}

// ---- SVG drawings -------------------------------------------------------------------------

const ARC_STEP = Math.PI / 24;

function numbers(text) {
  return (text.match(/[-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?/g) ?? []).map(Number);
}

// The rings of a path's data, curves cut into short segments.
export function pathRings(d) {
  const rings = [];
  let ringPts = [];
  let x = 0;
  let y = 0;
  let sx = 0;
  let sy = 0;
  let cx = 0;
  let cy = 0;
  let prev = '';
  const close = () => {
    if (ringPts.length > 2) rings.push(ringPts);
    ringPts = [];
  };
  const to = (px, py) => {
    ringPts.push([px, py]);
    x = px;
    y = py;
  };
  const tokens = d.match(/[MmLlHhVvCcSsQqTtAaZz]|[-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?/g) ?? [];
  let i = 0;
  let cmd = '';
  const num = () => Number(tokens[i++]);
  const flag = () => {
    // Arc flags may run into the next number ("a1 1 0 01 5 5").
    const t = tokens[i];
    if (t.length > 1 && (t[0] === '0' || t[0] === '1') && !t.includes('.')) {
      tokens[i] = t.slice(1);
      return t[0] === '1';
    }
    i += 1;
    return Number(t) !== 0;
  };
  const cubic = (x1, y1, x2, y2, ex, ey) => {
    const [x0, y0] = [x, y];
    for (let k = 1; k <= 16; k += 1) {
      const t = k / 16;
      const u = 1 - t;
      to(u * u * u * x0 + 3 * u * u * t * x1 + 3 * u * t * t * x2 + t * t * t * ex, u * u * u * y0 + 3 * u * u * t * y1 + 3 * u * t * t * y2 + t * t * t * ey);
    }
    cx = x2;
    cy = y2;
  };
  const quad = (x1, y1, ex, ey) => {
    const [x0, y0] = [x, y];
    for (let k = 1; k <= 12; k += 1) {
      const t = k / 12;
      const u = 1 - t;
      to(u * u * x0 + 2 * u * t * x1 + t * t * ex, u * u * y0 + 2 * u * t * y1 + t * t * ey);
    }
    cx = x1;
    cy = y1;
  };
  const arc = (rx, ry, phi, large, sweep, ex, ey) => {
    // Endpoint to centre form.
    rx = Math.abs(rx);
    ry = Math.abs(ry);
    if (rx === 0 || ry === 0) return to(ex, ey);
    const c = Math.cos((phi * Math.PI) / 180);
    const s = Math.sin((phi * Math.PI) / 180);
    const dx = (x - ex) / 2;
    const dy = (y - ey) / 2;
    const x1 = c * dx + s * dy;
    const y1 = -s * dx + c * dy;
    const lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
    if (lambda > 1) {
      rx *= Math.sqrt(lambda);
      ry *= Math.sqrt(lambda);
    }
    const num2 = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
    const k = (large === sweep ? -1 : 1) * Math.sqrt(Math.max(0, num2 / (rx * rx * y1 * y1 + ry * ry * x1 * x1)));
    const cxp = (k * rx * y1) / ry;
    const cyp = (-k * ry * x1) / rx;
    const ox = c * cxp - s * cyp + (x + ex) / 2;
    const oy = s * cxp + c * cyp + (y + ey) / 2;
    const angle = (ux, uy, vx, vy) => Math.atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    const t0 = angle(1, 0, (x1 - cxp) / rx, (y1 - cyp) / ry);
    let dt = angle((x1 - cxp) / rx, (y1 - cyp) / ry, (-x1 - cxp) / rx, (-y1 - cyp) / ry);
    if (!sweep && dt > 0) dt -= TAU;
    if (sweep && dt < 0) dt += TAU;
    const n = Math.max(2, Math.ceil(Math.abs(dt) / ARC_STEP));
    for (let j = 1; j <= n; j += 1) {
      const t = t0 + (dt * j) / n;
      to(ox + rx * Math.cos(t) * c - ry * Math.sin(t) * s, oy + rx * Math.cos(t) * s + ry * Math.sin(t) * c);
    }
  };
  while (i < tokens.length) {
    if (/[A-Za-z]/.test(tokens[i])) cmd = tokens[i++];
    else if (cmd === '') throw new Error('path without a command');
    const rel = cmd === cmd.toLowerCase();
    const ox = rel ? x : 0;
    const oy = rel ? y : 0;
    const C = cmd.toUpperCase();
    if (C === 'Z') {
      close();
      x = sx;
      y = sy;
      prev = C;
      continue;
    }
    if (C === 'M') {
      close();
      const px = ox + num();
      const py = oy + num();
      to(px, py);
      sx = px;
      sy = py;
      cmd = rel ? 'l' : 'L';
    } else if (C === 'L') to(ox + num(), oy + num());
    else if (C === 'H') to(ox + num(), y);
    else if (C === 'V') to(x, oy + num());
    else if (C === 'C') cubic(ox + num(), oy + num(), ox + num(), oy + num(), ox + num(), oy + num());
    else if (C === 'S') {
      const [rx, ry] = prev === 'C' || prev === 'S' ? [2 * x - cx, 2 * y - cy] : [x, y];
      cubic(rx, ry, ox + num(), oy + num(), ox + num(), oy + num());
    } else if (C === 'Q') quad(ox + num(), oy + num(), ox + num(), oy + num());
    else if (C === 'T') {
      const [rx, ry] = prev === 'Q' || prev === 'T' ? [2 * x - cx, 2 * y - cy] : [x, y];
      quad(rx, ry, ox + num(), oy + num());
    } else if (C === 'A') {
      const rx = num();
      const ry = num();
      const phi = num();
      const large = flag();
      const sweep = flag();
      arc(rx, ry, phi, large, sweep, ox + num(), oy + num());
    }
    if (tokens[i - 1] === undefined || Number.isNaN(x) || Number.isNaN(y)) throw new Error('path ends early');
    prev = C;
  }
  close();
  return rings;
}

const attr = (tag, name) => {
  const m = new RegExp(`\\s${name}\\s*=\\s*("([^"]*)"|'([^']*)')`).exec(tag);
  return m ? (m[2] ?? m[3]) : null;
};

// The filled shapes of an SVG document as rings, y flipped up. Answers {rings, transformed}:
// `transformed` tells that some element carried a transform this reader does not apply.
export function svgRings(text) {
  const shapes = [];
  let transformed = false;
  const body = text.replace(/<!--[\s\S]*?-->/g, '').replace(/<(defs|clipPath|mask|style|title)\b[\s\S]*?<\/\1>/g, '');
  for (const m of body.matchAll(/<(path|polygon|polyline|rect|circle|ellipse|g)\b[^>]*>/g)) {
    const tag = m[0];
    if (attr(tag, 'transform') !== null) transformed = true;
    if (attr(tag, 'fill') === 'none') continue;
    const kind = m[1];
    if (kind === 'path') {
      const d = attr(tag, 'd');
      if (d) shapes.push(pathRings(d));
    } else if (kind === 'polygon' || kind === 'polyline') {
      const v = numbers(attr(tag, 'points') ?? '');
      const pts = [];
      for (let k = 0; k + 1 < v.length; k += 2) pts.push([v[k], v[k + 1]]);
      if (pts.length > 2) shapes.push([pts]);
    } else if (kind === 'rect') {
      const [x, y, w, h] = ['x', 'y', 'width', 'height'].map((n) => Number(attr(tag, n) ?? 0));
      if (w > 0 && h > 0) shapes.push([[[x, y], [x + w, y], [x + w, y + h], [x, y + h]]]);
    } else if (kind === 'circle' || kind === 'ellipse') {
      const cx = Number(attr(tag, 'cx') ?? 0);
      const cy = Number(attr(tag, 'cy') ?? 0);
      const rx = Number(attr(tag, kind === 'circle' ? 'r' : 'rx') ?? 0);
      const ry = Number(attr(tag, kind === 'circle' ? 'r' : 'ry') ?? 0);
      if (rx > 0 && ry > 0) shapes.push([oval(cx, cy, rx, ry, 0, 64)]);
    }
  }
  const flipped = shapes.map((rings) => rings.map((r) => r.map(([x, y]) => [x, -y])).filter((r) => r.every(([x, y]) => Number.isFinite(x) && Number.isFinite(y))));
  return { shapes: flipped.filter((rings) => rings.length > 0), transformed };
}

// One CrossSection of an SVG drawing: each element filled even-odd, the elements together.
export function svgShape(M, a, text) {
  const { shapes, transformed } = svgRings(text);
  if (shapes.length === 0) return { shape: null, transformed };
  const parts = shapes.map((rings) => a.t(new M.CrossSection(rings, 'EvenOdd')));
  return { shape: a.t(M.CrossSection.union(parts)), transformed };
}
