// Text outlines from the fonts the host hands in: the shaper sets a line of text, whose glyph
// outlines are flattened into polygons in millimetres, scaled so that the font's capital height
// equals the letter height asked for.
import { TypeFace } from './shaper.mjs';

const fonts = new Map();

/// The parsed font of a font-table entry, kept for the session: the same bytes come with every
/// build, and parsing is the slow part of setting text.
export function fontOf(table, name) {
  const bytes = table && table[name];
  if (!ArrayBuffer.isView(bytes) || bytes.byteLength === 0) return null;
  const known = fonts.get(name);
  if (known && known.length === bytes.length) return known.font;
  let font;
  try {
    font = new TypeFace(bytes);
  } catch {
    return null;
  }
  fonts.set(name, { font, length: bytes.length });
  return font;
}

/// Replaces the characters the font lacks: a letter with diacritics by its bare letter when the
/// font has that, anything else is dropped. Returns the text to set and what was changed.
export function coverText(font, text) {
  let out = '';
  const bare = new Set();
  const dropped = new Set();
  for (const ch of text.normalize('NFC')) {
    if (/\s/u.test(ch) || font.covers(ch)) {
      out += ch;
      continue;
    }
    const base = ch.normalize('NFD').replace(/\p{M}/gu, '');
    if (base && [...base].every((c) => font.covers(c))) {
      out += base;
      bare.add(ch);
    } else {
      dropped.add(ch);
    }
  }
  return { text: out, bare: [...bare], dropped: [...dropped] };
}

// Glyph outline commands (font units, y up) as polygons, scaled by `s` and moved by (dx, dy);
// curves are cut into pieces of about `tolerance` millimetres.
function flatten(commands, tolerance, s, dx, dy) {
  const polygons = [];
  let ring = null;
  let x = 0;
  let y = 0;
  const at = (px, py) => [dx + px * s, dy + py * s];
  const close = () => {
    if (ring && ring.length >= 3) {
      const [fx, fy] = ring[0];
      const [lx, ly] = ring[ring.length - 1];
      if (Math.abs(fx - lx) < 1e-9 && Math.abs(fy - ly) < 1e-9) ring.pop();
      if (ring.length >= 3) polygons.push(ring);
    }
    ring = null;
  };
  const steps = (length) => Math.max(2, Math.min(16, Math.ceil((length * s) / tolerance)));
  for (const c of commands) {
    switch (c.type) {
      case 'M':
        close();
        ring = [at(c.x, c.y)];
        x = c.x;
        y = c.y;
        break;
      case 'L':
        ring ??= [at(x, y)];
        ring.push(at(c.x, c.y));
        x = c.x;
        y = c.y;
        break;
      case 'Q': {
        ring ??= [at(x, y)];
        const n = steps(Math.hypot(c.x1 - x, c.y1 - y) + Math.hypot(c.x - c.x1, c.y - c.y1));
        for (let i = 1; i <= n; i++) {
          const t = i / n;
          const u = 1 - t;
          ring.push(at(u * u * x + 2 * u * t * c.x1 + t * t * c.x, u * u * y + 2 * u * t * c.y1 + t * t * c.y));
        }
        x = c.x;
        y = c.y;
        break;
      }
      case 'C': {
        ring ??= [at(x, y)];
        const n = steps(Math.hypot(c.x1 - x, c.y1 - y) + Math.hypot(c.x2 - c.x1, c.y2 - c.y1) +
          Math.hypot(c.x - c.x2, c.y - c.y2));
        for (let i = 1; i <= n; i++) {
          const t = i / n;
          const u = 1 - t;
          const a = u * u * u;
          const b = 3 * u * u * t;
          const d = 3 * u * t * t;
          const e = t * t * t;
          ring.push(at(a * x + b * c.x1 + d * c.x2 + e * c.x, a * y + b * c.y1 + d * c.y2 + e * c.y));
        }
        x = c.x;
        y = c.y;
        break;
      }
      case 'Z':
        close();
        break;
      default:
        break;
    }
  }
  close();
  return polygons;
}

// One line set from x = 0 along the baseline, as the shaper places its glyphs.
function lineOutline(font, text, capHeight) {
  const scale = capHeight / font.capHeight;
  const polygons = [];
  let pen = 0;
  for (const g of font.shape(text)) {
    if (g.glyph !== 0) {
      polygons.push(...flatten(font.outline(g.glyph), 0.25, scale, (pen + g.xOffset) * scale, g.yOffset * scale));
    }
    pen += g.xAdvance;
  }
  let minX = Infinity;
  let maxX = -Infinity;
  let minY = Infinity;
  let maxY = -Infinity;
  for (const ring of polygons) {
    for (const [px, py] of ring) {
      if (px < minX) minX = px;
      if (px > maxX) maxX = px;
      if (py < minY) minY = py;
      if (py > maxY) maxY = py;
    }
  }
  return { polygons, minX, maxX, minY, maxY };
}

/// The outline of a text: polygons in millimetres, each line centred on x = 0 and the capital
/// bands of the lines (1.4 letter heights apart) centred on y = 0, with the inked width and
/// height. Tabs count as blanks. Empty text gives no polygons.
export function textOutline(font, text, capHeight) {
  const lines = text.replace(/\t/g, ' ').split(/\r\n|\r|\n/);
  const pitch = capHeight * 1.4;
  const polygons = [];
  let width = 0;
  let minY = Infinity;
  let maxY = -Infinity;
  const shift = ((lines.length - 1) * pitch) / 2 - capHeight / 2;
  lines.forEach((line, k) => {
    if (!line.trim()) return;
    const o = lineOutline(font, line, capHeight);
    if (!o.polygons.length) return;
    const cx = (o.minX + o.maxX) / 2;
    const dy = shift - k * pitch;
    for (const ring of o.polygons) polygons.push(ring.map(([px, py]) => [px - cx, py + dy]));
    width = Math.max(width, o.maxX - o.minX);
    minY = Math.min(minY, o.minY + dy);
    maxY = Math.max(maxY, o.maxY + dy);
  });
  if (!polygons.length) return { polygons: [], width: 0, height: 0 };
  return { polygons, width, height: maxY - minY, top: maxY, bottom: minY };
}
