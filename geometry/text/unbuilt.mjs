// Settings this build does not make yet. Each one that would change the product answers a
// sentence naming it, so the user never receives a different object without being told.
import { label } from './params.mjs';

const skipped = (key, what) => `"${label(key)}" (${key}) chưa được dựng trong bản này; ${what}.`;

export function unbuiltWarnings(P) {
  const w = [];
  if (P.str('nguonFont') === 'google' && P.str('fontData') === '') {
    w.push(skipped('nguonFont', 'dùng phông kèm sẵn đã chọn ở "Phông chữ"'));
  }
  return w;
}
