// Money is whole Vietnamese dong; the sheets show it in the Vietnamese currency format.

// Nearest integer, halves upwards. The formulas multiply decimal fractions in binary floating
// point, so a true half such as 50 g at 15 % waste (57.5) arrives as 57.49999999999999; the value
// is first taken to 15 significant digits, the precision a double holds for certain, which
// removes that noise without touching any amount a sheet can show.
export function roundHalfUp(value) {
  const snapped = Math.abs(value) < 1e15 ? Number(value.toPrecision(15)) : value;
  return Number.isInteger(snapped) ? snapped : Math.floor(snapped + 0.5);
}

const vnd = new Intl.NumberFormat("vi-VN", { style: "currency", currency: "VND", maximumFractionDigits: 0 });

export const formatVnd = (value) => vnd.format(value);

// A total past the exactly representable integers would print a number that is not the sum.
export function checkSafeTotal(value) {
  if (!Number.isSafeInteger(value)) throw new Error("Tổng tiền quá lớn");
  return value;
}
