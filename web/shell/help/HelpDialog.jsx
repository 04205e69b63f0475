// The beginner's help: a button in the header and the modal dialog it opens. All of it is static
// content of the page. The ticks and the fit inputs live as long as the header does, so they
// survive closing the dialog and switching sections.
import { CircleHelp } from "lucide-react";
import { useRef, useState } from "react";
import { createPortal } from "react-dom";
import { PRINTER_HELP_SITE } from "../constants.js";
import { useModalDialog } from "../modal.js";
import { bedFitStatus, checkBedFit } from "./bedFit.js";
import { CHECKLIST, FIT_FIELDS, GETTING_STARTED, GLOSSARY, HELP_TABS, TROUBLESHOOTING, workspaceHint } from "./helpContent.js";
import { matchingRows } from "./helpSearch.js";
import "./help.css";

const TITLE = "Hỗ trợ người mới";

function StepsTab({ section, onHome, onChecks }) {
  return (
    <>
      <p className="beginner-context">{workspaceHint(section)}</p>
      <ol className="beginner-steps">
        {GETTING_STARTED.map((step) => (
          <li key={step.title}>
            <strong>{step.title}</strong> {step.text}
          </li>
        ))}
      </ol>
      <div className="tool-actions">
        <button type="button" className="button primary" onClick={onHome}>
          Chọn ứng dụng &amp; mẫu
        </button>
        <button type="button" className="button" onClick={onChecks}>
          Kiểm tra trước khi in
        </button>
      </div>
      <p className="beginner-note">
        Varnok chuẩn bị mô hình; hướng dẫn này không thay thế slicer hoặc hướng dẫn an toàn của máy. Áp dụng cho in nhựa
        sợi FDM.
      </p>
    </>
  );
}

function SearchTab({ rows, query, onQuery }) {
  const shown = matchingRows(rows, query);
  return (
    <>
      <label className="field beginner-search">
        <span>Tìm trợ giúp</span>
        <input type="search" placeholder="Ví dụ: dấu, ngàm, bám bàn…" value={query} onChange={(e) => onQuery(e.target.value)} />
      </label>
      <div className="beginner-articles">
        {shown.length === 0 ? (
          <p>Không tìm thấy. Thử từ khóa ngắn hơn.</p>
        ) : (
          shown.map((row) => (
            <article key={row.title}>
              <h3>{row.title}</h3>
              <p>{row.text}</p>
            </article>
          ))
        )}
      </div>
    </>
  );
}

function ChecksTab({ ticked, onTicked }) {
  const toggle = (i, on) => onTicked(on ? [...ticked, i] : ticked.filter((t) => t !== i));
  return (
    <>
      <p>
        Đã kiểm tra {ticked.length}/{CHECKLIST.length}. Danh sách do bạn đánh dấu, không tự xác nhận mẫu in được.
      </p>
      {CHECKLIST.map((item, i) => (
        <label key={item} className="print-rotate beginner-check">
          <input type="checkbox" checked={ticked.includes(i)} onChange={(e) => toggle(i, e.target.checked)} />
          <span>{item}</span>
        </label>
      ))}
      <button type="button" className="button" onClick={() => onTicked([])}>
        Bắt đầu lần in mới
      </button>
    </>
  );
}

// An emptied field counts as 0, while the field itself keeps what the user typed.
const fieldNumber = (text) => (text === "" ? 0 : Number(text));

function FitTab({ fields, onField }) {
  let status;
  try {
    const result = checkBedFit(...FIT_FIELDS.map((f) => fieldNumber(fields[f.key])));
    status = (
      <p className="beginner-fit-result" role="status" aria-live="polite">
        {bedFitStatus(result)}
      </p>
    );
  } catch (error) {
    status = (
      <p className="beginner-fit-error" role="alert">
        {error.message}
      </p>
    );
  }
  return (
    <>
      <p>Kiểm tra khung bao của một chi tiết, chưa xét chiều cao máy hoặc brim/support.</p>
      <div className="print-workflow-fields">
        {FIT_FIELDS.map((f) => (
          <label key={f.key} className="field">
            <span>{f.label}</span>
            <input type="number" name={f.key} min={f.min} value={fields[f.key]} onChange={(e) => onField(f.key, e.target.value)} />
          </label>
        ))}
      </div>
      {status}
      <p className="beginner-note">
        Bàn vuông xoay 90° không giúp tăng giới hạn cạnh lớn nhất. Thu nhỏ có thể làm nét chữ, tai treo hoặc ngàm không còn
        phù hợp; kiểm tra lại trước khi in.
      </p>
    </>
  );
}

export function HelpDialog({ section, onSelect }) {
  const [open, setOpen] = useState(false);
  const [tab, setTab] = useState("steps");
  const [query, setQuery] = useState("");
  const [ticked, setTicked] = useState([]);
  const [fit, setFit] = useState({ width: "100", height: "100", bed: "256", margin: "5" });
  const dialogRef = useRef(null);
  const close = () => setOpen(false);
  useModalDialog(open, dialogRef, close);

  const show = (key) => {
    setTab(key);
    setQuery("");
  };
  const openDialog = () => {
    show("steps");
    setOpen(true);
  };

  let body;
  if (tab === "steps") {
    body = (
      <StepsTab
        section={section}
        onHome={() => {
          close();
          onSelect("home");
        }}
        onChecks={() => show("checks")}
      />
    );
  } else if (tab === "terms" || tab === "problems") {
    body = <SearchTab rows={tab === "terms" ? GLOSSARY : TROUBLESHOOTING} query={query} onQuery={setQuery} />;
  } else if (tab === "checks") {
    body = <ChecksTab ticked={ticked} onTicked={setTicked} />;
  } else {
    body = <FitTab fields={fit} onField={(key, text) => setFit((f) => ({ ...f, [key]: text }))} />;
  }

  return (
    <>
      <button type="button" className="button icon-button" aria-label={TITLE} title={TITLE} onClick={openDialog}>
        <CircleHelp size={18} aria-hidden="true" />
      </button>
      {open &&
        createPortal(
          <div className="template-backdrop">
            <div
              ref={dialogRef}
              role="dialog"
              aria-modal="true"
              aria-label={TITLE}
              className="print-workflow-dialog beginner-help"
              tabIndex={-1}
            >
              <div className="dialog-head">
                <h2>{TITLE}</h2>
                <button type="button" className="button" onClick={close}>
                  Đóng
                </button>
              </div>
              <nav className="beginner-tabs" aria-label="Nội dung hỗ trợ">
                {HELP_TABS.map((t) => (
                  <button
                    key={t.key}
                    type="button"
                    className={t.key === tab ? "button primary" : "button"}
                    aria-pressed={t.key === tab}
                    onClick={() => show(t.key)}
                  >
                    {t.label}
                  </button>
                ))}
              </nav>
              {body}
              <footer className="beginner-footer">
                <a href={`${PRINTER_HELP_SITE}/article/first-layer-issues_1804`} target="_blank" rel="noreferrer">
                  Hướng dẫn lớp đầu
                </a>
                <a href={`${PRINTER_HELP_SITE}/article/drying-filament_332086`} target="_blank" rel="noreferrer">
                  Bảo quản nhựa
                </a>
              </footer>
            </div>
          </div>,
          document.body,
        )}
    </>
  );
}
