// Small solid-making helpers over the kernel: rounded rectangles, prisms between two heights,
// chamfered and rounded tops (as hulls of stacked prisms, so only for convex outlines), and text
// outlines as cross sections.
import { textOutline } from '../common/glyphs.mjs';

/// Segments of a full circle whose chords stray at most 0.04 mm from the arc: finer than a
/// nozzle lays, and the grid's seventy slots keep the board light to cut.
export function segmentsFor(radius) {
  if (!(radius > 0.04)) return 8;
  const n = Math.ceil(Math.PI / Math.acos(1 - 0.04 / radius));
  return Math.max(8, Math.min(96, n + (n % 4 ? 4 - (n % 4) : 0)));
}

export function roundedRect(K, w, h, r, cx = 0, cy = 0) {
  const radius = Math.max(0, Math.min(r, w / 2 - 1e-3, h / 2 - 1e-3));
  if (radius < 0.01) return K.CrossSection.square([w, h], true).translate([cx, cy]);
  return K.CrossSection.square([w - 2 * radius, h - 2 * radius], true)
    .offset(radius, 'Round', 2, segmentsFor(radius))
    .translate([cx, cy]);
}

export function circle(K, r, cx = 0, cy = 0) {
  return K.CrossSection.circle(r, segmentsFor(r)).translate([cx, cy]);
}

export function prism(section, z0, z1) {
  return section.extrude(z1 - z0).translate([0, 0, z0]);
}

/// A prism whose top edge is cut at 45° by `c`. The outline must be convex.
export function chamferedTop(K, section, z0, z1, c) {
  const cut = Math.min(c, (z1 - z0) * 0.9);
  if (!(cut > 0.01)) return prism(section, z0, z1);
  const inner = section.offset(-cut, 'Round', 2, 24);
  if (inner.isEmpty()) return prism(section, z0, z1);
  return K.Manifold.hull([prism(section, z0, z1 - cut), prism(inner, z1 - 1e-3, z1)]);
}

/// A prism whose bottom edge is cut at 45° by `c`. The outline must be convex.
export function chamferedBottom(K, section, z0, z1, c) {
  const cut = Math.min(c, (z1 - z0) * 0.9);
  if (!(cut > 0.01)) return prism(section, z0, z1);
  const inner = section.offset(-cut, 'Round', 2, 24);
  if (inner.isEmpty()) return prism(section, z0, z1);
  return K.Manifold.hull([prism(inner, z0, z0 + 1e-3), prism(section, z0 + cut, z1)]);
}

/// A prism whose top edge is rounded with radius `r`, in three steps. The outline must be convex.
export function roundedTop(K, section, z0, z1, r) {
  const radius = Math.min(r, (z1 - z0) * 0.9);
  if (!(radius > 0.01)) return prism(section, z0, z1);
  const layers = [prism(section, z0, z1 - radius)];
  const steps = 3;
  for (let i = 1; i <= steps; i++) {
    const a = ((i / steps) * Math.PI) / 2;
    const inset = radius * (1 - Math.cos(a));
    const z = z1 - radius + radius * Math.sin(a);
    const ring = section.offset(-inset, 'Round', 2, 24);
    if (ring.isEmpty()) break;
    layers.push(prism(ring, z - 1e-3, z));
  }
  return K.Manifold.hull(layers);
}

/// The text as a cross section centred on (cx, cy), turned by `degrees`, with its inked size.
/// `fit` (optional) is the width the text must keep within: a wider text is scaled down.
export function textSection(K, font, text, height, { cx = 0, cy = 0, degrees = 0, fit = Infinity } = {}) {
  const outline = textOutline(font, text, height);
  if (!outline.polygons.length) return { section: null, width: 0, scale: 1 };
  let section = K.section(outline.polygons, 'NonZero');
  let scale = 1;
  if (outline.width > fit && fit > 0) {
    scale = fit / outline.width;
    section = section.scale([scale, scale]);
  }
  if (degrees) section = section.rotate(degrees);
  section = section.translate([cx, cy]);
  return { section, width: outline.width * scale, height: outline.height * scale, scale };
}

/// The outer rings of a cross section: the shape with every hole filled.
export function filled(K, section) {
  const outers = section.toPolygons().filter((ring) => signedArea(ring) > 0);
  return outers.length ? K.section(outers, 'NonZero') : section;
}

function signedArea(ring) {
  let a = 0;
  for (let i = 0, j = ring.length - 1; i < ring.length; j = i++) a += ring[j][0] * ring[i][1] - ring[i][0] * ring[j][1];
  return a / 2;
}

/// A backing plate around text: the letters grown by `width`, holes filled when asked.
export function backing(K, letters, width, fillHoles) {
  const grown = letters.offset(width, 'Round', 2, 24);
  return fillHoles ? filled(K, grown) : grown;
}
