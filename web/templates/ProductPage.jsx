// The page of one product kind: its template library, and the chosen template in the embedded
// editor with the kind's name and accent colour.
import { useEffect, useRef, useState } from "react";
import { productKind } from "./productKinds.js";
import { TemplateEditor, readDesignFile } from "./TemplateEditor.jsx";
import { TemplateLibraryDialog } from "./TemplateLibrary.jsx";
import { checkProductTemplate } from "./templateDocuments.js";
import "./templates.css";

export function ProductPage({ kind, active = true }) {
  const info = productKind(kind);
  const [document, setDocument] = useState(null);
  const [library, setLibrary] = useState(active);
  const [error, setError] = useState("");
  const fileInput = useRef(null);
  const latest = useRef(null);

  useEffect(() => {
    if (!active) setLibrary(false);
  }, [active]);

  async function openFile(file) {
    try {
      const data = await readDesignFile(file);
      // Another application's file is named as such; a product template's own faults by the check.
      if (data?.renderer !== "vexlor") throw new Error("Mẫu thuộc ứng dụng khác.");
      const checked = checkProductTemplate(data, "maker");
      if (checked.parameters.kind !== kind) throw new Error("Mẫu thuộc ứng dụng khác.");
      latest.current = checked;
      setDocument(checked);
      setError("");
    } catch (e) {
      setError(e.message);
    }
  }

  const openLibrary = () => setLibrary(true);
  const capture = () => {
    if (!latest.current) throw new Error("Chọn mẫu trước khi lưu.");
    return latest.current;
  };

  return (
    <section className="product-page" style={{ "--workspace-accent": info.color }} data-kind={kind}>
      {document ? (
        <TemplateEditor
          key={document.id}
          initialDocument={document}
          embedded
          active={active}
          appName={info.name}
          accent={info.color}
          kind={kind}
          openLibrary={openLibrary}
          onChange={(next) => (latest.current = next)}
        />
      ) : (
        <div className="product-page__intro">
          <p className="eyebrow">MẪU THAM SỐ</p>
          <h1>{info.name}</h1>
          <p className="workspace-description">{info.description}</p>
          <div className="template-editor__actions">
            <button type="button" className="button" onClick={openLibrary}>
              Kho mẫu
            </button>
            <button type="button" className="button" onClick={() => fileInput.current?.click()}>
              Mở thiết kế
            </button>
            <button type="button" className="button" disabled>
              Lưu thiết kế
            </button>
            <button type="button" className="button primary" disabled>
              Dựng sản phẩm
            </button>
          </div>
          <p className="template-library__note">Chọn mẫu trong kho để bắt đầu thiết kế.</p>
          {error && (
            <p className="kv-alert" role="alert">
              {error}
            </p>
          )}
        </div>
      )}
      <input
        ref={fileInput}
        type="file"
        hidden
        accept=".kvrlume,.json"
        onChange={(e) => {
          const file = e.target.files?.[0];
          e.target.value = "";
          if (file) openFile(file);
        }}
      />
      {library && active && (
        <TemplateLibraryDialog
          app="maker"
          kind={kind}
          capture={capture}
          canSave
          apply={(doc) => {
            latest.current = doc;
            setDocument(doc);
          }}
          onClose={() => setLibrary(false)}
        />
      )}
    </section>
  );
}
