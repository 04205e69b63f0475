// The board itself: the slab with its corners and chamfered edge, the face layer and the session
// layers over it, the period grid of card slots with their joints, and the hanging holes. Other
// pieces add their pockets (`ctx.pocket`: a placed outline and the floor it goes down to) before
// the board is made. Coordinates: x from the left edge, y from the top edge downwards (negative),
// z from the back of the board.
import { chamferedTop, circle, prism, roundedRect } from './shapes.mjs';

const FLOOR_MIN = 0.8;

/// Depth of a pocket cut into the face, kept so that `FLOOR_MIN` of board stays under it.
export function pocketDepth(ctx, wanted, what) {
  const most = Math.max(0.2, ctx.top - FLOOR_MIN);
  if (wanted <= most) return wanted;
  ctx.warn(`${what} sâu ${num(wanted)} mm nhưng bảng chỉ dày ${num(ctx.top)} mm: giảm còn ${num(most)} mm.`);
  return most;
}

export function num(v) {
  return String(Math.round(v * 100) / 100).replace('.', ',');
}

/// The slots of the period grid, one per column and row of every session in use.
export function gridSlots(ctx) {
  const { s, L } = ctx;
  const slots = [];
  L.blocks.forEach((block, session) => {
    block.rows.forEach((rowTop, row) => {
      L.columns.forEach((left, day) => {
        slots.push({ session, row, day, cx: left + s.o.dai / 2, cy: rowTop - s.o.rong / 2 });
      });
    });
  });
  return slots;
}

function studPositions(ctx) {
  const { s } = ctx;
  const lego = s.ngam.lego;
  const n = lego.soNut >= 2 ? 2 : 1;
  if (lego.soNut !== 1 && lego.soNut !== 2) ctx.warn(`Số nút lego ${num(lego.soNut)} không dùng được: dùng ${n} nút.`);
  let pitch = n === 2 ? lego.buoc : 0;
  const room = s.o.dai / 2 - lego.duongKinh / 2 - 0.5;
  if (pitch / 2 > room) {
    pitch = Math.max(0, room * 2);
    ctx.warn(`Bước nút lego ${num(lego.buoc)} mm không vừa ô dài ${num(s.o.dai)} mm: giảm còn ${num(pitch)} mm.`);
  }
  return n === 2 ? [-pitch / 2, pitch / 2] : [0];
}

/// The joint of the slots and cards, decided once so the board and the cards agree.
export function jointPlan(ctx) {
  const { s } = ctx;
  const depth = pocketDepth(ctx, s.o.sau, 'Ô gắn thẻ');
  const floor = ctx.top - depth;
  const plan = { kind: s.ngam.kieu === 'lego' ? 'lego' : 'gai', depth, floor };
  if (plan.kind === 'lego') {
    const lego = s.ngam.lego;
    let d = lego.duongKinh;
    if (d > s.o.rong - 1) {
      d = Math.max(1, s.o.rong - 1);
      ctx.warn(`Nút lego Ø${num(lego.duongKinh)} mm không vừa ô rộng ${num(s.o.rong)} mm: giảm còn Ø${num(d)} mm.`);
    }
    plan.stud = { d, h: lego.cao, chamfer: Math.min(lego.vatNut, lego.cao / 2, d / 4), xs: studPositions(ctx) };
    if (lego.cao > depth) ctx.warn(`Nút lego cao ${num(lego.cao)} mm hơn độ sâu ô ${num(depth)} mm: nút nhô lên khỏi mặt bảng.`);
    if (s.o.khoa.bat) ctx.warn('Ngàm lego giữ thẻ bằng nút: khóa ô không được khoét.');
    return plan;
  }
  const ridges = [];
  // Ridges sit below the face layer where they can, so the coloured layer keeps plain walls.
  const zFace = ctx.top - ctx.layer;
  for (const [go, sign] of [[s.ngam.goA, -1], [s.ngam.goB, 1]]) {
    if (!(go.r > 0 && go.dai > 0)) continue;
    let r = go.r;
    if (r > depth / 2) {
      r = depth / 2;
      ctx.warn(`Gờ ngàm bán kính ${num(go.r)} mm lớn hơn nửa độ sâu ô: giảm còn ${num(r)} mm.`);
    }
    const len = Math.min(go.dai, s.o.dai - 2 * s.o.boGoc - 0.4);
    if (len < go.dai) ctx.warn(`Gờ ngàm dài ${num(go.dai)} mm không vừa cạnh thẳng của ô: giảm còn ${num(Math.max(len, 0))} mm.`);
    const z = Math.max(floor + r, Math.min(floor + depth / 2, zFace - r));
    if (len > 0.2) ridges.push({ r, len, dx: (sign * s.ngam.tamGo) / 2, z });
  }
  plan.ridges = ridges;
  plan.walls = s.ngam.rong ? [-1, 1] : [-1];
  if (s.o.khoa.bat) {
    const floorLeft = floor - FLOOR_MIN / 2;
    let sau = s.ngam.cay.sau;
    if (sau > floorLeft) {
      sau = Math.max(0.2, floorLeft);
      ctx.warn(`Khóa ô sâu ${num(s.ngam.cay.sau)} mm không còn đáy ô: giảm còn ${num(sau)} mm.`);
    }
    let len = s.o.khoa.dai;
    if (len > s.o.dai - 2) {
      len = s.o.dai - 2;
      ctx.warn(`Khóa ô dài ${num(s.o.khoa.dai)} mm hơn ô: giảm còn ${num(len)} mm.`);
    }
    plan.key = { len, width: s.ngam.cay.rong + 2 * s.ngam.khe + 0.2, depth: sau };
  }
  if (s.ngam.cay.bat) {
    if (!plan.key) ctx.warn('Chốt lò xo cần khóa ô để gài: bật khóa ô để có chốt.');
    else {
      let len = s.ngam.cay.dai;
      if (len > plan.key.len - 2 * s.ngam.khe) {
        len = Math.max(1, plan.key.len - 2 * s.ngam.khe - 0.2);
        ctx.warn(`Chốt lò xo dài ${num(s.ngam.cay.dai)} mm hơn khóa ô: giảm còn ${num(len)} mm.`);
      }
      const height = Math.min(s.ngam.cay.cao, plan.key.depth);
      plan.latch = { len, width: s.ngam.cay.rong, height };
    }
  }
  return plan;
}

/// The slot pockets (with the lock's keyway and the chamfered mouth) and the joint pieces
/// (ridges, studs) that stand in the slots.
export function grid(ctx) {
  const { K, s } = ctx;
  const plan = ctx.joint;
  const outline = roundedRect(K, s.o.dai, s.o.rong, s.o.boGoc);
  const chamfer = Math.min(s.o.vat, plan.depth / 2, s.o.rong / 4);
  ctx.slotChamfer = chamfer;
  const mouth = chamfer > 0.01
    ? K.Manifold.hull([prism(outline, ctx.top - chamfer, ctx.top - chamfer + 1e-3), prism(outline.offset(chamfer, 'Round', 2, 24), ctx.top, ctx.top + 1)])
    : null;
  // One slot's cutter, made once and placed at every slot: the pocket with its keyway, less the
  // ridges that stay standing in it (they keep below the face layer). Studs may rise past the
  // face layer, so they are added to the base afterwards.
  const cutters = [prism(outline, plan.floor, ctx.top + 1)];
  const standing = [];
  let studs = null;
  if (plan.kind === 'lego') {
    const st = plan.stud;
    const stud = chamferedTop(K, circle(K, st.d / 2), plan.floor - 0.01, plan.floor + st.h, st.chamfer);
    studs = K.Manifold.union(st.xs.map((dx) => stud.translate([dx, 0, 0])));
  } else {
    for (const ridge of plan.ridges) {
      const bar = K.Manifold.cylinder(ridge.len, ridge.r, ridge.r, 8, true).rotate([0, 90, 0]);
      for (const side of plan.walls) standing.push(bar.translate([ridge.dx, (side * s.o.rong) / 2, ridge.z]));
    }
    if (plan.key) {
      const key = roundedRect(K, plan.key.len, plan.key.width, plan.key.width / 2);
      cutters.push(prism(key, plan.floor - plan.key.depth, plan.floor + 0.01));
    }
  }
  let cutter = cutters.length > 1 ? K.Manifold.union(cutters) : cutters[0];
  if (standing.length) cutter = cutter.subtract(K.Manifold.union(standing));
  const keyFloor = plan.key && plan.kind !== 'lego' ? plan.floor - plan.key.depth : plan.floor;
  for (const slot of ctx.slots) {
    ctx.pocket(outline.translate([slot.cx, slot.cy]), plan.floor, cutter.translate([slot.cx, slot.cy, 0]), keyFloor);
    if (mouth) ctx.mouths.push(mouth.translate([slot.cx, slot.cy, 0]));
    if (studs) ctx.additions.push(studs.translate([slot.cx, slot.cy, 0]));
  }
}

export function holes(ctx) {
  const { K, s, W } = ctx;
  if (!s.treo.bat) return;
  const r = s.treo.duongKinh / 2;
  const y = -s.treo.cachTren;
  if (s.treo.cachTren - r < 1 || s.treo.cachCanh - r < 1)
    ctx.warn('Lỗ treo sát mép bảng hơn 1 mm: mép quanh lỗ dễ gãy.');
  if (2 * s.treo.cachCanh > W) ctx.warn(`Hai lỗ treo cách cạnh ${num(s.treo.cachCanh)} mm vượt quá giữa bảng: hai lỗ chồng lên nhau.`);
  for (const x of [s.treo.cachCanh, W - s.treo.cachCanh]) ctx.pocket(circle(K, r, x, y), -Infinity);
}

/// Where the session layers lie on the face: one region per session in use, by divider style.
function sessionZones(ctx, face) {
  const { K, s, L, W, H } = ctx;
  const style = s.ngan.kieu;
  if (style === 'lien') return [];
  const blocks = L.blocks;
  const x0 = L.columns[0];
  const x1 = L.columns[L.columns.length - 1] + s.o.dai;
  const bottomLimit = -H + Math.max(s.ngan.cachDuoi, 0);
  if (style === 'mang') {
    const pad = Math.max(0.5, Math.min(s.ngan.khoang / 2 - 1, s.o.khoangCot + 1));
    return blocks.map((b, k) => {
      // The first panel stops short of the day labels above it.
      const top = b.top + (k === 0 ? Math.min(pad, s.ngay.khoangDuoi / 2) : pad);
      const bottom = Math.max(b.bottom - pad, k + 1 === blocks.length ? bottomLimit : -Infinity);
      const w = x1 - x0 + 2 * pad;
      const h = top - bottom;
      if (h <= 0.5) return null;
      return roundedRect(K, w, h, s.ngan.vong, (x0 + x1) / 2, (top + bottom) / 2).intersect(face);
    });
  }
  // Full-width bands meeting halfway between sessions, straight or waved.
  const edges = [];
  for (let k = 0; k + 1 < blocks.length; k++) edges.push((blocks[k].bottom + blocks[k + 1].top) / 2);
  const top = blocks[0].top + s.ngay.khoangDuoi / 2;
  const bottom = Math.min(bottomLimit, blocks[blocks.length - 1].bottom);
  const amp = style === 'song' ? s.ngan.bienDo : 0;
  if (style === 'song' && amp > s.ngan.khoang / 2)
    ctx.warn(`Biên độ sóng ${num(amp)} mm lớn hơn nửa khoảng buổi: sóng chạm vào hàng ô.`);
  const steps = style === 'song' ? Math.max(24, Math.ceil(W / 1.5)) : 1;
  const line = (y, above) => {
    const pts = [];
    for (let i = 0; i <= steps; i++) {
      const x = -1 + ((W + 2) * i) / steps;
      pts.push([x, y + amp * Math.sin((2 * Math.PI * s.ngan.soSong * x) / W)]);
    }
    return above ? pts : pts.reverse();
  };
  const zones = [];
  for (let k = 0; k < blocks.length; k++) {
    const upper = k === 0 ? [[W + 1, top], [-1, top]] : line(edges[k - 1], false);
    const lower = k + 1 === blocks.length ? [[-1, bottom], [W + 1, bottom]] : line(edges[k], true);
    const ring = [...lower, ...upper];
    zones.push(K.section([ring], 'NonZero').intersect(face));
  }
  return zones;
}

/// The thickness of the face layer, kept so that the board under it stays whole.
export function faceLayer(ctx) {
  const { s } = ctx;
  let layer = s.bang.lopMau;
  if (layer > ctx.top - FLOOR_MIN) {
    layer = Math.max(0, ctx.top - FLOOR_MIN);
    ctx.warn(`Lớp mặt dày ${num(s.bang.lopMau)} mm gần bằng bề dày bảng: giảm còn ${num(layer)} mm.`);
  }
  return layer > 0.05 ? layer : 0;
}

function edgeChamfer(ctx) {
  const { s } = ctx;
  if (s.bang.vat <= ctx.top / 2) return s.bang.vat;
  ctx.warn(`Vát mép ${num(s.bang.vat)} mm lớn hơn nửa bề dày bảng: giảm còn ${num(ctx.top / 2)} mm.`);
  return ctx.top / 2;
}

function pocketPrisms(ctx, pockets) {
  return pockets.map((p) => p.solid ?? prism(p.section, Math.max(p.floor, -1), ctx.top + 1));
}

function unionOf(K, list) {
  if (!list.length) return null;
  return list.length === 1 ? list[0] : K.Manifold.union(list);
}

/// The slab cut by every pocket in three dimensions, for the boards the layered build below does
/// not cover; the face layers are then cut out of it.
function carvedSlab(ctx, slab) {
  const { K } = ctx;
  const cutters = unionOf(K, [...pocketPrisms(ctx, ctx.pockets), ...ctx.mouths]);
  return cutters ? slab.subtract(cutters) : slab;
}

function overlaps(a, b) {
  return a.min[0] <= b.max[0] && b.min[0] <= a.max[0] && a.min[1] <= b.max[1] && b.min[1] <= a.max[1];
}

/// The board, split into the base and the face layers. Pockets whose walls are straight through
/// the face layer are cut in two dimensions: the base is a stack of plates, each the outline less
/// the pockets that reach below it, and each face layer the extrusion of its region less the
/// pockets; only the slots' chamfered mouths are cut as solids.
export function boardBody(ctx) {
  const { K, s } = ctx;
  const outline = ctx.outline;
  const vat = edgeChamfer(ctx);
  const slab = chamferedTop(K, outline, 0, ctx.top, vat);
  const joints = unionOf(K, ctx.additions);
  const layer = ctx.layer;

  if (!layer) {
    if (s.ngan.kieu !== 'lien') ctx.warn('Lớp mặt dày 0 mm: bảng in nguyên khối, không có lớp màu các buổi.');
    const solid = carvedSlab(ctx, slab);
    ctx.part('Bảng (nguyên khối)', 'nen', joints ? solid.add(joints) : solid);
    return;
  }
  const face = outline.offset(-Math.max(s.bang.vien, vat), 'Round', 2, 48);
  if (face.isEmpty()) {
    ctx.warn('Viền bảng rộng hơn cả bảng: không có lớp mặt.');
    const solid = carvedSlab(ctx, slab);
    ctx.part('Bảng (nguyên khối)', 'nen', joints ? solid.add(joints) : solid);
    return;
  }
  const zFace = ctx.top - layer;
  const zones = sessionZones(ctx, face).map((zone, k) => ({ zone, block: ctx.L.blocks[k] })).filter((z) => z.zone && !z.zone.isEmpty());
  const names = ['Lớp buổi sáng', 'Lớp buổi chiều', 'Lớp buổi tối'];
  const jointsHigh = ctx.joint.kind !== 'lego' && ctx.joint.ridges.some((r) => r.z + r.r > zFace + 1e-9);
  const layered = vat <= layer + 1e-9 && (ctx.slotChamfer ?? 0) <= layer + 1e-9 && !jointsHigh;

  if (!layered) {
    const solid = carvedSlab(ctx, slab);
    const faceSlab = prism(face, zFace, ctx.top + 1);
    const base = solid.subtract(faceSlab);
    ctx.part('Bảng nền', 'nen', joints ? base.add(joints) : base);
    const faceSolid = joints ? solid.intersect(faceSlab).subtract(joints) : solid.intersect(faceSlab);
    let rest = faceSolid;
    for (const { zone, block } of zones) {
      const cutter = prism(zone, zFace - 1, ctx.top + 2);
      ctx.part(names[block.index] ?? names[2], `buoi${block.index}`, faceSolid.intersect(cutter));
      rest = rest.subtract(cutter);
    }
    ctx.part('Lớp mặt', 'lop', rest);
    return;
  }

  // The base: the slab less the face layer's room and every pocket, in one cut.
  const deep = ctx.pockets.filter((p) => p.floor < zFace);
  const shallow = ctx.pockets.filter((p) => p.floor >= zFace);
  const shallowCut = unionOf(K, pocketPrisms(ctx, shallow));
  const base = slab.subtract(K.Manifold.union([prism(face, zFace, ctx.top + 1), ...pocketPrisms(ctx, ctx.pockets)]));
  ctx.part('Bảng nền', 'nen', joints ? base.add(joints) : base);

  // The face layers: the regions less the pockets through them, less the slots' mouths.
  const open = deep.map((p) => p.section);
  const faceLeft = open.length ? face.subtract(K.CrossSection.union(open)) : face;
  const mouthBoxes = ctx.mouths.map((m) => m.boundingBox());
  const finish = (region) => {
    if (region.isEmpty()) return null;
    let solid = prism(region, zFace, ctx.top);
    const box = region.bounds();
    const cuts = [];
    ctx.mouths.forEach((m, i) => {
      if (overlaps(mouthBoxes[i], box)) cuts.push(m);
    });
    if (shallowCut) cuts.push(shallowCut);
    const cutter = unionOf(K, cuts);
    return cutter ? solid.subtract(cutter) : solid;
  };
  let rest = faceLeft;
  for (const { zone, block } of zones) {
    const piece = finish(faceLeft.intersect(zone));
    if (piece) ctx.part(names[block.index] ?? names[2], `buoi${block.index}`, piece);
    rest = rest.subtract(zone);
  }
  const restSolid = finish(rest);
  if (restSolid) ctx.part('Lớp mặt', 'lop', restSolid);
}
