// One text product from its settings: the lines of text, the base that follows them with its
// rings, bridges and QR plate, extruded into coloured solids, stood on a foot for desk lettering.
// Answers the solids and the plane layers the drawing export uses.
import { bend, glyphBounds, setBlock } from './layout.mjs';
import { baseBands, waveEdge } from './base.mjs';
import { drawnShape, svgShape } from './decor.mjs';
import { boxOf, bridge, disc, fillHoles, placedBridges } from './outline.mjs';
import { label, PRODUCTS } from './params.mjs';
import { qrPayload, qrPlate } from './qr.mjs';
import { stackTiers, tierPlan } from './tiers.mjs';
import { unbuiltWarnings } from './unbuilt.mjs';

const rad = (d) => (d * Math.PI) / 180;

// Whether two stretches of the outline meet at a single corner: pieces of a letter (a pixel
// font's squares, a drip on a display letter) that touch where the font draws them touching.
function pinched(cs) {
  const seen = new Set();
  for (const ring of cs.toPolygons()) {
    for (const [x, y] of ring) {
      const key = `${x},${y}`;
      if (seen.has(key)) return true;
      seen.add(key);
    }
  }
  return false;
}

// A corner where two pieces meet would stand in every solid made from the letters as an edge of
// four faces, which no printer's slicer takes for a closed surface. Shrinking the letters by a
// hundredth of a millimetre and growing them back (rounding their outer corners as much) parts
// such pieces by a few micrometres and leaves every other outline as it was.
const PINCH = 0.01;

// The longest side laid-out text may have. The parameters allow letters 300 mm tall and frames
// 300 mm wide, and leave an unwrapped line unbounded; 3 m is ten of the largest letters, seven
// lengths of the largest bed of the supported printers (426 mm), past anything printed even in
// pieces. Longer text is refused after the cheap layout, before its outlines are joined and
// extruded: a thousand letters at the default size make a line 14 m long, which takes most of a
// minute and a gigabyte to build.
const MAX_SIDE = 3000;

function checkFits(glyphs, what) {
  const box = glyphBounds(glyphs);
  const side = Math.max(box.maxX - box.minX, box.maxY - box.minY);
  if (side > MAX_SIDE) {
    throw new Error(`${what} dài ${Math.round(side)} mm, vượt giới hạn ${MAX_SIDE} mm của một sản phẩm chữ. ` +
      'Hãy rút ngắn chữ hoặc giảm cỡ chữ.');
  }
}

function textShape(M, a, glyphs) {
  const cs = a.t(a.t(new M.CrossSection(glyphs.flatMap((g) => g.rings), 'NonZero')).simplify(FINEST));
  if (!pinched(cs)) return cs;
  return a.t(a.t(a.t(cs.offset(-PINCH, 'Miter', 2)).offset(PINCH, 'Round', 2, 8)).simplify(FINEST / 10));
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
  checkFits(glyphs, `"${label('chu')}"`);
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
  checkFits(glyphs, `"${label('chuPhu')}"`);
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
  const count = String(P.raw.soCau);
  // Two bridges with the middle filled: one bridge as wide as both and the gap between them.
  if (count === '2-lap') return { kind: P.choice('kieuCau'), width: 2.5 * P.num('beRongCau'), count: 1, shift: P.num('lechCau') };
  return { kind: P.choice('kieuCau'), width: P.num('beRongCau'), count: count === '1' ? 1 : 2, shift: P.num('lechCau') };
}

// The bridge positions typed in, as points; an entry without two numbers is left out, said so.
function bridgePositions(P, warnings) {
  const list = P.raw.viTriCau;
  if (!Array.isArray(list)) return [];
  const out = [];
  list.forEach((item, k) => {
    const x = item?.x;
    const y = item?.y;
    if (typeof x === 'number' && Number.isFinite(x) && typeof y === 'number' && Number.isFinite(y)) {
      out.push([Math.max(-400, Math.min(400, x)), Math.max(-400, Math.min(400, y))]);
    } else {
      warnings.push(`"${label('viTriCau')}" (viTriCau) cầu ${k + 1} thiếu toạ độ X hoặc Y; cầu này không được dựng.`);
    }
  });
  return out;
}

// Bridges where the user placed them instead of the automatic ones; a bridge that meets no
// letters on one of its sides, or sits on them, is left out with a warning, and so are pieces
// the placed bridges leave loose.
function handBridges(M, a, P, outline, placed, warnings) {
  const made = placedBridges(M, a, outline, placed, { kind: P.choice('kieuCau'), width: P.num('beRongCau') });
  const mm = (v) => Math.round(v * 100) / 100;
  for (const k of made.missed) {
    const [x, y] = placed[k];
    warnings.push(`"${label('viTriCau')}" (viTriCau) cầu ${k + 1} tại (${mm(x)}; ${mm(y)}) mm không nối được hai phần của chữ; cầu này không được dựng.`);
  }
  if (String(P.raw.soCau) !== '1' || P.num('lechCau') !== 0) {
    warnings.push(`"${label('soCau')}" (soCau) và "${label('lechCau')}" (lechCau) chỉ dùng cho cầu tự động; các cầu đã đặt nằm đúng vị trí đã gõ.`);
  }
  const pieces = made.shape.decompose();
  if (pieces.length > 1) warnings.push(`Các cầu đã đặt còn để lại ${pieces.length} mảnh rời của đế; thêm cầu hoặc xoá "${label('viTriCau')}" (viTriCau) để nối tự động.`);
  for (const piece of pieces) piece.delete();
  return made.shape;
}

// A solid of `body` from z to z + height whose top edge is rounded ("bo"), cut at 45° ("vat")
// or puffed over the whole height ("phong") by `size`: from the level of each of a few stacked
// slices up, only what lies within `outer` drawn in is kept.
function edged(M, a, body, outer, height, z, size, kind) {
  if (!(size > 0) || !(height > 0)) return extrude(a, body, height, z);
  const e = kind === 'phong' ? height : Math.min(size, height);
  const n = 3;
  const levels = [];
  for (let i = 0; i < n; i += 1) {
    const t = (i + 1) / n;
    const d = kind === 'vat' ? size * t : size * (1 - Math.sqrt(Math.max(0, 1 - t * t)));
    // Square joins and a 0.02 mm tolerance: a slice this thin shows no finer detail.
    const drawnIn = a.t(a.t(outer.offset(-d, 'Square', 2, 16)).simplify(0.02));
    levels.push({ drawnIn, from: z + height - e + (i * e) / n });
  }
  let u;
  if (body !== outer) {
    // A band inside an outline shares its inner wall with every slice: stacked slices would
    // meet along it, in coplanar faces, the slowest case of a union. The edge is cut away from
    // the whole band instead, by cuts that meet the band only at their own drawn-in walls.
    const b = outer.bounds();
    const around = a.t(a.t(M.CrossSection.square([b.max[0] - b.min[0] + 2, b.max[1] - b.min[1] + 2])).translate([b.min[0] - 1, b.min[1] - 1]));
    const cuts = levels.map(({ drawnIn, from }) => {
      const bottom = from - z > 1e-6 ? from : z - 1;
      return extrude(a, a.t(around.subtract(drawnIn)), z + height + 1 - bottom, bottom);
    });
    u = a.t(M.Manifold.difference([extrude(a, body, height, z), ...cuts]));
  } else {
    const pieces = [];
    if (height - e > 1e-6) pieces.push(extrude(a, body, height - e, z));
    for (const [i, { drawnIn, from }] of levels.entries()) {
      if (!nonEmpty(drawnIn)) continue;
      // Each slice reaches down into the one below, which holds it: slices that only touched
      // would meet in large coplanar faces.
      const below = pieces.length === 0 ? 0 : i === 0 ? height - e : e / n;
      const sink = below > 1e-6 ? below / 2 : 0;
      pieces.push(extrude(a, drawnIn, e / n + sink, from - sink));
    }
    u = pieces.length === 0 ? extrude(a, body, height, z) : a.t(M.Manifold.union(pieces));
  }
  return u;
}

// Beside the text block at the chosen side, `gap` clear of it; or centred on typed coordinates.
function place(a, shape, where, gap, box, x, y) {
  const b = boxOf(shape);
  const w = b.maxX - b.minX;
  const h = b.maxY - b.minY;
  let cx;
  let cy;
  if (x !== null && y !== null) {
    [cx, cy] = [x, y];
  } else {
    const mx = (box.minX + box.maxX) / 2;
    const my = (box.minY + box.maxY) / 2;
    [cx, cy] = {
      trai: [box.minX - gap - w / 2, my],
      phai: [box.maxX + gap + w / 2, my],
      tren: [mx, box.maxY + gap + h / 2],
      duoi: [mx, box.minY - gap - h / 2],
    }[where] ?? [box.minX - gap - w / 2, my];
  }
  return a.t(shape.translate([cx - (b.minX + b.maxX) / 2, cy - (b.minY + b.maxY) / 2]));
}

// The decoration of `trangTri`: a drawn shape `coTrangTri` wide, or the uploaded SVG drawing
// `caoSvg` tall, turned by `xoayTrangTri`, placed beside the text or at `ttX`/`ttY`.
function decoration(M, a, P, words, warnings) {
  const kind = P.choice('trangTri');
  const svg = P.str('svgData');
  const none = { shape: null, onlyImage: false };
  if (kind !== 'rieng' && svg !== '') {
    warnings.push(`Hình SVG đã tải chỉ dùng khi "${label('trangTri')}" (trangTri) là "rieng"; mô hình dùng "${kind}".`);
  }
  if (kind === 'khong') return none;
  const x = P.optionalNum('ttX');
  const y = P.optionalNum('ttY');
  if ((x === null) !== (y === null)) {
    warnings.push(`"${label('ttX')}" (ttX) và "${label('ttY')}" (ttY) cần có cả hai; hình đặt theo "${label('neoTrangTri')}" (neoTrangTri).`);
  }
  const turn = P.num('xoayTrangTri');
  const box = boxOf(words);
  if (kind === 'rieng') {
    if (svg.trim() === '') {
      warnings.push(`"${label('trangTri')}" (trangTri) "rieng" chưa có hình SVG đã tải; mô hình không có hình trang trí.`);
      return none;
    }
    let made;
    try {
      made = svgShape(M, a, svg);
    } catch {
      made = { shape: null };
    }
    if (!made.shape || made.shape.isEmpty()) {
      warnings.push(`"${label('trangTri')}" (trangTri): không đọc được hình nào trong tệp SVG đã tải; mô hình không có hình trang trí.`);
      return none;
    }
    if (made.transformed) warnings.push('Tệp SVG có thuộc tính transform; hình được dựng theo toạ độ gốc, không theo phép biến đổi.');
    const b = boxOf(made.shape);
    const scale = P.num('caoSvg') / Math.max(1e-6, b.maxY - b.minY);
    let shape = a.t(made.shape.scale([scale, scale]));
    if (turn !== 0) shape = a.t(shape.rotate(turn));
    const where = P.choice('viTriSvg');
    if (where === 'rieng') {
      if (x !== null && y !== null) warnings.push(`"${label('viTriSvg')}" (viTriSvg) "rieng" chỉ có hình; "${label('ttX')}" (ttX) và "${label('ttY')}" (ttY) không dùng.`);
      const c = boxOf(shape);
      return { shape: a.t(shape.translate([-(c.minX + c.maxX) / 2, -(c.minY + c.maxY) / 2])), onlyImage: true };
    }
    return { shape: place(a, shape, where, P.num('kheSvg'), box, x, y), onlyImage: false };
  }
  let shape = drawnShape(M, a, kind);
  const b = boxOf(shape);
  const scale = P.num('coTrangTri') / (b.maxX - b.minX);
  shape = a.t(shape.scale([scale, scale]));
  if (turn !== 0) shape = a.t(shape.rotate(turn));
  return { shape: place(a, shape, P.choice('neoTrangTri'), 1, box, x, y), onlyImage: false };
}

// A hundredth of a millimetre, far below what a printer draws: outlines are kept to this, which
// drops most of the points their round joins add and so many triangles of every solid.
const FINEST = 0.01;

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
  const words = sub ? a.t(main.add(sub)) : main;
  const deco = decoration(M, a, P, words, warnings);
  // The base follows the letters and the decoration, or the drawing alone.
  let text = deco.onlyImage ? deco.shape : deco.shape ? a.t(words.add(deco.shape)) : words;
  // A drop shadow of the letters, pushed towards its angle; the base holds it.
  const shadowDistance = P.num('bongDo');
  let shadow = null;
  if (shadowDistance > 0 && !deco.onlyImage) {
    const t = rad(P.num('gocBong'));
    const moved = a.t(words.translate([Math.cos(t) * shadowDistance, Math.sin(t) * shadowDistance]));
    shadow = a.t(moved.subtract(words));
    text = a.t(text.add(moved));
  }
  const textBox = boxOf(text);

  let style = P.choice('kieuDe');
  const border = logo ? P.num('vienLogo') : P.num('vien');
  const fill = logo && !P.bool('vienChiChu') ? a.t(text.hull()) : text;
  const baseHeight0 = logo ? P.num('dayDeLogo') : P.num('dayDe');
  if (style === 'khong' || baseHeight0 === 0) style = 'khong';
  const bands = style === 'khong' ? [] : baseBands(M, a, style, fill, boxOf(fill), {
    border,
    corner: P.choice('goc'),
    close: logo ? P.num('lienLogo') : P.num('lapVien'),
    soften: P.num('lamMemDe'),
    ring: P.num('vienNgoai'),
    ring2: P.num('vienNgoai2'),
    margin: P.num('demKhung'),
    radius: P.num('boGocKhung'),
    ink: P.num('bienMuc'),
    slant: P.num('xienBang'),
    shadowAngle: P.num('gocBong'),
  }, warnings, label);
  let outline = bands.length > 0 ? bands[bands.length - 1] : text;
  if (P.num('songDe') > 0 && bands.length > 0) outline = waveEdge(M, a, outline, P.num('songDe'), P.num('buocSong'));

  const foot = P.choice('kieuChan');
  const standing = product === 'de-ban' || foot !== 'khong';
  const hasBase = bands.length > 0;
  const qrBelow = P.bool('coQR') && P.choice('viTriQR') === 'duoi';
  if (standing && !qrBelow && hasBase) {
    // A flat bottom under the lowest line of letters, so the lettering stands on its foot or on
    // the desk (a QR plate below stands on its own straight edge).
    const b = boxOf(outline);
    const lowest = sub && P.choice('viTriPhu') === 'duoi' ? boxOf(sub) : boxOf(main);
    const flat = a.t(a.t(M.CrossSection.square([lowest.maxX - lowest.minX, lowest.minY + border - b.minY])).translate([lowest.minX, b.minY]));
    outline = a.t(outline.add(flat));
  }

  const ringList = hasBase ? rings(M, a, P, outline, warnings) : [];
  const qr = hasBase ? qrOf(M, a, P, textBox, warnings) : null;
  const extra = [...ringList.map((r) => r.disc), ...(qr ? [qr.frame] : [])];
  if (extra.length > 0) outline = a.t(M.CrossSection.union([outline, ...extra]));
  if (hasBase && P.bool('lapLoDe')) outline = fillHoles(M, a, outline);
  const placed = bridgePositions(P, warnings);
  if (placed.length > 0 && !(hasBase && P.bool('noiManh'))) {
    warnings.push(`"${label('viTriCau')}" (viTriCau) cần đế và "${label('noiManh')}" (noiManh) bật; mô hình không có các cầu đã đặt.`);
  }
  if (hasBase && P.bool('noiManh') && placed.length > 0) {
    outline = handBridges(M, a, P, outline, placed, warnings);
  } else if (hasBase && P.bool('noiManh')) {
    outline = bridge(M, a, outline, bridgeOptions(P)).shape;
  } else if (hasBase) {
    const pieces = outline.decompose();
    if (pieces.length > 1) warnings.push(`Đế có ${pieces.length} mảnh rời; bật "${label('noiManh')}" (noiManh) để nối chúng.`);
    for (const piece of pieces) piece.delete();
  }
  let mainShape = deco.onlyImage ? a.t(main.subtract(main)) : main;
  let subShape = deco.onlyImage ? null : sub;
  let decoShape = deco.shape ? a.t(deco.shape.subtract(words)) : null;
  // The inner bands, as the outermost now stands (rings, QR frame and bridges belong to it).
  const inner = bands.slice(0, -1).map((band) => a.t(band.intersect(outline)));
  if (ringList.length > 0) {
    const holes = a.t(M.CrossSection.union(ringList.map((r) => r.hole)));
    outline = a.t(outline.subtract(holes));
    for (let i = 0; i < inner.length; i += 1) inner[i] = a.t(inner[i].subtract(holes));
    mainShape = a.t(mainShape.subtract(holes));
    if (subShape) subShape = a.t(subShape.subtract(holes));
    if (decoShape) decoShape = a.t(decoShape.subtract(holes));
    if (shadow) shadow = a.t(shadow.subtract(holes));
  }

  const stroke = P.num('netVien');
  let strokeShape = null;
  if (stroke > 0 && hasBase) {
    strokeShape = a.t(a.t(outline.subtract(a.t(outline.offset(-stroke, 'Round', 2, 48)))).simplify(FINEST));
    mainShape = a.t(mainShape.subtract(strokeShape));
    if (subShape) subShape = a.t(subShape.subtract(strokeShape));
    if (decoShape) decoShape = a.t(decoShape.subtract(strokeShape));
    if (shadow) shadow = a.t(shadow.subtract(strokeShape));
    for (let i = 0; i < inner.length; i += 1) inner[i] = a.t(inner[i].subtract(strokeShape));
  } else if (stroke > 0) {
    warnings.push(`"${label('netVien')}" (netVien) cần đế; mô hình không đế nên không có nét viền.`);
  }

  const colours = {
    base: logo ? P.colour('mauDeLogo') : P.colour('mauDe'),
    main: logo ? P.colour('mauChuLogo') : P.colour('mauChu'),
    sub: P.colour('mauChuPhu'),
  };
  let reliefMain = P.num('dayChu');
  let reliefSub = P.num('dayPhu');
  let mode = P.choice('kieuNoi');
  if (!hasBase && mode !== 'noi') {
    warnings.push(`"${label('kieuNoi')}" (kieuNoi) "${mode}" cần đế; mô hình không đế nên chữ nổi.`);
    mode = 'noi';
  }
  const parts = [];
  const layers = [];
  const letters = subShape ? a.t(mainShape.add(subShape)) : mainShape;
  // Bands from the outside in: the outermost is the base at its thickness, each one inside a
  // step higher; the letters stand on the innermost.
  // Corners closer than a micrometre, left where outlines were joined, would make slivers
  // between the bands' walls: merged first, so each band and the one around it share one edge;
  // with them the points of round joins closer than FINEST to the line of their neighbours.
  const regions = [...inner, outline].map((r) => a.t(r.simplify(FINEST)));
  const n = regions.length;
  const baseEdge = P.num('boDe');
  const baseEdgeKind = P.choice('kieuCanhDe');
  // Region i (from the inside) is tier n − 1 − i (from the outside); each tier stands on the last.
  const plan = hasBase ? tierPlan(P, n, { base: baseHeight0, step: P.num('bacNen'), edge: baseEdge, edgeKind: baseEdgeKind }, warnings) : [];
  const tops = [];
  for (const tier of plan) tops.push((tops.length > 0 ? tops[tops.length - 1] : 0) + tier.height);
  const top = (i) => tops[n - 1 - i];
  const tierOf = (i) => plan[n - 1 - i];
  const baseHeight = hasBase ? tops[0] : 0;
  const coreHeight = hasBase ? top(0) : 0;
  const bandColours = n === 3 ? [P.colour('mauVien2'), P.colour('mauVien')] : [P.colour('mauVien')];
  const bandNames = n === 3 ? ['Viền trong', 'Viền giữa'] : ['Viền giữa'];
  let textZ = coreHeight;
  if (P.num('hocChu') > 0 && mode !== 'noi') {
    warnings.push(`"${label('hocChu')}" (hocChu) chỉ dùng cho chữ nổi; chữ "${mode}" không có hốc.`);
  }
  if (hasBase) {
    for (let i = n - 1; i >= 1; i -= 1) {
      const ring = a.t(regions[i].subtract(regions[i - 1]));
      const name = i === n - 1 ? 'Đế' : bandNames[i];
      const color = i === n - 1 ? colours.base : bandColours[i];
      if (nonEmpty(ring)) {
        // Each tier's edge on the outside of its ring only: the tier inside rises above the rest.
        const solid = edged(M, a, ring, regions[i], top(i), 0, tierOf(i).edge, tierOf(i).kind);
        parts.push({ name, color, solid });
        layers.push({ color, shape: ring });
      }
    }
    const core = regions[0];
    const coreEdge = tierOf(0).edge;
    const coreKind = tierOf(0).kind;
    const coreName = n === 1 ? 'Đế' : bandNames[0];
    const coreColour = n === 1 ? colours.base : bandColours[0];
    let base;
    let drawn = core;
    const pocket = P.num('hocChu');
    if (mode === 'noi' && pocket > 0) {
      // The letters sit in a recess of their outline grown by the clearance, its mouth widened
      // by the rounding; the base keeps 0.4 mm under it.
      const depth = Math.min(pocket, coreHeight - 0.4);
      if (depth < pocket) warnings.push(`"${label('hocChu')}" (hocChu) sâu hơn đế cho phép; hốc sâu ${Math.round(depth * 100) / 100} mm.`);
      if (depth <= 0) throw new Error(`"${label('dayDe')}" quá mỏng để có hốc chữ.`);
      const clear = P.num('kheHoc');
      const mouth = Math.min(P.num('boHoc'), depth);
      const hole = a.t(letters.offset(clear, 'Round', 2, 32));
      const wide = mouth > 0 ? a.t(letters.offset(clear + mouth, 'Round', 2, 32)) : hole;
      drawn = a.t(core.subtract(hole));
      const pieces = [extrude(a, core, coreHeight - depth, 0), extrude(a, drawn, depth - mouth, coreHeight - depth)];
      if (mouth > 0) pieces.push(edged(M, a, a.t(core.subtract(wide)), core, mouth, coreHeight - mouth, coreEdge, coreKind));
      base = a.t(M.Manifold.union(pieces.filter((x) => !x.isEmpty())));
      textZ = coreHeight - depth;
    } else if (mode === 'noi') {
      base = edged(M, a, core, core, coreHeight, 0, coreEdge, coreKind);
    } else if (mode === 'chim') {
      const depth = Math.min(Math.max(reliefMain, reliefSub), coreHeight - 0.4);
      if (depth <= 0) throw new Error(`"${label('dayDe')}" quá mỏng để chữ chìm xuống.`);
      if (depth < Math.max(reliefMain, reliefSub)) warnings.push(`Chữ chìm sâu ${Math.round(depth * 100) / 100} mm để đáy đế còn 0,4 mm.`);
      reliefMain = depth;
      reliefSub = depth;
      textZ = coreHeight - depth;
      base = a.t(extrude(a, core, textZ, 0).add(edged(M, a, a.t(core.subtract(letters)), core, depth, textZ, coreEdge, coreKind)));
    } else {
      // Cut through, the insides of letters would fall out: held by bridges across the strokes,
      // as a stencil holds them.
      drawn = a.t(core.subtract(letters));
      if (P.bool('noiManh')) drawn = a.t(bridge(M, a, drawn, bridgeOptions(P)).shape.intersect(core));
      base = edged(M, a, drawn, core, coreHeight, 0, coreEdge, coreKind);
    }
    parts.push({ name: coreName, color: coreColour, solid: base });
    layers.push({ color: coreColour, shape: drawn });
    if (P.bool('tachTangMau')) {
      const tiers = regions.map((_, i) => (i === n - 1 ? { name: 'Đế', color: colours.base } : { name: bandNames[i], color: bandColours[i] })).reverse();
      splitTiers(M, a, P, parts, tiers, tops, warnings);
    }
  } else {
    const loose = letters.decompose();
    const key = baseHeight0 === 0 ? (logo ? 'dayDeLogo' : 'dayDe') : 'kieuDe';
    if (loose.length > 1) warnings.push(`"${label(key)}" (${key}): mô hình không có đế, ${loose.length} mảnh chữ rời nhau.`);
    for (const piece of loose) piece.delete();
    const wanted = (P.bool('coVong') || P.bool('taiHai')) || P.bool('coQR');
    if (wanted) warnings.push(`"${label(key)}" (${key}): tai treo và khung QR cần đế nên không có trên mô hình.`);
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
  if (mode !== 'xuyen') {
    const edge = P.num('vatCanh');
    const edgeKind = P.choice('kieuCanh');
    const topOnly = P.bool('toMatTren');
    const coat = P.num('dayMau');
    const coreWidth = P.num('vienTrong');
    // Raised letters: bevelled as asked; coloured only in their top `dayMau` with the body in
    // the base's colour; with a core of another colour inside their rim.
    const letterParts = (name, colour, shape, relief) => {
      if (!shape || !nonEmpty(shape)) return;
      let face = shape;
      if (coreWidth > 0) {
        const core = a.t(shape.offset(-coreWidth, 'Round', 2, 32));
        if (nonEmpty(core)) {
          face = a.t(shape.subtract(core));
          parts.push({ name: `Lõi ${name.toLowerCase()}`, color: P.colour('mauVienTrong'), solid: edged(M, a, core, shape, relief, textZ, edge, edgeKind) });
          layers.push({ color: P.colour('mauVienTrong'), shape: core });
        } else {
          warnings.push(`"${label('vienTrong')}" (vienTrong) rộng hơn nét của ${name.toLowerCase()}; không còn lõi trong.`);
        }
      }
      if (topOnly && coat < relief) {
        const body = relief - coat;
        parts.push({ name: `Thân ${name.toLowerCase()}`, color: colours.base, solid: extrude(a, face, body, textZ) });
        parts.push({ name, color: colour, solid: edged(M, a, face, shape, coat, textZ + body, Math.min(edge, coat), edgeKind) });
      } else {
        if (topOnly) warnings.push(`"${label('dayMau')}" (dayMau) không mỏng hơn phần nổi của ${name.toLowerCase()}; tô màu cả chiều dày.`);
        parts.push({ name, color: colour, solid: edged(M, a, face, shape, relief, textZ, edge, edgeKind) });
      }
      layers.push({ color: colour, shape: face });
    };
    letterParts('Chữ', colours.main, mainShape, reliefMain);
    letterParts('Dòng phụ', colours.sub, subShape, reliefSub);
  } else if (P.num('vatCanh') > 0 || P.num('vienTrong') > 0 || P.bool('toMatTren')) {
    warnings.push(`"${label('kieuNoi')}" (kieuNoi) "xuyen": chữ khoét thủng nên cạnh, lõi và màu mặt trên của chữ không có trên mô hình.`);
  }
  if (shadow && nonEmpty(shadow)) {
    const colour = P.colour('mauBong');
    parts.push({ name: 'Bóng đổ', color: colour, solid: extrude(a, shadow, Math.max(0.2, reliefMain / 2), coreHeight) });
    layers.push({ color: colour, shape: shadow });
  }

  if (decoShape && nonEmpty(decoShape)) {
    const colour = P.colour('mauTrangTri');
    parts.push({ name: 'Hình trang trí', color: colour, solid: extrude(a, decoShape, P.num('caoTrangTri'), coreHeight) });
    layers.push({ color: colour, shape: decoShape });
  }

  const thickness = Math.max(coreHeight, baseHeight);
  // Which parts lie apart when the base and the raised parts are exported separately.
  const baseNames = new Set(['Đế', 'Viền giữa', 'Viền trong', 'Chân đế']);
  for (const p of parts) p.group = baseNames.has(p.name) ? 'base' : p.name === 'Tấm QR' || p.name === 'Mã QR' ? 'qr' : 'top';
  let apart = null;
  if (P.bool('tachRoi')) {
    if (standing) warnings.push(`"${label('tachRoi')}" (tachRoi) không dùng cho chữ đứng; đế và chữ xuất chung một khối.`);
    else if (!hasBase) warnings.push(`"${label('tachRoi')}" (tachRoi): mô hình không đế nên không có gì để tách.`);
    else apart = P.num('kheTamQR');
  }
  if (standing) stand(M, a, P, parts, layers, { foot, baseHeight: thickness, box: boxOf(hasBase ? outline : letters), warnings });
  return { parts, layers, warnings, standing, apart };
}

// The base parts (every part made so far) as stacked colour tiers, named and coloured as the
// bands they come from (`tiers` from the outside in).
function splitTiers(M, a, P, parts, tiers, tops, warnings) {
  if (tops.length < 2) {
    warnings.push(`"${label('tachTangMau')}" (tachTangMau): đế "${P.choice('kieuDe')}" chỉ có một tầng; chữ nằm trên nó đã là tầng màu riêng.`);
    return;
  }
  const slabs = stackTiers(M, a, parts.map((p) => p.solid), tops);
  const stacked = slabs.map((solid, k) => ({ ...tiers[k], solid })).filter((p) => !p.solid.isEmpty());
  parts.splice(0, parts.length, ...stacked);
}

// Stands the lettering up, its face towards the viewer (−y), on its foot or on its own flat bottom.
function stand(M, a, P, parts, layers, o) {
  const lift = o.foot === 'khong' ? 0 : P.num('caoChan');
  for (const part of parts) {
    part.solid = a.t(a.t(part.solid.rotate([90, 0, 0])).translate([0, o.baseHeight / 2, lift - o.box.minY]));
  }
  if (o.foot === 'khong') return;
  const made = foot(M, a, P, o.foot, o.box.minX, o.box.maxX, o.baseHeight, lift, o.warnings);
  parts.unshift({ name: 'Chân đế', color: P.colour('mauChanDe'), solid: made.solid });
  layers.unshift({ color: P.colour('mauChanDe'), shape: a.t(made.front.translate([0, o.box.minY - lift])) });
}

// A profile in the x–z plane (x along the lettering, z up) drawn as a CrossSection in x–y,
// stood up and extruded through the depth centred on y = 0.
function profile(M, a, cs, depth) {
  const solid = a.t(a.t(cs.extrude(depth)).rotate([90, 0, 0]));
  return a.t(solid.translate([0, depth / 2, 0]));
}

// The foot under lettering that spans x0..x1 and is `thick` deep: a bar, two tiers, a trapezoid,
// a block with an arch under it, two legs or a hollow tube behind. Answers the solid and its front.
function foot(M, a, P, kind, x0, x1, thick, lift, warnings) {
  const side = P.num('leChan');
  const length = x1 - x0 + 2 * side;
  const depth = thick + 2 * side;
  const left = x0 - side;
  const rect = (x, w, h, z = 0) => a.t(a.t(M.CrossSection.square([w, h])).translate([x, z]));
  let front;
  let solid;
  if (kind === 'be-bac') {
    // Two tiers of half the height each, the upper one half the extra width in.
    const upper = length - side;
    front = a.t(rect(left, length, lift / 2).add(rect(left + side / 2, upper, lift / 2, lift / 2)));
    const low = a.t(a.t(M.Manifold.cube([length, depth, lift / 2])).translate([left, -depth / 2, 0]));
    const highDepth = depth - side;
    const high = a.t(a.t(M.Manifold.cube([upper, highDepth, lift / 2])).translate([left + side / 2, -highDepth / 2, lift / 2]));
    solid = a.t(low.add(high));
    return { solid, front };
  }
  if (kind === 'thang') {
    // Wide at the desk, as wide as the lettering where it holds it.
    front = a.t(new M.CrossSection([[[left, 0], [left + length, 0], [x1, lift], [x0, lift]]], 'Positive'));
  } else if (kind === 'vom') {
    // A block with a half-oval arch under it; the arch leaves a third of the height above it.
    const arch = a.t(a.t(a.t(M.CrossSection.circle(1, 96)).scale([length * 0.35, (lift * 2) / 3])).translate([left + length / 2, 0]));
    front = a.t(rect(left, length, lift).subtract(arch));
  } else if (kind === 'hai-chan') {
    const leg = Math.min(length / 2 - 0.5, Math.max(3, length / 6));
    front = a.t(rect(left, leg, lift).add(rect(left + length - leg, leg, lift)));
  } else if (kind === 'ong') {
    // A tube with a rounded plan behind the lettering, open at the top: a pen cup. Its front wall
    // lies under the lettering.
    let wall = P.num('thanhChan');
    const back = P.num('sauChan');
    const limit = Math.min(length, back) / 2 - 0.5;
    if (wall > limit) {
      wall = Math.max(0.5, limit);
      warnings.push(`"${label('thanhChan')}" (thanhChan) dày hơn nửa ống; đã dùng ${Math.round(wall * 100) / 100} mm.`);
    }
    const r = Math.min(2 * wall, Math.min(length, back) / 2 - 0.01);
    const outer = a.t(a.t(a.t(M.CrossSection.square([length - 2 * r, back - 2 * r], true)).offset(r, 'Round', 2, 48))
      .translate([left + length / 2, back / 2 - wall / 2]));
    const hollow = a.t(outer.offset(-wall, 'Round', 2, 48));
    const floor = Math.min(wall, lift / 2);
    // y of the plan runs backwards (+y, away from the viewer). The hollow is taken out of the
    // whole tube and reaches past its top: a wall and a floor added side by side would meet in
    // one plane, which leaves zero-area facets along the seam.
    solid = a.t(extrudeAt(a, outer, lift, 0).subtract(extrudeAt(a, hollow, lift, floor)));
    front = rect(left, length, lift);
    return { solid, front };
  } else {
    front = rect(left, length, lift);
  }
  solid = profile(M, a, front, depth);
  return { solid, front };
}

const extrudeAt = (a, cs, height, z) => a.t(a.t(cs.extrude(height)).translate([0, 0, z]));
