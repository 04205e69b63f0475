// The strap body: the picture's outline as a thick body with a tube through it for a strap or
// a band to thread through, the picture on top. The tube runs across the body at a chosen angle,
// height and sideways offset; a slot stretches it for a flat strap (side by side) or a doubled
// one (one strand over the other); its ends are chamfered where it leaves the body.
//
// Millimetres, z up, the picture's centre at x = y = 0. The body is split at the tube's centre
// into the parts below and above it; every solid is returned as its own part, named by its part
// id. Nothing here reads the request: `values` are resolved control values.
import { colourShapes, fmt, pictureLayers, starter } from './picture-top.mjs';

// What the body keeps above and below the tube: the two walls make the 0.8 mm that a tube
// stretched upright needs on top of its diameter and slot.
const MIN_WALL = 0.4;
// The narrowest tube still worth cutting.
const MIN_HOLE = 1;

/// `picture`: {outline, regions: [{color, polygons}]} in millimetres. Answers
/// {parts: [{id, role, color, solid}], warnings, values, tube: {d, slot, z, exits} | null}.
export function buildStrap(M, values, picture) {
  const { arena, t, warnings, v, parts, add, slab, outlineOf } = starter(M, values);
  try {
    const outline = outlineOf(picture.outline, 'Dây đeo cần hình dáng thân.');
    const H = v.baseH;
    const upright = v.strapSlotDir === 'doc';

    // The tube must leave a wall above and below it: a stretched-upright slot gives up its
    // length first, then the diameter shrinks; then its centre moves into the body.
    let d = v.strapD;
    let slot = Math.max(v.strapSlot, 0);
    const room = H - 2 * MIN_WALL;
    if (upright && d + slot > room && slot > 0) {
      slot = Math.max(room - d, 0);
      warnings.push(`Độ kéo dài lỗ được thu về ${fmt(slot)} mm cho thân dày ${fmt(H)} mm còn vách trên và dưới lỗ.`);
    }
    if (d > room) {
      d = room;
      if (d >= MIN_HOLE) warnings.push(`Ø lỗ luồn dây được thu về ${fmt(d)} mm cho vừa thân dày ${fmt(H)} mm.`);
    }
    const half = d / 2 + (upright ? slot / 2 : 0);
    let z = v.strapZ;
    const zLo = MIN_WALL + half;
    const zHi = H - MIN_WALL - half;
    if (d >= MIN_HOLE && (z < zLo || z > zHi)) {
      z = Math.min(Math.max(z, zLo), zHi);
      warnings.push(`Cao độ tâm lỗ được dời về ${fmt(z)} mm cho lỗ nằm trong thân.`);
    }

    // Where the tube's centre line leaves the body: the outline turned onto the tube's axis,
    // cut along that line.
    const along = (shape) => {
      const turned = t(t(shape.rotate(-v.strapAngle)).translate([0, -v.strapOff]));
      const strip = t(turned.intersect(t(M.CrossSection.square([1e4, 0.02], true))));
      return strip.isEmpty() ? null : [strip.bounds().min[0], strip.bounds().max[0]];
    };
    let exits = d >= MIN_HOLE ? along(outline) : null;
    if (d < MIN_HOLE) warnings.push(`Thân dày ${fmt(H)} mm quá mỏng cho lỗ luồn dây; lỗ đã bỏ.`);
    else if (!exits) warnings.push(`Lỗ dời ${fmt(v.strapOff)} mm khỏi tâm thì nằm ngoài thân; lỗ đã bỏ.`);

    let hole = null;
    if (exits) {
      // The tube's cross-section, in the plane across it: u is height (down), w sideways.
      const seg = Math.max(Math.round(v.strapSeg), 6);
      const disc = (at) => t(t(M.CrossSection.circle(d / 2, seg)).translate(at));
      const profile = slot > 0
        ? t(M.CrossSection.hull([disc(upright ? [-slot / 2, 0] : [0, -slot / 2]), disc(upright ? [slot / 2, 0] : [0, slot / 2])]))
        : disc([0, 0]);
      // Extruded along z, then turned so that z runs along x: (u, w, z) goes to (z, w, -u).
      const run = (shape, x0, x1) => t(t(t(shape.extrude(x1 - x0)).translate([0, 0, x0])).rotate([0, 90, 0]));
      const [x0, x1] = exits;
      const pieces = [run(profile, x0 - 1, x1 + 1)];
      const cham = Math.min(v.strapCham, (x1 - x0) / 2);
      if (cham > 0) {
        const grown = t(profile.offset(cham, 'Round', 2, seg));
        pieces.push(t(M.Manifold.hull([run(grown, x1, x1 + 1), run(profile, x1 - cham, x1 + 1)])));
        pieces.push(t(M.Manifold.hull([run(grown, x0 - 1, x0), run(profile, x0 - 1, x0 + cham)])));
      }
      hole = t(t(t(M.Manifold.union(pieces)).translate([0, v.strapOff, z])).rotate([0, 0, v.strapAngle]));
    }
    const drill = (solid) => (hole ? t(solid.subtract(hole)) : solid);

    const top = pictureLayers(M, t, outline, colourShapes(M, t, outline, picture.regions), 0, H, v, warnings, { heights: picture.heights, underlay: v.rimOn === true });
    const split = exits ? z : H / 2;
    add('Than-duoi', 'base', drill(top.body(0, split)));
    add('Than-tren', 'base', drill(top.body(split, H)));
    // A flush or through picture's layers may reach down to the tube.
    for (const p of top.parts) add(p.id, p.role, drill(p.solid), p.color);

    // The whole object turned on the bed.
    if (v.rotObj) for (const part of parts) part.solid = t(part.solid.rotate([0, 0, v.rotObj]));
    arena.free(parts.map((p) => p.solid));
    return { parts, warnings, values: v, tube: exits ? { d, slot, z, exits } : null, seat: { face: H, turn: v.rotObj || 0 } };
  } catch (e) {
    arena.free();
    throw e;
  }
}
