// The slicer's per-triangle paint data: a tree of hex digits read from the end of the text.
// Remapping rewrites only the leaf states, so the subdivision and the painted areas stay put.
const MAX_CHARS = 65_536;

export function remapPaintTree(text, mapping) {
  if (!text) return text;
  if (text.length > MAX_CHARS || !/^[0-9a-fA-F]+$/.test(text)) throw new Error("Dữ liệu tô màu từng mặt không hợp lệ");
  const digits = [...text].reverse().map((c) => parseInt(c, 16));
  const out = [];
  let at = 0;
  let changed = false;
  const next = () => {
    if (at >= digits.length) throw new Error("Cây tô màu từng mặt bị cắt");
    return digits[at++];
  };
  let pending = 1;
  while (pending > 0) {
    const d = next();
    pending -= 1;
    const split = d & 3;
    if (split > 0) {
      if (split < 3 && d >> 2 > 2) throw new Error("Cạnh chia vùng tô không hợp lệ");
      out.push(d);
      pending += split + 1;
      continue;
    }
    let state = d >> 2;
    if (state === 3) {
      for (;;) {
        const e = next();
        state += e;
        if (e !== 15) break;
      }
    }
    if (state > 32) throw new Error("Filament tô màu vượt giới hạn 32");
    const mapped = mapping(state);
    if (!Number.isInteger(mapped) || mapped < 0 || mapped > 4) throw new Error("Filament vùng tô chưa gán vào đầu U1");
    if (mapped !== state) changed = true;
    if (mapped < 3) out.push(mapped << 2);
    else out.push(12, mapped - 3);
  }
  if (at < digits.length) throw new Error("Cây tô màu từng mặt có dữ liệu thừa");
  if (!changed) return text;
  return out.reverse().map((d) => d.toString(16)).join("").toUpperCase();
}
