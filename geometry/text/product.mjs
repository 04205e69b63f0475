// One text product from its settings: the lines of text, the base that follows them with its
// rings, bridges and QR plate, extruded into coloured solids, stood on a foot for desk lettering.
// Answers the solids and the plane layers the drawing export uses.
import { bend, glyphBounds, setBlock } from './layout.mjs';
import { boxOf, bridge, disc, fillHoles, followLetters } from './outline.mjs';
import { label, PRODUCTS } from './params.mjs';
import { qrPayload, qrPlate } from './qr.mjs';
import { unbuiltWarnings } from './unbuilt.mjs';

const rad = (d) => (d * Math.PI) / 180;

function textShape(M, a, glyphs) {
  return a.t(new M.CrossSection(glyphs.flatMap((g) => g.rings), 'NonZero'));
}

function blockOptions(P, size, main) {
  return {
    size,
    spacing: P.num('giangCach'),
    lineSpacing: P.num('giangDong'),
    vertical: main && P.choice('huongChu') === 'doc',
    slant: P.num('nghieng'),
    alternate: main ? P.num('luanPhien') : 0,
    frameWidth: P.bool('ngatDong') ? P.num('rongDong') : 0,
  };
}

function mainLines(M, a, P, font, logo, warnings) {
  const overlong = [];
  let glyphs = setBlock(font, P.str('chu').normalize('NFC'), blockOptions(P, P.num('caoChu'), true), overlong);
  if (glyphs.length === 0) throw new Error('Chưa có chữ để dựng.');
  for (const word of overlong) {
    warnings.push(`Từ "${word}" rộng hơn "${label('rongDong')}" (rongDong); dòng của nó vượt khung.`);
  }
  const box = glyphBounds(glyphs);
  const width = box.maxX - box.minX;
  const curve = P.num('uonCong');
  if (logo) {
    // The widest line spans at most the logo's angle; the arc is never tighter than its radius.
    const radius = Math.max(P.num('banKinhCong'), width / rad(P.num('gocUonCong')));
    glyphs = bend(glyphs, radius, 1);
    if (curve !== 0) warnings.push(`"${label('uonCong')}" (uonCong) không dùng cho logo cong; chữ theo cung của logo.`);
  } else if (curve !== 0) {
    glyphs = bend(glyphs, width / rad(Math.abs(curve)), Math.sign(curve));
  }
  const shape = textShape(M, a, glyphs);
  const b = boxOf(shape);
  return a.t(shape.translate([-(b.minX + b.maxX) / 2, -(b.minY + b.maxY) / 2]));
}

function secondLine(M, a, P, font, main, warnings) {
  const text = P.str('chuPhu').normalize('NFC');
  if (text.trim() === '') return null;
  const overlong = [];
  const glyphs = setBlock(font, text, blockOptions(P, P.num('caoChuPhu'), false), overlong);
  for (const word of overlong) {
    warnings.push(`Từ "${word}" của dòng phụ rộng hơn "${label('rongDong')}" (rongDong); dòng của nó vượt khung.`);
  }
  if (glyphs.length === 0) return null;
  const shape = textShape(M, a, glyphs);
  const s = boxOf(shape);
  const m = boxOf(main);
  const align = P.choice('canhPhu');
  const dx = align === 'trai' ? m.minX - s.minX : align === 'phai' ? m.maxX - s.maxX : (m.minX + m.maxX) / 2 - (s.minX + s.maxX) / 2;
  const gap = P.num('giangHai');
  const dy = P.choice('viTriPhu') === 'tren' ? m.maxY + gap - s.minY : m.minY - gap - s.maxY;
  const placed = a.t(shape.translate([dx, dy]));
  return a.t(placed.subtract(main));
}

// A ring's centre: at the typed coordinates, or beside the outline's outermost point on the
// chosen side (for the top and bottom, the outermost one near the middle), the hole 1 mm clear.
const SIDES = { trai: [-1, 0], phai: [1, 0], tren: [0, 1], duoi: [0, -1], 'tren-trai': [-Math.SQRT1_2, Math.SQRT1_2] };

function ringCentre(where, anchor, x, y, points, box, reach) {
  if (where === 'tu-do' && x !== null && y !== null) return [x, y];
  const side = where === 'tu-do' ? anchor : where;
  const [dx, dy] = SIDES[side] ?? SIDES.trai;
  const cx = (box.minX + box.maxX) / 2;
  const cy = (box.minY + box.maxY) / 2;
  const middle = dx === 0 ? points.filter(([px]) => Math.abs(px - cx) < Math.max(3, (box.maxX - box.minX) / 8)) : [];
  const candidates = middle.length > 0 ? middle : points;
  let far = -Infinity;
  for (const [px, py] of candidates) far = Math.max(far, px * dx + py * dy);
  // Of the points within 1 mm of the outermost, the one nearest the middle line of that side.
  let best = null;
  for (const p of candidates) {
    if (p[0] * dx + p[1] * dy < far - 1) continue;
    const off = Math.abs((p[0] - cx) * -dy + (p[1] - cy) * dx);
    if (!best || off < best.off) best = { off, p };
  }
  return [best.p[0] + dx * reach, best.p[1] + dy * reach];
}

function rings(M, a, P, outline, warnings) {
  const out = [];
  const box = boxOf(outline);
  const points = outline.toPolygons().flat();
  const one = (suffix, whereKey, anchorKey) => {
    const outer = P.num('banKinhTai' + suffix);
    let hole = P.num('banKinhLo' + suffix);
    if (hole > outer - 0.8) {
      hole = Math.max(0.4, outer - 0.8);
      warnings.push(`"${label('banKinhLo' + suffix)}" (banKinhLo${suffix}) lớn hơn tai treo cho phép; đã dùng ${Math.round(hole * 100) / 100} mm.`);
    }
    // The hole stays 1 mm clear of the outline's box, the ring reaches into it.
    const [x, y] = ringCentre(P.choice(whereKey), P.str(anchorKey), P.optionalNum('taiX' + suffix), P.optionalNum('taiY' + suffix), points, box, hole + 1);
    out.push({ disc: disc(M, a, x, y, outer), hole: disc(M, a, x, y, hole) });
  };
  if (P.bool('coVong')) one('', 'viTriVong', 'neoTai');
  if (P.bool('taiHai')) one('2', 'viTriVong2', 'neoTai2');
  return out;
}

function qrOf(M, a, P, textBox, warnings) {
  if (!P.bool('coQR')) return null;
  let payload;
  try {
    payload = qrPayload(P.str('qrBank'), P.str('qrSo'), P.str('qrNoiDung'));
  } catch {
    warnings.push(`"${label('coQR')}" (coQR): chưa có mã BIN và số tài khoản hợp lệ; mô hình không có ô QR.`);
    return null;
  }
  const plate = qrPlate(M, a, {
    payload,
    outer: P.num('oQrNgoai'),
    inner: P.num('oQrTrong'),
    margin: P.num('leQR'),
    corner: P.num('boQR'),
    side: P.choice('viTriQR'),
    gap: P.num('kheQR'),
    align: P.choice('canhQR'),
    shiftX: P.num('dichQrX'),
    shiftY: P.num('dichQrY'),
  }, textBox);
  if (plate.cell < 0.4) warnings.push(`Ô mã QR nhỏ (${Math.round(plate.cell * 100) / 100} mm mỗi ô); máy in có thể không in rõ.`);
  return plate;
}

function bridgeOptions(P) {
  const count = String(P.raw.soCau) === '1' ? 1 : 2;
  return { kind: P.choice('kieuCau'), width: P.num('beRongCau'), count, shift: P.num('lechCau') };
}

const extrude = (a, cs, height, z) => a.t(a.t(cs.extrude(height)).translate([0, 0, z]));
const nonEmpty = (cs) => cs && !cs.isEmpty() && cs.area() > 1e-6;

export function buildProduct(M, a, P, fonts) {
  const warnings = [];
  const product = P.str('product');
  if (!PRODUCTS.includes(product)) throw new Error(`Sản phẩm chữ không hợp lệ: ${product}`);
  const logo = product === 'logo-cong';
  warnings.push(...unbuiltWarnings(P));

  const main = mainLines(M, a, P, fonts.main, logo, warnings);
  const sub = secondLine(M, a, P, fonts.second, main, warnings);
  const text = sub ? a.t(main.add(sub)) : main;
  const textBox = boxOf(text);

  const style = P.choice('kieuDe');
  if (style !== 'theo-chu') warnings.push(`"${label('kieuDe')}" (kieuDe) "${style}" chưa được dựng trong bản này; đã dùng đế "theo-chu".`);
  const border = logo ? P.num('vienLogo') : P.num('vien');
  const fill = logo && !P.bool('vienChiChu') ? a.t(text.hull()) : text;
  let outline = followLetters(a, fill, {
    border,
    corner: P.choice('goc'),
    close: logo ? P.num('lienLogo') : P.num('lapVien'),
    soften: P.num('lamMemDe'),
  });

  let foot = P.choice('kieuChan');
  const standing = product === 'de-ban' || foot !== 'khong';
  if (foot !== 'khong' && foot !== 'thanh') {
    warnings.push(`"${label('kieuChan')}" (kieuChan) "${foot}" chưa được dựng trong bản này; đã dùng chân "thanh".`);
    foot = 'thanh';
  }
  const qrBelow = P.bool('coQR') && P.choice('viTriQR') === 'duoi';
  if (standing && !qrBelow) {
    // A flat bottom under the lowest line of letters, so the lettering stands on its foot or on
    // the desk (a QR plate below stands on its own straight edge).
    const b = boxOf(outline);
    const lowest = sub && P.choice('viTriPhu') === 'duoi' ? boxOf(sub) : boxOf(main);
    const flat = a.t(a.t(M.CrossSection.square([lowest.maxX - lowest.minX, lowest.minY + border - b.minY])).translate([lowest.minX, b.minY]));
    outline = a.t(outline.add(flat));
  }

  const ringList = rings(M, a, P, outline, warnings);
  const qr = qrOf(M, a, P, textBox, warnings);
  const extra = [...ringList.map((r) => r.disc), ...(qr ? [qr.frame] : [])];
  if (extra.length > 0) outline = a.t(M.CrossSection.union([outline, ...extra]));
  if (P.bool('lapLoDe')) outline = fillHoles(M, a, outline);
  if (P.bool('noiManh')) {
    outline = bridge(M, a, outline, bridgeOptions(P)).shape;
  } else {
    const pieces = outline.decompose();
    if (pieces.length > 1) warnings.push(`Đế có ${pieces.length} mảnh rời; bật "${label('noiManh')}" (noiManh) để nối chúng.`);
    for (const piece of pieces) piece.delete();
  }
  let mainShape = main;
  let subShape = sub;
  if (ringList.length > 0) {
    const holes = a.t(M.CrossSection.union(ringList.map((r) => r.hole)));
    outline = a.t(outline.subtract(holes));
    mainShape = a.t(mainShape.subtract(holes));
    if (subShape) subShape = a.t(subShape.subtract(holes));
  }

  const stroke = P.num('netVien');
  let strokeShape = null;
  if (stroke > 0) {
    strokeShape = a.t(outline.subtract(a.t(outline.offset(-stroke, 'Round', 2, 48))));
    mainShape = a.t(mainShape.subtract(strokeShape));
    if (subShape) subShape = a.t(subShape.subtract(strokeShape));
  }

  const baseHeight = logo ? P.num('dayDeLogo') : P.num('dayDe');
  const colours = {
    base: logo ? P.colour('mauDeLogo') : P.colour('mauDe'),
    main: logo ? P.colour('mauChuLogo') : P.colour('mauChu'),
    sub: P.colour('mauChuPhu'),
  };
  let reliefMain = P.num('dayChu');
  let reliefSub = P.num('dayPhu');
  const mode = P.choice('kieuNoi');
  const parts = [];
  const layers = [];
  const letters = subShape ? a.t(mainShape.add(subShape)) : mainShape;
  let textZ = baseHeight;
  if (baseHeight > 0) {
    let base;
    let drawn = outline;
    if (mode === 'noi') {
      base = extrude(a, outline, baseHeight, 0);
    } else if (mode === 'chim') {
      const depth = Math.min(Math.max(reliefMain, reliefSub), baseHeight - 0.4);
      if (depth <= 0) throw new Error(`"${label('dayDe')}" quá mỏng để chữ chìm xuống.`);
      if (depth < Math.max(reliefMain, reliefSub)) warnings.push(`Chữ chìm sâu ${Math.round(depth * 100) / 100} mm để đáy đế còn 0,4 mm.`);
      reliefMain = depth;
      reliefSub = depth;
      textZ = baseHeight - depth;
      base = a.t(extrude(a, outline, textZ, 0).add(extrude(a, a.t(outline.subtract(letters)), depth, textZ)));
    } else {
      // Cut through, the insides of letters would fall out: held by bridges across the strokes,
      // as a stencil holds them.
      drawn = a.t(outline.subtract(letters));
      if (P.bool('noiManh')) drawn = bridge(M, a, drawn, bridgeOptions(P)).shape;
      base = extrude(a, drawn, baseHeight, 0);
    }
    parts.push({ name: 'Đế', color: colours.base, solid: base });
    layers.push({ color: colours.base, shape: drawn });
  } else {
    textZ = 0;
    const loose = letters.decompose();
    if (loose.length > 1) warnings.push(`"${label('dayDeLogo')}" (dayDeLogo) bằng 0: logo không có đế, ${loose.length} mảnh chữ rời nhau.`);
    for (const piece of loose) piece.delete();
    if (ringList.length > 0 || qr) warnings.push(`"${label('dayDeLogo')}" (dayDeLogo) bằng 0: tai treo và khung QR cần đế nên không có trên mô hình.`);
  }
  if (strokeShape && nonEmpty(strokeShape)) {
    parts.push({ name: 'Nét viền', color: P.colour('mauNetVien'), solid: extrude(a, strokeShape, reliefMain, baseHeight) });
    layers.push({ color: P.colour('mauNetVien'), shape: strokeShape });
  }
  if (qr) {
    const plateZ = baseHeight;
    parts.push({ name: 'Tấm QR', color: P.colour('mauQrSang'), solid: extrude(a, qr.plate, P.num('sauQR'), plateZ) });
    parts.push({ name: 'Mã QR', color: P.colour('mauQrToi'), solid: extrude(a, qr.code, P.num('dayMatQR'), plateZ + P.num('sauQR')) });
    layers.push({ color: P.colour('mauQrSang'), shape: qr.plate }, { color: P.colour('mauQrToi'), shape: qr.code });
  }
  if (mode !== 'xuyen' || baseHeight === 0) {
    if (nonEmpty(mainShape)) {
      parts.push({ name: 'Chữ', color: colours.main, solid: extrude(a, mainShape, reliefMain, textZ) });
      layers.push({ color: colours.main, shape: mainShape });
    }
    if (subShape && nonEmpty(subShape)) {
      parts.push({ name: 'Dòng phụ', color: colours.sub, solid: extrude(a, subShape, reliefSub, textZ) });
      layers.push({ color: colours.sub, shape: subShape });
    }
  }

  if (standing) stand(M, a, P, parts, layers, { foot, baseHeight, box: boxOf(outline) });
  return { parts, layers, warnings, standing };
}

// Stands the lettering up, its face towards the viewer (−y), on a bar or on its own flat bottom.
function stand(M, a, P, parts, layers, o) {
  const lift = o.foot === 'thanh' ? P.num('caoChan') : 0;
  for (const part of parts) {
    part.solid = a.t(a.t(part.solid.rotate([90, 0, 0])).translate([0, o.baseHeight / 2, lift - o.box.minY]));
  }
  if (o.foot !== 'thanh') return;
  const side = P.num('leChan');
  const length = o.box.maxX - o.box.minX + 2 * side;
  const depth = o.baseHeight + 2 * side;
  const bar = a.t(a.t(M.Manifold.cube([length, depth, lift])).translate([o.box.minX - side, -depth / 2, 0]));
  parts.unshift({ name: 'Chân đế', color: P.colour('mauChanDe'), solid: bar });
  const front = a.t(a.t(M.CrossSection.square([length, lift])).translate([o.box.minX - side, o.box.minY - lift]));
  layers.unshift({ color: P.colour('mauChanDe'), shape: front });
}
