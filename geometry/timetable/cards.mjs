// The loose subject cards, one per card of every subject, each set in a slot of the grid in
// reading order (sessions, rows, days). A card is the slot's outline less the joint clearance, a
// shell with the face and wall thickness of the joint, with the joint's counterpart underneath:
// grooves for the ridges and the spring latch of the clip joint, or sockets for the studs.
import { num } from './board.mjs';
import { backing, chamferedBottom, circle, prism, roundedRect } from './shapes.mjs';
import { fontFor, setText } from './texts.mjs';

function cardSolid(ctx) {
  const { K, s } = ctx;
  const plan = ctx.joint;
  const g = s.ngam;
  const outline = roundedRect(K, s.o.dai - 2 * g.khe, s.o.rong - 2 * g.khe, Math.max(0, s.o.boGoc - g.khe));
  let bottom = plan.floor + g.kheDay;
  if (plan.kind === 'lego') bottom = Math.max(bottom, plan.floor + plan.stud.h - s.ngam.lego.sauO);
  const top = ctx.top + s.monHoc.noiBang;
  if (top - bottom < 1) {
    ctx.warn('Thẻ môn học mỏng dưới 1 mm: không làm thẻ môn.');
    return null;
  }
  let card = chamferedBottom(K, outline, bottom, top, Math.min(g.vat, (top - bottom) / 3));
  const cuts = [];
  if (plan.kind === 'lego') {
    const lego = s.ngam.lego;
    let depth = lego.sauO;
    if (depth > top - bottom - 0.6) {
      depth = Math.max(0.2, top - bottom - 0.6);
      ctx.warn(`Lỗ nút lego sâu ${num(lego.sauO)} mm hơn thẻ: giảm còn ${num(depth)} mm.`);
    }
    const socket = prism(circle(K, plan.stud.d / 2 + lego.khit), bottom - 1, bottom + depth);
    for (const dx of plan.stud.xs) cuts.push(socket.translate([dx, 0, 0]));
  } else {
    const height = top - bottom;
    const wallsFit = 2 * g.vach < s.o.rong - 2 * g.khe - 1;
    if (g.mat < height - 0.4 && wallsFit) {
      let hollow = outline.offset(-g.vach, 'Round', 2, 24);
      if (plan.latch) hollow = hollow.subtract(K.CrossSection.square([s.o.dai, plan.latch.width + 2 * g.vach], true));
      if (!hollow.isEmpty()) cuts.push(prism(hollow, bottom - 1, top - g.mat));
    } else if (!wallsFit) {
      ctx.warn(`Vách thẻ ${num(g.vach)} mm quá dày cho ô rộng ${num(s.o.rong)} mm: thẻ làm đặc.`);
    }
    for (const ridge of plan.ridges) {
      const r = ridge.r + Math.max(g.khe, 0.05);
      const groove = K.Manifold.cylinder(ridge.len + 2 * g.khe, r, r, 16, true).rotate([0, 90, 0]);
      for (const side of plan.walls) cuts.push(groove.translate([ridge.dx, (side * s.o.rong) / 2, ridge.z]));
    }
  }
  if (cuts.length) card = card.subtract(K.Manifold.union(cuts));
  if (plan.latch) {
    const l = plan.latch;
    card = card.add(prism(roundedRect(K, l.len, l.width, l.width / 2), bottom - l.height, bottom + 0.01));
  }
  return { card, top };
}

export function subjectCards(ctx) {
  const { s } = ctx;
  const m = s.monHoc;
  if (!m.bat) return;
  const names = [];
  for (const subject of m.ds) {
    const n = Math.max(0, Math.min(50, Math.round(subject.so)));
    for (let i = 0; i < n; i++) names.push(subject.ten);
  }
  if (!names.length) return;
  const made = cardSolid(ctx);
  if (!made) return;
  const font = fontFor(ctx, m.font, 'thẻ môn học');
  const room = s.o.dai - 2 * s.ngam.khe - 3 - (m.nen.bat ? 2 * m.nen.rong : 0);
  const { K } = ctx;
  const textOf = new Map();
  const spare = Math.max(0, names.length - ctx.slots.length);
  if (spare) ctx.warn(`${spare} thẻ môn không còn ô trên bảng: xếp cạnh bảng để in.`);
  names.forEach((name, i) => {
    let cx;
    let cy;
    if (i < ctx.slots.length) ({ cx, cy } = ctx.slots[i]);
    else {
      const j = i - ctx.slots.length;
      const per = Math.max(1, ctx.L.days);
      cx = ctx.L.columns[0] + (j % per) * (s.o.dai + s.o.khoangCot) + s.o.dai / 2;
      cy = -ctx.H - 10 - Math.floor(j / per) * (s.o.rong + s.o.khoangHang) - s.o.rong / 2;
    }
    const group = { loose: true, group: `mon-${i}` };
    ctx.part('Thẻ môn học', 'theMon', made.card.translate([cx, cy, 0]), group);
    if (!textOf.has(name)) {
      const set = setText(ctx, font, name, Math.min(m.caoChu, s.o.rong - 2), { fit: room, what: 'thẻ môn học' });
      textOf.set(name, set ? set.section : null);
    }
    const letters = textOf.get(name);
    if (!letters) return;
    let z = made.top;
    if (m.nen.bat) {
      const plate = backing(K, letters, m.nen.rong, m.nen.lapLo);
      ctx.part('Viền nền chữ thẻ môn', 'nenTheMon', prism(plate, z, z + m.nen.day).translate([cx, cy, 0]), group);
      z += m.nen.day;
    }
    if (m.noiChu > 0.01) ctx.part('Chữ thẻ môn', 'chuTheMon', prism(letters, z, z + m.noiChu).translate([cx, cy, 0]), group);
  });
  if (m.caoChu > s.o.rong - 2) ctx.warn(`Chữ thẻ môn cao ${num(m.caoChu)} mm hơn thẻ: thu còn ${num(s.o.rong - 2)} mm.`);
  if (m.noiChu <= 0.01) ctx.warn('Chữ thẻ môn nổi 0 mm: thẻ môn không có chữ.');
}
