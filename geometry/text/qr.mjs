// The QR plate: a rounded mounting frame that belongs to the base, a light plate on it and the
// dark modules of the account's transfer code on top.
import QRCode from 'qrcode/lib/core/qrcode.js';
import { accountPayload } from '../../web/tools/transfer-qr.js';
import { rounded } from './outline.mjs';

export function qrPayload(bank, account, content) {
  return accountPayload(String(bank).trim(), String(account).replace(/[\s.-]/g, ''), content);
}

// Dark modules as rectangles, one per run along a row, in millimetres around (0, 0).
function modules(M, a, payload, side) {
  const matrix = QRCode.create(payload, { errorCorrectionLevel: 'M' }).modules;
  const n = matrix.size;
  const cell = side / n;
  const rects = [];
  for (let r = 0; r < n; r += 1) {
    let c = 0;
    while (c < n) {
      if (!matrix.get(r, c)) {
        c += 1;
        continue;
      }
      const start = c;
      while (c < n && matrix.get(r, c)) c += 1;
      const x0 = -side / 2 + start * cell;
      const x1 = -side / 2 + c * cell;
      const y1 = side / 2 - r * cell;
      const y0 = y1 - cell;
      rects.push([[x0, y0], [x1, y0], [x1, y1], [x0, y1]]);
    }
  }
  // Modules that meet only at a corner would share an edge of the solid; shrinking them by a
  // hundredth of a millimetre keeps every solid edge between exactly two faces.
  const joined = a.t(new M.CrossSection(rects, 'Positive'));
  return { cs: a.t(joined.offset(-0.01, 'Miter', 2)), count: n, cell };
}

// Places the frame beside the text box as the settings say; answers the frame (base outline),
// the plate and the code, all in plane millimetres.
export function qrPlate(M, a, q, textBox) {
  const outer = q.outer;
  const inner = Math.min(q.inner, outer);
  const along = (lo, hi, span) => (q.align === 'dau' ? lo + span / 2 : q.align === 'cuoi' ? hi - span / 2 : (lo + hi) / 2);
  let x;
  let y;
  if (q.side === 'trai' || q.side === 'phai') {
    x = q.side === 'phai' ? textBox.maxX + q.gap + outer / 2 : textBox.minX - q.gap - outer / 2;
    y = along(textBox.minY, textBox.maxY, outer);
  } else {
    y = q.side === 'tren' ? textBox.maxY + q.gap + outer / 2 : textBox.minY - q.gap - outer / 2;
    x = along(textBox.minX, textBox.maxX, outer);
  }
  x += q.shiftX;
  y += q.shiftY;
  const rim = (outer - inner) / 2;
  const frame = a.t(rounded(M, a, outer, q.corner + rim).translate([x, y]));
  const plate = a.t(rounded(M, a, inner, q.corner).translate([x, y]));
  const side = inner - 2 * q.margin;
  if (!(side > 0)) throw new Error('Lề quanh mã QR lớn hơn tấm QR.');
  const code = modules(M, a, q.payload, side);
  return { frame, plate, code: a.t(code.cs.translate([x, y])), cell: code.cell };
}
