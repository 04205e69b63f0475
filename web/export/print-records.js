// Test-print records: what the user printed of a template, on which printer, with what result.
export const RECORDS_KEY = "varnok-print-profiles-v1";
export const MAX_RECORDS = 200;
export const MAX_PHOTO_CHARS = 700_000;
const RESULTS = ["passed", "failed", "pending"];
const TEXTS = ["id", "templateId", "printer", "material", "notes", "date"];
const PHOTO = /^data:image\/(png|jpeg|webp);base64,[A-Za-z0-9+/]+={0,2}$/;

const finiteIn = (v, lo, hi) => typeof v === "number" && Number.isFinite(v) && v >= lo && v <= hi;

function checkRecord(r) {
  if (!r || typeof r !== "object" || Array.isArray(r)) return null;
  if (!TEXTS.every((k) => typeof r[k] === "string" && r[k].length <= 1000)) return null;
  if (["id", "templateId", "printer", "material"].some((k) => !r[k].trim())) return null;
  if (Number.isNaN(Date.parse(r.date)) || !RESULTS.includes(r.result)) return null;
  if (!finiteIn(r.nozzle, 0.1, 2) || !finiteIn(r.layer, 0.04, r.nozzle) || !finiteIn(r.clearance, 0, 3)) return null;
  if (r.photo !== undefined && (typeof r.photo !== "string" || r.photo.length > MAX_PHOTO_CHARS || !PHOTO.test(r.photo))) return null;
  const out = {
    id: r.id, templateId: r.templateId, printer: r.printer, material: r.material,
    nozzle: r.nozzle, layer: r.layer, clearance: r.clearance, result: r.result, notes: r.notes,
  };
  if (r.photo !== undefined) out.photo = r.photo;
  out.date = r.date;
  return out;
}

export function checkRecords(list) {
  if (!Array.isArray(list) || list.length > MAX_RECORDS) throw new Error("Hồ sơ không hợp lệ hoặc vượt 200 bản.");
  const ids = new Set();
  return list.map((r) => {
    const out = checkRecord(r);
    if (!out || ids.has(out.id)) throw new Error("Thông số hoặc ảnh hồ sơ in không hợp lệ.");
    ids.add(out.id);
    return out;
  });
}

export function loadRecords(storage = globalThis.localStorage) {
  const raw = storage.getItem(RECORDS_KEY);
  if (raw === null) return [];
  let parsed;
  try {
    parsed = JSON.parse(raw);
  } catch {
    throw new Error("Thông số hoặc ảnh hồ sơ in không hợp lệ.");
  }
  return checkRecords(parsed);
}

// A full web storage throws from setItem; that must reach the dialog's alert line, not vanish.
export function storeRecords(list, storage = globalThis.localStorage) {
  const checked = checkRecords(list);
  try {
    storage.setItem(RECORDS_KEY, JSON.stringify(checked));
  } catch {
    throw new Error("Không lưu được hồ sơ in thử: bộ nhớ trình duyệt đã đầy.");
  }
  return checked;
}

// Import: records of this template only; imported ids replace the stored ones.
export function mergeImported(stored, imported, templateId) {
  const checked = checkRecords(imported);
  if (checked.some((r) => r.templateId !== templateId)) throw new Error("Hồ sơ thuộc mẫu khác.");
  const ids = new Set(checked.map((r) => r.id));
  return checkRecords([...stored.filter((r) => !ids.has(r.id)), ...checked]);
}
