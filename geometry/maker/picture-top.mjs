// The picture on a body's top face, shared by the bodies that carry it (clicky keycaps, straps,
// charm clickers), by the art mode as the core's products lay it: raised over the face, sunk into
// a layer over it, flush in the top layer (and the bottom one), or through the whole body.
// Millimetres; the picture's shapes are cut to the body's outline. Also the start every one of
// those builders makes.
import { Arena } from '../common/manifold-sync.mjs';

export const fmt = (v) => String(Math.round(v * 100) / 100);
// What a flush picture leaves of the body below it, and between the two layers of a picture
// flush on both faces (the core's products keep the same least core).
const MIN_FLOOR = 0.4;
const MIN_CORE = 0.3;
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

/// The picture's colours as shapes on the body's outline, enlarged by `scale` with it, each
/// [{color, index, shape}]; a later colour covers an earlier one where they overlap.
export function colourShapes(M, t, outline, regionsIn, scale = 1) {
  const regions = (regionsIn ?? []).map((r) => {
    let shape = t(new M.CrossSection(r.polygons, 'NonZero'));
    if (scale !== 1) shape = t(shape.scale(scale));
    return { color: r.color, index: r.index, shape: t(shape.intersect(outline)) };
  });
  for (let i = 0; i < regions.length; i += 1) {
    for (let j = i + 1; j < regions.length; j += 1) regions[i].shape = t(regions[i].shape.subtract(regions[j].shape));
  }
  return regions;
}

const ART_MODES = new Set(['noi', 'chim', 'phang', 'phang2', 'xuyen']);

/// The picture on a body that fills `outline` from `bottom` to `top`, by the art mode: raised
/// over the top ("noi", on the underlay with `underlay`); sunk ("chim"): a layer `artH` high over
/// the top with the picture cut out of it, so that the picture lies that deep in the body; flush
/// in the top layer ("phang"), and also in the bottom one ("phang2"); or through the whole body
/// ("xuyen"). `regions` come from colourShapes. Options: `heights` (a colour layer's own raised
/// height), `underlay` (the flush layers and the sunk layer in their own white part, as the
/// core's products have it), `floor` (the least body a flush picture leaves, mm) and `what` (the
/// body's name in a warning). Answers {parts: [{id, role, color, solid}], body(z0, z1)}: the
/// picture's parts, and the body's own solid between two heights (empty where it has none).
export function pictureLayers(M, t, outline, regions, bottom, top, v, warnings, options = {}) {
  const { heights = {}, underlay = false, floor = MIN_FLOOR, what = 'thân' } = options;
  const slab = (shape, z0, z1) => (z1 > z0 ? t(t(shape.extrude(z1 - z0)).translate([0, 0, z0])) : null);
  const parts = [];
  const add = (id, role, solid, color) => {
    if (solid && !solid.isEmpty()) parts.push({ id, role, color, solid });
  };
  const mode = ART_MODES.has(v.artMode) ? v.artMode : 'noi';
  // The body's pieces: a shape filled from a to b.
  const pieces = [];
  // The body outside the picture, without the hairline gaps and single-point touches the colours'
  // separate traces leave between them.
  const around = () => tidy(t, t(outline.subtract(regions.length ? t(M.CrossSection.union(regions.map((r) => r.shape))) : t(new M.CrossSection([])))));
  const span = top - bottom;

  if (mode === 'phang' || mode === 'phang2' || mode === 'xuyen') {
    let layer = span;
    if (mode === 'phang') {
      layer = Math.min(v.flatTop, span - floor);
      if (layer < v.flatTop) warnings.push(`Lớp màu mặt trên được thu về ${fmt(layer)} mm cho ${what} còn đáy.`);
    } else if (mode === 'phang2') {
      // Two flush layers need a core between them that holds them apart.
      const core = Math.max(floor, MIN_CORE);
      layer = Math.min(v.flatTop, (span - core) / 2);
      if (layer < v.flatTop) warnings.push(`Lớp màu mặt trên và mặt dưới được thu về ${fmt(layer)} mm cho ${what} còn lõi ${fmt(span - 2 * layer)} mm giữa hai lớp.`);
    }
    const upper = top - layer;
    const lower = mode === 'phang2' ? bottom + layer : bottom;
    const fill = around();
    pieces.push({ shape: outline, z0: lower, z1: upper });
    const flat = [[upper, top, 'Vien-ngoai']];
    if (mode === 'phang2') flat.push([bottom, lower, 'Vien-duoi']);
    for (const [z0, z1, id] of flat) {
      if (underlay) add(id, 'vien', slab(fill, z0, z1), UNDERLAY_COLOR);
      else pieces.push({ shape: fill, z0, z1 });
    }
    regions.forEach((r, i) => {
      add(`Mau-${i + 1}`, null, slab(r.shape, upper, top), r.color);
      if (mode === 'phang2') add(`Mau-${i + 1}-duoi`, null, slab(r.shape, bottom, lower), r.color);
    });
  } else if (mode === 'chim') {
    pieces.push({ shape: outline, z0: bottom, z1: top });
    const layer = around();
    if (layer.isEmpty()) warnings.push('Hoạ tiết phủ kín mặt trên nên không còn chỗ để khoét chìm; mặt trên được dựng phẳng.');
    add(underlay ? 'Vien-ngoai' : 'Mat-tren', underlay ? 'vien' : 'base', slab(layer, top, top + v.artH), underlay ? UNDERLAY_COLOR : null);
  } else {
    pieces.push({ shape: outline, z0: bottom, z1: top });
    let z = top;
    if (underlay) {
      add('Vien-ngoai', 'vien', slab(outline, top, top + v.rimH), UNDERLAY_COLOR);
      z += v.rimH;
    }
    parts.push(...raisedArt(M, t, regions, z, v, warnings, heights));
  }
  const body = (z0, z1) => {
    const cut = pieces.map((p) => slab(p.shape, Math.max(z0, p.z0), Math.min(z1, p.z1))).filter((s) => s && !s.isEmpty());
    return cut.length === 1 ? cut[0] : t(M.Manifold.union(cut));
  };
  return { parts, body };
}
