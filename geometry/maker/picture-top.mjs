// The picture on a body's top face, shared by the bodies that carry it (straps, charm clickers):
// raised over the face ("noi"), optionally on an underlay of its own colour, or laid flush into
// the face's upper layer ("phang"). Millimetres; the picture's shapes are cut to the body's outline.

const fmt = (v) => String(Math.round(v * 100) / 100);
// What a flush picture leaves of the body below it.
const MIN_FLOOR = 0.4;
const UNDERLAY_COLOR = '#ffffff';

/// Answers {parts: [{id, role, color, solid}], bodyTop, fill}: the body is solid up to `bodyTop`
/// and, from there up to `top`, only where `fill` (null when nothing) lies.
export function pictureLayers(M, t, outline, regionsIn, top, v, warnings) {
  const slab = (shape, z0, z1) => t(t(shape.extrude(z1 - z0)).translate([0, 0, z0]));
  const regions = (regionsIn ?? []).map((r) => ({
    color: r.color,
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
    return { parts, bodyTop: top - layer, fill: t(outline.subtract(covered)) };
  }
  let z = top;
  if (v.rimOn === true) {
    add('Vien-ngoai', slab(outline, top, top + v.rimH), UNDERLAY_COLOR);
    z += v.rimH;
  }
  regions.forEach((r, i) => add(`Mau-${i + 1}`, slab(r.shape, z, z + v.artH), r.color));
  return { parts, bodyTop: top, fill: null };
}
