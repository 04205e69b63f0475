// The confirmation of a file written where the user chose: the file's name and its folder, for a
// few seconds, announced politely to assistive technology.
import { useEffect, useState } from "react";
import { SAVED_EVENT } from "../export/pipeline.js";

export const SAVED_NOTICE_MS = 8000;

// "/home/lan/Tài liệu/moc-khoa.3mf" → { name: "moc-khoa.3mf", folder: "/home/lan/Tài liệu" }.
export function savedParts(path) {
  const text = String(path);
  const cut = text.lastIndexOf("/");
  return cut < 0 ? { name: text, folder: "" } : { name: text.slice(cut + 1), folder: text.slice(0, cut) || "/" };
}

export function SavedNotice() {
  const [saved, setSaved] = useState(null);
  useEffect(() => {
    const onSaved = (event) => setSaved({ ...savedParts(event.detail?.path ?? ""), at: Date.now() });
    window.addEventListener(SAVED_EVENT, onSaved);
    return () => window.removeEventListener(SAVED_EVENT, onSaved);
  }, []);
  useEffect(() => {
    if (!saved) return undefined;
    const timer = setTimeout(() => setSaved(null), SAVED_NOTICE_MS);
    return () => clearTimeout(timer);
  }, [saved]);

  return (
    <div className="saved-notice-region" role="status" aria-live="polite">
      {saved && (
        <div className="saved-notice">
          <span>
            <strong>{`Đã lưu ${saved.name}`}</strong>
            {saved.folder && <small>{`Trong thư mục ${saved.folder}`}</small>}
          </span>
          <button type="button" className="icon-button" aria-label="Đóng thông báo đã lưu" onClick={() => setSaved(null)}>
            ×
          </button>
        </div>
      )}
    </div>
  );
}
