// The "Hồ sơ in thử" form's own rules, apart from the dialog so they are checked without a DOM.
import { checkRecords, mergeImported } from "./print-records.js";

export const MAX_PHOTO_BYTES = 500_000;
export const MAX_IMPORT_BYTES = 8 * 1024 * 1024;
export const PHOTO_TYPES = ["image/png", "image/jpeg", "image/webp"];
export const RESULT_LABELS = { pending: "Chưa in thử", passed: "Đã in đạt", failed: "In chưa đạt" };

export const emptyForm = () => ({ printer: "", material: "PLA", nozzle: 0.4, layer: 0.2, clearance: 0.3, result: "pending", notes: "", photo: undefined });

export function formError(form) {
  const printer = form.printer.trim();
  const material = form.material.trim();
  if (!printer || !material || printer.length > 100 || material.length > 100) return "Nhập máy in và vật liệu (tối đa 100 ký tự).";
  if (form.notes.length > 1000) return "Ghi chú tối đa 1000 ký tự.";
  return null;
}

// Appends a record built from the form to the list, checked as the store checks it.
export function addRecord(list, form, templateId, { id = crypto.randomUUID(), date = new Date().toISOString() } = {}) {
  const record = {
    id, templateId, printer: form.printer.trim(), material: form.material.trim(),
    nozzle: Number(form.nozzle), layer: Number(form.layer), clearance: Number(form.clearance),
    result: form.result, notes: form.notes, date,
  };
  if (form.photo) record.photo = form.photo;
  return checkRecords([...list, record]);
}

export function photoProblem(file) {
  if (!PHOTO_TYPES.includes(file.type) || file.size > MAX_PHOTO_BYTES) return "Ảnh tối đa 500 KB.";
  return null;
}

export function importRecords(stored, fileText, fileSize, templateId) {
  if (fileSize > MAX_IMPORT_BYTES) throw new Error("Hồ sơ vượt 8 MB.");
  let parsed;
  try {
    parsed = JSON.parse(fileText);
  } catch {
    throw new Error("Thông số hoặc ảnh hồ sơ in không hợp lệ.");
  }
  return mergeImported(stored, parsed, templateId);
}

export function recordLine(r) {
  return `${r.printer} · ${r.material} · đầu ${r.nozzle} mm · lớp ${r.layer} mm · khe ${r.clearance} mm`;
}

export const recordDate = (iso) => new Date(iso).toLocaleString("vi-VN");
