// Whether a workspace's letters will print with a given nozzle: the rules behind the print check
// panel, and the one-step strengthening it offers.
import { normaliseText } from "../fonts/fontText.js";
import { MAKER_TEXT_DEFAULTS } from "../storage/makerDocument.js";

export const NOZZLE_ERROR = "Đầu phun cần từ 0,1 đến 1,2 mm.";

function checkNozzle(nozzle) {
  if (typeof nozzle !== "number" || !Number.isFinite(nozzle) || nozzle < 0.1 || nozzle > 1.2) throw new Error(NOZZLE_ERROR);
}

export function checkedText(parameters) {
  const p = parameters ?? {};
  return String(p.chu ?? p.s ?? p.text ?? "");
}

const firstNumber = (...values) => {
  for (const v of values) if (v !== undefined && v !== null) return Number(v);
  return undefined;
};

export function textPrintWarnings(parameters, nozzle = 0.4) {
  checkNozzle(nozzle);
  const p = parameters ?? {};
  const text = checkedText(p);
  const warnings = [];
  const warn = (code, message) => warnings.push({ code, message });
  if (normaliseText(text) !== text) warn("normalize", "Chữ có dấu tổ hợp hoặc ký tự ẩn. Chuẩn hóa để tránh khác biệt khi dựng.");
  if (text.trim() === "") warn("empty", "Chưa có nội dung chữ.");
  const size = firstNumber(p.caoChu, p.size, p.h, 20);
  if (size < 10 * nozzle) warn("small", "Chữ nhỏ so với đầu phun; dấu và nét mảnh cần kiểm tra trên bản slice.");
  if (p.tachRoi === true) warn("islands", "Đang tách chữ khỏi đế; dấu tiếng Việt có thể trở thành mảnh rời.");
  if (p.noiManh === false) warn("bridge", "Đang tắt nối mảnh. Kiểm tra đế, chữ và dấu có liên kết.");
  if (p.noiManh === true && Number(p.beRongCau) < 2 * nozzle) warn("thin-bridge", "Cầu nối nhỏ hơn hai lần đường kính đầu phun.");
  if (p.coVong === true && Number(p.banKinhTai) - Number(p.banKinhLo) < 3 * nozzle) {
    warn("ring", "Thành tai treo mỏng hơn ba lần đường kính đầu phun.");
  }
  return warnings;
}

export function strengthenTextParameters(parameters, nozzle = 0.4) {
  const out = { ...parameters };
  for (const key of ["chu", "chuPhu", "s", "text"]) if (typeof out[key] === "string") out[key] = normaliseText(out[key]);
  if (Object.hasOwn(out, "noiManh")) out.noiManh = true;
  if (Object.hasOwn(out, "beRongCau")) out.beRongCau = Math.max(Number(out.beRongCau), 2 * nozzle);
  if (Object.hasOwn(out, "tachRoi")) out.tachRoi = false;
  if (out.coVong === true) out.banKinhTai = Math.max(Number(out.banKinhTai), Number(out.banKinhLo) + 3 * nozzle);
  return out;
}

const isMakerText = (p) => Object.keys(p).length > 0 && Object.keys(p).every((k) => Object.hasOwn(MAKER_TEXT_DEFAULTS, k));

// The bundled Vietnamese face in place of the chosen one. Each workspace refuses text options it
// does not know (the Maker's would then refuse every later build and every save), so the font's
// other settings are cleared only where the parameters hold them.
export function withBundledFont(parameters) {
  const p = parameters ?? {};
  if (isMakerText(p)) return { ...p, font: "BeVietnamProBold" };
  const out = { ...p, font: "BeVietnamProBold" };
  for (const [key, value] of [["fontData", ""], ["nguonFont", "kem-san"], ["googleHo", ""], ["googleTep", ""]]) {
    if (Object.hasOwn(p, key)) out[key] = value;
  }
  return out;
}
