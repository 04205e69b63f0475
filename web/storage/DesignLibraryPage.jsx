// The production library: every stored design, newest first. Opening one hands its document to
// the workspace of its kind (every workspace stays mounted and listens for the event) and then
// lets the shell show that workspace.
import { RefreshCw } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import { OPEN_DESIGN_EVENT, listDesigns, loadDesign } from "./designStore.js";
import "./library.css";

const CONFIRM_OPEN = "Mở bản này sẽ thay thế thiết kế đang chỉnh cùng loại. Tiếp tục?";

// Native rejections are {code, message} records, not errors: the page then says what failed.
const messageOf = (error, fallback) => (error instanceof Error ? error.message : fallback);

// The user knows a design by the studio it was made in and by its product, not by the store's
// words for them: a kind shows as its studio's name, and a production design (whose stored name is
// its product word) as the product's name.
const KIND_NAMES = { maker: "Maker · Studio ảnh", text: "Studio chữ", manufacturing: "Sản xuất" };
const PRODUCT_NAMES = { keycap: "Keycap", charm: "Charm", timetable: "Thời khóa biểu" };
export const kindName = (kind) => KIND_NAMES[kind] ?? kind;
export const designName = ({ kind, name }) => (kind === "manufacturing" && Object.hasOwn(PRODUCT_NAMES, name) ? PRODUCT_NAMES[name] : name);

function updatedText(updatedAt) {
  const date = new Date(updatedAt);
  return Number.isNaN(date.getTime()) ? String(updatedAt) : date.toLocaleString("vi-VN");
}

export function DesignLibraryPage({ onOpen }) {
  const [designs, setDesigns] = useState(null);
  const [error, setError] = useState("");
  const [opening, setOpening] = useState(false);
  const listing = useRef(0);
  const mounted = useRef(true);

  const refresh = useCallback(async () => {
    const turn = ++listing.current;
    setError("");
    try {
      const list = await listDesigns();
      if (turn === listing.current && mounted.current) setDesigns(list);
    } catch (e) {
      if (turn === listing.current && mounted.current) setError(messageOf(e, "Không đọc được thư viện"));
    }
  }, []);

  useEffect(() => {
    mounted.current = true;
    void refresh();
    return () => {
      mounted.current = false;
    };
  }, [refresh]);

  const open = async (summary) => {
    if (!window.confirm(CONFIRM_OPEN)) return;
    setOpening(true);
    setError("");
    try {
      const document = await loadDesign(summary.kind, summary.id);
      window.dispatchEvent(new CustomEvent(OPEN_DESIGN_EVENT, { detail: { kind: summary.kind, document } }));
      onOpen?.(summary.kind, typeof document.product === "string" ? document.product : undefined);
    } catch (e) {
      if (mounted.current) setError(messageOf(e, "Không mở được thiết kế"));
    } finally {
      if (mounted.current) setOpening(false);
    }
  };

  return (
    <section className="design-library">
      <header className="design-library-heading">
        <div>
          <p className="eyebrow">THIẾT KẾ ĐẦY ĐỦ / DỮ LIỆU TRÊN MÁY</p>
          <h1>Thư viện sản xuất</h1>
          <p className="design-library-note">
            Bản phục hồi gồm đầy đủ thông số, ảnh Maker, SVG và font riêng. Token máy chủ không được lưu trong thiết kế.
          </p>
        </div>
        <button type="button" className="button" onClick={() => void refresh()}>
          <RefreshCw size={15} aria-hidden="true" />
          Làm mới thư viện
        </button>
      </header>
      {error && (
        <p className="design-library-error" role="alert">
          {error}
        </p>
      )}
      {designs && designs.length === 0 && !error && (
        <p className="design-library-empty">
          Thiết kế được lưu tự động sau khi chỉnh sửa. Với Maker, chọn ảnh nguồn để tạo bản phục hồi.
        </p>
      )}
      {designs && designs.length > 0 && (
        <ul className="design-library-list">
          {designs.map((summary) => (
            <li key={`${summary.kind}:${summary.id}`}>
              <button type="button" className="design-library-item" disabled={opening} onClick={() => void open(summary)}>
                <span className="design-library-name">{designName(summary)}</span>
                <small>
                  {kindName(summary.kind)} · revision {summary.revision} · {updatedText(summary.updatedAt)}
                </small>
              </button>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}
