// @vitest-environment happy-dom
import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, describe, expect, it, vi } from "vitest";
import { PrintRecordsDialog } from "./PrintRecordsDialog.jsx";
import { RECORDS_KEY } from "./print-records.js";
import { addRecord, emptyForm, importRecords, recordLine } from "./print-record-form.js";

globalThis.IS_REACT_ACT_ENVIRONMENT = true;

function memoryStorage(full = false) {
  const data = new Map();
  return { data, getItem: (k) => data.get(k) ?? null, setItem: (k, v) => { if (full) throw new Error("quota"); data.set(k, v); } };
}

let root;
let host;
afterEach(() => {
  act(() => root?.unmount());
  host?.remove();
});

function render(props) {
  host = document.createElement("div");
  document.body.appendChild(host);
  root = createRoot(host);
  act(() => root.render(<PrintRecordsDialog templateId="moc" templateName="Móc" onClose={() => {}} {...props} />));
  return host;
}

function type(input, value) {
  const setter = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(input), "value").set;
  setter.call(input, value);
  input.dispatchEvent(new Event("input", { bubbles: true }));
}

describe("the test-print record dialog", () => {
  it("saves a record with the form's defaults and lists it", () => {
    const storage = memoryStorage();
    const el = render({ storage });
    act(() => type(el.querySelector("input"), "Bambu Lab A1"));
    act(() => el.querySelector("form").dispatchEvent(new Event("submit", { bubbles: true, cancelable: true })));
    const [saved] = JSON.parse(storage.data.get(RECORDS_KEY));
    expect(saved).toMatchObject({ templateId: "moc", printer: "Bambu Lab A1", material: "PLA", nozzle: 0.4, layer: 0.2, clearance: 0.3, result: "pending" });
    expect(el.textContent).toContain(recordLine(saved));
  });

  it("shows a full web storage in its alert line", () => {
    const el = render({ storage: memoryStorage(true) });
    act(() => type(el.querySelector("input"), "Bambu Lab A1"));
    act(() => el.querySelector("form").dispatchEvent(new Event("submit", { bubbles: true, cancelable: true })));
    expect(el.querySelector("[role=alert]").textContent).toContain("bộ nhớ trình duyệt đã đầy");
  });

  it("exports this template's records as ho-so-in-thu.json", async () => {
    const exporter = { saveJson: vi.fn(async () => "/p") };
    const el = render({ storage: memoryStorage(), exporter, published: [{ id: "p", templateId: "moc", printer: "X", material: "PLA", nozzle: 0.4, layer: 0.2, clearance: 0.2, result: "passed", notes: "", date: "2026-01-01T00:00:00Z" }] });
    expect(el.textContent).toContain("Hồ sơ từ nhà cung cấp mẫu");
    await act(async () => [...el.querySelectorAll("button")].find((b) => b.textContent === "Xuất hồ sơ").click());
    expect(exporter.saveJson).toHaveBeenCalledWith([], "ho-so-in-thu.json");
  });
});

describe("record form rules", () => {
  const form = { ...emptyForm(), printer: "A1" };
  it("refuses an import over 8 MB or of another template", () => {
    const other = addRecord([], form, "khac", { id: "x", date: "2026-01-01T00:00:00Z" });
    expect(() => importRecords([], "[]", 8 * 1024 * 1024 + 1, "moc")).toThrow("Hồ sơ vượt 8 MB.");
    expect(() => importRecords([], JSON.stringify(other), 100, "moc")).toThrow("Hồ sơ thuộc mẫu khác.");
  });
});
