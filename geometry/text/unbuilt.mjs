// Settings this build does not make yet. Each one that would change the product answers a
// sentence naming it, so the user never receives a different object without being told.
import { label } from './params.mjs';

const skipped = (key, what) => `"${label(key)}" (${key}) chưa được dựng trong bản này; ${what}.`;

export function unbuiltWarnings(P) {
  const w = [];
  if (P.bool('tachTangMau')) w.push(skipped('tachTangMau', 'các tầng màu không tách'));
  const lists = [
    ['caoTang', 'mọi tầng dùng chiều cao chung'],
    ['vatTang', 'mọi tầng dùng độ vát chung'],
    ['viTriCau', 'cầu nối được đặt tự động'],
  ];
  for (const [key, what] of lists) {
    const v = P.raw[key];
    if (Array.isArray(v) && v.some((x) => x !== null && x !== undefined)) w.push(skipped(key, what));
  }
  if (P.str('nguonFont') === 'google' && P.str('fontData') === '') {
    w.push(skipped('nguonFont', 'dùng phông kèm sẵn đã chọn ở "Phông chữ"'));
  }
  return w;
}
