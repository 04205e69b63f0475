// What is wrong with a quote's fields, field by field and by the labels the form shows, so the
// sheet can say which value to mend rather than one sentence for every fault. The formulas' own
// checks stay as they are and decide whether a quote is shown.
import { CUSTOM_DEFAULTS, CUSTOM_LABELS, LEGACY_DEFAULTS, LEGACY_LABELS, customQuote, legacyQuote } from "./quote-calc.js";

const LEGACY_MAX = 10_000_000_000;
const PERCENT_MAX = { discountPercent: 100, wastePercent: 1000, markupPercent: 1000 };
const grouped = new Intl.NumberFormat("vi-VN", { maximumFractionDigits: 0 });
const finite = (v) => typeof v === "number" && Number.isFinite(v);

function totalProblem(quote, input) {
  try {
    quote(input);
    return [];
  } catch (error) {
    return [{ key: null, message: error.message === "Tổng tiền quá lớn" ? "Tổng tiền quá lớn; hãy giảm khối lượng, thời gian hoặc đơn giá." : error.message }];
  }
}

// Each problem is {key, message}; key is null for one of the whole quote.
export function legacyProblems(input) {
  const problems = [];
  for (const key of Object.keys(LEGACY_DEFAULTS)) {
    const value = input?.[key];
    const label = LEGACY_LABELS[key];
    const max = key === "minutes" ? 59 : LEGACY_MAX;
    if (!finite(value)) problems.push({ key, message: `“${label}” chưa có số.` });
    else if (value < 0 || value > max) problems.push({ key, message: `“${label}” cần từ 0 đến ${grouped.format(max)}.` });
  }
  return problems.length ? problems : totalProblem(legacyQuote, input);
}

export function customProblems(input) {
  const problems = [];
  for (const key of Object.keys(CUSTOM_DEFAULTS)) {
    const value = input?.[key];
    const label = CUSTOM_LABELS[key];
    if (!finite(value)) problems.push({ key, message: `“${label}” chưa có số.` });
    else if (key === "quantity" && (!Number.isInteger(value) || value < 1)) problems.push({ key, message: `“${label}” cần là số nguyên từ 1.` });
    else if (value < 0 || (key in PERCENT_MAX && value > PERCENT_MAX[key])) {
      const range = key in PERCENT_MAX ? `từ 0 đến ${PERCENT_MAX[key]}` : "từ 0 trở lên";
      problems.push({ key, message: `“${label}” cần ${range}.` });
    }
  }
  return problems.length ? problems : totalProblem(customQuote, input);
}

// The problems by field, the first of each.
export const problemsByKey = (problems) => Object.fromEntries(problems.filter((p) => p.key).map((p) => [p.key, p.message]));
