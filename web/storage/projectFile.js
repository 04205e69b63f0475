// Text-keychain project files on the page: the same rules as the native validation, so that a
// project is refused with the same code and sentences on either side of the bridge.
import { isPlainObject, isRevision, isUuid } from "./checks.js";

export const MAX_PROJECT_BYTES = 2097152;

export class ProjectError extends Error {
  constructor(code, message) {
    super(message);
    this.name = "ProjectError";
    this.code = code;
  }
}

const UPDATED_AT = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d+)?Z$/;
const CONTROL = /\p{Cc}/u;
const COLOR = /^#[0-9a-fA-F]{6}$/;
const SIZES = [
  ["widthMm", 20, 120, "Chiều rộng phải từ 20–120 mm."],
  ["baseThicknessMm", 1, 8, "Độ dày đế phải từ 1–8 mm."],
  ["textHeightMm", 0.4, 5, "Độ nổi chữ phải từ 0,4–5 mm."],
];

const codePoints = (text) => [...text].length;
const tidy = (text) => (typeof text === "string" ? text : "").normalize("NFC").trim();

// Every issue, not only the first: {ok: true, project} or {ok: false, issues: [{path, message}]}.
export function validateProject(value) {
  if (!isPlainObject(value)) return { ok: false, issues: [{ path: "", message: "Dự án không hợp lệ." }] };
  const issues = [];
  const issue = (path, message) => issues.push({ path, message });
  if (value.schemaVersion !== 1) issue("schemaVersion", "Phiên bản dự án chưa được hỗ trợ.");
  if (!isUuid(value.id)) issue("id", "Mã dự án không hợp lệ.");
  if (!isRevision(value.revision)) issue("revision", "Phiên bản chỉnh sửa không hợp lệ.");
  if (value.unit !== "mm" || value.product !== "text-keychain") issue("product", "Loại sản phẩm hoặc đơn vị không được hỗ trợ.");
  const { updatedAt } = value;
  if (typeof updatedAt !== "string" || !UPDATED_AT.test(updatedAt) || Number.isNaN(Date.parse(updatedAt))) {
    issue("updatedAt", "Thời gian không hợp lệ.");
  }
  const name = tidy(value.name);
  if (name === "" || codePoints(name) > 80 || CONTROL.test(name)) issue("name", "Tên dự án phải có 1–80 ký tự.");
  const p = value.parameters;
  if (!isPlainObject(p)) {
    issue("parameters", "Thiếu thông số sản phẩm.");
    return { ok: false, issues };
  }
  const text = tidy(p.text);
  if (text === "" || codePoints(text) > 40 || (typeof p.text === "string" && CONTROL.test(p.text))) {
    issue("parameters.text", "Nội dung phải có 1–40 ký tự, không xuống dòng.");
  }
  for (const [key, min, max, message] of SIZES) {
    const n = p[key];
    if (!(typeof n === "number" && Number.isFinite(n) && n >= min && n <= max)) issue("parameters." + key, message);
  }
  if (p.fontId !== "be-vietnam-pro-bold") issue("parameters.fontId", "Font chưa được hỗ trợ.");
  for (const key of ["baseColor", "textColor"]) {
    if (typeof p[key] !== "string" || !COLOR.test(p[key])) issue("parameters." + key, "Màu phải theo định dạng RGB hex.");
  }
  if (issues.length > 0) return { ok: false, issues };
  return {
    ok: true,
    project: {
      schemaVersion: 1,
      id: value.id,
      revision: value.revision,
      name,
      updatedAt,
      unit: "mm",
      product: "text-keychain",
      parameters: {
        text,
        fontId: p.fontId,
        widthMm: p.widthMm,
        baseThicknessMm: p.baseThicknessMm,
        textHeightMm: p.textHeightMm,
        baseColor: p.baseColor,
        textColor: p.textColor,
      },
    },
  };
}

const joined = (issues) => issues.map((i) => i.message).join(" ");

export function normaliseProject(value) {
  const result = validateProject(value);
  if (result.ok) return result.project;
  const code = result.issues.some((i) => i.path === "schemaVersion") ? "UNSUPPORTED_SCHEMA" : "INVALID_PROJECT";
  throw new ProjectError(code, joined(result.issues));
}

export function parseProjectFile(text) {
  if (new TextEncoder().encode(text).length > MAX_PROJECT_BYTES) throw new ProjectError("INVALID_PROJECT", "File vượt quá 2 MiB.");
  let value;
  try {
    value = JSON.parse(text);
  } catch {
    throw new ProjectError("INVALID_PROJECT", "File dự án bị hỏng hoặc không phải JSON.");
  }
  const result = validateProject(value);
  if (!result.ok) throw new ProjectError("INVALID_PROJECT", joined(result.issues));
  return result.project;
}

export function serialiseProject(project) {
  const result = validateProject(project);
  if (!result.ok) throw new ProjectError("INVALID_PROJECT", result.issues[0].message);
  return JSON.stringify(result.project, null, 2);
}
