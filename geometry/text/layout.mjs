// Text to outlines in millimetres: glyphs scaled so that the font's capital height is the asked
// size, shaped (substitutions, kerning, stacked marks) and set along their advances with extra
// spacing, lines broken within the frame width, stacked by the line spacing, then slanted, turned
// in alternation and bent on an arc. Fonts are the shaper's `TypeFace`s.
// Polygons are arrays of [x, y] with y up; a block is a list of glyphs {rings, baseline}, the
// baseline being the height of the glyph's line.

const CURVE_STEP = 0.35; // mm of outline per segment of a flattened curve

export function fontScale(font, size) {
  return size / font.capHeight;
}

function flatten(commands, s, dx, dy) {
  const polygons = [];
  let ring = [];
  let x = 0;
  let y = 0;
  const close = () => {
    if (ring.length > 2) {
      const [fx, fy] = ring[0];
      const [lx, ly] = ring[ring.length - 1];
      if (Math.abs(fx - lx) < 1e-9 && Math.abs(fy - ly) < 1e-9) ring.pop();
      if (ring.length > 2) polygons.push(ring);
    }
    ring = [];
  };
  const to = (px, py) => {
    ring.push([dx + px * s, dy + py * s]);
    x = px;
    y = py;
  };
  for (const c of commands) {
    if (c.type === 'M') {
      close();
      to(c.x, c.y);
    } else if (c.type === 'L') {
      to(c.x, c.y);
    } else if (c.type === 'Q') {
      const n = Math.max(2, Math.min(16, Math.ceil((Math.hypot(c.x1 - x, c.y1 - y) + Math.hypot(c.x - c.x1, c.y - c.y1)) * s / CURVE_STEP)));
      const [x0, y0] = [x, y];
      for (let i = 1; i <= n; i += 1) {
        const t = i / n;
        const u = 1 - t;
        to(u * u * x0 + 2 * u * t * c.x1 + t * t * c.x, u * u * y0 + 2 * u * t * c.y1 + t * t * c.y);
      }
    } else if (c.type === 'C') {
      const len = Math.hypot(c.x1 - x, c.y1 - y) + Math.hypot(c.x2 - c.x1, c.y2 - c.y1) + Math.hypot(c.x - c.x2, c.y - c.y2);
      const n = Math.max(2, Math.min(24, Math.ceil(len * s / CURVE_STEP)));
      const [x0, y0] = [x, y];
      for (let i = 1; i <= n; i += 1) {
        const t = i / n;
        const u = 1 - t;
        to(u * u * u * x0 + 3 * u * u * t * c.x1 + 3 * u * t * t * c.x2 + t * t * t * c.x,
          u * u * u * y0 + 3 * u * u * t * c.y1 + 3 * u * t * t * c.y2 + t * t * t * c.y);
      }
    } else if (c.type === 'Z') {
      close();
    }
  }
  close();
  return polygons;
}

// The shaped glyphs of a line, refused with the character the font cannot set.
function glyphsOf(font, text) {
  const lacking = font.missing(text);
  if (lacking !== null) throw new Error(`Font không hỗ trợ ký tự: ${lacking}`);
  return font.shape(text);
}

// The extra spacing goes between characters as the reader sees them: a mark stacked on its
// letter shares the letter's cluster and gets none.
function clusterStarts(glyphs) {
  return glyphs.map((g, i) => i > 0 && g.cluster !== glyphs[i - 1].cluster);
}

// The width of one line as it would be set, without building outlines.
export function lineWidth(font, text, size, spacing) {
  const s = fontScale(font, size);
  const glyphs = glyphsOf(font, text);
  const starts = clusterStarts(glyphs);
  let w = 0;
  glyphs.forEach((g, i) => {
    if (starts[i]) w += spacing;
    w += g.xAdvance * s;
  });
  return w;
}

// One line from x = 0 along the baseline: one entry (with outlines) per cluster, the glyphs
// where the shaper put them, and the line's advance.
function setLine(font, text, size, spacing) {
  const s = fontScale(font, size);
  const glyphs = glyphsOf(font, text);
  const starts = clusterStarts(glyphs);
  const out = [];
  let current = null;
  let x = 0;
  glyphs.forEach((g, i) => {
    if (starts[i]) x += spacing;
    if (i === 0 || starts[i]) {
      current = { rings: [], baseline: 0 };
      out.push(current);
    }
    if (g.glyph !== 0) current.rings.push(...flatten(font.outline(g.glyph), s, x + g.xOffset * s, g.yOffset * s));
    x += g.xAdvance * s;
  });
  return { glyphs: out.filter((g) => g.rings.length > 0), width: x };
}

// Paragraphs split at line feeds; with a frame width each is broken at blanks greedily.
// Words wider than the frame on their own are listed in `overlong`.
export function breakLines(font, text, size, spacing, frameWidth, overlong = []) {
  const lines = [];
  for (const paragraph of text.split(/\r?\n/)) {
    const trimmed = paragraph.trim();
    if (trimmed === '') continue;
    if (!(frameWidth > 0)) {
      lines.push(trimmed);
      continue;
    }
    let current = '';
    for (const word of trimmed.split(/\s+/)) {
      if (lineWidth(font, word, size, spacing) > frameWidth) overlong.push(word);
      const next = current === '' ? word : current + ' ' + word;
      if (current !== '' && lineWidth(font, next, size, spacing) > frameWidth) {
        lines.push(current);
        current = word;
      } else {
        current = next;
      }
    }
    if (current !== '') lines.push(current);
  }
  return lines;
}

function bounds(glyphs) {
  let minX = Infinity;
  let minY = Infinity;
  let maxX = -Infinity;
  let maxY = -Infinity;
  for (const { rings } of glyphs) {
    for (const ring of rings) {
      for (const [x, y] of ring) {
        if (x < minX) minX = x;
        if (x > maxX) maxX = x;
        if (y < minY) minY = y;
        if (y > maxY) maxY = y;
      }
    }
  }
  return { minX, minY, maxX, maxY };
}
export { bounds as glyphBounds };

const mapGlyphs = (glyphs, f) => glyphs.map((g) => ({ ...g, rings: g.rings.map((ring) => ring.map(([x, y]) => f(x, y))) }));

function turnAlternately(glyphs, degrees) {
  if (!degrees) return glyphs;
  return glyphs.map((g, i) => {
    const b = bounds([g]);
    const cx = (b.minX + b.maxX) / 2;
    const cy = (b.minY + b.maxY) / 2;
    const a = ((i % 2 === 0 ? 1 : -1) * degrees * Math.PI) / 180;
    const c = Math.cos(a);
    const sn = Math.sin(a);
    return mapGlyphs([g], (x, y) => [cx + (x - cx) * c - (y - cy) * sn, cy + (x - cx) * sn + (y - cy) * c])[0];
  });
}

// Sets a block on an arc whose centre lies below (sign +1) or above (sign -1) it: the edge of
// the block nearest the centre keeps `radius`, each line lies on its own concentric arc, and
// each glyph is carried whole, its distance along its line's baseline kept, turned to the arc.
export function bend(glyphs, radius, sign) {
  const b = bounds(glyphs);
  const cx = (b.minX + b.maxX) / 2;
  const base = sign > 0 ? b.minY : b.maxY;
  const centre = [cx, base - sign * radius];
  return glyphs.map((g) => {
    const gb = bounds([g]);
    const gx = (gb.minX + gb.maxX) / 2;
    const r = radius + sign * (g.baseline - base);
    const phi = (gx - cx) / r;
    const sin = Math.sin(phi);
    const cos = Math.cos(phi);
    const px = centre[0] + r * sin;
    const py = centre[1] + sign * r * cos;
    return mapGlyphs([g], (x, y) => {
      const u = x - gx;
      const v = y - g.baseline;
      return [px + u * cos + v * sign * sin, py - u * sign * sin + v * cos];
    })[0];
  });
}

// A block of lines centred on x = 0, the first line's baseline at y = 0.
// options: size, spacing, lineSpacing (factor of the em), vertical, slant (degrees),
// alternate (degrees), frameWidth (0 for none).
export function setBlock(font, text, o, overlong = []) {
  const em = fontScale(font, o.size) * font.unitsPerEm;
  const pitch = o.lineSpacing * em;
  const lines = breakLines(font, text, o.size, o.spacing, o.vertical ? 0 : o.frameWidth, overlong);
  if (lines.length === 0) return [];
  let glyphs = [];
  if (o.vertical) {
    // One character under the other, each centred on its column; lines become columns.
    const step = o.size * 1.25 + o.spacing;
    lines.forEach((line, col) => {
      let row = 0;
      // A letter keeps the marks that follow it.
      for (const ch of line.match(/\P{M}\p{M}*/gu) ?? []) {
        if (/\s/u.test(ch)) {
          row += 1;
          continue;
        }
        const set = setLine(font, ch, o.size, 0);
        const dx = col * pitch - set.width / 2;
        const dy = -row * step;
        glyphs.push(...mapGlyphs(set.glyphs, (x, y) => [x + dx, y + dy]).map((g) => ({ ...g, baseline: dy })));
        row += 1;
      }
    });
  } else {
    lines.forEach((line, row) => {
      const set = setLine(font, line, o.size, o.spacing);
      const dx = -set.width / 2;
      const dy = -row * pitch;
      glyphs.push(...mapGlyphs(set.glyphs, (x, y) => [x + dx, y + dy]).map((g) => ({ ...g, baseline: dy })));
    });
  }
  if (o.slant) {
    const k = Math.tan((o.slant * Math.PI) / 180);
    glyphs = mapGlyphs(glyphs, (x, y) => [x + k * y, y]);
  }
  return turnAlternately(glyphs, o.alternate);
}
