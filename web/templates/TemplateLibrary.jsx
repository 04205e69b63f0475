// The template library of a workspace: the system templates of its pack and the user's own
// templates, searchable; choosing one hands a fresh copy to the workspace (product and SCAD
// templates open in their editors instead).
import { useEffect, useMemo, useRef, useState } from "react";
import { PrintRecordsDialog } from "../export/PrintRecordsDialog.jsx";
import { exporter as pageExporter } from "../export/pipeline.js";
import { filterSystemTemplates } from "../shell/experiencePolicy.js";
import { useModalDialog } from "../shell/modal.js";
import { useExperiencePolicy } from "../shell/useExperiencePolicy.js";
import { base64Length, decodeBase64 } from "../storage/checks.js";
import { checkTemplateDocument, instantiateTemplateDocument } from "../storage/templateDocument.js";
import { matchesSearch } from "./librarySearch.js";
import { ownTemplates } from "./ownTemplates.js";
import { packKey, systemTemplates } from "./systemPacks.js";
import { TemplateEditor } from "./TemplateEditor.jsx";
import "./templates.css";

// A document's own picture record {width, height, rgba}, when it has a whole one.
function sourcePicture(doc) {
  const source = doc?.source;
  if (!source || !Number.isInteger(source.width) || !Number.isInteger(source.height) || source.width < 1 || source.height < 1) return null;
  return base64Length(source.rgba) === source.width * source.height * 4 ? source : null;
}

function SourcePicture({ source }) {
  const canvas = useRef(null);
  useEffect(() => {
    const context = canvas.current?.getContext?.("2d");
    if (!context) return;
    try {
      context.putImageData(new ImageData(new Uint8ClampedArray(decodeBase64(source.rgba)), source.width, source.height), 0, 0);
    } catch {
      // an undrawable picture leaves the card blank
    }
  }, [source]);
  return <canvas ref={canvas} width={source.width} height={source.height} aria-hidden="true" />;
}

function CardPreview({ template }) {
  if (template.previewUrl) return <img src={template.previewUrl} alt="" />;
  const doc = template.document;
  const source = sourcePicture(doc);
  if (source) return <SourcePicture source={source} />;
  if (template.app === "timetable") return <div className="template-card__sheet">THỜI KHÓA BIỂU</div>;
  if (template.app.startsWith("quote")) return <div className="template-card__sheet">BÁO GIÁ IN 3D</div>;
  const text = template.previewText ?? doc?.parameters?.chu ?? doc?.characters?.text ?? doc?.text?.s;
  if (text) return <div className="template-card__text">{text}</div>;
  if (template.app === "maker" || template.app === "labels") return <div className="template-card__heart" aria-hidden="true">♥</div>;
  return <div className="template-card__icon" aria-hidden="true">▦</div>;
}

const isKindTemplate = (doc, kind) => doc?.renderer === "vexlor" && doc?.parameters?.kind === kind;

export function TemplateLibraryDialog({ app, capture, apply, onClose, kind, canSave = !!capture, systemLoader = systemTemplates, own = ownTemplates() }) {
  const policy = useExperiencePolicy();
  const dialogRef = useRef(null);
  const [tab, setTab] = useState("system");
  const [system, setSystem] = useState({ loading: true, list: [], error: "" });
  const [mine, setMine] = useState({ list: [], error: "" });
  const [search, setSearch] = useState("");
  const [category, setCategory] = useState("");
  const [saving, setSaving] = useState(null);
  const [message, setMessage] = useState("");
  const [records, setRecords] = useState(null);
  const [busy, setBusy] = useState(false);
  useModalDialog(true, dialogRef, () => !busy && onClose());

  const loadSystem = (force) => {
    setSystem((s) => ({ ...s, loading: true, error: "" }));
    systemLoader(app, force, kind).then(
      (list) => setSystem({ loading: false, list, error: "" }),
      // A failed refresh leaves the templates listed so far (a stored pack among them) usable.
      (e) => setSystem((s) => ({ loading: false, list: s.list, error: e?.message || "Chưa tải được kho mẫu." })),
    );
  };
  const loadMine = async () => {
    try {
      let list = await own.list(app);
      if (kind) {
        const entries = await Promise.all(list.map((m) => own.get(m.id).catch(() => null)));
        list = list.filter((m, i) => isKindTemplate(entries[i]?.document, kind));
      }
      setMine({ list, error: "" });
    } catch {
      setMine({ list: [], error: "Chưa đọc được mẫu cá nhân trên máy. Mẫu hệ thống vẫn dùng được." });
    }
  };
  useEffect(() => {
    loadSystem(false);
    loadMine();
  }, [app, kind]);

  const allowed = useMemo(() => filterSystemTemplates(system.list, packKey(app, kind), policy), [system.list, app, kind, policy]);
  const list = tab === "system" ? allowed : mine.list;
  const categories = [...new Set(list.map((t) => t.category).filter(Boolean))];
  const shown = list.filter((t) => matchesSearch(t, search) && (kind || category === "" || t.category === category));

  async function choose(template) {
    setBusy(true);
    setMessage("");
    try {
      const document = template.document ?? (await own.get(template.id)).document;
      const checked = checkTemplateDocument(app, document);
      apply(instantiateTemplateDocument({ app, document: checked }));
      onClose();
    } catch {
      setMessage("Không mở được mẫu");
    } finally {
      setBusy(false);
    }
  }

  async function saveOwn(event) {
    event.preventDefault();
    setBusy(true);
    setMessage("");
    try {
      await own.save(app, saving.name, saving.description, capture());
      setSaving(null);
      setTab("mine");
      await loadMine();
    } catch (e) {
      setMessage(e.message);
    } finally {
      setBusy(false);
    }
  }

  async function remove(template) {
    try {
      await own.remove(template.id);
      await loadMine();
    } catch {
      setMessage("Không xóa được mẫu.");
    }
  }

  const empty = search.trim() !== "" ? "Không tìm thấy mẫu phù hợp." : tab === "mine" ? "Chưa có mẫu riêng. Bấm “Lưu thiết kế thành mẫu” để thêm." : "Không tìm thấy mẫu phù hợp.";

  return (
    <div className="kv-modal template-backdrop">
      <section className="kv-modal__box template-library" ref={dialogRef} tabIndex={-1} role="dialog" aria-modal="true" aria-label="Kho mẫu" data-testid="template-library">
        <header className="kv-modal__head">
          <h2>Kho mẫu</h2>
          <button type="button" className="button" disabled={busy} onClick={onClose}>
            Đóng
          </button>
        </header>
        <div className="template-library__tabs" role="tablist">
          <button type="button" role="tab" aria-selected={tab === "system"} className="button" onClick={() => setTab("system")}>
            Mẫu hệ thống ({allowed.length})
          </button>
          <button type="button" role="tab" aria-selected={tab === "mine"} className="button" onClick={() => setTab("mine")}>
            Mẫu của tôi ({mine.list.length})
          </button>
        </div>
        <div className="template-library__tools">
          <input type="search" aria-label="Tìm mẫu" placeholder="Tìm mẫu" value={search} onChange={(e) => setSearch(e.target.value)} />
          {!kind && (
            <select aria-label="Nhóm mẫu" value={category} onChange={(e) => setCategory(e.target.value)}>
              <option value="">Tất cả nhóm</option>
              {categories.map((c) => (
                <option key={c} value={c}>
                  {c}
                </option>
              ))}
            </select>
          )}
          <button type="button" className="button" disabled={busy} onClick={() => loadSystem(true)}>
            Cập nhật kho mẫu
          </button>
          {canSave && (
            <button type="button" className="button" disabled={busy} onClick={() => setSaving({ name: "", description: "" })}>
              Lưu thiết kế thành mẫu
            </button>
          )}
        </div>
        {saving && (
          <form className="template-library__save" onSubmit={saveOwn}>
            <label>
              Tên mẫu
              <input required value={saving.name} placeholder="Ví dụ: Móc khóa tên hai màu" onChange={(e) => setSaving({ ...saving, name: e.target.value })} />
            </label>
            <label>
              Mô tả mẫu
              <input value={saving.description} placeholder="Thông tin cần sửa trước khi dùng" onChange={(e) => setSaving({ ...saving, description: e.target.value })} />
            </label>
            <button type="submit" className="button primary" disabled={busy}>
              Lưu mẫu
            </button>
          </form>
        )}
        {message && (
          <p className="kv-alert" role="alert">
            {message}
          </p>
        )}
        {tab === "mine" && mine.error && <p className="kv-alert">{mine.error}</p>}
        {tab === "system" && system.error && <p className="kv-alert">{system.error}</p>}
        {tab === "system" && system.loading ? (
          <p className="template-library__note">Đang tải kho mẫu…</p>
        ) : shown.length === 0 && !(tab === "system" && system.error) ? (
          <p className="template-library__note">{empty}</p>
        ) : (
          <ul className="template-library__cards">
            {shown.map((template) => (
              <li key={template.id} className="template-card">
                <button type="button" className="template-card__open" disabled={busy} onClick={() => choose(template)}>
                  <span className="template-card__preview">
                    <CardPreview template={template} />
                  </span>
                  <small>{template.category}</small>
                  <strong className="template-card__name">{template.name}</strong>
                  <span className="template-card__description">{template.description || "Thiết kế của bạn, sẵn sàng để chỉnh sửa."}</span>
                  <span className="template-card__use">Dùng mẫu →</span>
                </button>
                <div className="template-card__more">
                  <button type="button" className="button" onClick={() => setRecords(template)}>
                    Hồ sơ in thử
                  </button>
                  {tab === "mine" && (
                    <button type="button" className="button" onClick={() => remove(template)}>
                      Xóa
                    </button>
                  )}
                </div>
              </li>
            ))}
          </ul>
        )}
        <p className="template-library__footer">Mẫu mở thành bản sao. Mẫu của tôi được lưu trên máy này.</p>
      </section>
      {records && (
        <PrintRecordsDialog templateId={records.id} templateName={records.name} published={records.printProfiles ?? []} exporter={pageExporter} onClose={() => setRecords(null)} />
      )}
    </div>
  );
}

// The library button of a workspace or tool. A product or SCAD template opens in its editor as a
// dialog; any other template is handed to `apply`.
export function TemplateLibraryButton({ app, capture, apply, busy = false, kind }) {
  const [open, setOpen] = useState(false);
  const [editing, setEditing] = useState(null);
  const onChosen = (document) => {
    if (document?.renderer === "vexlor" || document?.renderer === "scad") setEditing(document);
    else apply?.(document);
  };
  return (
    <>
      <button type="button" className="button" disabled={busy} onClick={() => setOpen(true)}>
        Kho mẫu
      </button>
      {open && <TemplateLibraryDialog app={app} kind={kind} capture={capture} apply={onChosen} onClose={() => setOpen(false)} />}
      {editing && <TemplateEditor key={editing.id} initialDocument={editing} onChange={setEditing} onClose={() => setEditing(null)} openLibrary={() => setOpen(true)} />}
    </>
  );
}
