// "Tách nhãn PNG": splits a sheet of labels into one PNG per label, saved one by one or as a ZIP.
import { FileButton } from "../shell/FileButton.jsx";
import { useCallback, useEffect, useMemo, useState } from "react";
import { labelFiles, labelPrefix, labelZip, labelZipName, prefixOfFile } from "./label-export.js";
import { LABEL_DEFAULTS, splitLabels } from "./label-split.js";
import { readPicture } from "./picture.js";
import { encodePng } from "./png.js";
import { NumberField, TextField, ToolBar, errorText, numbersOf, textsOf, useToolHistory } from "./tool-kit.jsx";
import { captureLabels, labelsFromTemplate } from "./tool-templates.js";

const FIELDS = [
  ["alpha", "Độ trong suốt tối thiểu", 1, 255],
  ["padding", "Viền chừa (px)", 0, 500],
  ["join", "Gộp chi tiết rời (px)", 0, 500],
  ["minPixels", "Lọc mảnh vụn (pixel)", 0],
  ["anchorPixels", "Cỡ nhãn chính (pixel)", 0],
];
const { backgroundTolerance: _none, ...FORM_DEFAULTS } = LABEL_DEFAULTS;

export function LabelPage({ exporter, readImage = readPicture }) {
  const [source, setSource] = useState(null);
  const [preview, setPreview] = useState("");
  const [form, setForm] = useState(() => textsOf(FORM_DEFAULTS));
  const [scale, setScale] = useState(2);
  const [solid, setSolid] = useState(false);
  const [prefix, setPrefix] = useState("nhan");
  const [files, setFiles] = useState([]);
  const [zipName, setZipName] = useState("");
  const [alert, setAlert] = useState("");
  const [busy, setBusy] = useState(false);

  const value = useMemo(() => ({ form, scale, solid, prefix }), [form, scale, solid, prefix]);
  const apply = useCallback((v) => {
    setForm(v.form);
    setScale(v.scale);
    setSolid(v.solid);
    setPrefix(v.prefix);
  }, []);
  const { history, onChangeCapture, newStep } = useToolHistory("labels", value, apply);
  // A template's picture arrives as pixels; its preview is drawn from them.
  const applyTemplate = (doc) => {
    newStep();
    const next = labelsFromTemplate(doc, FORM_DEFAULTS);
    apply(next);
    if (next.source) {
      setSource(next.source);
      setPreview(URL.createObjectURL(new Blob([encodePng(next.source.width, next.source.height, next.source.data)], { type: "image/png" })));
    }
    setFiles([]);
    setAlert("");
  };

  // Thumbnails are object addresses of the PNG bytes; they are freed with the list they belong to.
  const thumbs = useMemo(() => files.map((f) => URL.createObjectURL(new Blob([f.bytes], { type: "image/png" }))), [files]);
  useEffect(() => () => thumbs.forEach((u) => URL.revokeObjectURL(u)), [thumbs]);
  useEffect(() => () => preview && URL.revokeObjectURL(preview), [preview]);

  const pick = async (event) => {
    const file = event.target.files?.[0];
    event.target.value = "";
    if (!file) return;
    try {
      setBusy(true);
      const picture = await readImage(file);
      setSource(picture);
      setPrefix(prefixOfFile(file.name));
      setPreview(URL.createObjectURL(file));
      setFiles([]);
      setAlert("");
    } catch (error) {
      setAlert(errorText(error));
    } finally {
      setBusy(false);
    }
  };

  const split = () => {
    if (!source) return;
    try {
      const options = { ...numbersOf(form), backgroundTolerance: solid ? 30 : 0 };
      const boxes = splitLabels(source, options);
      setFiles(labelFiles(source, boxes, scale, labelPrefix(prefix)));
      setZipName(labelZipName(labelPrefix(prefix)));
      setAlert("");
    } catch (error) {
      setFiles([]);
      setAlert(errorText(error));
    }
  };

  const save = async (run) => {
    try {
      await run();
    } catch (error) {
      setAlert(errorText(error));
    }
  };

  return (
    <div className="label-layout" onChangeCapture={onChangeCapture}>
      <div className="tool-controls">
        <ToolBar history={history} busy={busy} app="labels" capture={() => captureLabels({ source, form, scale, solid, prefix })} apply={applyTemplate} />
        <section className="tool-section">
          <h3>Ảnh nhãn</h3>
          <FileButton label="Chọn ảnh PNG, WebP hoặc JPEG" accept="image/png,image/webp,image/jpeg" onChange={pick} />
          {source && <p className="tool-note">{source.width} × {source.height} px</p>}
          {preview && <img className="label-preview" src={preview} alt="Ảnh nhãn đã chọn" />}
        </section>
        <section className="tool-section">
          <h3>Cách tách</h3>
          <div className="tool-grid">
            {FIELDS.map(([key, label, min, max]) => (
              <NumberField key={key} label={label} value={form[key]} min={min} max={max} step={1} onChange={(v) => setForm((f) => ({ ...f, [key]: v }))} />
            ))}
            <label className="tool-field">
              <span>Độ phân giải xuất</span>
              <select value={scale} onChange={(e) => setScale(Number(e.target.value))}>
                {[1, 2, 4].map((s) => <option key={s} value={s}>{s}×</option>)}
              </select>
            </label>
          </div>
          <label className="tool-check">
            <input type="checkbox" checked={solid} onChange={(e) => setSolid(e.target.checked)} />
            Bỏ nền trơn theo màu góc ảnh
          </label>
          <TextField label="Tên tệp" value={prefix} maxLength={120} onChange={setPrefix} />
          <div className="tool-actions">
            <button type="button" className="button primary" disabled={!source || busy} onClick={split}>Tách nhãn</button>
          </div>
        </section>
      </div>
      <div className="tool-controls">
        {alert && <p className="tool-alert" role="alert">{alert}</p>}
        {files.length > 0 && (
          <section className="tool-section">
            <h3>{files.length} nhãn</h3>
            <ul className="label-list">
              {files.map((f, i) => (
                <li key={f.name}>
                  <img src={thumbs[i]} alt={f.name} />
                  <span>{f.name} · {f.width} × {f.height}</span>
                  <button type="button" className="button" onClick={() => save(() => exporter.save(f.bytes, f.name, "image/png"))}>Lưu</button>
                </li>
              ))}
            </ul>
            <div className="tool-actions">
              <button type="button" className="button primary"
                onClick={() => save(() => exporter.save(labelZip(files), zipName, "application/zip"))}>
                Tải tất cả ZIP
              </button>
            </div>
          </section>
        )}
      </div>
    </div>
  );
}
