// The text studio: one text design (keychain, desk lettering or curved logo) edited in the
// parameter inspector, rebuilt shortly after every edit, shown in the viewer, exported one file or
// a batch of names at a time, and kept in files, the library, the history and the recovery store.
import { FileButton } from "../shell/FileButton.jsx";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { Viewer } from "../export/Viewer.jsx";
import { exporter } from "../export/pipeline.js";
import { bytesToBase64, errorText } from "../keycaps/characterParams.js";
import { BuildConsole } from "../maker/BuildConsole.jsx";
import { useAutoBuild } from "../maker/autoBuild.js";
import { TextPrintCheck } from "../maker/TextPrintCheck.jsx";
import { isDesktop } from "../shell/native.js";
import { useServiceConnection } from "../shell/ServiceConnection.jsx";
import { TEXT_CATALOG } from "../storage/catalogs.js";
import { OPEN_DESIGN_EVENT } from "../storage/designStore.js";
import { HistoryButtons } from "../storage/HistoryButtons.jsx";
import { useEditHistory } from "../storage/editHistory.js";
import { useRecoveryAutosave } from "../storage/recoveryAutosave.js";
import { checkTextDocument, newTextDocument } from "../storage/textDocument.js";
import { TemplateLibraryButton } from "../templates/TemplateLibrary.jsx";
import { ParameterInspector } from "./ParameterInspector.jsx";
import { CONFIG_TOOL } from "./inspectorTabs.js";
import { TextFieldControl } from "./TextFieldControl.jsx";
import {
  TEXT_FIELD_GROUPS,
  applyParameter,
  buildDelay,
  changeKindOf,
  chooseProduct,
  oversizeWarning,
  productWords,
  shownKeys,
} from "./textFields.js";
import { useTextJobs } from "./useTextJobs.js";
import "./text-studio.css";

const HISTORY_STEPS = 20;
const MAX_UPLOAD = 1000000;
const MAX_DESIGN_FILE = 4194304;
const INVALID_NOTE = "Có thông số ngoài giới hạn. Chỉnh lại trước khi lưu hoặc dựng.";
const CONFIRM_OPEN = "Thiết kế chưa lưu. Bạn muốn mở file khác?";
const SVG_NOTE = " · Chỉnh vị trí, kích thước và góc xoay trong mục Trang trí.";
const PRODUCTS = TEXT_CATALOG.products;

function checked(doc) {
  try {
    return { valid: checkTextDocument(doc), problem: "" };
  } catch (e) {
    return { valid: null, problem: errorText(e) };
  }
}

export function TextStudio({ active = true }) {
  const { service } = useServiceConnection();
  const desktop = isDesktop();
  const [doc, setDoc] = useState(newTextDocument);
  const [savedRevision, setSavedRevision] = useState(-1);
  const [error, setError] = useState("");
  const [job, setJob] = useState(null);
  const [parts, setParts] = useState([]);
  const [busy, setBusy] = useState(false);
  const [shownRevision, setShownRevision] = useState(-1);
  const [restored, setRestored] = useState(false);
  const [composing, setComposing] = useState(false);
  const [changeKind, setChangeKind] = useState("");
  const [baseline, setBaseline] = useState(null);
  const [batchText, setBatchText] = useState("");
  const [search, setSearch] = useState("");
  const [printLayout, setPrintLayout] = useState(null);
  const [printer, setPrinter] = useState(null);
  const [exportError, setExportError] = useState(null); // {message, revision} of a failed export
  const [shownOnce, setShownOnce] = useState(active);
  useEffect(() => {
    if (active) setShownOnce(true);
  }, [active]);

  const live = useRef({});
  live.current = { ...live.current, doc, service, job, parts, restored, printLayout };
  const set = useMemo(
    () => ({
      busy: setBusy,
      error: setError,
      exportError: setExportError,
      job: (j) => {
        live.current.job = j;
        setJob(j);
      },
      parts: (p, revision, fromHistory) => {
        Object.assign(live.current, { parts: p, restored: fromHistory });
        setParts(p);
        setShownRevision(revision);
        setRestored(fromHistory);
      },
    }),
    [],
  );
  const jobs = useTextJobs({ live, set, service });

  const { valid, problem } = useMemo(() => checked(doc), [doc]);
  const autoBuilt = useRef(null); // the key of the revision last built automatically

  const commit = useCallback((change, kind) => {
    const d = live.current.doc;
    const out = { ...d, ...change(d), revision: d.revision + 1 };
    live.current.doc = out;
    setChangeKind(kind);
    setDoc(out);
  }, []);
  const setParameter = useCallback(
    (key, value) => commit((d) => ({ parameters: applyParameter(d.parameters, key, value) }), changeKindOf(key, value)),
    [commit],
  );

  // A whole document from a file, the library or the recovery store.
  const takeDocument = useCallback(
    (document, savedAs) => {
      const next = checkTextDocument(document);
      void jobs.reset();
      autoBuilt.current = null;
      live.current.doc = next;
      setDoc(next);
      setChangeKind("");
      setSavedRevision(savedAs ?? -1);
      setError("");
    },
    [jobs],
  );
  const autosaveStatus = useRecoveryAutosave("text", valid ?? doc, takeDocument, doc.revision > 0, `${doc.id}:${doc.revision}`);

  const current = shownRevision === doc.revision;
  const snapshot = { document: doc, shown: current ? { parts, job } : null };
  const restore = useCallback(
    (s) => {
      const d = live.current.doc;
      const out = { ...s.document, id: d.id, revision: d.revision + 1 };
      live.current.doc = out;
      setDoc(out);
      setChangeKind("");
      if (s.shown) {
        set.parts(s.shown.parts, out.revision, true);
        set.job(s.shown.job ? { ...s.shown.job, revision: out.revision } : null);
      } else {
        set.parts([], -1, false);
        set.job(null);
      }
    },
    [set],
  );
  const history = useEditHistory(doc.id, doc.revision, snapshot, restore, HISTORY_STEPS, changeKind);

  // Each revision is built automatically once: a batch that empties the viewer does not bring
  // the same revision back; a document taken whole starts afresh.
  const buildKey = `${doc.id}:${doc.revision}`;
  const autoBuild = useCallback(() => {
    const started = jobs.build();
    // Found busy: the revision is still to be built.
    if (started !== false) autoBuilt.current = buildKey;
    return started;
  }, [buildKey, jobs]);
  const wanted = active && service !== null && valid !== null && !composing && !current && autoBuilt.current !== buildKey;
  useAutoBuild(buildKey, wanted, busy, autoBuild, buildDelay(changeKind));

  // Leaving the page with unsaved edits asks first.
  const unsaved = doc.revision > 0 && doc.revision !== savedRevision;
  useEffect(() => {
    if (!unsaved) return undefined;
    const ask = (e) => {
      e.preventDefault();
      e.returnValue = "";
    };
    window.addEventListener("beforeunload", ask);
    return () => window.removeEventListener("beforeunload", ask);
  }, [unsaved]);

  const readFile = async (event, limit, tooBig) => {
    const file = event.target.files?.[0];
    event.target.value = "";
    if (!file) return null;
    if (file.size > limit) {
      setError(tooBig);
      return null;
    }
    return file;
  };
  const uploadSvg = async (event) => {
    const file = await readFile(event, MAX_UPLOAD, "SVG vượt 1 MB");
    if (!file) return;
    const text = await file.text();
    commit((d) => ({ parameters: { ...d.parameters, svgData: text, trangTri: "rieng", tenHinhRieng: file.name } }), "");
    setError("");
  };
  const uploadFont = async (event) => {
    const file = await readFile(event, MAX_UPLOAD, "Font vượt 1 MB");
    if (!file) return;
    const data = bytesToBase64(new Uint8Array(await file.arrayBuffer()));
    commit((d) => ({ parameters: { ...d.parameters, fontData: data } }), "");
    setError("");
  };

  const openFile = async (event) => {
    const file = await readFile(event, MAX_DESIGN_FILE, "File vượt 4 MB");
    if (!file) return;
    try {
      let parsed;
      try {
        parsed = JSON.parse(await file.text());
      } catch {
        throw new Error("File thiết kế không hợp lệ");
      }
      const document = checkTextDocument(parsed);
      if (unsaved && !window.confirm(CONFIRM_OPEN)) return;
      takeDocument(document, document.revision);
    } catch (e) {
      setError(errorText(e));
    }
  };
  const saveFile = async () => {
    try {
      const document = checkTextDocument(live.current.doc);
      const written = await exporter.saveJson(document, `${document.name}.kvrtext`);
      const now = live.current.doc;
      if (written && now.id === document.id && now.revision === document.revision) setSavedRevision(document.revision);
    } catch (e) {
      setError(errorText(e));
    }
  };

  const applyTemplate = (document) => {
    if (!document || typeof document !== "object") return;
    setBaseline({ id: document.id, parameters: structuredClone(document.parameters) });
    window.dispatchEvent(new CustomEvent(OPEN_DESIGN_EVENT, { detail: { kind: "text", document } }));
  };
  const reset = () => {
    const ours = baseline && baseline.id === doc.id;
    commit((d) => ({ parameters: { ...structuredClone(ours ? baseline.parameters : newTextDocument().parameters), chu: d.parameters.chu } }), "");
  };

  const p = doc.parameters;
  const searching = search.trim() !== "";
  const exportable = service !== null && !busy && job?.status === "succeeded" && job.projectId === doc.id && job.revision === doc.revision;
  const svgLoaded = typeof p.svgData === "string" && p.svgData !== "";
  const shownJob = current && job?.status === "succeeded" && job.projectId === doc.id ? job : null;
  const oversize = oversizeWarning(shownJob?.measurements, p.product, printer);
  const exportFailure = exportError?.revision === doc.revision ? exportError.message : "";

  const groups = TEXT_FIELD_GROUPS.map((group) => {
    const keys = shownKeys(group, p, search);
    if (!keys.length) return null;
    return (
      <details key={group.label} open={searching || undefined}>
        <summary>{group.label}</summary>
        {keys.map((key) => (
          <TextFieldControl key={key} name={key} parameters={p} desktop={desktop} onChange={(value) => setParameter(key, value)} />
        ))}
      </details>
    );
  });

  return (
    <section
      className="text-studio"
      data-busy={busy}
      data-shown-revision={shownRevision}
      data-active={active}
      onCompositionStart={() => setComposing(true)}
      onCompositionEnd={() => setComposing(false)}
    >
      <header className="text-header">
        <div>
          <p className="eyebrow">STUDIO CHỮ</p>
          <label className="text-name">
            <span className="visually-hidden">Tên thiết kế đầy đủ</span>
            <input
              type="text"
              aria-label="Tên thiết kế đầy đủ"
              value={doc.name}
              onChange={(e) => {
                const name = e.target.value;
                commit(() => ({ name }), "text:name");
              }}
            />
          </label>
          <p className="text-status">
            {`${autosaveStatus ? autosaveStatus + " · " : ""}${doc.revision === savedRevision ? "Đã lưu file" : "Chưa lưu"} · revision ${doc.revision}`}
          </p>
        </div>
        <div className="text-actions">
          <TemplateLibraryButton app="text" busy={busy} capture={() => checkTextDocument(live.current.doc)} apply={applyTemplate} />
          <button type="button" className="button" disabled={busy} onClick={reset}>
            Khôi phục mặc định
          </button>
          <HistoryButtons history={history} busy={busy} />
          <FileButton className="text-open" label="Mở" showName={false} accept=".kvrtext,.json" aria-label="Mở thiết kế chữ" onChange={openFile} />
          <button type="button" className="button" disabled={!valid} onClick={saveFile}>
            Lưu
          </button>
          <button type="button" className="button primary" disabled={!service || !valid || busy} onClick={() => void jobs.build()}>
            {busy ? "Đang dựng…" : "Dựng mô hình"}
          </button>
        </div>
      </header>
      <div className="text-body">
        <aside className="text-side">
          <ParameterInspector key={p.product} model={p.product} query={search}>
            <label className="text-field" {...{ [CONFIG_TOOL]: true }}>
              <span>Loại sản phẩm chữ</span>
              <select value={p.product} onChange={(e) => commit((d) => chooseProduct(d, e.target.value), "")}>
                {PRODUCTS.map((product) => (
                  <option key={product.ma} value={product.ma}>
                    {`${product.bieuTuong} ${product.ten}`}
                  </option>
                ))}
              </select>
            </label>
            <label className="text-field" {...{ [CONFIG_TOOL]: true }}>
              <span>{productWords(p.product).text}</span>
              <textarea rows={2} value={String(p.chu ?? "")} onChange={(e) => setParameter("chu", e.target.value)} />
            </label>
            <fieldset className="text-uploads" {...{ [CONFIG_TOOL]: true }}>
              <legend>Nhập SVG & font riêng</legend>
              <label className="text-field">
                <span>SVG trang trí / logo</span>
                <FileButton bare label="Chọn SVG" fileName={svgLoaded ? p.tenHinhRieng || "SVG đã tải" : ""} accept=".svg" onChange={uploadSvg} />
              </label>
              {svgLoaded && (
                <p className="text-note">
                  {(p.tenHinhRieng || "SVG đã tải") + SVG_NOTE}
                  <button type="button" className="button" onClick={() => setParameter("svgData", "")}>
                    Xóa hình SVG
                  </button>
                </p>
              )}
              <label className="text-field">
                <span>Font TTF/OTF của bạn</span>
                <FileButton bare label="Chọn font" empty={p.fontData === ""} placeholder={p.fontData === "" ? undefined : "Font riêng đã tải"} accept=".ttf,.otf" onChange={uploadFont} />
              </label>
              {p.fontData !== "" && (
                <button type="button" className="button" onClick={() => commit((d) => ({ parameters: { ...d.parameters, fontData: "" } }), "")}>
                  Dùng lại font thư viện
                </button>
              )}
            </fieldset>
            <label className="text-field text-search">
              <span>Tìm thông số</span>
              <input type="search" placeholder="Đế, tai, dòng phụ…" value={search} onChange={(e) => setSearch(e.target.value)} />
            </label>
            {groups}
            <TextPrintCheck
              parameters={p}
              onApply={(next) => commit((d) => ({ parameters: { ...d.parameters, ...next } }), "")}
              onSmooth={() => commit((d) => ({ parameters: { ...d.parameters, lamMemDe: 0.15 } }), "")}
            />
          </ParameterInspector>
        </aside>
        <div className="text-main">
          <p className="text-toolbar">{service ? "Sẵn sàng dựng mô hình" : "Mở Cài đặt để chuẩn bị tài nguyên"}</p>
          {shownOnce && (
            <Viewer
              parts={parts}
              stale={busy || shownRevision !== doc.revision}
              active={active}
              onPrintLayout={setPrintLayout}
              onPrinter={setPrinter}
            />
          )}
          {oversize && (
            <p className="text-warning text-size-warning" role="status">
              {oversize}
            </p>
          )}
          <div className="text-export" role="group" aria-label="Xuất file">
            {["stl", "3mf", ...(job?.formats?.includes("svg") ? ["svg"] : [])].map((format) => (
              <button key={format} type="button" className="button" disabled={!exportable} onClick={() => void jobs.exportAs(format)}>
                {format.toUpperCase()}
              </button>
            ))}
            {busy && job && (
              <button type="button" className="button" onClick={() => void jobs.cancel()}>
                Hủy job
              </button>
            )}
            {exportFailure && (
              <p className="text-warning text-export-error" role="alert">
                {exportFailure}
              </p>
            )}
          </div>
          {!valid && <p className="text-warning">{INVALID_NOTE}</p>}
          <BuildConsole job={job} revision={doc.revision} busy={busy} error={valid ? error : problem} configuration={p} labels={{}} />
          <section className="text-batch" aria-label="Hàng loạt">
            <label className="text-field">
              <span>Hàng loạt: mỗi dòng một tên</span>
              <textarea rows={4} placeholder={"TÊN CỦA BẠN\nTÊN THỨ HAI"} value={batchText} onChange={(e) => setBatchText(e.target.value)} />
            </label>
            <button type="button" className="button" disabled={!service || busy || !valid} onClick={() => void jobs.batch(batchText)}>
              Dựng và tải ZIP STL + 3MF
            </button>
          </section>
        </div>
      </div>
    </section>
  );
}
