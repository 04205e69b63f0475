// The picture on a body's top face, shared by the bodies that carry it (clicky keycaps, straps,
// charm clickers): raised over the face ("noi"), optionally on an underlay of its own colour, or
// laid flush into the face's upper layer ("phang"). Millimetres; the picture's shapes are cut to
// the body's outline. Also the start every one of those builders makes.
import { Arena } from '../common/manifold-sync.mjs';

export const fmt = (v) => String(Math.round(v * 100) / 100);
// What a flush picture leaves of the body below it.
const MIN_FLOOR = 0.4;
const UNDERLAY_COLOR = '#ffffff';

/// What a builder works with: the arena its solids live in (`t` keeps one there), a copy of the
/// values it may adjust, its warnings and parts, `add` for a part that is not empty, `slab` for a
/// shape extruded from z0 to z1 (nothing when z1 is not above z0), and `outlineOf` for the
/// shape of the given polygons, failing with `message` when it is empty.
export function starter(M, values) {
  const arena = new Arena();
  const t = (x) => arena.t(x);
  const parts = [];
  return {
    arena,
    t,
    warnings: [],
    v: { ...values },
    parts,
    add: (id, role, solid, color = null) => {
      if (!solid.isEmpty()) parts.push({ id, role, color, solid });
    },
    slab: (shape, z0, z1) => (z1 > z0 ? t(t(shape.extrude(z1 - z0)).translate([0, 0, z0])) : t(M.Manifold.union([]))),
    outlineOf: (polygons, message) => {
      const outline = t(new M.CrossSection(polygons, 'NonZero'));
      if (outline.isEmpty()) throw new Error(message);
      return outline;
    },
  };
}

// The layer height is a catalog choice written as text ("0.20").
function layerHeight(v) {
  const h = Number(v.layerH);
  return Number.isFinite(h) && h >= 0.04 && h <= 1 ? h : 0.2;
}
// Colours traced one by one meet along edges that are only nearly the same: their union can keep
// hairline gaps and shapes touching at a single point, which the mesh keeps apart but a slicer
// reads as one vertex. Closing and opening by a hair joins the gaps and parts the points.
const HAIR = 0.005;
export const tidy = (t, shape) =>
  t(t(t(shape.offset(HAIR, 'Miter')).offset(-2 * HAIR, 'Miter')).offset(HAIR, 'Miter'));
// A colour's raised height: its layer's own, never under 0.05 mm, as the core's products take it.
function colourHeight(region, v, heights) {
  const own = heights?.[`c${region.index}`];
  return typeof own === 'number' && Number.isFinite(own) ? Math.max(own, 0.05) : v.artH;
}
const snapped = (x, layer) => Math.max(Math.round(x / layer), 1) * layer;

/// The raised picture's colour parts from `z` up: each colour `artH` high, or, with `layerBand`,
/// the colours stacked in tiers of whole layers (the larger area lower) so that each height band
/// holds one colour; without `bandCore` a band spreads under the tiers above it, with it the
/// base colour ("Mau-<i>-loi", the body's colour) fills the art under each colour's top
/// `bandCap`. Without bands a colour stands at its own height in `heights` (by layer key "c<palette
/// index>", as the colour layers set it) or else `artH`. Answers [{id, role, color, solid}].
export function raisedArt(M, t, regions, z, v, warnings, heights = {}) {
  const slab = (shape, z0, z1) => t(t(shape.extrude(z1 - z0)).translate([0, 0, z0]));
  const out = [];
  const add = (id, role, solid, color) => {
    if (!solid.isEmpty()) out.push({ id, role, color, solid });
  };
  const shown = regions.map((r, i) => ({ ...r, id: `Mau-${i + 1}` })).filter((r) => !r.shape.isEmpty());
  if (v.layerBand !== true || shown.length === 0) {
    regions.forEach((r, i) => add(`Mau-${i + 1}`, null, slab(r.shape, z, z + colourHeight(r, v, heights)), r.color));
    return out;
  }
  const layer = layerHeight(v);
  const core = v.bandCore === true;
  const cap = snapped(v.bandCap, layer);
  let rise = Math.max(Math.round(v.layerStep), 1) * layer;
  if (core) rise = Math.max(rise, cap);
  const asked = snapped(v.artH, layer);
  const tiers = shown.map((r) => ({ r, area: r.shape.area() })).sort((a, b) => b.area - a.area);
  let below = 0;
  tiers.forEach((tier, k) => {
    tier.bottom = below;
    tier.top = k === 0 ? asked : Math.max(asked, below + rise);
    below = tier.top;
  });
  if (tiers.length > 1) {
    warnings.push(`Tách tầng cao: ${tiers.length} màu được xếp thành từng tầng, mỗi tầng cao hơn tầng dưới ít nhất ${fmt(rise)} mm (bội số lớp in ${fmt(layer)} mm), nên hoạ tiết cao nhất lên ${fmt(below)} mm.`);
  }
  // From the top tier down, each band's shape growing by its own colour.
  let above = null;
  for (let k = tiers.length - 1; k >= 0; k -= 1) {
    const { r, bottom, top } = tiers[k];
    if (core) {
      const capBottom = Math.max(top - cap, 0);
      add(r.id, null, slab(r.shape, z + capBottom, z + top), r.color);
      if (capBottom > 0.005) add(`${r.id}-loi`, 'base', slab(r.shape, z, z + capBottom), null);
    } else {
      above = above ? tidy(t, t(above.add(r.shape))) : r.shape;
      add(r.id, null, slab(above, z + bottom, z + top), r.color);
    }
  }
  return out.reverse();
}

/// Answers {parts: [{id, role, color, solid}], bodyTop, fill}: the body is solid up to `bodyTop`
/// and, from there up to `top`, only where `fill` (null when nothing) lies.
export function pictureLayers(M, t, outline, regionsIn, top, v, warnings, heights = {}) {
  const slab = (shape, z0, z1) => t(t(shape.extrude(z1 - z0)).translate([0, 0, z0]));
  const regions = (regionsIn ?? []).map((r) => ({
    color: r.color,
    index: r.index,
    shape: t(t(new M.CrossSection(r.polygons, 'NonZero')).intersect(outline)),
  }));
  // A later colour covers an earlier one where they overlap.
  for (let i = 0; i < regions.length; i += 1) {
    for (let j = i + 1; j < regions.length; j += 1) regions[i].shape = t(regions[i].shape.subtract(regions[j].shape));
  }
  const parts = [];
  const add = (id, solid, color) => {
    if (!solid.isEmpty()) parts.push({ id, role: null, color, solid });
  };
  let artMode = v.artMode;
  if (artMode !== 'noi' && artMode !== 'phang') {
    warnings.push('Hoạ tiết được in nổi; kiểu hoạ tiết đã chọn chưa dựng cho thân này.');
    artMode = 'noi';
  }
  if (artMode === 'phang') {
    const layer = Math.min(v.flatTop, top - MIN_FLOOR);
    if (layer < v.flatTop) warnings.push(`Lớp màu mặt trên được thu về ${fmt(layer)} mm cho thân còn đáy.`);
    const covered = regions.length ? t(M.CrossSection.union(regions.map((r) => r.shape))) : t(new M.CrossSection([]));
    regions.forEach((r, i) => add(`Mau-${i + 1}`, slab(r.shape, top - layer, top), r.color));
    return { parts, bodyTop: top - layer, fill: tidy(t, t(outline.subtract(covered))) };
  }
  let z = top;
  if (v.rimOn === true) {
    add('Vien-ngoai', slab(outline, top, top + v.rimH), UNDERLAY_COLOR);
    z += v.rimH;
  }
  parts.push(...raisedArt(M, t, regions, z, v, warnings, heights));
  return { parts, bodyTop: top, fill: null };
}
