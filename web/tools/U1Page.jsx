// "Bambu Studio → Snapmaker U1": picks a Bambu project, assigns a source filament to each of the
// four heads and saves the converted project with its log.
import { FileButton } from "../shell/FileButton.jsx";
import { useCallback, useMemo, useRef, useState } from "react";
import { registerTemplateCheck } from "../storage/templateDocument.js";
import { fitNameParts } from "../export/export-name.js";
import { U1_DEFAULTS, convertToU1, open3mfProject } from "../export/u1-convert.js";
import { ToolBar, errorText, readFile, useToolHistory } from "./tool-kit.jsx";
import { captureU1, u1FromTemplate } from "./tool-templates.js";

// Templates of this tool carry a project; it must open like one picked here.
registerTemplateCheck("u1", (bytes) => {
  open3mfProject(bytes);
});

const SUPPORTS = [
  ["auto", "Giữ kiểu nguồn"],
  ["off", "Tắt"],
  ["normal", "Thường"],
  ["tree", "Cây"],
];
const MODEL_TYPE = "application/vnd.ms-package.3dmanufacturing-3dmodel+xml";

export const filamentCount = (config) => (Array.isArray(config.filament_colour) && config.filament_colour.length ? config.filament_colour.length : 1);
export const startSlots = (count) => [0, 1, 2, 3].map((s) => Math.min(s, count - 1));
// The project's own name may hold what a saved name may not (":", "\\", control characters) or
// be too long for the save command once "-U1.3mf" is added.
export const u1Name = (name) => fitNameParts(name.replace(/\.3mf$/i, "").replace(/[\u0000-\u001f\u007f/:\\]/g, "-"), "-U1.3mf");

export function U1Page({ exporter }) {
  const [project, setProject] = useState(null);
  const [profile, setProfile] = useState(null);
  const [options, setOptions] = useState(() => ({
    layerHeight: String(U1_DEFAULTS.layerHeight), support: U1_DEFAULTS.support, slots: U1_DEFAULTS.slots,
    carrySettings: true, recenter: true, stripGcode: true,
  }));
  const [log, setLog] = useState([]);
  const [alert, setAlert] = useState("");
  const [busy, setBusy] = useState(false);

  // A step back may come from before the project was picked, with heads on filaments it lacks.
  const countRef = useRef(4);
  countRef.current = project?.count ?? 4;
  const apply = useCallback((v) => setOptions({ ...v, slots: v.slots.map((s) => Math.min(s, countRef.current - 1)) }), []);
  const value = useMemo(() => options, [options]);
  const { history, onChangeCapture, newStep } = useToolHistory("u1", value, apply);
  const applyTemplate = (doc) => {
    newStep();
    try {
      const next = u1FromTemplate(doc, project, filamentCount);
      setProject(next.project);
      setOptions(next.options);
      setLog([]);
      setAlert("");
    } catch (error) {
      setAlert(errorText(error));
    }
  };
  const set = (key, v) => setOptions((o) => ({ ...o, [key]: v }));

  const pickProject = async (event) => {
    const file = event.target.files?.[0];
    event.target.value = "";
    if (!file) return;
    try {
      const bytes = new Uint8Array(await readFile(file, "readAsArrayBuffer"));
      const { config } = open3mfProject(bytes);
      const count = filamentCount(config);
      setProject({ bytes, name: file.name, count });
      setOptions((o) => ({ ...o, slots: startSlots(count) }));
      setLog([]);
      setAlert("");
    } catch (error) {
      setAlert(errorText(error));
    }
  };

  const pickProfile = async (event) => {
    const file = event.target.files?.[0];
    event.target.value = "";
    if (!file) return setProfile(null);
    try {
      const data = JSON.parse(await readFile(file, "readAsText"));
      if (data === null || typeof data !== "object" || Array.isArray(data)) throw new Error();
      setProfile({ name: file.name, data });
      setAlert("");
    } catch {
      setProfile(null);
      setAlert("Profile không hợp lệ");
    }
  };

  const convert = async () => {
    if (!project) return;
    setBusy(true);
    try {
      const result = convertToU1(project.bytes, {
        ...options,
        layerHeight: options.layerHeight.trim() === "" ? Number.NaN : Number(options.layerHeight),
        profile: profile?.data,
      });
      setLog(result.log);
      setAlert("");
      await exporter.save(result.bytes, u1Name(project.name), MODEL_TYPE, { printer: "Snapmaker U1" });
    } catch (error) {
      setAlert(errorText(error));
    } finally {
      setBusy(false);
    }
  };

  const count = project?.count ?? 4;
  return (
    <div className="u1-layout" onChangeCapture={onChangeCapture}>
      <div className="tool-controls">
        <ToolBar history={history} busy={busy} app="u1" capture={() => captureU1({ project, options })} apply={applyTemplate} />
        <section className="tool-section">
          <h3>Bambu Studio → Snapmaker U1</h3>
          <FileButton label="Project Bambu 3MF" showName={false} accept=".3mf" onChange={pickProject} />
          {project && <p className="tool-note u1-source">{project.name} · {project.count} filament</p>}
          <div className="tool-grid">
            {options.slots.map((slot, head) => (
              <label key={head} className="tool-field">
                <span>Đầu {head + 1} → filament nguồn</span>
                <select value={slot} onChange={(e) => set("slots", options.slots.map((s, i) => (i === head ? Number(e.target.value) : s)))}>
                  {Array.from({ length: count }, (_, f) => <option key={f} value={f}>Filament {f + 1}</option>)}
                </select>
              </label>
            ))}
          </div>
          <FileButton label="Profile U1 chuẩn (.json, tùy chọn)" showName={false} accept=".json,application/json" onChange={pickProfile} />
          {profile && <p className="tool-note">{profile.name}</p>}
        </section>
        <section className="tool-section">
          <div className="tool-grid">
            <label className="tool-field">
              <span>Chiều cao lớp (mm)</span>
              <input type="number" min="0.05" max="0.4" step="0.01" value={options.layerHeight} onChange={(e) => set("layerHeight", e.target.value)} />
            </label>
            <label className="tool-field">
              <span>Support</span>
              <select value={options.support} onChange={(e) => set("support", e.target.value)}>
                {SUPPORTS.map(([v, label]) => <option key={v} value={v}>{label}</option>)}
              </select>
            </label>
          </div>
          <label className="tool-check"><input type="checkbox" checked={options.carrySettings} onChange={(e) => set("carrySettings", e.target.checked)} />Giữ thông số vật liệu gốc</label>
          <label className="tool-check"><input type="checkbox" checked={options.recenter} onChange={(e) => set("recenter", e.target.checked)} />Căn giữa bàn U1 270 × 270 mm</label>
          <label className="tool-check"><input type="checkbox" checked={options.stripGcode} onChange={(e) => set("stripGcode", e.target.checked)} />Gỡ G-code Bambu đã slice</label>
          <div className="tool-actions">
            <button type="button" className="button primary" disabled={!project || busy} onClick={convert}>Chuyển đổi và tải 3MF U1</button>
          </div>
        </section>
      </div>
      <div className="tool-controls">
        {alert && <p className="tool-alert" role="alert">{alert}</p>}
        {log.length > 0 && (
          <section className="tool-section">
            <h3>Kết quả chuyển đổi</h3>
            <ul className="u1-log">{log.map((line, i) => <li key={i}>{line}</li>)}</ul>
          </section>
        )}
      </div>
    </div>
  );
}
