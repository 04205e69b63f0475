// "Xuất file để in": the user picks the printer and nozzle a printable export is prepared for.
// Loaded on first use (its own chunk and style sheet); it lives only while a choice is pending.
import { useEffect, useRef, useState } from "react";
import { createRoot } from "react-dom/client";
import { inertOutside, trapTab } from "./modal.js";
import { readRememberedPreset, rememberPreset, vendors } from "./presets.js";
import {
  canDownload, chooseModel, chooseNozzle, chooseVendor, chosenPreset, initialChoice, offeredModels, offeredNozzles,
  typeSearch,
} from "./print-device-state.js";
import "./print-device-dialog.css";

export function PrintDeviceDialog({ fileName, printer, onAnswer }) {
  const rootRef = useRef(null);
  const [state, setState] = useState(() => initialChoice(readRememberedPreset(), printer));
  const models = offeredModels(state);
  const preset = chosenPreset(state);
  const ready = canDownload(state);

  useEffect(() => {
    const root = rootRef.current;
    const restore = inertOutside(root);
    root.querySelector("select, input, button")?.focus();
    return restore;
  }, []);

  const onKeyDown = (event) => {
    if (event.key === "Escape") {
      event.preventDefault();
      onAnswer(null);
    } else {
      trapTab(rootRef.current, event);
    }
  };

  const download = () => {
    if (!ready) return;
    rememberPreset(preset.id);
    onAnswer(preset.id);
  };

  return (
    <div className="kv-device" ref={rootRef} role="dialog" aria-modal="true" aria-labelledby="kv-device-title" onKeyDown={onKeyDown}>
      <div className="kv-device__box">
        <div className="kv-device__head">
          <div>
            <h2 id="kv-device-title">Xuất file để in</h2>
            <p className="kv-device__file">{fileName}</p>
          </div>
          <button type="button" className="kv-device__close" aria-label="Đóng cấu hình xuất file" onClick={() => onAnswer(null)}>
            ×
          </button>
        </div>
        <label>
          Hãng máy
          <select value={state.vendor} onChange={(e) => setState((s) => chooseVendor(s, e.target.value))}>
            {vendors().map((v) => (
              <option key={v} value={v}>
                {v}
              </option>
            ))}
          </select>
        </label>
        <label>
          Tìm máy
          <input
            type="search"
            value={state.search}
            placeholder="Nhập tên máy…"
            onChange={(e) => setState((s) => typeSearch(s, e.target.value))}
          />
        </label>
        <label>
          Mẫu máy
          <select value={models.includes(state.model) ? state.model : ""} disabled={!models.length} onChange={(e) => setState((s) => chooseModel(s, e.target.value))}>
            {models.map((m) => (
              <option key={m} value={m}>
                {m}
              </option>
            ))}
          </select>
        </label>
        {!models.length && <p className="kv-device__empty">Không tìm thấy máy</p>}
        <label>
          Đầu in (mm)
          <select value={state.nozzle} onChange={(e) => setState((s) => chooseNozzle(s, e.target.value))}>
            {offeredNozzles(state).map((n) => (
              <option key={n} value={n}>{`${n} mm`}</option>
            ))}
          </select>
        </label>
        {preset && (
          <p className="kv-device__summary">
            {`Phần mềm: ${preset.slicer}`}
            <br />
            {`Lớp in mặc định: ${preset.process.layer_height} mm · Vật liệu mặc định: PLA`}
          </p>
        )}
        <p className="kv-device__note">
          3MF có cấu hình máy và đầu in. STL tải thành ZIP kèm preset để nhập vào slicer. Cần cắt lớp trước khi in.
        </p>
        <div className="kv-device__actions">
          <button type="button" onClick={() => onAnswer(null)}>
            Hủy
          </button>
          <button type="button" className="kv-device__primary" disabled={!ready} onClick={download}>
            Tải file
          </button>
        </div>
      </div>
    </div>
  );
}

// Shows the dialog over the page and answers the chosen preset id, or null when closed.
export function openPrintDeviceDialog(fileName, doc = globalThis.document, { printer } = {}) {
  const before = doc.activeElement;
  const host = doc.createElement("div");
  doc.body.appendChild(host);
  const root = createRoot(host);
  return new Promise((resolve) => {
    let answered = false;
    const onAnswer = (id) => {
      if (answered) return;
      answered = true;
      // Unmount after this event has finished dispatching.
      queueMicrotask(() => {
        root.unmount();
        host.remove();
        before?.focus?.();
        resolve(id);
      });
    };
    root.render(<PrintDeviceDialog fileName={fileName} printer={printer} onAnswer={onAnswer} />);
  });
}
