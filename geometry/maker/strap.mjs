// The strap body: the picture's outline as a thick body with a tube through it for a strap or
// a band to thread through, the picture on top. The tube runs across the body at a chosen angle,
// height and sideways offset; a slot stretches it for a flat strap (side by side) or a doubled
// one (one strand over the other); its ends are chamfered where it leaves the body. Built from
// the text instead ("chu"), the body hugs the letters, which stand raised on it.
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

// What the tube keeps beside it along the spine of a body built from letters.
const SPINE_WALL = 1;
const SEGMENTS = 48;
// The widest welding tried before the letters' outline is closed round them whole.
const MOST_WELD = 16;

// The body hugging the letters: the text's plate, or the letters grown by the plate's width;
// both moved so that the body is centred, as a picture's outline is. Answers [hug, letters].
function hugOf(M, t, letters) {
  const shape = t(new M.CrossSection(letters.rings, 'NonZero'));
  const hug = letters.plate?.length ? t(new M.CrossSection(letters.plate, 'NonZero')) : t(shape.offset(letters.grow, 'Round', 2, SEGMENTS));
  if (hug.isEmpty()) throw new Error('Dây đeo cần hình dáng thân.');
  const b = hug.bounds();
  const at = [-(b.min[0] + b.max[0]) / 2, -(b.min[1] + b.max[1]) / 2];
  return [t(hug.translate(at)), t(shape.translate(at))];
}

// A body of letters that stand apart (a second line, a mark above a letter off the spine) is
// welded into one: closed by the least radius that joins it, or by its hull past MOST_WELD.
function oneBody(M, t, outline, warnings) {
  const count = (shape) => shape.decompose().map((p) => t(p)).length;
  if (count(outline) <= 1) return outline;
  const closed = (r) => t(t(outline.offset(r, 'Round', 2, SEGMENTS)).offset(-r, 'Round', 2, SEGMENTS));
  let hi = 0.5;
  while (hi <= MOST_WELD && count(closed(hi)) > 1) hi *= 2;
  if (hi > MOST_WELD) {
    warnings.push('Các nét chữ cách nhau quá xa nên thân dây đeo được lấp kín quanh cả dòng chữ cho liền một khối.');
    return t(outline.hull());
  }
  let lo = hi / 2;
  for (let i = 0; i < 8; i += 1) {
    const mid = (lo + hi) / 2;
    if (count(closed(mid)) > 1) lo = mid;
    else hi = mid;
  }
  warnings.push(`Các nét chữ rời nhau được hàn liền (bo ${fmt(hi)} mm) cho thân dây đeo liền một khối.`);
  return closed(hi);
}

/// `picture`: {outline, regions: [{color, polygons}]} in millimetres, or, for a body built from
/// letters, {letters: {rings, plate (the text's plate rings, or null), grow, height}}: the body
/// hugs the letters (their plate, or the letters grown by `grow`) and they stand `height` over
/// its top. Answers
/// {parts: [{id, role, color, solid}], warnings, values, tube: {d, slot, z, exits} | null}.
export function buildStrap(M, values, picture) {
  const { arena, t, warnings, v, parts, add, slab, outlineOf } = starter(M, values);
  try {
    const letters = picture.letters ?? null;
    const [hug, lettering] = letters ? hugOf(M, t, letters) : [null, null];
    let outline = hug ?? outlineOf(picture.outline, 'Dây đeo cần hình dáng thân.');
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
    if (letters) {
      // Thin strokes would leave the tube no wall beside it, and the gaps between the letters
      // none at all: a spine along the tube carries it from the first letter to the last.
      if (exits) {
        const [x0, x1] = exits;
        const w = (upright ? d : d + slot) + 2 * SPINE_WALL;
        if (x1 - x0 > w) {
          const capsule = t(t(t(M.CrossSection.square([x1 - x0 - w, 0.01], true)).offset(w / 2, 'Round', 2, SEGMENTS)).translate([(x0 + x1) / 2, 0]));
          outline = t(outline.add(t(t(capsule.translate([0, v.strapOff])).rotate(v.strapAngle))));
        }
      }
      outline = oneBody(M, t, outline, warnings);
      if (exits) exits = along(outline);
    }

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

    const top = pictureLayers(M, t, outline, letters ? [] : colourShapes(M, t, outline, picture.regions), 0, H, v, warnings, { heights: picture.heights, underlay: v.rimOn === true });
    const split = exits ? z : H / 2;
    add('Than-duoi', 'base', drill(top.body(0, split)));
    add('Than-tren', 'base', drill(top.body(split, H)));
    // A flush or through picture's layers may reach down to the tube.
    for (const p of top.parts) add(p.id, p.role, drill(p.solid), p.color);
    // The letters stand on the body's top (on the underlay when there is one).
    if (letters) {
      const z0 = H + (v.rimOn === true ? v.rimH : 0);
      add('Chu', 'chu', slab(lettering, z0, z0 + letters.height));
    }

    // The whole object turned on the bed.
    if (v.rotObj) for (const part of parts) part.solid = t(part.solid.rotate([0, 0, v.rotObj]));
    arena.free(parts.map((p) => p.solid));
    return { parts, warnings, values: v, tube: exits ? { d, slot, z, exits } : null, seat: { face: H, turn: v.rotObj || 0 } };
  } catch (e) {
    arena.free();
    throw e;
  }
}
