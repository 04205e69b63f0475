// "Hồ sơ in thử": what the user printed of one template, next to what its pack publishes.
import { useEffect, useRef, useState } from "react";
import { FileButton } from "../shell/FileButton.jsx";
import { inertOutside, trapTab } from "./modal.js";
import { loadRecords, storeRecords } from "./print-records.js";
import "./print-records.css";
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
    <div className="kv-modal print-records" role="dialog" aria-modal="true" aria-labelledby="print-records-title" ref={rootRef}
      onKeyDown={(e) => (e.key === "Escape" ? onClose() : trapTab(rootRef.current, e))}>
      <div className="kv-modal__box print-records__box">
        <header className="kv-modal__head">
          <h2 id="print-records-title">Hồ sơ in thử — {templateName}</h2>
          <button type="button" aria-label="Đóng" onClick={onClose}>×</button>
        </header>
        {published.length > 0 && (
          <section className="print-records__list">
            <h3>Hồ sơ từ nhà cung cấp mẫu</h3>
            <p>Kết quả do nhà cung cấp ghi nhận.</p>
            <ul>{published.map((r) => <RecordItem key={r.id} record={r} />)}</ul>
          </section>
        )}
        <form className="print-records__form" onSubmit={save}>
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
          <label className="print-records__wide">Ghi chú / cấu hình đã thử<textarea maxLength={1000} value={form.notes} onChange={set("notes")} /></label>
          <div className="print-records__wide print-records__photo">
            <span>Ảnh sản phẩm thật</span>
            <FileButton label="Chọn ảnh PNG, JPEG hoặc WebP" accept="image/png,image/jpeg,image/webp" empty={!form.photo} onChange={pickPhoto} aria-label="Ảnh sản phẩm thật" />
          </div>
          <div className="print-records__wide">
            <button type="submit" className="print-records__save">Lưu lần in thử</button>
          </div>
        </form>
        {alert && <p className="kv-alert" role="alert">{alert}</p>}
        <section className="print-records__list">
          <h3>Lần in của bạn</h3>
          {mine.length ? <ul>{mine.map((r) => <RecordItem key={r.id} record={r} />)}</ul> : <p>Chưa có lần in nào.</p>}
        </section>
        <div className="kv-modal__actions print-records__actions">
          <button type="button" onClick={exportRecords}>Xuất hồ sơ</button>
          <FileButton label="Nhập hồ sơ" accept=".json,application/json" showName={false} onChange={importFile} aria-label="Nhập hồ sơ" />
          <button type="button" onClick={onClose}>Đóng</button>
        </div>
      </div>
    </div>
  );
}
