// The keycap and charm workspace: the user types a set of characters, picks a font and settings,
// sees the set rebuilt on the machine shortly after each edit, and exports it or saves the design.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { Viewer } from "../export/Viewer.jsx";
import { exporter } from "../export/pipeline.js";
import { BuildConsole } from "../maker/BuildConsole.jsx";
import { useAutoBuild } from "../maker/autoBuild.js";
import { invoke, isDesktop } from "../shell/native.js";
import { useServiceConnection } from "../shell/ServiceConnection.jsx";
import { isProductAvailable } from "../shell/experiencePolicy.js";
import { useExperiencePolicy } from "../shell/useExperiencePolicy.js";
import { OPEN_DESIGN_EVENT } from "../storage/designStore.js";
import { TemplateLibraryButton } from "../templates/TemplateLibrary.jsx";
import { HistoryButtons } from "../storage/HistoryButtons.jsx";
import { editGroupOf, useEditHistory } from "../storage/editHistory.js";
import { useRecoveryAutosave } from "../storage/recoveryAutosave.js";
import { ParameterInspector } from "../text/ParameterInspector.jsx";
import { setValueAtPath } from "../templates/configuration.js";
import { characterPanelGroups } from "./CharacterPanel.jsx";
import {
  MAX_DESIGN_FILE, MAX_FONT_UPLOAD, buildDelay, bytesToBase64, characterDefaults, editCharacters, errorText,
} from "./characterParams.js";
import { characterProblems, problemsByPath } from "./characterChecks.js";
import { CONSOLE_VALUES, UNUSABLE_PRODUCT, consoleLabels, designDocument, newDocument, openedDocument } from "./characterDocument.js";
import { useCharacterJobs } from "./useCharacterJobs.js";
import { TIMETABLE_DEFAULTS } from "../storage/catalogs.js";
import { boardTemplatePanelItems, timetablePanelItems } from "../timetable/TimetablePanel.jsx";
import { STICKER_EVENT, bedFor, recolourParts, takeStickers, timetableConsoleVocabulary } from "../timetable/timetableView.js";
import "./character-workspace.css";

const PRODUCTS = ["keycap", "charm"];
const ALL_PRODUCTS = [...PRODUCTS, "timetable"];
const HISTORY_STEPS = 20;
const CONFIRM_OPEN = "Mở thiết kế khác sẽ thay thế thiết kế hiện tại. Tiếp tục?";
const CONFIRM_NEW_BOARD = "Thời khóa biểu mới sẽ thay thế thiết kế đang chỉnh. Tiếp tục?";

function firstUsable(policy) {
  return PRODUCTS.find((p) => isProductAvailable(p, policy)) ?? "keycap";
}

function useView() {
  const [parts, setParts] = useState([]);
  const [partsRevision, setPartsRevision] = useState(-1);
  const [stale, setStale] = useState(false);
  const [job, setJob] = useState(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");
  const [objects, setObjects] = useState(null);
  return { parts, partsRevision, stale, job, busy, error, objects, setParts, setPartsRevision, setStale, setJob, setBusy, setError, setObjects };
}

export function CharacterWorkspace({ requestedProduct, onProductChange, active = true }) {
  const policy = useExperiencePolicy();
  const { service } = useServiceConnection();
  const [doc, setDoc] = useState(() => newDocument(firstUsable(policy)));
  const view = useView();
  const [changeKind, setChangeKind] = useState("");
  const [composing, setComposing] = useState(false);
  const [printLayout, setPrintLayout] = useState(null);
  const [baseline, setBaseline] = useState(null);
  const pendingKind = useRef(null);
  // The preview (and its WebGL context) waits until the workspace is first shown.
  const [shownOnce, setShownOnce] = useState(active);
  useEffect(() => {
    if (active) setShownOnce(true);
  }, [active]);
  const uploadInput = useRef(null);

  const live = useRef({});
  live.current = { ...live.current, doc, service, printLayout, job: view.job, parts: view.parts, objects: view.objects, stale: view.stale };

  // Setters that the jobs' async steps read back at once, before the next render.
  const set = useMemo(
    () => ({
      busy: (b) => view.setBusy(b),
      error: (e) => view.setError(e),
      job: (j) => {
        live.current.job = j;
        view.setJob(j);
      },
      objects: (o) => {
        live.current.objects = o;
        view.setObjects(o);
      },
      parts: (p, revision) => {
        live.current.parts = p;
        live.current.stale = false;
        view.setParts(p);
        view.setPartsRevision(revision);
        view.setStale(false);
      },
    }),
    [], // eslint-disable-line react-hooks/exhaustive-deps
  );
  const jobs = useCharacterJobs({ live, set, service });

  const usable = PRODUCTS.filter((p) => isProductAvailable(p, policy));
  const charmsUsable = isProductAvailable("charm", policy);

  const clearResults = useCallback(() => {
    set.parts([], -1);
    set.job(null);
    set.objects(null);
  }, [set]);

  // Raise the revision with a new document state; the kind of the edit decides the build delay.
  const commit = useCallback((next, kind) => {
    const d = live.current.doc;
    const out = { ...next(d), revision: d.revision + 1 };
    live.current.doc = out;
    setChangeKind(kind);
    setDoc(out);
  }, []);

  const edit = useCallback(
    (key, value) => {
      const kind = pendingKind.current ?? "";
      pendingKind.current = null;
      commit((d) => ({ ...d, characters: key === null ? value : editCharacters(d.characters, d.product, key, value) }), kind);
    },
    [commit],
  );

  const switchProduct = useCallback(
    (product, report) => {
      commit((d) => ({ ...d, product }), "");
      clearResults();
      jobs.cancelRunning();
      jobs.moveStamp();
      jobs.settleBusy();
      if (report) onProductChange?.(product);
    },
    [commit, clearResults, jobs, onProductChange],
  );

  // The shell asks for a product (launcher, library), or the policy withdraws the current one.
  useEffect(() => {
    if (ALL_PRODUCTS.includes(requestedProduct) && requestedProduct !== doc.product && isProductAvailable(requestedProduct, policy)) {
      switchProduct(requestedProduct, false);
    }
  }, [requestedProduct]); // eslint-disable-line react-hooks/exhaustive-deps
  useEffect(() => {
    if (!isProductAvailable(doc.product, policy) && usable.length && !usable.includes(doc.product)) switchProduct(usable[0], false);
  }, [policy]); // eslint-disable-line react-hooks/exhaustive-deps

  // Any new design, revision or product leaves the running build behind.
  const firstKey = useRef(true);
  useEffect(() => {
    if (firstKey.current) {
      firstKey.current = false;
      return;
    }
    jobs.cancelLeftBehind(live.current.doc);
  }, [doc.id, doc.revision, doc.product]); // eslint-disable-line react-hooks/exhaustive-deps

  // Leaving a design releases what the timetable builder may hold for it.
  useEffect(() => {
    if (!service) return undefined;
    const { url, token } = service.connection;
    const projectId = doc.id;
    return () => void invoke("release_local_timetable", { connection: { url, token }, projectId }).catch(() => {});
  }, [service, doc.id]);

  // A product restored while the workspace is hidden is told to the shell only once the user opens
  // the workspace: a recovery copy that arrives at start must not take the user away from the
  // launcher or from the tile just chosen.
  const activeRef = useRef(active);
  activeRef.current = active;
  const unreported = useRef(null);
  useEffect(() => {
    if (!active || unreported.current === null) return;
    const product = unreported.current;
    unreported.current = null;
    if (product === live.current.doc.product) onProductChange?.(product);
  }, [active]); // eslint-disable-line react-hooks/exhaustive-deps

  // A whole document from a file, the library or the recovery store.
  const takeDocument = useCallback(
    (document, how) => {
      if (!ALL_PRODUCTS.includes(document.product) || !isProductAvailable(document.product, policy)) throw new Error(UNUSABLE_PRODUCT);
      if (view.busy) jobs.cancelServiceJob();
      jobs.cancelRunning();
      jobs.moveStamp();
      const next = { ...newDocument(document.product), ...document };
      live.current.doc = next;
      setDoc(next);
      setChangeKind("");
      clearResults();
      jobs.settleBusy();
      view.setError("");
      if (how?.restored && !activeRef.current) unreported.current = document.product;
      else onProductChange?.(document.product);
    },
    [policy, jobs, clearResults, view, onProductChange],
  );

  // A new board: a new design on the catalog defaults, for the same machine; the character work
  // of the current design comes along, as every product's members always do.
  const newBoard = () => {
    if (live.current.doc.revision > 0 && !window.confirm(CONFIRM_NEW_BOARD)) return;
    const d = live.current.doc;
    const { importedTimetable: _board, templateConfig: _config, ...kept } = d;
    setBaseline(null);
    takeDocument({ ...kept, id: crypto.randomUUID(), revision: 0, product: "timetable", settings: structuredClone(TIMETABLE_DEFAULTS), stickers: {} });
  };

  const autosaveStatus = useRecoveryAutosave("manufacturing", designDocument(doc), takeDocument, doc.revision > 0, `${doc.id}:${doc.revision}`);

  const shownForRevision = view.partsRevision === doc.revision;
  const snapshot = {
    product: doc.product,
    characters: doc.characters,
    settings: doc.settings,
    stickers: doc.stickers,
    machine: doc.machine,
    importedTimetable: doc.importedTimetable,
    templateConfig: doc.templateConfig,
    shown: shownForRevision ? { parts: view.parts, job: view.job, objects: view.objects } : null,
  };
  const restore = useCallback(
    (s) => {
      jobs.moveStamp();
      const d = live.current.doc;
      const out = {
        ...d,
        product: s.product,
        characters: s.characters,
        settings: s.settings,
        stickers: s.stickers,
        machine: s.machine,
        importedTimetable: s.importedTimetable,
        templateConfig: s.templateConfig,
        revision: d.revision + 1,
      };
      live.current.doc = out;
      setDoc(out);
      setChangeKind("");
      if (s.shown) {
        set.parts(s.shown.parts, out.revision);
        set.job(s.shown.job ? { ...s.shown.job, revision: out.revision } : null);
        set.objects(s.shown.objects);
        live.current.stale = true;
        view.setStale(true);
      } else {
        clearResults();
        view.setStale(false);
      }
      view.setError("");
      onProductChange?.(s.product);
    },
    [jobs, set, view, clearResults, onProductChange],
  );
  const history = useEditHistory(`${doc.id}:${requestedProduct ?? "products"}`, doc.revision, snapshot, restore, HISTORY_STEPS, changeKind);

  const timetable = doc.product === "timetable";
  const board = timetable ? doc.importedTimetable : undefined;
  useAutoBuild(
    `${doc.id}:${doc.revision}`,
    active && (service !== null || board !== undefined) && !composing && !shownForRevision,
    view.busy,
    jobs.build,
    buildDelay(changeKind, isDesktop()),
  );

  const onUpload = async (event) => {
    const file = event.target.files?.[0];
    event.target.value = "";
    if (!file) return;
    if (file.size > MAX_FONT_UPLOAD) {
      view.setError("Font vượt 1 MB");
      return;
    }
    try {
      const data = bytesToBase64(new Uint8Array(await file.arrayBuffer()));
      pendingKind.current = "";
      edit("fontData", data);
      view.setError("");
    } catch (e) {
      view.setError(errorText(e));
    }
  };

  const openFile = async (event) => {
    const file = event.target.files?.[0];
    event.target.value = "";
    if (!file) return;
    try {
      if (file.size > MAX_DESIGN_FILE) throw new Error("File vượt 12 MB");
      const document = openedDocument(JSON.parse(await file.text()), (p) => isProductAvailable(p, policy));
      if (!window.confirm(CONFIRM_OPEN)) return;
      takeDocument(document);
    } catch (e) {
      view.setError(e instanceof SyntaxError ? "Thiết kế không hợp lệ" : errorText(e));
    }
  };

  const saveFile = async () => {
    try {
      await exporter.saveJson(designDocument(doc), `${doc.product}.kvrmanufacture`);
    } catch (e) {
      view.setError(errorText(e));
    }
  };

  // A chosen template becomes the design (through the same path as a design from the library)
  // and what "Khôi phục mặc định" returns to.
  const applyTemplate = (document) => {
    if (!document || typeof document !== "object") return;
    setBaseline({ id: document.id, product: document.product, characters: document.characters, settings: document.settings });
    window.dispatchEvent(new CustomEvent(OPEN_DESIGN_EVENT, { detail: { kind: "manufacturing", document } }));
  };

  // What the reset of a board template returns to: its colours and name size as the design came.
  const boardBaseline = useRef(null);
  useEffect(() => {
    const b = live.current.doc.importedTimetable;
    boardBaseline.current = b ? { colors: [...b.colors], textSize: b.textSize, textColor: b.textColor } : null;
  }, [doc.id]);

  // Another part of the page hands the timetable a sticker.
  useEffect(() => {
    const take = (event) => {
      if (!isProductAvailable("timetable", policy)) return;
      const d = live.current.doc;
      let taken;
      try {
        taken = takeStickers(d.stickers, d.settings, event.detail);
      } catch (e) {
        view.setError(errorText(e));
        return;
      }
      if (!taken) return;
      commit((x) => ({ ...x, product: "timetable", stickers: taken.stickers, settings: taken.settings }), "");
      clearResults();
      if (d.product !== "timetable") onProductChange?.("timetable");
    };
    window.addEventListener(STICKER_EVENT, take);
    return () => window.removeEventListener(STICKER_EVENT, take);
  }, [policy, commit, clearResults, view, onProductChange]);

  const reset = () => {
    const ours = baseline && baseline.id === doc.id && baseline.product === doc.product;
    if (doc.product === "timetable") {
      const kept = boardBaseline.current;
      commit((d) => ({
        ...d,
        settings: structuredClone(ours ? baseline.settings : TIMETABLE_DEFAULTS),
        ...(d.importedTimetable && kept ? { importedTimetable: { ...d.importedTimetable, ...structuredClone(kept) } } : {}),
      }), "");
      view.setError("");
      return;
    }
    commit((d) => ({ ...d, characters: { ...(ours ? structuredClone(baseline.characters) : characterDefaults()), text: d.characters.text } }), "");
    view.setError("");
  };

  // A template's own field: the value at its path of the document, then a new revision.
  const configuration = doc.templateConfig
    ? {
        schema: doc.templateConfig,
        document: designDocument(doc),
        onChange: (path, value) => {
          const kind = (typeof value === "number" ? "value:" : "text:") + path;
          commit((d) => {
            const written = setValueAtPath(designDocument(d), path, value);
            return { ...d, characters: written.characters, settings: written.settings };
          }, kind);
        },
      }
    : undefined;
  const fieldProblems = useMemo(
    () => (doc.product === "timetable" ? {} : problemsByPath(characterProblems(doc.characters, doc.product))),
    [doc.characters, doc.product],
  );
  const fieldLabels = useMemo(() => consoleLabels(doc.characters, doc.templateConfig), [doc.characters, doc.templateConfig]);
  const timetableWords = useMemo(() => timetableConsoleVocabulary(doc.settings), [doc.settings]);

  const { job, busy } = view;
  const pendingTake = () => {
    const kind = pendingKind.current ?? "";
    pendingKind.current = null;
    return kind;
  };
  const exportable = !busy && job?.status === "succeeded" && job.revision === doc.revision;
  const eyebrow = timetable ? "SẢN XUẤT / THỜI KHÓA BIỂU" : charmsUsable ? "SẢN XUẤT / KEYCAP · CHARM" : "SẢN XUẤT / KEYCAP";
  const title = timetable ? "Thời khóa biểu" : charmsUsable ? "Keycap · Charm" : "Keycap";
  const shownParts = timetable && !board ? recolourParts(view.parts, doc.settings?.mau) : view.parts;
  const formats = board ? ["3mf"] : ["stl", "3mf", ...(job?.formats?.includes("svg") ? ["svg"] : [])];
  const printObjects = view.objects && job && view.objects.jobId === job.jobId ? view.objects.objects : undefined;

  const groups = board
    ? boardTemplatePanelItems({ board, onBoard: (next) => commit((d) => ({ ...d, importedTimetable: next }), pendingTake()) })
    : timetable
    ? timetablePanelItems({
        settings: doc.settings,
        machine: doc.machine,
        busy,
        onMachine: (machine) => commit((d) => ({ ...d, machine }), pendingTake()),
        onSettings: (settings) => commit((d) => ({ ...d, settings }), pendingTake()),
      })
    : characterPanelGroups({
    problems: fieldProblems,
    characters: doc.characters,
    product: doc.product,
    products: usable.length ? [...usable, ...(isProductAvailable("timetable", policy) ? ["timetable"] : [])] : [doc.product],
    busy,
    onProduct: (p) => switchProduct(p, true),
    edit,
    onUpload,
    uploadInput,
  });

  return (
    <section
      className="character-workspace"
      data-busy={busy}
      data-parts-revision={view.partsRevision}
      data-active={active}
      onChangeCapture={(e) => (pendingKind.current = editGroupOf(e.target))}
      onInputCapture={(e) => (pendingKind.current = editGroupOf(e.target))}
      onCompositionStart={() => setComposing(true)}
      onCompositionEnd={() => setComposing(false)}
    >
      <header className="character-header">
        <div>
          <p className="eyebrow">{eyebrow}</p>
          <h1>{title}</h1>
          <p className="character-revision">{`Revision ${doc.revision} · ${autosaveStatus || "thiết kế offline"}`}</p>
        </div>
        <div className="character-actions">
          <TemplateLibraryButton app={doc.product} busy={busy} capture={() => designDocument(live.current.doc)} apply={applyTemplate} />
          <button type="button" className="button" disabled={busy} onClick={reset}>
            Khôi phục mặc định
          </button>
          <HistoryButtons history={history} busy={busy} />
          {isProductAvailable("timetable", policy) && (
            <button type="button" className="button" onClick={newBoard}>
              Thời khóa biểu mới
            </button>
          )}
          <label className="button character-open">
            Mở thiết kế
            <input type="file" accept=".kvrmanufacture,.json" aria-label="Mở bộ sản phẩm" onChange={openFile} />
          </label>
          <button type="button" className="button" onClick={saveFile}>
            Lưu thiết kế
          </button>
          <button type="button" className="button primary" disabled={busy || (service === null && !board)} onClick={() => void jobs.build()}>
            {busy ? "Đang dựng…" : "Dựng sản phẩm"}
          </button>
        </div>
      </header>
      <div className="character-body">
        <aside className="character-side">
          <ParameterInspector key={doc.product} model={doc.product} configuration={configuration}>
            {groups}
          </ParameterInspector>
        </aside>
        <div className="character-main">
          {shownOnce && (
            <Viewer
              parts={shownParts}
              stale={busy || view.partsRevision !== doc.revision}
              bedSize={timetable ? bedFor(doc.machine) : doc.characters.bed}
              modelKey={doc.product}
              printObjects={printObjects}
              active={active}
              onPrintLayout={setPrintLayout}
            />
          )}
          <div className="character-export" role="group" aria-label="Xuất file">
            {busy && job && (
              <button type="button" className="button" disabled={job.status === "cancelled"} onClick={jobs.cancel}>
                Hủy
              </button>
            )}
            {formats.map((format) => (
              <button key={format} type="button" className="button" disabled={!exportable} onClick={() => void jobs.exportAs(format)}>
                {format.toUpperCase()}
              </button>
            ))}
            {service === null && <span className="character-hint">Chưa kết nối máy chủ dựng: mở Cài đặt để kết nối.</span>}
          </div>
          <BuildConsole
            job={job}
            revision={doc.revision}
            busy={busy}
            error={view.error}
            configuration={timetable ? doc.settings : doc.characters}
            labels={timetable ? timetableWords.labels : fieldLabels}
            values={timetable ? timetableWords.values : CONSOLE_VALUES}
          />
        </div>
      </div>
    </section>
  );
}
