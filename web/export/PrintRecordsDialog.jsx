// "Hồ sơ in thử": what the user printed of one template, next to what its pack publishes.
import { useEffect, useRef, useState } from "react";
import { inertOutside, trapTab } from "./modal.js";
import { loadRecords, storeRecords } from "./print-records.js";
import {
  addRecord, emptyForm, formError, importRecords, photoProblem, RESULT_LABELS, recordDate, recordLine,
} from "./print-record-form.js";

function readAs(file, method) {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result);
    reader.onerror = () => reject(new Error("read"));
    reader[method](file);
  });
}

function RecordItem({ record }) {
  return (
    <li>
      <strong>{RESULT_LABELS[record.result]}</strong>
      <div>{recordLine(record)}</div>
      <div>{recordDate(record.date)}</div>
      {record.notes && <p>{record.notes}</p>}
      {record.photo && <img src={record.photo} alt="Ảnh sản phẩm thật" width="160" />}
    </li>
  );
}

export function PrintRecordsDialog({ templateId, templateName, published = [], exporter, onClose, storage = globalThis.localStorage }) {
  const rootRef = useRef(null);
  const [all, setAll] = useState(() => {
    try {
      return loadRecords(storage);
    } catch {
      return [];
    }
  });
  const [form, setForm] = useState(emptyForm);
  const [alert, setAlert] = useState("");
  const mine = all.filter((r) => r.templateId === templateId);
  const set = (key) => (event) => setForm((f) => ({ ...f, [key]: event.target.value }));

  useEffect(() => inertOutside(rootRef.current), []);

  const keep = (list) => {
    try {
      setAll(storeRecords(list, storage));
      setAlert("");
      return true;
    } catch (error) {
      setAlert(error.message);
      return false;
    }
  };

  const save = (event) => {
    event.preventDefault();
    const problem = formError(form);
    if (problem) return setAlert(problem);
    try {
      if (keep(addRecord(all, form, templateId))) setForm(emptyForm());
    } catch (error) {
      setAlert(error.message);
    }
  };

  const pickPhoto = async (event) => {
    const file = event.target.files?.[0];
    if (!file) return;
    const problem = photoProblem(file);
    if (problem) return setAlert(problem);
    try {
      const photo = await readAs(file, "readAsDataURL");
      setForm((f) => ({ ...f, photo }));
    } catch {
      setAlert("Không đọc được ảnh.");
    }
  };

  const importFile = async (event) => {
    const file = event.target.files?.[0];
    if (!file) return;
    try {
      keep(importRecords(all, await readAs(file, "readAsText"), file.size, templateId));
    } catch (error) {
      setAlert(error.message);
    }
  };

  const exportRecords = async () => {
    try {
      await exporter.saveJson(mine, "ho-so-in-thu.json");
    } catch (error) {
      setAlert(error.message);
    }
  };

  return (
    <div className="print-records" role="dialog" aria-modal="true" aria-label="Hồ sơ in thử" ref={rootRef}
      onKeyDown={(e) => (e.key === "Escape" ? onClose() : trapTab(rootRef.current, e))}>
      <h2>Hồ sơ in thử — {templateName}</h2>
      {published.length > 0 && (
        <section>
          <h3>Hồ sơ từ nhà cung cấp mẫu</h3>
          <p>Kết quả do nhà cung cấp ghi nhận.</p>
          <ul>{published.map((r) => <RecordItem key={r.id} record={r} />)}</ul>
        </section>
      )}
      <form onSubmit={save}>
        <label>Máy in<input required maxLength={100} value={form.printer} onChange={set("printer")} /></label>
        <label>Vật liệu<input required maxLength={100} value={form.material} onChange={set("material")} /></label>
        <label>Đầu phun (mm)<input type="number" min="0.1" max="2" step="0.05" value={form.nozzle} onChange={set("nozzle")} /></label>
        <label>Chiều cao lớp (mm)<input type="number" min="0.04" max={form.nozzle} step="0.01" value={form.layer} onChange={set("layer")} /></label>
        <label>Khe hở lắp ghép đã dùng (mm)<input type="number" min="0" max="3" step="0.05" value={form.clearance} onChange={set("clearance")} /></label>
        <label>Kết quả
          <select value={form.result} onChange={set("result")}>
            {Object.entries(RESULT_LABELS).map(([value, label]) => <option key={value} value={value}>{label}</option>)}
          </select>
        </label>
        <label>Ghi chú / cấu hình đã thử<textarea maxLength={1000} value={form.notes} onChange={set("notes")} /></label>
        <label>Ảnh sản phẩm thật<input type="file" accept="image/png,image/jpeg,image/webp" onChange={pickPhoto} /></label>
        <button type="submit">Lưu lần in thử</button>
      </form>
      {alert && <p role="alert">{alert}</p>}
      <section>
        <h3>Lần in của bạn</h3>
        <ul>{mine.map((r) => <RecordItem key={r.id} record={r} />)}</ul>
      </section>
      <button type="button" onClick={exportRecords}>Xuất hồ sơ</button>
      <label>Nhập hồ sơ<input type="file" accept=".json,application/json" onChange={importFile} /></label>
      <button type="button" onClick={onClose}>Đóng</button>
    </div>
  );
}
