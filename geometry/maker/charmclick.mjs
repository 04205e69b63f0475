// The charm clicker: a thick charm of the picture whose flat foot carries a dovetail groove,
// and the clicker body it slides onto: a bar with a row of key-switch sockets, the matching
// dovetail tail on its end, a textured grip on its sides, and a keycap for each socket with a
// raised letter. The groove opens at the charm's bottom, so the charm is lowered onto the tail
// until the groove's closed top rests on it.
//
// Millimetres, z up, the picture's centre at x = y = 0; the charm's foot faces -y and the body
// runs from it towards -y. Every solid is returned as its own part, named by its part id (the
// keycaps together, their letters together). Nothing here reads the request: `values` are
// resolved control values.
import { colourShapes, fmt, pictureLayers, starter } from './picture-top.mjs';

// Behind the groove the foot keeps this much charm.
const FOOT_WALL = 1.6;
// The shortest groove worth cutting.
const MIN_GROOVE = 1;
// The least wall beside the groove and above it.
const MIN_WALL = 1.2;
// How far the body stands apart from the charm when they are printed.
const PRINT_GAP = 6;
// The sample switch: a 14 mm plate hole in a 1.5 mm plate, the clips and body below it.
const PLATE_HOLE = 14;
const PLATE_T = 1.5;
const CAVITY = 15.2;
const CAVITY_D = 8.5;
const FLOOR_MIN = 2;
// The keycap: footprint, height, top, wall, and the cross socket that takes the switch stem.
const CAP = 18;
const CAP_H = 8;
const CAP_TOP = 1.6;
const CAP_WALL = 1.2;
const STEM_D = 5.5;
const CROSS_L = 4.1 + 0.05;
const CROSS_W = 1.2 + 0.05;
const SEGMENTS = 48;
// The least ring of the hanging ring left around its hole.
const RING_WALL = 0.6;
// Thinner than this, what the hanging ring adds beside the charm is a sliver of the closing, no ring.
const SLIVER = 0.05;
// The plain body that "mau" stands in for has three sockets.
const SAMPLE_SOCKETS = 3;

// The hanging ring on the charm, as a keychain's: an annulus on the ray from the charm's centre at
// `ringAngle`, reaching `ringOverlap` into it past the last of the charm met on that ray, joined to
// it by a bridge where the two come close, `ringH` high (the charm's height at 0). The foot the
// clicker body slides onto must stay free: a ring there goes to the top instead. Answers
// {solid, hole} or null without a ring (with `ringTren` "chu" the text's plate carries it).
function hangingRing(M, t, v, outline, foot, warnings) {
  if (v.ringOn !== true) return null;
  if (v.ringTren === 'chu') return null;
  const slab = (shape, z0, z1) => t(t(shape.extrude(z1 - z0)).translate([0, 0, z0]));
  const R = v.ringOuterD / 2;
  let r = v.ringInnerD / 2;
  if (r > R - RING_WALL) {
    r = Math.max(R - RING_WALL, 0.5);
    warnings.push(`Ø lỗ móc được thu về ${fmt(2 * r)} mm cho gờ móc còn ${fmt(RING_WALL)} mm.`);
  }
  // The charm's centre of area.
  let a = 0;
  let mx = 0;
  let my = 0;
  for (const ring of outline.toPolygons())
    ring.forEach(([x0, y0], i) => {
      const [x1, y1] = ring[(i + 1) % ring.length];
      const c = x0 * y1 - x1 * y0;
      a += c;
      mx += (x0 + x1) * c;
      my += (y0 + y1) * c;
    });
  const centre = [mx / (3 * a), my / (3 * a)];
  const place = (angle) => {
    // How far the charm reaches from its centre in that direction: turned onto +x, a thin strip.
    const turned = t(t(outline.translate([-centre[0], -centre[1]])).rotate(-angle));
    const strip = t(turned.intersect(t(t(M.CrossSection.square([1e4, 0.02], false)).translate([0, -0.01]))));
    const last = strip.isEmpty() ? 0 : Math.max(strip.bounds().max[0], 0);
    const o = Math.min(v.ringOverlap, Math.max(R - r - RING_WALL, 0));
    const rad = (angle * Math.PI) / 180;
    const at = last + R - o;
    return [centre[0] + at * Math.cos(rad), centre[1] + at * Math.sin(rad)];
  };
  let c = place(v.ringAngle);
  // The foot's face and what stands below it (the clicker body, its keycaps beside it).
  const onFoot = ([x, y]) => y - R < foot.y0 + foot.footDepth && Math.abs(x - foot.cx) < foot.reach + R + PRINT_GAP + CAP;
  if (onFoot(c)) {
    c = place(90);
    warnings.push(`Lỗ móc ở ${fmt(v.ringAngle)}° vướng chân ngàm của charm nên được dời lên trên (90°).`);
  }
  const disc = (d) => t(t(M.CrossSection.circle(d, SEGMENTS)).translate(c));
  const joined = t(outline.add(disc(R)));
  const k = Math.max(0.8, 0.38 * R);
  const closed = t(t(joined.offset(k, 'Round', 2, SEGMENTS)).offset(-k, 'Round', 2, SEGMENTS));
  const grown = t(joined.add(t(closed.intersect(disc(2.6 * R)))));
  const hole = disc(r);
  // The closing's rounded offsets come back to the charm's outline only to within their arc
  // tolerance, so what the ring adds also holds hair-thin slivers along the outline, which would
  // become zero-volume walls of the ring's part. An opening a little wider than that tolerance
  // takes them off and leaves the ring and its bridge as they are.
  const rough = t(t(grown.subtract(outline)).subtract(hole));
  const added = t(t(rough.offset(-SLIVER, 'Miter', 2)).offset(SLIVER, 'Miter', 2));
  if (added.isEmpty()) return null;
  const h = v.ringH > 0.05 ? Math.min(v.ringH, foot.H) : foot.H;
  return { solid: slab(added, 0, h), hole: slab(hole, -1, foot.H + 50) };
}

/// `picture`: {outline, regions: [{color, polygons}]}; `glyphs`: {size, list: [{name, regions:
/// [{outer, holes}]}]}, the letters of `ccChu` set at capital height `size`, or null.
/// Answers {parts: [{id, role, color, solid}], warnings, values, layout: {...}}.
export function buildCharmClick(M, values, picture, glyphs) {
  const { arena, t, warnings, v, parts, add, slab, outlineOf } = starter(M, values);
  try {
    const picOutline = outlineOf(picture.outline, 'Charm clicker cần hình dáng charm.');
    const rect = (x0, y0, x1, y1) => t(t(M.CrossSection.square([x1 - x0, y1 - y0])).translate([x0, y0]));
    const ho = v.ccHo;
    // A groove under a millimetre holds nothing: the charm grows to take one.
    const thinnest = MIN_GROOVE + ho + MIN_WALL;
    if (v.baseH < thinnest) {
      v.baseH = thinnest;
      warnings.push(`Charm được làm dày lên ${fmt(thinnest)} mm cho có chỗ khoét rãnh ngàm.`);
    }
    const H = v.baseH;
    const cx = v.ccOffX;

    // The dovetail holds only when its bottom is wider than its mouth.
    if (v.ccDay <= v.ccMieng) {
      v.ccDay = v.ccMieng + 1;
      warnings.push(`Đáy rãnh phải rộng hơn miệng rãnh mới giữ được charm; rộng đáy rãnh được nới lên ${fmt(v.ccDay)} mm.`);
    }
    const faceMin = v.ccDay + 2 * ho + 2 * MIN_WALL;
    if (v.ccPhang < faceMin) {
      v.ccPhang = faceMin;
      warnings.push(`Mặt áp thân được nới lên ${fmt(faceMin)} mm cho còn vách hai bên rãnh.`);
    }
    if (v.ccCao + ho > H - MIN_WALL) {
      v.ccCao = H - MIN_WALL - ho;
      warnings.push(`Cao rãnh được thu về ${fmt(v.ccCao)} mm cho charm dày ${fmt(H)} mm còn nóc trên rãnh.`);
    }

    // The tail stands on the body's end: no taller than the body.
    const bodyH = Math.max(v.ccCaoThan, PLATE_T + CAVITY_D + FLOOR_MIN);
    if (v.ccThan !== false && v.ccCao > bodyH) {
      v.ccCao = bodyH;
      warnings.push(`Cao rãnh được thu về ${fmt(bodyH)} mm, bằng chiều cao thân clicker.`);
    }

    // The charm: the picture with a flat foot as wide as the face against the body.
    const y0 = picOutline.bounds().min[1];
    const footDepth = v.ccSau + ho + FOOT_WALL;
    const outline = t(picOutline.add(rect(cx - v.ccPhang / 2, y0, cx + v.ccPhang / 2, y0 + footDepth)));
    // The dovetail from the foot's face inwards; the groove's outline reaches `lead` out of the
    // face so that the cut leaves no sliver there.
    const dovetail = (mouth, bottom, depth, lead) => t(new M.CrossSection([[
      ...(lead > 0 ? [[cx - mouth / 2, y0 - lead], [cx + mouth / 2, y0 - lead]] : []),
      [cx + mouth / 2, y0], [cx + bottom / 2, y0 + depth], [cx - bottom / 2, y0 + depth], [cx - mouth / 2, y0],
    ]]));
    const ring = hangingRing(M, t, v, picOutline, { cx, y0, footDepth, H, reach: Math.max(v.ccPhang, v.ccThan !== false ? v.ccRong : 0) / 2 }, warnings);
    const grooveTop = v.ccCao + ho;
    const groove = slab(dovetail(v.ccMieng + 2 * ho, v.ccDay + 2 * ho, v.ccSau + ho, 1), -1, grooveTop);
    const top = pictureLayers(M, t, outline, colourShapes(M, t, outline, picture.regions), 0, H, v, warnings, { heights: picture.heights, underlay: v.rimOn === true });
    // The groove's layer, and the charm above it; a flush or through picture, and a bottom copy,
    // reach down into the groove's layer, so every charm part there is cut by the groove.
    const cut = (solid) => (solid.boundingBox().min[2] < grooveTop ? t(solid.subtract(groove)) : solid);
    add('De-ngam', 'base', cut(top.body(0, grooveTop)));
    add('De', 'base', top.body(grooveTop, H));
    for (const p of top.parts) add(p.id, p.role, cut(p.solid), p.color);
    if (ring) {
      // The ring's hole goes through the charm wherever the ring reaches into it.
      for (const p of parts) p.solid = t(p.solid.subtract(ring.hole));
      add('Moc-treo', 'base', ring.solid);
    }

    let layout = { y0, grooveTop, sockets: 0 };
    if (v.ccThan !== false) {
      const letters = Array.from(String(v.ccChu ?? '')).filter((c) => c.trim() !== '');
      let count;
      if (v.ccKieuThan === 'mau') {
        count = SAMPLE_SOCKETS;
        warnings.push(`Thân mẫu chưa có sẵn; thân được dựng theo thông số với ${SAMPLE_SOCKETS} hốc.`);
      } else {
        count = v.ccTheoChu !== false && letters.length > 0 ? letters.length : Math.round(v.ccSoHoc);
      }
      if (letters.length > count) warnings.push(`Thân có ${count} hốc nên chỉ ${count} chữ đầu được in lên keycap.`);
      const W = v.ccRong;
      let Hb = v.ccCaoThan;
      if (Hb < PLATE_T + CAVITY_D + FLOOR_MIN) {
        Hb = PLATE_T + CAVITY_D + FLOOR_MIN;
        warnings.push(`Thân được nâng lên ${fmt(Hb)} mm cho đủ sâu hốc switch.`);
      }
      const pitch = v.ccBuoc;
      const L = count * pitch;
      const ys = Array.from({ length: count }, (_, i) => y0 - pitch * (i + 0.5));

      // The bar, its long edges rounded, laid along -y from the charm's foot: the profile in
      // (x, z) extruded along z and turned so that z runs towards -y.
      const bo = Math.min(v.ccBoMep, W / 2 - 0.5, Hb / 2 - 0.5);
      let profile = rect(-W / 2, 0, W / 2, Hb);
      if (bo > 0) profile = t(t(profile.offset(-bo, 'Square')).offset(bo, 'Round', 2, SEGMENTS));
      let bar = t(t(t(profile.extrude(L)).rotate([90, 0, 0])).translate([cx, y0, 0]));

      // The grip on both long sides, kept clear of the rounded edges and the ends.
      const gonSau = v.ccGonSau;
      const gp = v.ccGonBuoc;
      const band = Math.max(bo, 1);
      const cutters = [];
      const box = (sx, sy, sz, at) => t(t(M.Manifold.cube([sx, sy, sz], true)).translate(at));
      const sides = [cx - W / 2, cx + W / 2];
      const bandH = Hb - 2 * band;
      const bandL = L - 2;
      const yMid = y0 - L / 2;
      if (v.ccVach && v.ccVach !== 'tron' && bandH > 0 && bandL > 0) {
        if (v.ccVach === 'song') {
          // Round flutes, upright, side by side along the bar.
          const r = Math.max(gp / 2, gonSau);
          for (const sx of sides) {
            for (let y = y0 - 1 - gp / 2; y > y0 - L + 1; y -= gp) {
              cutters.push(t(t(M.Manifold.cylinder(bandH, r, r, SEGMENTS, true)).translate([sx + Math.sign(sx - cx) * (r - gonSau), y, Hb / 2])));
            }
          }
        } else {
          // Grooves drawn on the side as seen from +x, in (y, z), then pressed gonSau into both
          // sides: upright, lengthwise, one diagonal, or both for the diamonds.
          const strips = [];
          const reach = 2 * (bandL + bandH);
          const strip = (angle, at) => t(t(t(M.CrossSection.square([reach, gp / 2], true)).rotate(angle)).translate(at));
          const n = Math.ceil(reach / gp);
          const angles = { doc: [90], ngang: [0], cheo: [45], kimcuong: [45, -45] }[v.ccVach] ?? [90];
          for (const a of angles) {
            // Neighbouring grooves sit gp apart across their length.
            const step = gp / Math.abs(a === 0 ? 1 : Math.sin((a * Math.PI) / 180));
            for (let k = -n; k <= n; k += 1) strips.push(a === 0 ? strip(a, [yMid, Hb / 2 + k * gp]) : strip(a, [yMid + k * step, Hb / 2]));
          }
          const pattern = t(t(M.CrossSection.union(strips)).intersect(t(t(M.CrossSection.square([bandL, bandH], true)).translate([yMid, Hb / 2]))));
          // (y, z, depth) extruded along z goes to (depth, y, z).
          const pressed = t(t(t(pattern.extrude(2 * gonSau)).translate([0, 0, -gonSau])).transform([0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1]));
          for (const sx of sides) cutters.push(t(pressed.translate([sx, 0, 0])));
        }
      }
      if (cutters.length > 0) {
        const within = box(W + 2 * gonSau + 2, bandL, bandH, [cx, yMid, Hb / 2]);
        bar = t(bar.subtract(t(t(M.Manifold.union(cutters)).intersect(within))));
      }

      // The sockets: the plate hole the switch clips into and the room below for its body.
      const pockets = [];
      for (const y of ys) {
        pockets.push(box(PLATE_HOLE, PLATE_HOLE, PLATE_T + 2, [cx, y, Hb - PLATE_T / 2 + 1]));
        pockets.push(box(CAVITY, CAVITY, CAVITY_D, [cx, y, Hb - PLATE_T - CAVITY_D / 2]));
      }
      if (pockets.length > 0) bar = t(bar.subtract(t(M.Manifold.union(pockets))));

      // The tail slides into the groove; apart, the body stands off the charm for printing.
      const tail = slab(dovetail(v.ccMieng, v.ccDay, v.ccSau, 0), 0, v.ccCao);
      const dy = v.ccLapRap === true ? 0 : -(PRINT_GAP + v.ccSau);
      add('Than-clicker', 'base', t(bar.translate([0, dy, 0])));
      add('Than-dau-ngam', 'base', t(tail.translate([0, dy, 0])));
      layout = { ...layout, sockets: count, bodyH: Hb, length: L, dy };

      if (v.ccPhim !== false) {
        // The keycaps stand on their skirts in a row beside the body, each over its socket.
        const capX = cx + W / 2 + PRINT_GAP + CAP / 2;
        const caps = [];
        const marks = [];
        const square = (s) => t(M.CrossSection.square([s, s], true));
        const outer = t(t(square(CAP).offset(-1.5, 'Square')).offset(1.5, 'Round', 2, SEGMENTS));
        const cross = t(M.CrossSection.union(t(M.CrossSection.square([CROSS_L, CROSS_W], true)), t(M.CrossSection.square([CROSS_W, CROSS_L], true))));
        const stem = t(t(M.CrossSection.circle(STEM_D / 2, SEGMENTS)).subtract(cross));
        const shell = t(M.Manifold.union([
          slab(t(outer.subtract(t(outer.offset(-CAP_WALL, 'Round')))), 0, CAP_H - CAP_TOP),
          slab(outer, CAP_H - CAP_TOP, CAP_H),
          slab(stem, 1, CAP_H - CAP_TOP),
        ]));
        const byName = new Map((glyphs?.list ?? []).map((g) => [g.name, g]));
        const scale = glyphs?.size > 0 ? v.ccChuCo / glyphs.size : 1;
        const room = CAP - 2 * CAP_WALL;
        ys.forEach((y, i) => {
          caps.push(t(shell.translate([capX, y + dy, 0])));
          const ch = letters[i];
          if (!ch) return;
          const glyph = byName.get(ch);
          if (!glyph) {
            warnings.push(`Không có nét chữ “${ch}”; keycap để trơn.`);
            return;
          }
          let shape = t(M.CrossSection.union(glyph.regions.map((r) => t(new M.CrossSection([r.outer, ...r.holes], 'EvenOdd')))));
          shape = t(shape.scale(scale));
          if (v.ccHuongChu === 'doc') shape = t(shape.rotate(-90));
          const b = shape.bounds();
          const big = Math.max(b.max[0] - b.min[0], b.max[1] - b.min[1]);
          if (big > room) {
            shape = t(shape.scale(room / big));
            warnings.push(`Chữ “${ch}” được thu nhỏ cho vừa mặt keycap.`);
          }
          const c = shape.bounds();
          shape = t(shape.translate([capX - (c.min[0] + c.max[0]) / 2, y + dy - (c.min[1] + c.max[1]) / 2]));
          marks.push(slab(shape, CAP_H, CAP_H + v.ccChuCao));
        });
        if (caps.length) add('Keycap', 'base', t(M.Manifold.union(caps)));
        if (marks.length) add('Keycap-chu', null, t(M.Manifold.union(marks)));
        layout = { ...layout, capX, capH: CAP_H };
      }
    }
    arena.free(parts.map((p) => p.solid));
    return { parts, warnings, values: v, layout, seat: { face: H } };
  } catch (e) {
    arena.free();
    throw e;
  }
}
