// What stands on the face: the row of day labels, the header with the title and the name frame
// (with its loose name card), and the column of session labels.
import { num, pocketDepth } from './board.mjs';
import { backing, prism, roundedRect, roundedTop } from './shapes.mjs';
import { dayName, fontFor, setText } from './texts.mjs';

/// Letters (and their backing) standing on a face at `z`: returns the height they reach.
function raisedText(ctx, set, z, relief, back, names, opts = {}) {
  const { K } = ctx;
  let letterBase = z;
  if (back && back.bat) {
    const plate = backing(K, set.section, back.rong, back.lapLo);
    ctx.part(names.backing, names.backingColor, prism(plate, z, z + back.day), opts);
    letterBase = z + back.day;
  }
  if (relief > 0.01) ctx.part(names.letters, names.lettersColor, prism(set.section, letterBase, letterBase + relief), opts);
  return letterBase + relief;
}

export function dayLabels(ctx) {
  const { K, s, L } = ctx;
  const n = s.ngay;
  const font = fontFor(ctx, n.font, 'nhãn ngày');
  const cy = L.dayRowTop - n.cao / 2;
  const outline = roundedRect(K, n.rong, n.cao, Math.min(2, n.cao / 4));
  let bottom = ctx.top;
  if (n.tach) {
    const depth = pocketDepth(ctx, Math.min(1, n.day / 2), 'Hốc nhãn ngày');
    bottom = ctx.top - depth;
    const pocket = outline.offset(n.khe, 'Round', 2, 24);
    for (const left of L.columns) ctx.pocket(pocket.translate([left + s.o.dai / 2, cy]), bottom);
  }
  if (n.rong > s.o.dai + s.o.khoangCot) ctx.warn(`Nhãn ngày rộng ${num(n.rong)} mm hơn một cột: các nhãn liền vào nhau.`);
  const label = roundedTop(K, outline, bottom, bottom + n.day, n.boCanh);
  const empty = [];
  L.columns.forEach((left, d) => {
    const cx = left + s.o.dai / 2;
    const piece = { loose: n.tach, group: `ngay-${d}` };
    ctx.part('Nhãn ngày', 'nhan', label.translate([cx, cy, 0]), piece);
    const name = dayName(s, d);
    if (!name.trim()) {
      empty.push(d + 1);
      return;
    }
    const set = setText(ctx, font, name, n.caoChu, { cx, cy, fit: n.rong - 2, what: 'nhãn ngày' });
    if (set && n.noiChu > 0.01)
      ctx.part('Chữ ngày', 'chuNgay', prism(set.section, bottom + n.day, bottom + n.day + n.noiChu), piece);
  });
  if (empty.length) ctx.warn(`Ngày thứ ${empty.join(', ')} chưa có tên tự gõ: nhãn để trống.`);
  if (n.noiChu <= 0.01) ctx.warn('Chữ ngày nổi 0 mm: nhãn ngày không có chữ.');
}

/// The header row: its top and bottom edge, kept inside the rim.
function headerBand(ctx) {
  const { s } = ctx;
  const bottom = -(s.bang.leTren - s.dau.khoangDuoi);
  let top = bottom + s.dau.cao;
  const limit = -(s.bang.vien + 1);
  if (top > limit) {
    top = limit;
    ctx.warn(`Hàng đầu bảng cao ${num(s.dau.cao)} mm không vừa lề trên: thu còn ${num(Math.max(0, top - bottom))} mm.`);
  }
  return { top, bottom, height: top - bottom };
}

export function header(ctx) {
  const { K, s, W } = ctx;
  const band = headerBand(ctx);
  if (band.height < 3) {
    if (s.tieuDe.bat || s.khungTen.bat) ctx.warn('Không còn chỗ cho hàng đầu bảng: bỏ tiêu đề và khung tên.');
    return;
  }
  const cy = (band.top + band.bottom) / 2;
  let areaLeft = s.bang.vien + 2;
  let areaRight = W - s.bang.vien - 2;
  const k = s.khungTen;
  if (k.bat) {
    let width = k.rong;
    const most = W - 2 * Math.max(s.bang.vien, 1) - k.canhMep;
    if (width > most) {
      width = Math.max(10, most);
      ctx.warn(`Khung tên rộng ${num(k.rong)} mm không vừa bảng: thu còn ${num(width)} mm.`);
    }
    let edge = Math.max(k.canhMep, s.bang.vien + 0.5);
    if (edge > k.canhMep) ctx.warn(`Khung tên cách mép ${num(k.canhMep)} mm lấn vào viền bảng: dời vào ${num(edge)} mm.`);
    if (edge + width > W - s.bang.vien) edge = Math.max(0, W - s.bang.vien - width);
    const left = k.viTri === 'trai' ? edge : W - edge - width;
    nameFrame(ctx, { left, width, cy, height: band.height });
    if (k.viTri === 'trai') areaLeft = left + width + 2;
    else areaRight = left - 2;
  }
  if (s.tieuDe.bat) title(ctx, { left: areaLeft, right: areaRight, cy, height: band.height });
}

function nameFrame(ctx, { left, width, cy, height }) {
  const { K, s } = ctx;
  const k = s.khungTen;
  const cx = left + width / 2;
  const outline = roundedRect(K, width, height, k.boGoc, cx, cy);
  const depth = pocketDepth(ctx, s.o.sau, 'Khung tên');
  const floor = ctx.top - depth;
  ctx.pocket(outline, floor);
  const card = s.ngam.khe > 0 ? outline.offset(-s.ngam.khe, 'Round', 2, 24) : outline;
  const bottom = floor + s.ngam.kheDay;
  const cardTop = ctx.top + k.the.noiBang;
  if (cardTop - bottom < 0.6) {
    ctx.warn('Thẻ tên mỏng dưới 0,6 mm: không làm thẻ tên.');
    return;
  }
  ctx.part('Thẻ tên (miếng rời)', 'theTen', prism(card, bottom, cardTop), { loose: true, group: 'the-ten' });
  const font = fontFor(ctx, k.the.font, 'thẻ tên');
  const room = width - 4 - (k.the.nen.bat ? 2 * k.the.nen.rong : 0);
  const set = setText(ctx, font, k.the.chu, Math.min(k.the.caoChu, height - 2), { cx, cy, fit: room, what: 'thẻ tên' });
  if (k.the.caoChu > height - 2) ctx.warn(`Chữ thẻ tên cao ${num(k.the.caoChu)} mm hơn khung: thu còn ${num(height - 2)} mm.`);
  if (!set) return;
  raisedText(ctx, set, cardTop, k.the.noiChu, k.the.nen, {
    backing: 'Viền nền chữ thẻ tên', backingColor: 'nenTheTen', letters: 'Chữ thẻ tên', lettersColor: 'chuTheTen',
  }, { loose: true, group: 'the-ten' });
}

function title(ctx, { left, right, cy, height }) {
  const { K, s } = ctx;
  const t = s.tieuDe;
  const font = fontFor(ctx, t.font, 'tiêu đề');
  const room = right - left;
  if (room < 5) {
    ctx.warn('Khung tên chiếm hết hàng đầu bảng: không còn chỗ cho tiêu đề.');
    return;
  }
  let letter = t.caoChu;
  if (!t.loiRa && letter > height - 2) {
    letter = Math.max(2, height - 2);
    ctx.warn(`Chữ tiêu đề cao ${num(t.caoChu)} mm hơn hàng đầu bảng: thu còn ${num(letter)} mm.`);
  }
  const grow = t.nen.bat ? 2 * t.nen.rong : 0;
  const fit = t.loiRa ? Infinity : room - grow;
  const set = setText(ctx, font, t.chu, letter, { cx: (left + right) / 2 + t.lechX, cy: cy + t.lechY, fit, what: 'tiêu đề' });
  if (!set) return;
  let shape = set.section;
  // Letters may run past the title area when asked, never past the face of the board.
  const inside = ctx.outline.offset(-(s.bang.vien + 0.5), 'Round', 2, 24);
  const clipped = shape.intersect(inside);
  if (clipped.area() < shape.area() - 1e-3) ctx.warn('Tiêu đề vượt ra ngoài mặt bảng: phần chữ ngoài mép bị cắt.');
  shape = clipped;
  if (shape.isEmpty()) return;
  if (!t.loiRa) {
    const box = shape.bounds();
    if (box.min[0] < left - 1e-6 || box.max[0] > right + 1e-6)
      ctx.warn('Tiêu đề bị dời ra ngoài chỗ dành cho nó: bật "cho chữ tràn" nếu muốn để vậy.');
  }
  const names = { backing: 'Viền nền tiêu đề', backingColor: 'nenTieuDe', letters: 'Chữ tiêu đề', lettersColor: 'chuTieuDe' };
  if (t.kieu === 'noi') {
    if (t.noi <= 0.01) ctx.warn('Chữ tiêu đề nổi 0 mm: không có chữ tiêu đề.');
    raisedText(ctx, { section: shape }, ctx.top, t.noi, t.nen, names);
    return;
  }
  // Inlaid: a pocket a little larger than the letters (or their backing), the letters flush.
  const depth = pocketDepth(ctx, t.chim, 'Chữ tiêu đề chìm');
  const floor = ctx.top - depth;
  const plate = t.nen.bat ? backing(K, shape, t.nen.rong, t.nen.lapLo) : null;
  ctx.pocket((plate ?? shape).offset(t.khe, 'Round', 2, 24), floor);
  let letterBase = floor;
  if (plate) {
    let day = t.nen.day;
    if (day > depth - 0.2) {
      day = Math.max(0.2, depth - 0.4);
      ctx.warn(`Nền tiêu đề dày ${num(t.nen.day)} mm hơn độ chìm: giảm còn ${num(day)} mm.`);
    }
    ctx.part(names.backing, names.backingColor, prism(plate, floor, floor + day));
    letterBase = floor + day;
  }
  ctx.part(names.letters, names.lettersColor, prism(shape, letterBase, ctx.top));
}

export function sessionLabels(ctx) {
  const { K, s, L } = ctx;
  const nb = s.nhanBuoi;
  if (!nb.bat) return;
  const font = fontFor(ctx, nb.font, 'nhãn buổi');
  const right = L.columns[0] - s.o.khoangCot;
  const cx = right - nb.rongCot / 2;
  let letter = nb.caoChu;
  if (letter > nb.rongCot - 1) {
    letter = Math.max(1, nb.rongCot - 1);
    ctx.warn(`Chữ nhãn buổi cao ${num(nb.caoChu)} mm hơn cột nhãn: thu còn ${num(letter)} mm.`);
  }
  for (const block of L.blocks) {
    const cy = (block.top + block.bottom) / 2;
    const length = block.top - block.bottom;
    const fit = nb.kieu === 'de' && nb.deDai === 'chu' ? length - 2 * nb.deLe : length - 2;
    const set = setText(ctx, font, block.ten, letter, { cx, cy, degrees: 90, fit: Math.max(fit, 2), what: 'nhãn buổi' });
    let z = ctx.top;
    if (nb.kieu === 'de') {
      const along = nb.deDai === 'buoi' || !set ? length : Math.min(length, set.width + 2 * nb.deLe);
      const base = roundedTop(K, roundedRect(K, nb.rongCot, along, Math.min(2, nb.rongCot / 4), cx, cy), ctx.top,
        ctx.top + s.ngay.day, s.ngay.boCanh);
      ctx.part('Đế nhãn buổi', 'nhan', base);
      z = ctx.top + s.ngay.day;
    }
    if (set && nb.noi > 0.01) ctx.part('Chữ nhãn buổi', 'nhanBuoi', prism(set.section, z, z + nb.noi));
  }
  if (nb.noi <= 0.01) ctx.warn('Chữ nhãn buổi nổi 0 mm: nhãn buổi không có chữ.');
}
