// Setting the board's texts: the font a setting names, the characters it lacks, and the fit of a
// text in the room it has. Every change the builder makes to a text is told as a warning.
import { coverText, fontOf } from '../common/glyphs.mjs';
import { num } from './board.mjs';
import { CATALOG_FONTS } from './settings.mjs';
import { textSection } from './shapes.mjs';

/// The font-table name of a font setting: a catalog code's file name, or the system identifier.
export function fontFileOf(value) {
  if (typeof value !== 'string') return null;
  if (value.startsWith('system:')) return value;
  const entry = CATALOG_FONTS.find((f) => f.ma === value);
  return entry ? entry.tep : null;
}

/// The parsed font of a setting, or null (with a warning naming what the font is for).
export function fontFor(ctx, value, what) {
  const file = fontFileOf(value);
  const font = file ? fontOf(ctx.fonts, file) : null;
  if (!font) {
    const key = `font:${value}`;
    if (!ctx.seen.has(key)) {
      ctx.seen.add(key);
      ctx.warn(`Không đọc được font ${String(value)} của ${what}: phần chữ này bị bỏ qua.`);
    }
  }
  return font;
}

/// The text as a cross section in the room given, or null. `fit` is the width the text may take;
/// a text wider than that is scaled down and, when `what` is given, a warning says so.
export function setText(ctx, font, raw, height, { cx, cy, degrees = 0, fit = Infinity, what, scaleQuiet = false }) {
  if (!font) return null;
  const covered = coverText(font, raw.trim());
  if (covered.bare.length)
    ctx.warnOnce(`bare:${what}:${covered.bare.join('')}`, `Font của ${what} thiếu dấu cho "${covered.bare.join(' ')}": in chữ không dấu.`);
  if (covered.dropped.length)
    ctx.warnOnce(`drop:${what}:${covered.dropped.join('')}`, `Font của ${what} không có ký tự "${covered.dropped.join(' ')}": ký tự bị bỏ qua.`);
  if (!covered.text.trim()) return null;
  const set = textSection(ctx.K, font, covered.text, height, { cx, cy, degrees, fit });
  if (!set.section) return null;
  if (set.scale < 0.999 && !scaleQuiet)
    ctx.warnOnce(`fit:${what}:${raw}`, `Chữ "${raw.trim()}" của ${what} dài hơn chỗ có: thu nhỏ còn ${num(height * set.scale)} mm.`);
  return set;
}

const EN = ['MON', 'TUE', 'WED', 'THU', 'FRI', 'SAT', 'SUN'];
const VI = ['Thứ 2', 'Thứ 3', 'Thứ 4', 'Thứ 5', 'Thứ 6', 'Thứ 7', 'Chủ nhật'];

/// The label of weekday `d` (0 is Monday) in the style the settings choose.
export function dayName(s, d) {
  if (s.ngay.kieu === 'vi') return VI[d];
  if (s.ngay.kieu === 'tu-go') {
    const typed = s.ngay.tuGo[d];
    return typeof typed === 'string' ? typed : '';
  }
  return EN[d];
}
