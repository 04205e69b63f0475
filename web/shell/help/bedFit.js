// Whether the footprint of one part fits a square print bed with a margin on every side, and if
// not, the largest scale at which it would. Height, brim and support are not considered; turning
// the part by 90° cannot raise the limit of its longer side on a square bed, so it is not tried.

export const BED_FIT_MESSAGE = "Nhập kích thước dương, bàn 80–500 mm và lề nhỏ hơn nửa bàn.";

export function checkBedFit(width, height, bed, margin) {
  const finite = [width, height, bed, margin].every((n) => typeof n === "number" && Number.isFinite(n));
  if (!finite || !(width > 0) || !(height > 0) || bed < 80 || bed > 500 || margin < 0 || 2 * margin >= bed) {
    throw new Error(BED_FIT_MESSAGE);
  }
  const available = bed - 2 * margin;
  const scale = Math.min(1, available / width, available / height);
  return {
    fits: width <= available && height <= available,
    available,
    percent: suggestedPercent(scale),
  };
}

// Cut, never rounded up: a suggested scale must still fit. One decimal, or for a part so large
// that one decimal would suggest 0 %, as many as give two significant digits.
function suggestedPercent(scale) {
  const percent = scale * 100;
  const oneDecimal = Math.floor(percent * 10) / 10;
  if (oneDecimal > 0) return oneDecimal;
  const decimals = Math.min(20, Math.ceil(-Math.log10(percent)) + 1);
  const cut = Math.floor(percent * 10 ** decimals) / 10 ** decimals;
  return Number(cut.toFixed(decimals));
}

// Shortest decimal form, without trailing zeros (246, 82, 99.5): JavaScript's own number text.
export function formatMillimetres(n) {
  return String(n);
}

export function bedFitStatus({ fits, available, percent }) {
  const head = fits ? "Khung mẫu vừa vùng in." : `Khung mẫu vượt vùng in. Tỷ lệ thu nhỏ tối đa gợi ý: ${formatMillimetres(percent)}%.`;
  const side = formatMillimetres(available);
  return `${head} Vùng còn lại: ${side} × ${side} mm.`;
}
