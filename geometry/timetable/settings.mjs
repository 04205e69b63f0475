// The board settings as the builder reads them: every value of the catalog's shape, a value of
// the wrong type replaced by the catalog default (the native check refuses such requests; the
// script still answers sensibly when run on its own), and the board's outer size computed in the
// same order of operations as the native layout, so the board is exactly as large as the check
// said it would be.
import catalog from '../../data/timetable-catalog.json' with { type: 'json' };

export const DEFAULTS = catalog.defaults;
export const CATALOG_FONTS = catalog.fonts;

function merge(value, fallback) {
  if (Array.isArray(fallback)) {
    if (!Array.isArray(value)) return structuredCopy(fallback);
    if (fallback.length === 0) return value.map(structuredCopy);
    return value.map((v) => merge(v, fallback[0]));
  }
  if (fallback !== null && typeof fallback === 'object') {
    const out = {};
    const source = value !== null && typeof value === 'object' && !Array.isArray(value) ? value : {};
    for (const key of Object.keys(fallback)) out[key] = merge(source[key], fallback[key]);
    return out;
  }
  if (typeof fallback === 'number') return typeof value === 'number' && Number.isFinite(value) ? value : fallback;
  return typeof value === typeof fallback ? value : fallback;
}

function structuredCopy(value) {
  return value === undefined ? undefined : JSON.parse(JSON.stringify(value));
}

/// The settings of a request in the catalog's shape. `sticker.ds` (empty by default) keeps its
/// entries as they came.
export function readSettings(settings) {
  const out = merge(settings, DEFAULTS);
  const placements = settings && settings.sticker && Array.isArray(settings.sticker.ds) ? settings.sticker.ds : [];
  out.sticker.ds = placements.filter((p) => p !== null && typeof p === 'object');
  return out;
}

function count(v, lo, hi) {
  let r = Math.sign(v) * Math.round(Math.abs(v));
  if (!(r >= lo)) r = lo;
  if (r > hi) r = hi;
  return r;
}

/// The sessions in use with their rows, in array order.
export function sessionsInUse(s) {
  const out = [];
  s.buoi.forEach((b, index) => {
    if (b.bat === true && typeof b.soTiet === 'number' && b.soTiet > 0)
      out.push({ index, ma: b.ma, ten: b.ten, rows: count(b.soTiet, 1, 12) });
  });
  return out;
}

/// The board grid: outer size, the left edge of the first column, each column's left edge and
/// each session's rows (top edges, y downwards from the board's top edge, so negative).
export function layout(s) {
  const days = count(s.ngay.so, 1, 7);
  const gap = s.o.khoangCot;
  let left = s.bang.leTrai;
  if (s.nhanBuoi.bat === true) left = Math.max(left, ((s.nhanBuoi.rongCot + gap) + s.bang.vien) + 0.5);
  const W = (s.o.dai * days + (s.bang.lePhai + left)) + gap * (days - 1);
  const columns = [];
  for (let d = 0; d < days; d++) columns.push(left + d * (s.o.dai + gap));

  const sessions = sessionsInUse(s);
  let y = -s.bang.leTren;
  const dayRowTop = y;
  y -= s.ngay.cao + s.ngay.khoangDuoi;
  const blocks = [];
  sessions.forEach((session, k) => {
    const rows = [];
    for (let r = 0; r < session.rows; r++) {
      rows.push(y);
      y -= s.o.rong + (r + 1 < session.rows ? s.o.khoangHang : 0);
    }
    blocks.push({ ...session, rows, top: rows[0], bottom: y });
    if (k + 1 < sessions.length) y -= s.ngan.khoang;
  });
  const H = -(y - s.bang.leDuoi);
  return { W, H, days, left, columns, dayRowTop, blocks };
}
