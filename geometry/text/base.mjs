// The base styles of a text product as plane shapes: outlines that follow the letters (one, two
// or three of them, or stepped), plates and frames around the block of text (rectangles with
// round, cut or sharp corners, ovals, clouds, stamp edges, slanted banners, brush frames) and a
// plate with its shadow. A style answers its bands from the innermost (under the letters) to the
// outermost; each band holds the ones inside it.
import { followLetters } from './outline.mjs';

const round = (v) => Math.round(v * 100) / 100;

// A rectangle centred on (cx, cy) with round ("tron"), cut ("vat") or sharp ("nhon") corners.
export function cornered(M, a, w, h, cx, cy, corner, r) {
  const k = Math.max(0, Math.min(r, Math.min(w, h) / 2 - 0.01));
  let cs;
  if (k <= 0 || corner === 'nhon') {
    cs = a.t(M.CrossSection.square([w, h], true));
  } else if (corner === 'vat') {
    const x = w / 2;
    const y = h / 2;
    cs = a.t(new M.CrossSection([[
      [-x + k, -y], [x - k, -y], [x, -y + k], [x, y - k], [x - k, y], [-x + k, y], [-x, y - k], [-x, -y + k],
    ]], 'Positive'));
  } else {
    cs = a.t(a.t(M.CrossSection.square([w - 2 * k, h - 2 * k], true)).offset(k, 'Round', 2, 64));
  }
  return a.t(cs.translate([cx, cy]));
}

// Moves every point of the shape's boundary along its outward normal by f(distance along the
// ring). Rings are first cut into steps of at most `step` so the displacement has points to act on.
export function displaceEdge(M, a, cs, step, f) {
  const rings = cs.toPolygons().map((ring) => {
    const dense = [];
    let s = 0;
    for (let i = 0; i < ring.length; i += 1) {
      const p = ring[i];
      const q = ring[(i + 1) % ring.length];
      const len = Math.hypot(q[0] - p[0], q[1] - p[1]);
      const n = Math.max(1, Math.ceil(len / step));
      for (let j = 0; j < n; j += 1) {
        const t = j / n;
        dense.push({ x: p[0] + (q[0] - p[0]) * t, y: p[1] + (q[1] - p[1]) * t, s: s + len * t });
      }
      s += len;
    }
    return dense.map((p, i) => {
      const prev = dense[(i + dense.length - 1) % dense.length];
      const next = dense[(i + 1) % dense.length];
      const dx = next.x - prev.x;
      const dy = next.y - prev.y;
      const len = Math.hypot(dx, dy) || 1;
      const d = f(p.s);
      return [p.x + (dy / len) * d, p.y - (dx / len) * d];
    });
  });
  return a.t(new M.CrossSection(rings, 'Positive'));
}

// An uneven brush edge: a few sines of unrelated periods, the same for the same shape.
export function inkEdge(M, a, cs, amount) {
  if (!(amount > 0)) return cs;
  const f = (s) => amount * (0.55 * Math.sin(s / 1.9 + 0.7) + 0.3 * Math.sin(s / 0.83 + 2.1) + 0.15 * Math.sin(s / 0.37 + 4.4));
  return displaceEdge(M, a, cs, 0.3, f);
}

// A wavy edge of the given height (crest to mean) and wavelength.
export function waveEdge(M, a, cs, height, wavelength) {
  if (!(height > 0)) return cs;
  return displaceEdge(M, a, cs, Math.min(1, wavelength / 6), (s) => height * Math.sin((2 * Math.PI * s) / wavelength));
}

function ellipse(M, a, rx, ry, cx, cy) {
  return a.t(a.t(a.t(M.CrossSection.circle(1, 128)).scale([rx, ry])).translate([cx, cy]));
}

// Bumps of a cloud along the frame of the block: circles on its border, one each `pitch`.
function cloud(M, a, w, h, cx, cy) {
  const r = Math.max(2, Math.min(w, h) / 3);
  const core = a.t(M.CrossSection.square([w, h], true));
  const circles = [];
  const along = (x0, y0, x1, y1) => {
    const len = Math.hypot(x1 - x0, y1 - y0);
    const n = Math.max(1, Math.round(len / (1.3 * r)));
    for (let i = 0; i < n; i += 1) {
      const t = (i + 0.5) / n;
      circles.push(a.t(a.t(M.CrossSection.circle(r, 48)).translate([x0 + (x1 - x0) * t, y0 + (y1 - y0) * t])));
    }
  };
  const x = w / 2;
  const y = h / 2;
  along(-x, -y, x, -y);
  along(x, -y, x, y);
  along(x, y, -x, y);
  along(-x, y, -x, -y);
  return a.t(a.t(M.CrossSection.union([core, ...circles])).translate([cx, cy]));
}

// A card with the stamp's perforated edge: half-round bites along every side.
function stamp(M, a, w, h, cx, cy, bite) {
  const card = a.t(M.CrossSection.square([w, h], true));
  const bites = [];
  const along = (x0, y0, x1, y1) => {
    const len = Math.hypot(x1 - x0, y1 - y0);
    const n = Math.max(1, Math.floor(len / (3 * bite)));
    for (let i = 0; i <= n; i += 1) {
      const t = i / n;
      bites.push(a.t(a.t(M.CrossSection.circle(bite, 24)).translate([x0 + (x1 - x0) * t, y0 + (y1 - y0) * t])));
    }
  };
  const x = w / 2;
  const y = h / 2;
  along(-x, -y, x, -y);
  along(x, -y + 3 * bite, x, y - 3 * bite);
  along(x, y, -x, y);
  along(-x, y - 3 * bite, -x, -y + 3 * bite);
  return a.t(a.t(card.subtract(a.t(M.CrossSection.union(bites)))).translate([cx, cy]));
}

// Settings that shape the bases, read once: o = {border, corner, close, soften, ring, ring2,
// margin, radius, ink, slant, shadowAngle}.
export function baseBands(M, a, style, text, box, o, warnings, label) {
  const follow = (border) => followLetters(a, text, { border, corner: o.corner, close: o.close, soften: o.soften });
  const inner = follow(o.border);
  const w = box.maxX - box.minX + 2 * o.margin;
  const h = box.maxY - box.minY + 2 * o.margin;
  const cx = (box.minX + box.maxX) / 2;
  const cy = (box.minY + box.maxY) / 2;
  const limit = Math.min(w, h) / 2;
  const radius = () => {
    if (o.radius >= limit) {
      warnings.push(`"${label('boGocKhung')}" (boGocKhung) lớn hơn nửa cạnh ngắn của khung; đã dùng ${round(limit - 0.01)} mm.`);
    }
    return o.radius;
  };
  const soften = (cs) => (o.soften > 0 ? a.t(a.t(cs.offset(-o.soften, 'Round', 2, 48)).offset(o.soften, 'Round', 2, 48)) : cs);
  const holding = (outer) => a.t(outer.add(inner));
  switch (style) {
    case 'vien-kep': {
      if (o.ring2 <= 0) warnings.push(`"${label('vienNgoai2')}" (vienNgoai2) bằng 0: viền hai lớp chỉ còn một lớp.`);
      return o.ring2 > 0 ? [inner, a.t(inner.offset(o.ring2, 'Round', 2, 48))] : [inner];
    }
    case 'vien-ba':
    case 'bac-thang': {
      const widths = style === 'vien-ba' ? [o.ring, o.ring2] : [o.ring, o.ring];
      const bands = [inner];
      for (const width of widths) {
        if (width > 0) bands.push(a.t(bands[bands.length - 1].offset(width, 'Round', 2, 48)));
      }
      if (bands.length < 3) {
        warnings.push(`"${label('vienNgoai')}" (vienNgoai) hoặc "${label('vienNgoai2')}" (vienNgoai2) bằng 0: đế có ${bands.length} lớp thay vì 3.`);
      }
      return bands;
    }
    case 'nen-khung':
      return [inner, holding(soften(cornered(M, a, w, h, cx, cy, o.corner, radius())))];
    case 'khung':
      return [holding(soften(cornered(M, a, w, h, cx, cy, o.corner, radius())))];
    case 'khung-vat': {
      // A cut-corner card whatever the corner shape: the cut is the corner setting, at least a fifth
      // of the short side.
      const cut = Math.max(o.radius, limit / 2.5);
      return [holding(soften(cornered(M, a, w, h, cx, cy, 'vat', Math.min(cut, limit - 0.01))))];
    }
    case 'khung-muc':
      return [holding(inkEdge(M, a, cornered(M, a, w, h, cx, cy, o.corner, radius()), o.ink))];
    case 'bang-xien': {
      // Sheared so its slanted ends still clear the block: wider by the shear over its height.
      const k = Math.tan((o.slant * Math.PI) / 180);
      const ww = w + Math.abs(k) * h;
      const x = ww / 2;
      const y = h / 2;
      const band = a.t(new M.CrossSection([[[-x - k * y, -y], [x - k * y, -y], [x + k * y, y], [-x + k * y, y]]], 'Positive'));
      return [holding(soften(a.t(band.translate([cx, cy]))))];
    }
    case 'khung-tron':
      // The oval through the corners of the block with its margin.
      return [holding(ellipse(M, a, (w / 2) * Math.SQRT2, (h / 2) * Math.SQRT2, cx, cy))];
    case 'khung-may':
      return [holding(soften(cloud(M, a, w, h, cx, cy)))];
    case 'khung-tem':
      return [holding(stamp(M, a, w, h, cx, cy, Math.max(0.3, o.margin / 3)))];
    case 'nen-lech': {
      // A shadow plate: the outline again, pushed by the outer ring's width towards the shadow's angle.
      const t = (o.shadowAngle * Math.PI) / 180;
      const push = Math.max(o.ring2, 0.8);
      const shadow = a.t(inner.translate([Math.cos(t) * push, Math.sin(t) * push]));
      return [inner, a.t(inner.add(shadow))];
    }
    default:
      return [inner];
  }
}
