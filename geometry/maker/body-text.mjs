// The request's text on the script's own bodies, as it lands on the core's products: beside the
// product it stands on the bed, on its plate when it has one; on the picture ("on") it stands on
// the body's top face and rises above the highest of the art. The core lays the text out and
// places it by the body's outline; here it is moved to clear the whole product (a tray, a clicker
// body, keycaps) and made solid.
//
// On the picture the plate (or the text without one) rises from the face itself, and the art is
// cut away under it, so that nothing hangs in the air and no two parts fill the same room.

const NEAR = 1e-4;

// The footprint of the solids: [minX, minY, maxX, maxY], and their lowest height.
function extent(solids) {
  const lo = [Infinity, Infinity, Infinity];
  const hi = [-Infinity, -Infinity, -Infinity];
  for (const s of solids) {
    if (s.isEmpty()) continue;
    const b = s.boundingBox();
    for (let k = 0; k < 3; k += 1) {
      lo[k] = Math.min(lo[k], b.min[k]);
      hi[k] = Math.max(hi[k], b.max[k]);
    }
  }
  return { lo, hi };
}

function ringsBox(rings) {
  const lo = [Infinity, Infinity];
  const hi = [-Infinity, -Infinity];
  for (const ring of rings)
    for (const [x, y] of ring) {
      lo[0] = Math.min(lo[0], x);
      lo[1] = Math.min(lo[1], y);
      hi[0] = Math.max(hi[0], x);
      hi[1] = Math.max(hi[1], y);
    }
  return { lo, hi };
}

// How far the text placed by the picture's outline moves to stand as far from the whole
// footprint, on the same side.
function besideShift(side, outline, whole) {
  const mid = (b, k) => (b.lo[k] + b.hi[k]) / 2;
  if (side === 'left') return [whole.lo[0] - outline.lo[0], mid(whole, 1) - mid(outline, 1)];
  if (side === 'top') return [mid(whole, 0) - mid(outline, 0), whole.hi[1] - outline.hi[1]];
  if (side === 'bottom') return [mid(whole, 0) - mid(outline, 0), whole.lo[1] - outline.lo[1]];
  return [whole.hi[0] - outline.hi[0], mid(whole, 1) - mid(outline, 1)];
}

/// `text`: the core's placed text {text, plate, ring, side, plateOn, plateH, textH, warnings}.
/// `made`: the builder's answer, its parts' solids changed in place (art cut under a text on the
/// picture); `seat`: where the builder put the picture's top, {face, carriers(id), shift: [x, y, z],
/// turn (degrees about z)}; `outline`: the picture's outline rings the text was placed by;
/// `color`: the body's colour. Answers the text's parts [{id, role, color, solid}] (the caller
/// frees them) and the warnings.
export function textParts(M, text, made, seat, outline, color) {
  const own = [];
  const t = (x) => {
    own.push(x);
    return x;
  };
  const out = [];
  try {
    const shape = (rings) => t(new M.CrossSection(rings, 'NonZero'));
    const slab = (s, z0, z1) => t(t(s.extrude(z1 - z0)).translate([0, 0, z0]));
    const letters = shape(text.text);
    const plate = text.plateOn && text.plate.length ? shape(text.plate) : null;
    const ring = text.ring.length ? shape(text.ring) : null;
    const add = (id, role, solid) => {
      if (!solid.isEmpty()) out.push({ id, role, color, solid: t(solid) });
    };
    if (text.side === 'on') {
      const carriers = made.parts.filter((p) => seat.carriers(p.id));
      const shift = seat.shift ?? [0, 0, 0];
      const face = seat.face + shift[2];
      const rise = Math.max(0, extent(carriers.map((p) => p.solid)).hi[2] - face);
      const place = (solid) => t(t(solid.rotate([0, 0, seat.turn ?? 0])).translate(shift));
      const standing = plate ?? letters;
      const topOfStand = seat.face + rise + (plate ? text.plateH : text.textH);
      // The column the text stands on, from the face up, in the product's frame.
      const column = place(slab(standing, seat.face, topOfStand));
      // What stands above the face gives way to the column; a part that also holds the face
      // itself (a clicky's plate with the layer a sunk picture lies in) keeps what is below.
      for (const p of carriers) {
        const b = p.solid.boundingBox();
        if (b.max[2] > face + NEAR) {
          const cut = p.solid.subtract(column);
          p.solid.delete();
          p.solid = cut;
        }
      }
      if (plate) {
        add('Chu-de', 'chude', column);
        if (ring) add('Moc-treo', 'base', place(slab(ring, seat.face, seat.face + Math.min(text.ringH ?? text.plateH, text.plateH))));
        add('Chu', 'chu', place(slab(letters, topOfStand, topOfStand + text.textH)));
      } else {
        add('Chu', 'chu', column);
      }
    } else {
      const whole = extent(made.parts.map((p) => p.solid));
      const [dx, dy] = besideShift(text.side, ringsBox(outline), whole);
      const bed = Number.isFinite(whole.lo[2]) ? whole.lo[2] : 0;
      const move = (solid) => t(solid.translate([dx, dy, 0]));
      const p = plate ? text.plateH : 0;
      if (plate) add('Chu-de', 'chude', move(slab(plate, bed, bed + text.plateH)));
      if (ring) add('Moc-treo', 'base', move(slab(ring, bed, bed + Math.min(text.ringH ?? text.plateH, text.plateH))));
      add('Chu', 'chu', move(slab(letters, bed + p, bed + p + text.textH)));
    }
    const kept = new Set(out.map((o) => o.solid));
    for (const x of own) if (!kept.has(x)) x.delete();
    return { parts: out, warnings: [...(text.warnings ?? [])] };
  } catch (e) {
    for (const x of own) x.delete();
    throw e;
  }
}
