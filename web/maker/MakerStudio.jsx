// The Maker studio "Studio ảnh": one picture design (mode, catalog values, edits, layers, text)
// rebuilt shortly after every change, shown in the viewer, exported one file or a batch of
// pictures at a time, and kept in files, the library, the history and the recovery store.
import { FileButton } from "../shell/FileButton.jsx";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { Viewer } from "../export/Viewer.jsx";
import { exporter } from "../export/pipeline.js";
import { isDesktop } from "../shell/native.js";
import { useServiceConnection } from "../shell/ServiceConnection.jsx";
import { OPEN_DESIGN_EVENT } from "../storage/designStore.js";
import { HistoryButtons } from "../storage/HistoryButtons.jsx";
import { useEditHistory } from "../storage/editHistory.js";
import { MAKER_TEXT_DEFAULTS } from "../storage/makerDocument.js";
import { useRecoveryAutosave } from "../storage/recoveryAutosave.js";
import { setValueAtPath } from "../templates/configuration.js";
import { TemplateLibraryButton } from "../templates/TemplateLibrary.jsx";
import { ParameterInspector } from "../text/ParameterInspector.jsx";
import { CONFIG_TOOL } from "../text/inspectorTabs.js";
import AiPicturePanel from "./AiPicturePanel.jsx";
import { useAutoBuild } from "./autoBuild.js";
import { BuildConsole } from "./BuildConsole.jsx";
import { makerConsoleVocabulary } from "./makerConsoleLabels.js";
import { clickyOffsets } from "./clicky.js";
import { EmojiPicker } from "./EmojiPicker.jsx";
import ImageAssist from "./ImageAssist.jsx";
import { isNativeMakerRequest } from "./makerBridge.js";
import { loadImageFile } from "./makerPicture.js";
import MakerProfiles from "./MakerProfiles.jsx";
import { catalogGroups, clickyAssembly, importedModel, layersPanel, textSection } from "./MakerSections.jsx";
import { PictureEditor } from "./PictureEditor.jsx";
import { previewDataUrlSync } from "./previewImage.js";
import { useResolution } from "./useResolution.js";
import { TextPrintCheck } from "./TextPrintCheck.jsx";
import {
  MAKER_CATALOG,
  MAX_DESIGN_FILE,
  MAX_EDITS,
  buildDelay,
  changeReasonOf,
  designFileName,
  designFileOf,
  errorText,
  isMakerFieldVisible,
  makerGroups,
  makerTextOf,
  modeValues,
  newMakerDocument,
  parseMakerDesignText,
  readMakerDesign,
  toBase64,
} from "./studioState.js";
import { useMakerJobs } from "./useMakerJobs.js";
import { glyphHint, makerSentence, missingGlyphs } from "./makerErrors.js";
import "./maker-studio.css";

const HISTORY_STEPS = 20;
const MAX_MESH_FILE = 2 * 1024 * 1024;
const MAX_BATCH = 20;
const MAX_BATCH_PIXELS = 33_554_432;
const CONFIRM_OPEN = "Mở thiết kế khác sẽ thay thế thiết kế Maker hiện tại. Tiếp tục?";
const MACHINES = [
  ["bambu", "Bambu Studio · tối đa 16 slot"],
  ["u1", "Snapmaker U1 · 4 đầu in"],
];
const tool = { [CONFIG_TOOL]: true };
const LAYER_BAND = MAKER_CATALOG.SPEC.find((f) => f.id === "layerBand");

// The members of a design a template's fields write into.
const configured = (d) => ({ values: d.values, text: d.text, edits: d.edits, mesh: d.mesh });

export function MakerStudio({ active = true }) {
  const { service } = useServiceConnection();
  const desktop = isDesktop();
  const [doc, setDoc] = useState(newMakerDocument);
  const [reason, setReason] = useState("");
  const [composing, setComposing] = useState(false);
  const [base, setBase] = useState(null); // {id, picture, file}
  const [imageUrl, setImageUrl] = useState("");
  const [baseline, setBaseline] = useState(null);
  const [preset, setPreset] = useState("");
  const [search, setSearch] = useState("");
  const [editTool, setEditTool] = useState("none");
  const [target, setTarget] = useState(0);
  const [brush, setBrush] = useState(8);
  const [press, setPress] = useState(0);
  const [transparent, setTransparent] = useState(false);
  const [batchList, setBatchList] = useState([]);
  const [batchStatus, setBatchStatus] = useState("");
  const [printLayout, setPrintLayout] = useState(null);
  const [job, setJob] = useState(null);
  const [parts, setParts] = useState([]);
  const [assemblyResult, setAssemblyResult] = useState(null);
  const [palette, setPalette] = useState([]);
  const [builtRevision, setBuiltRevision] = useState(-1);
  const [stale, setStale] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");
  const [shownOnce, setShownOnce] = useState(active);
  useEffect(() => {
    if (active) setShownOnce(true);
  }, [active]);

  const live = useRef({});
  live.current = { ...live.current, doc, service, job, parts, stale, printLayout };
  const clearBuilt = useCallback(() => {
    Object.assign(live.current, { job: null, parts: [] });
    setJob(null);
    setParts([]);
    setAssemblyResult(null);
  }, []);
  const set = useMemo(
    () => ({
      busy: setBusy,
      error: setError,
      batchStatus: setBatchStatus,
      job: (j) => {
        live.current.job = j;
        setJob(j);
      },
      built: ({ job: j, parts: p, assembly, palette: colours, revision, previewUrl }) => {
        Object.assign(live.current, { job: j, parts: p, stale: false });
        setStale(false);
        setBuiltRevision(revision);
        setJob(j);
        setParts(p);
        setAssemblyResult(assembly);
        setPress(0);
        setPalette(colours);
        if (previewUrl) setImageUrl(previewUrl);
      },
      cleared: clearBuilt,
    }),
    [clearBuilt],
  );
  const jobs = useMakerJobs({ live, set, service });

  const commit = useCallback((change, why = "") => {
    const d = live.current.doc;
    const out = { ...d, ...change(d), revision: d.revision + 1 };
    live.current.doc = out;
    setReason(why);
    setDoc(out);
  }, []);

  const resizing = useResolution({ doc, base, live, setDoc, setImageUrl, setError });
  live.current.resizing = resizing;

  // A whole document from a file, the library, the recovery store or a template.
  const takeDocument = useCallback(
    (document) => {
      const next = readMakerDesign(document);
      jobs.drop();
      live.current.doc = next;
      setDoc(next);
      setReason("");
      setPreset("");
      setError("");
      setBuiltRevision(-1);
      setStale(false);
      setPalette([]);
      clearBuilt();
      setBase({ id: next.id, picture: next.source, file: null });
      setImageUrl(previewDataUrlSync(next.source));
    },
    [jobs, clearBuilt],
  );
  const autosaveStatus = useRecoveryAutosave("maker", designFileOf(doc), takeDocument, doc.source !== null, `${doc.id}:${doc.revision}`);

  const shown = builtRevision === doc.revision;
  const snapshot = {
    doc: { ...doc },
    base,
    imageUrl,
    preset,
    built: shown ? { job, parts, assemblyResult } : null,
    palette,
  };
  const restore = useCallback(
    (s) => {
      jobs.drop();
      const d = live.current.doc;
      const out = { ...s.doc, id: d.id, revision: d.revision + 1 };
      live.current.doc = out;
      setDoc(out);
      setReason("");
      setBase(s.base);
      setImageUrl(s.imageUrl);
      setPreset(s.preset);
      setPalette(s.palette);
      if (s.built) {
        const j = s.built.job ? { ...s.built.job, revision: out.revision } : null;
        Object.assign(live.current, { job: j, parts: s.built.parts, stale: true });
        setJob(j);
        setParts(s.built.parts);
        setAssemblyResult(s.built.assemblyResult);
        setStale(true);
        setBuiltRevision(out.revision);
      } else {
        clearBuilt();
        setStale(false);
        setBuiltRevision(-1);
      }
    },
    [jobs, clearBuilt],
  );
  const history = useEditHistory(doc.id, doc.revision, snapshot, restore, HISTORY_STEPS, reason);

  const native = desktop && isNativeMakerRequest(doc);
  const wanted = active && service !== null && doc.source !== null && !composing && !resizing && builtRevision !== doc.revision;
  useAutoBuild(`${doc.id}:${doc.revision}`, wanted, busy, jobs.build, buildDelay(reason, native));

  const takePicture = async (file) => {
    try {
      const picture = await loadImageFile(file, Number(live.current.doc.values.res) || 520);
      setBase({ id: live.current.doc.id, picture, file });
      setImageUrl(previewDataUrlSync(picture));
      commit(() => ({ source: picture, fileName: file.name, edits: [], layers: {}, mesh: null }));
      setPalette([]);
      clearBuilt();
      setError("");
    } catch (e) {
      setError(errorText(e));
    }
  };
  const pickPicture = (event) => {
    const file = event.target.files?.[0];
    event.target.value = "";
    if (file) void takePicture(file);
  };

  const setField = (field, value) => commit((d) => ({ values: { ...d.values, [field.id]: value } }), changeReasonOf(field));
  const setText = (change, why) => commit((d) => ({ text: { ...d.text, ...change } }), why);
  const setLayers = (layers) => commit(() => ({ layers }));

  const chooseMode = (mode) => {
    setBaseline(null);
    setPreset("");
    commit((d) => ({ mode, values: { ...d.values, ...(MAKER_CATALOG.MODEPRESET[mode] ?? {}) }, templateConfig: null }));
    clearBuilt();
  };
  const presets = MAKER_CATALOG.PRESETS.map((p, i) => ({ ...p, index: i })).filter((p) => p.m === doc.mode);
  const choosePreset = (value) => {
    setPreset(value);
    const chosen = MAKER_CATALOG.PRESETS[Number(value)];
    if (chosen) commit(() => ({ values: modeValues(chosen.m, chosen) }));
  };
  const reset = () => {
    const ours = baseline && baseline.id === doc.id && baseline.mode === doc.mode;
    const chosen = MAKER_CATALOG.PRESETS[Number(preset)];
    commit((d) => ({
      values: ours ? structuredClone(baseline.values) : modeValues(d.mode, preset === "" ? null : chosen),
      text: { ...(ours ? structuredClone(baseline.text) : MAKER_TEXT_DEFAULTS), s: d.text.s },
      layers: ours ? structuredClone(baseline.layers ?? {}) : {},
    }));
  };

  const captureTemplate = () => {
    const d = live.current.doc;
    if (!d.source) throw new Error("Chọn ảnh nguồn trước khi lưu mẫu.");
    return designFileOf(d);
  };
  const applyTemplate = (document) => {
    if (!document || typeof document !== "object") return;
    setBaseline(structuredClone({ id: document.id, mode: document.mode, values: document.values, text: document.text, layers: document.layers }));
    window.dispatchEvent(new CustomEvent(OPEN_DESIGN_EVENT, { detail: { kind: "maker", document } }));
  };

  const openFile = async (event) => {
    const file = event.target.files?.[0];
    event.target.value = "";
    if (!file) return;
    try {
      if (file.size > MAX_DESIGN_FILE) throw new Error("Thiết kế vượt 12 MB");
      const document = parseMakerDesignText(await file.text());
      if (!window.confirm(CONFIRM_OPEN)) return;
      takeDocument(document);
    } catch (e) {
      setError(errorText(e));
    }
  };
  const saveFile = async () => {
    try {
      const d = live.current.doc;
      await exporter.saveJson(designFileOf(d), designFileName(d.fileName));
    } catch (e) {
      setError(errorText(e));
    }
  };

  const takeMesh = async (event) => {
    const file = event.target.files?.[0];
    event.target.value = "";
    if (!file) return;
    if (file.size > MAX_MESH_FILE) {
      setError("Mô hình nhập vượt 2 MB");
      return;
    }
    const data = toBase64(new Uint8Array(await file.arrayBuffer()));
    commit((d) => ({ mesh: { name: file.name, data }, values: { ...d.values, impOn: true } }));
  };

  const chooseBatch = async (event) => {
    const files = [...(event.target.files ?? [])];
    event.target.value = "";
    if (!files.length) return;
    try {
      if (files.length > MAX_BATCH) throw new Error("Tối đa 20 ảnh trong một bộ");
      const res = Number(live.current.doc.values.res) || 520;
      const list = [];
      let bytes = 0;
      for (const file of files) {
        const picture = await loadImageFile(file, res);
        bytes += picture.width * picture.height * 4;
        if (bytes > MAX_BATCH_PIXELS) throw new Error("Bộ ảnh vượt 32 MB dữ liệu pixel");
        list.push({ name: file.name, picture });
      }
      setBatchList(list);
      setBatchStatus(`${list.length} ảnh sẵn sàng`);
      setError("");
    } catch (e) {
      setBatchList([]);
      setBatchStatus("");
      setError(errorText(e));
    }
  };

  const assistApplied = (picture) => {
    if (!picture) return;
    const url = previewDataUrlSync(picture);
    setImageUrl(url);
    commit((d) => ({ source: picture, fileName: `ai-${d.fileName}`, edits: [], layers: {} }));
    // A later change of resolution scales the processed picture, not the file it was made from.
    setBase({ id: live.current.doc.id, picture, file: null });
    setPalette([]);
    clearBuilt();
  };

  // The error is kept as it came; the user reads its sentence, and a glyph refusal offers the
  // bundled font.
  const glyphs = missingGlyphs(error);
  const shownError = glyphs ? glyphHint(glyphs) : makerSentence(error);
  const useBundledFont = () => {
    setError("");
    set.job(null);
    setText({ font: "BeVietnamProBold" }, "");
  };

  const configuration = doc.templateConfig
    ? {
        schema: doc.templateConfig,
        document: configured(doc),
        onChange: (path, value) =>
          commit((d) => setValueAtPath(configured(d), path, value), (typeof value === "string" ? "text:" : "value:") + path),
      }
    : undefined;
  const labels = useMemo(() => {
    const out = {};
    for (const group of doc.templateConfig?.groups ?? []) for (const f of group.fields ?? []) out[String(f.path).split(".").at(-1)] = f.label;
    return out;
  }, [doc.templateConfig]);
  const consoleWords = useMemo(() => makerConsoleVocabulary(doc.layers, labels), [doc.layers, labels]);

  // The banded print is switched from the 3D frame, once the heights look right (the field's help
  // sends the user here); the button is there whenever the field itself is and a model is shown
  // whose heights could be looked at.
  const bandTool = LAYER_BAND && parts.length > 0 && isMakerFieldVisible(LAYER_BAND, doc.mode, doc.values) && (
    <button
      type="button"
      aria-pressed={doc.values.layerBand === true}
      disabled={busy}
      onClick={() => commit((d) => ({ values: { ...d.values, layerBand: d.values.layerBand !== true } }))}
    >
      ⇊ Tách tầng cao
    </button>
  );

  const searching = search.trim() !== "";
  const groups = makerGroups(doc.mode, doc.values, search);
  const exportable = !busy && job?.status === "succeeded" && job.revision === doc.revision;
  const offsets = clickyOffsets(parts, assemblyResult, press);
  const picture = doc.source;
  const status = [
    `Revision ${doc.revision}`,
    autosaveStatus,
    doc.fileName || "Chọn ảnh nguồn",
    picture ? `${picture.width} × ${picture.height} px` : "",
  ]
    .filter(Boolean)
    .join(" · ");

  return (
    <section
      className="maker-studio"
      data-busy={busy}
      data-built-revision={builtRevision}
      data-revision={doc.revision}
      data-parts={parts.map((p) => p.name).join(",")}
      data-active={active}
    >
      <header className="maker-header">
        <div>
          <p className="eyebrow">MAKER / ẢNH → SẢN PHẨM 3D</p>
          <h1>Studio ảnh</h1>
          <p className="maker-status">{status}</p>
        </div>
        <div className="maker-actions">
          <TemplateLibraryButton app="maker" busy={busy} capture={captureTemplate} apply={applyTemplate} />
          <button type="button" className="button" disabled={busy} onClick={reset}>
            Khôi phục mặc định
          </button>
          <HistoryButtons history={history} busy={busy} />
          <FileButton className="maker-open" label="Mở thiết kế" showName={false} accept=".kvrmaker,.json" aria-label="Mở thiết kế Maker" onChange={openFile} />
          <button type="button" className="button" disabled={!picture} onClick={saveFile}>
            Lưu Maker
          </button>
          <button type="button" className="button primary" disabled={!picture || !service || busy} onClick={() => void jobs.build()}>
            {busy ? "Đang dựng…" : "Dựng Maker"}
          </button>
        </div>
      </header>
      <div className="maker-body">
        <aside className="maker-side">
          <ParameterInspector key={`maker:${doc.mode}`} model={`maker:${doc.mode}`} query={search} configuration={configuration}>
            <label className="maker-field" {...tool}>
              <span>Ảnh nguồn Maker</span>
              <FileButton bare label="Chọn ảnh" fileName={doc.fileName} accept="image/png,image/jpeg,image/webp,image/svg+xml,.svg" aria-label="Ảnh nguồn Maker" onChange={pickPicture} />
            </label>
            <label className="maker-field" {...tool}>
              <span>Sản phẩm Maker</span>
              <select value={doc.mode} disabled={busy} onChange={(e) => chooseMode(e.target.value)}>
                {Object.entries(MAKER_CATALOG.MODENAME).map(([mode, name]) => (
                  <option key={mode} value={mode}>
                    {name}
                  </option>
                ))}
              </select>
            </label>
            <label className="maker-field">
              <span>Mẫu cấu hình</span>
              <select value={preset} onChange={(e) => choosePreset(e.target.value)}>
                <option value="">{presets.length ? "Chọn mẫu…" : "Cấu hình mặc định"}</option>
                {presets.map((p) => (
                  <option key={p.index} value={String(p.index)}>{`${p.nm} · ${p.d}`}</option>
                ))}
              </select>
            </label>
            <label className="maker-field">
              <span>Máy in</span>
              <select value={doc.machine} onChange={(e) => commit(() => ({ machine: e.target.value }))}>
                {MACHINES.map(([v, label]) => (
                  <option key={v} value={v}>
                    {label}
                  </option>
                ))}
              </select>
            </label>
            <label className="maker-field maker-search">
              <span>Tìm thông số Maker</span>
              <input type="search" value={search} onChange={(e) => setSearch(e.target.value)} />
            </label>
            {catalogGroups(groups, doc.values, searching, setField, {
              mode: doc.mode,
              mesh: doc.mesh,
              onApply: ({ values, mesh }) => commit((d) => ({ values: { ...d.values, ...values }, ...(mesh ? { mesh } : {}) })),
            })}
            {palette.length > 0 && layersPanel({ palette, layers: doc.layers, values: doc.values, machine: doc.machine, onLayers: setLayers })}
            {textSection({ text: doc.text, desktop, onText: setText, onComposing: setComposing })}
            {doc.mode === "keychain" &&
              importedModel({ mesh: doc.mesh, onFile: (e) => void takeMesh(e), onRemove: () => commit((d) => ({ mesh: null, values: { ...d.values, impOn: false } })) })}
            {doc.mode === "clicky" &&
              clickyAssembly({
                assembly: doc.assembly,
                result: assemblyResult,
                press,
                transparent,
                onAssembly: (assembly) =>
                  commit((d) => ({ assembly, values: assembly && !d.assembly ? { ...d.values, housing: true, assemble: true } : d.values })),
                onPress: setPress,
                onTransparent: setTransparent,
              })}
            <details className="maker-check-section">
              <summary>Kiểm tra chữ để in</summary>
              <TextPrintCheck
                parameters={doc.text}
                smoothLabel="Làm phẳng mảng màu"
                onApply={(next) => commit((d) => ({ text: makerTextOf(next, d.text) }))}
                onSmooth={() => commit((d) => ({ values: { ...d.values, smooth: Math.max(3, Number(d.values.smooth) || 0) } }))}
              />
            </details>
            <details className="maker-make">
              <summary>Tạo & xử lý ảnh</summary>
              <AiPicturePanel service={service} documentKey={doc.id} onImage={(file) => void takePicture(file)} />
              <ImageAssist image={picture} previewUrl={imageUrl} service={service} disabled={busy || !picture} onApply={assistApplied} />
              {/* A message of the picker belongs to the design it was made for. */}
              <EmojiPicker key={doc.id} onSelect={(file) => void takePicture(file)} />
            </details>
            <details className="maker-profiles">
              <summary>Cấu hình riêng</summary>
              <MakerProfiles
                mode={doc.mode}
                values={doc.values}
                machine={doc.machine}
                text={doc.text}
                layers={doc.layers}
                onApply={(values, mode, profile) =>
                  commit((d) => ({
                    mode: mode ?? d.mode,
                    values: { ...d.values, ...values },
                    ...(profile?.machine ? { machine: profile.machine } : {}),
                    ...(profile?.text ? { text: { ...MAKER_TEXT_DEFAULTS, ...profile.text } } : {}),
                    ...(profile?.layers ? { layers: profile.layers } : {}),
                  }))
                }
              />
            </details>
          </ParameterInspector>
        </aside>
        <div className="maker-main">
          {resizing && <p className="maker-note">Đang cập nhật độ phân giải ảnh…</p>}
          {shownOnce && (
            <Viewer
              parts={parts}
              auxiliaryParts={assemblyResult?.parts ?? []}
              offsets={offsets.base}
              auxiliaryOffsets={offsets.aux}
              transparent={transparent}
              active={active}
              bedSize={doc.machine === "u1" ? 270 : 256}
              modelKey={doc.mode}
              stale={busy || builtRevision !== doc.revision}
              onPrintLayout={setPrintLayout}
              tools={bandTool || null}
            />
          )}
          <div className="maker-export" role="group" aria-label="Xuất file Maker">
            {["stl", "3mf", ...(job?.formats?.includes("svg") ? ["svg"] : [])].map((format) => (
              <button
                key={format}
                type="button"
                className="button"
                disabled={!exportable || (format === "svg" && parts.length === 0)}
                onClick={() => void jobs.exportAs(format)}
              >
                {format.toUpperCase()}
              </button>
            ))}
            {busy && job && (
              <button type="button" className="button" onClick={jobs.cancelCurrent}>
                Hủy
              </button>
            )}
          </div>
          {glyphs && (
            <p className="maker-warning">
              {shownError}{" "}
              <button type="button" className="button" onClick={useBundledFont}>
                Dùng Be Vietnam Pro
              </button>
            </p>
          )}
          <BuildConsole
            job={job}
            revision={doc.revision}
            busy={busy}
            error={shownError}
            configuration={{ values: doc.values, product: doc.mode, fileName: doc.fileName, text: doc.text, layers: doc.layers }}
            labels={consoleWords.labels}
            values={consoleWords.values}
          />
          {picture && imageUrl && (
            <PictureEditor
              imageUrl={imageUrl}
              picture={picture}
              edits={doc.edits}
              applied={builtRevision === doc.revision && parts.length > 0}
              palette={palette}
              layers={doc.layers}
              tool={editTool}
              target={target}
              brush={brush}
              onTool={setEditTool}
              onTarget={setTarget}
              onBrush={setBrush}
              onEdit={(edit) => {
                if (live.current.doc.edits.length < MAX_EDITS) commit((d) => ({ edits: [...d.edits, edit] }));
              }}
              onUndo={() => commit((d) => ({ edits: d.edits.slice(0, -1) }))}
            />
          )}
          <section className="maker-batch" aria-label="Bộ ảnh / xuất hàng loạt">
            <h2>Bộ ảnh / xuất hàng loạt</h2>
            <label className="maker-field">
              <span>Ảnh của bộ</span>
              <FileButton bare multiple label="Chọn ảnh cho bộ" accept="image/png,image/jpeg,image/webp,image/svg+xml,.svg" onChange={(e) => void chooseBatch(e)} />
            </label>
            {batchStatus && <p className="maker-note">{batchStatus}</p>}
            <div className="maker-export">
              <button type="button" className="button" disabled={!service || !batchList.length || busy} onClick={() => void jobs.batch(batchList)}>
                Dựng và xuất cả bộ ZIP
              </button>
              {busy && jobs.batchJob.current && (
                <button type="button" className="button" onClick={jobs.cancelBatch}>
                  Hủy bộ ảnh
                </button>
              )}
            </div>
          </section>
        </div>
      </div>
    </section>
  );
}
