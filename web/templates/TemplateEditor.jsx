// The editor of a product template or a SCAD template: the settings form, the 3D preview of the
// last build, undo and redo, and the exports. Shown embedded in a product page or as a dialog.
import { useEffect, useMemo, useRef, useState } from "react";
import { exporter as pageExporter } from "../export/pipeline.js";
import { singlePlate3mfEntries } from "../export/threemf-single.js";
import { Viewer } from "../export/Viewer.jsx";
import { BuildConsole } from "../maker/BuildConsole.jsx";
import { useModalDialog } from "../shell/modal.js";
import { editGroupOf, useEditHistory } from "../storage/editHistory.js";
import { HistoryButtons } from "../storage/HistoryButtons.jsx";
import { cacheKeyOf } from "./buildCache.js";
import { setValueAtPath, valueAtPath } from "./configuration.js";
import { buildGenerator } from "./generatorRuntime.js";
import { checkFileSize, photosValue } from "./pictureValues.js";
import { colourKeysOf, colourPalette } from "./palette.js";
import { abortError, isAbortError } from "./pinnedFetch.js";
import { recolour3mf, zipLevel5 } from "./scad3mf.js";
import { buildScad } from "./scadRuntime.js";
import { checkProductTemplate, checkScadTemplate } from "./templateDocuments.js";
import { TemplateForm } from "./TemplateForm.jsx";
import { defaultValuesFor, defaultsOf, printObjectsOf, productParts, scadParts, valuesOf, withValues } from "./templateParts.js";
import { useTemplateBuilds } from "./useTemplateBuilds.js";
import "./templates.css";

export const MAX_DESIGN_FILE = 32 * 1024 * 1024;
const CHANGED = "Thiết kế đã thay đổi. Dựng lại rồi xuất file.";

// The picture values a product template may carry, with their file buttons.
const PICTURE_BUTTONS = [
  { key: "photos", label: "Chọn ảnh", accept: "image/png,image/jpeg,image/webp", multiple: true },
  { key: "musicCodePaths", label: "Chọn SVG mã nhạc", accept: ".svg,image/svg+xml" },
  { key: "svgPaths", label: "Chọn hình SVG", accept: ".svg,image/svg+xml" },
];

// The SVG parser comes with three.js, fetched only when a shape file is chosen.
async function svgValue(file) {
  const [{ svgShapesValue }, text] = await Promise.all([import("./svgShapes.js"), file.text()]);
  return svgShapesValue(text);
}

function PictureButton({ picture, onValue, onError }) {
  const input = useRef(null);
  const pick = async (files) => {
    try {
      for (const file of files) checkFileSize(file);
      const value = picture.key === "photos" ? await photosValue(files) : await svgValue(files[0]);
      onValue(picture.key, value);
    } catch (e) {
      onError(e.message);
    }
  };
  return (
    <>
      <button type="button" className="button" onClick={() => input.current?.click()}>
        {picture.label}
      </button>
      <input
        ref={input}
        type="file"
        hidden
        accept={picture.accept}
        multiple={picture.multiple}
        onChange={(e) => {
          const files = [...(e.target.files ?? [])];
          e.target.value = "";
          if (files.length) pick(files);
        }}
      />
    </>
  );
}

const RENDERERS = {
  scad: { check: checkScadTemplate, build: buildScad, extension: ".kvrscad" },
  vexlor: { check: checkProductTemplate, build: buildGenerator, extension: ".kvrlume" },
};

// Reads a design file the user chose: at most 32 MiB of JSON.
export async function readDesignFile(file) {
  if (file.size > MAX_DESIGN_FILE) throw new Error("File vượt 32 MB.");
  try {
    return JSON.parse(await file.text());
  } catch {
    throw new Error("File thiết kế không hợp lệ");
  }
}

const fieldsOf = (config) => (config?.groups ?? []).flatMap((g) => g.fields ?? []);

// What the status panel is told of the shown result: it belongs to the current revision when it
// was built from the current values, else to the one before.
export function templateJob(doc, result, current) {
  if (!result) return null;
  return {
    jobId: doc.id,
    projectId: doc.id,
    revision: current ? doc.revision : Math.max(0, doc.revision - 1),
    status: "succeeded",
    formats: ["stl", "3mf"],
    measurements: result.measurements,
  };
}

function formatMeasurements(m) {
  if (!m) return "";
  const mm = (v) => (Math.round(v * 10) / 10).toString().replace(".", ",");
  return `${mm(m.rong)} × ${mm(m.cao)} × ${mm(m.day)} mm`;
}

export function TemplateEditor({
  initialDocument,
  onChange,
  onClose,
  openLibrary,
  active = true,
  embedded = false,
  appName,
  accent,
  kind,
  exporter = pageExporter,
  build,
}) {
  const renderer = RENDERERS[initialDocument.renderer];
  const [doc, setDoc] = useState(initialDocument);
  const [error, setError] = useState("");
  const [exporting, setExporting] = useState(false);
  const [composing, setComposing] = useState(false);
  const [layout, setLayout] = useState(null);
  const docRef = useRef(doc);
  docRef.current = doc;
  const lastLabel = useRef("");
  const fileInput = useRef(null);
  const dialogRef = useRef(null);
  useModalDialog(!embedded, dialogRef, () => onClose?.());

  const values = valuesOf(doc);
  const colourKeys = useMemo(() => colourKeysOf(defaultsOf(doc)), [doc]);
  const key = cacheKeyOf(values, colourKeys);
  const runBuild = build ?? renderer.build;
  const builds = useTemplateBuilds({ key, composing: composing || !active, build: (signal) => runBuild(docRef.current, "stl", signal) });
  const exportAbort = useRef(null);
  useEffect(() => () => exportAbort.current?.abort(), []);

  const commit = (next) => {
    try {
      const checked = renderer.check(next);
      setDoc(checked);
      setError("");
      onChange?.(checked);
    } catch (e) {
      setError(e.message);
    }
  };
  const history = useEditHistory(
    doc.id,
    doc.revision,
    values,
    (restored) => commit(withValues(docRef.current, restored, docRef.current.revision + 1)),
    20,
    lastLabel.current,
  );

  const setValue = (path, value, label) => {
    lastLabel.current = label;
    const current = docRef.current;
    commit({ ...setValueAtPath(current, path, value), revision: current.revision + 1 });
  };

  const result = builds.result; // the last good result stays shown while the next one builds
  const job = templateJob(doc, result, builds.current);
  // The panel lists a changed field by its label, once the editing pauses.
  const fields = fieldsOf(doc.templateConfig);
  const configuration = useMemo(() => Object.fromEntries(fields.map((f) => [f.path, valueAtPath(doc, f.path).value])), [doc]); // eslint-disable-line react-hooks/exhaustive-deps
  const labels = useMemo(() => Object.fromEntries(fieldsOf(doc.templateConfig).map((f) => [f.path, f.label])), [doc.templateConfig]);
  const shown = useMemo(() => {
    if (!result) return { parts: [], print: [] };
    if (doc.renderer === "scad") {
      const parts = scadParts(result.parts, values, doc.templateConfig);
      return { parts, print: parts };
    }
    return { parts: productParts(result.parts, values), print: productParts(result.printParts ?? result.parts, values) };
  }, [result, values, doc.renderer, doc.templateConfig]);
  const printObjects = useMemo(() => printObjectsOf(shown.print), [shown.print]);

  async function exportAs(format) {
    if (!builds.current || !result) return;
    const revision = doc.revision;
    const current = docRef.current;
    const ctrl = new AbortController();
    exportAbort.current = ctrl;
    setExporting(true);
    setError("");
    try {
      let bytes;
      if (format === "stl") bytes = result.bytes;
      else if (current.renderer === "vexlor") bytes = zipLevel5(singlePlate3mfEntries(shown.print, current.name));
      else if (result.raw3mf) bytes = recolour3mf(result.raw3mf, colourPalette(valuesOf(current), colourKeys));
      else bytes = (await runBuild(current, "3mf", ctrl.signal)).bytes;
      if (ctrl.signal.aborted) throw abortError();
      if (docRef.current.revision !== revision) throw new Error(CHANGED);
      await exporter.saveWithLayout(bytes, `${current.name}.${format}`, layout);
    } catch (e) {
      if (isAbortError(e)) setError(CHANGED);
      else setError(e.message);
    } finally {
      setExporting(false);
    }
  }

  async function openFile(file) {
    try {
      const data = await readDesignFile(file);
      const checked = renderer.check(data);
      if (kind && checked.parameters?.kind !== kind) throw new Error("Thiết kế thuộc ứng dụng khác.");
      setDoc(checked);
      setError("");
      onChange?.(checked);
    } catch (e) {
      setError(e.message);
    }
  }

  const resetDefaults = () => commit(withValues(docRef.current, defaultValuesFor(docRef.current), docRef.current.revision + 1));
  const busy = builds.building || exporting;
  const canExport = builds.current && !!result && !exporting;

  const body = (
    <section
      className={embedded ? "template-editor" : "template-editor kv-modal__box template-editor--dialog"}
      style={accent ? { "--workspace-accent": accent } : undefined}
      ref={embedded ? undefined : dialogRef}
      tabIndex={embedded ? undefined : -1}
      role={embedded ? undefined : "dialog"}
      aria-modal={embedded ? undefined : "true"}
      aria-label={doc.name}
      data-testid="template-editor"
    >
      <header className="template-editor__head">
        <div>
          {appName && <p className="eyebrow">{appName}</p>}
          <h2>{doc.name}</h2>
        </div>
        <div className="template-editor__actions">
          {openLibrary && (
            <button type="button" className="button" onClick={openLibrary}>
              Kho mẫu
            </button>
          )}
          <button type="button" className="button" title="Đưa thông số về mặc định. Có thể dùng Quay lại để khôi phục." onClick={resetDefaults}>
            Khôi phục mặc định
          </button>
          <HistoryButtons history={history} busy={exporting} />
          {doc.renderer === "vexlor" &&
            PICTURE_BUTTONS.filter((b) => Object.hasOwn(values, b.key)).map((b) => (
              <PictureButton key={b.key} picture={b} onValue={(k, v) => setValue("parameters.values." + k, v, b.label)} onError={setError} />
            ))}
          <button type="button" className="button" onClick={() => fileInput.current?.click()}>
            Mở thiết kế
          </button>
          <input
            ref={fileInput}
            type="file"
            hidden
            accept={`${renderer.extension},.json`}
            onChange={(e) => {
              const file = e.target.files?.[0];
              e.target.value = "";
              if (file) openFile(file);
            }}
          />
          <button type="button" className="button" onClick={() => exporter.saveJson(docRef.current, docRef.current.name + renderer.extension).catch((e) => setError(e.message))}>
            Lưu thiết kế
          </button>
          <button type="button" className="button primary" disabled={busy} onClick={builds.rebuild}>
            {builds.building && embedded ? "Đang dựng…" : result ? "Dựng lại" : "Dựng sản phẩm"}
          </button>
          {!embedded && (
            <button type="button" className="button" onClick={() => onClose?.()}>
              Đóng
            </button>
          )}
        </div>
      </header>
      <div className="template-editor__body">
        <aside
          className="template-editor__settings"
          onCompositionStart={() => setComposing(true)}
          onCompositionEnd={() => setComposing(false)}
          onInput={(e) => {
            const group = editGroupOf(e.target);
            if (group) lastLabel.current = group;
          }}
        >
          <TemplateForm config={doc.templateConfig} document={doc} onChange={setValue} />
        </aside>
        <div className="template-editor__stage">
          <Viewer parts={shown.parts} active={active} printObjects={printObjects} onPrintLayout={setLayout} exporter={exporter} />
          <div className="template-editor__status" data-testid="template-status">
            {builds.building ? "Đang dựng…" : builds.current && result ? formatMeasurements(result.measurements) : ""}
          </div>
          {(error || builds.error) && (
            <p className="kv-alert" role="alert">
              {error || builds.error}
            </p>
          )}
          <BuildConsole job={builds.building ? null : job} revision={doc.revision} busy={builds.building} error={builds.error} configuration={configuration} labels={labels} />
          <div className="template-editor__exports">
            <button type="button" className="button" disabled={!canExport} onClick={() => exportAs("stl")}>
              STL
            </button>
            <button type="button" className="button" disabled={!canExport} onClick={() => exportAs("3mf")}>
              3MF
            </button>
          </div>
        </div>
      </div>
    </section>
  );
  if (embedded) return body;
  return <div className="kv-modal template-backdrop">{body}</div>;
}

export const ProductTemplateEditor = TemplateEditor;
export const ScadTemplateEditor = TemplateEditor;
