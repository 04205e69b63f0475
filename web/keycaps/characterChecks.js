// What the page can tell about the character parameters before the machine builds them: every
// field out of its range, named as the form names it, with its range and the product it is for.
// The native check only says that "the settings" are invalid, and for a charm it speaks of
// keycaps, since the shared fields go through the keycap check first.
import { heightLimit } from "./characterParams.js";
import { fieldLabel } from "./settingsModel.js";
import { INPUT_LIMITS } from "./settingsVocabulary.js";

export const MAX_TEXT_CHARACTERS = 200;
const PRODUCT_NAMES = { keycap: "Keycap", charm: "Charm" };

// Decimal comma, as the rest of the Vietnamese text writes numbers.
export const decimal = (n) => String(n).replace(".", ",");

function heightLabel(characters) {
  return characters.mode === "kham" ? "Độ sâu chữ khảm" : "Độ cao chữ nổi";
}

// The numeric fields of a product, each {path, label, min, max, value}.
function numericFields(c, product) {
  const fields = [
    { path: "size", label: "Cỡ chữ", min: 3, max: 40, value: c.size },
    { path: "height", label: heightLabel(c), min: 0.2, max: heightLimit(c, product), value: c.height },
    { path: "bed", label: "Khổ bàn in (mm)", min: 80, max: 400, value: c.bed },
    { path: "gap", label: "Khoảng cách xếp bàn (mm)", min: 0, max: 20, value: c.gap },
  ];
  if (product !== "charm") return fields;
  const charm = c.charm ?? {};
  for (const [group, object] of [["charm", charm], ["charm.lo", charm.lo ?? {}]]) {
    for (const [key, value] of Object.entries(object)) {
      const path = `${group}.${key}`;
      const limit = INPUT_LIMITS[path];
      if (!limit || typeof value !== "number") continue;
      const label = path === "charm.lo.d" ? "Đường kính lỗ" : fieldLabel(key, path);
      fields.push({ path, label, min: limit.min, max: limit.max, value });
    }
  }
  return fields;
}

// Every problem of the parameters: {path, message}, in the order of the side panel.
export function characterProblems(c, product) {
  const name = PRODUCT_NAMES[product];
  if (!name) return [];
  const problems = [];
  const text = String(c.text ?? "");
  const count = [...text].length;
  if (text.trim() === "") problems.push({ path: "text", message: `Thông số ${name}: “Bộ ký tự” chưa có ký tự nào.` });
  if (count > MAX_TEXT_CHARACTERS) {
    problems.push({
      path: "text",
      message: `Thông số ${name}: “Bộ ký tự” tối đa ${MAX_TEXT_CHARACTERS} ký tự, đang có ${count}.`,
    });
  }
  for (const f of numericFields(c, product)) {
    if (Number.isFinite(f.value) && f.value >= f.min && f.value <= f.max) continue;
    const now = Number.isFinite(f.value) ? `, đang là ${decimal(f.value)}` : "";
    problems.push({
      path: f.path,
      message: `Thông số ${name}: “${f.label}” cần từ ${decimal(f.min)} đến ${decimal(f.max)}${now}.`,
    });
  }
  return problems;
}

// The problems by field path, the first one of each field.
export function problemsByPath(problems) {
  const out = {};
  for (const p of problems) out[p.path] ??= p.message;
  return out;
}
