import { describe, expect, it } from "vitest";
import { checkRecords, loadRecords, mergeImported, RECORDS_KEY, storeRecords } from "./print-records.js";

const record = (over = {}) => ({
  id: "r1", templateId: "moc", printer: "Bambu Lab A1", material: "PLA", nozzle: 0.4, layer: 0.2,
  clearance: 0.3, result: "passed", notes: "", date: "2026-12-15T10:00:00.000Z", ...over,
});
function memoryStorage({ full = false } = {}) {
  const data = new Map();
  return {
    data,
    getItem: (k) => (data.has(k) ? data.get(k) : null),
    setItem: (k, v) => {
      if (full) throw new DOMException("quota", "QuotaExceededError");
      data.set(k, v);
    },
  };
}

describe("test-print records", () => {
  it("keeps only the known fields, in their order", () => {
    const [out] = checkRecords([record({ extra: 1, photo: "data:image/png;base64,iVBORw0KGgo=" })]);
    expect(Object.keys(out)).toEqual(["id", "templateId", "printer", "material", "nozzle", "layer", "clearance", "result", "notes", "photo", "date"]);
  });

  it("refuses a 201st record", () => {
    const list = Array.from({ length: 200 }, (_, i) => record({ id: `r${i}` }));
    expect(checkRecords(list)).toHaveLength(200);
    expect(() => checkRecords([...list, record({ id: "r200" })])).toThrow("Hồ sơ không hợp lệ hoặc vượt 200 bản.");
  });

  it.each([
    ["a blank printer", { printer: "  " }],
    ["a layer above the nozzle", { layer: 0.5 }],
    ["a nozzle out of range", { nozzle: 2.5 }],
    ["an unknown result", { result: "ok" }],
    ["an unparseable date", { date: "hôm qua" }],
    ["notes over 1000 characters", { notes: "x".repeat(1001) }],
    ["a photo that is not an image", { photo: "data:text/html;base64,PGI+" }],
    ["a photo over 700,000 characters", { photo: `data:image/png;base64,${"A".repeat(700_000)}` }],
  ])("refuses %s", (_, over) => {
    expect(() => checkRecords([record(over)])).toThrow("Thông số hoặc ảnh hồ sơ in không hợp lệ.");
  });

  it("refuses a repeated id", () => {
    expect(() => checkRecords([record(), record()])).toThrow("Thông số hoặc ảnh hồ sơ in không hợp lệ.");
  });

  it("stores and loads through web storage", () => {
    const storage = memoryStorage();
    expect(loadRecords(storage)).toEqual([]);
    storeRecords([record()], storage);
    expect(JSON.parse(storage.data.get(RECORDS_KEY))).toEqual([record()]);
    expect(loadRecords(storage)).toEqual([record()]);
  });

  it("reports a full web storage instead of losing the record silently", () => {
    expect(() => storeRecords([record()], memoryStorage({ full: true }))).toThrow("bộ nhớ trình duyệt đã đầy");
  });

  it("imports this template's records over the same ids and refuses another template's", () => {
    const stored = [record(), record({ id: "r2", notes: "cũ" })];
    expect(mergeImported(stored, [record({ id: "r2", notes: "mới" })], "moc").map((r) => [r.id, r.notes])).toEqual([["r1", ""], ["r2", "mới"]]);
    expect(() => mergeImported(stored, [record({ id: "r3", templateId: "khac" })], "moc")).toThrow("Hồ sơ thuộc mẫu khác.");
  });
});
