// The app switcher: a modal list of the applications over the page. While it is open the main
// area is inert (the shell sees to that), Tab cycles inside it, and closing it returns focus to
// the header's "Ứng dụng" button.
import { Search, X } from "lucide-react";
import { useEffect, useRef } from "react";
import { AppGrid } from "./AppGrid.jsx";
import { wrapTab } from "./modal.js";

export function AppSwitcher({ query, onQuery, onClose, onSelect, returnFocusTo }) {
  const dialogRef = useRef(null);
  const close = useRef(onClose);
  close.current = onClose;

  useEffect(() => {
    const dialog = dialogRef.current;
    dialog.querySelector("input")?.focus();
    const onKey = (event) => {
      if (event.key === "Escape") {
        event.preventDefault();
        close.current();
      } else if (event.key === "Tab") {
        // Disabled tiles cannot take focus, so they do not count as the ends of the cycle.
        wrapTab(event, [...dialog.querySelectorAll("button:not([disabled]), input:not([disabled])")], null);
      }
    };
    document.addEventListener("keydown", onKey);
    const button = returnFocusTo.current;
    return () => {
      document.removeEventListener("keydown", onKey);
      button?.focus();
    };
  }, [returnFocusTo]);

  return (
    <div
      className="app-switcher-backdrop"
      onClick={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
    >
      <div ref={dialogRef} className="app-switcher" role="dialog" aria-modal="true" aria-label="Chuyển ứng dụng">
        <div className="app-switcher-head">
          <h2>Chuyển ứng dụng</h2>
          <button type="button" className="button icon-button" aria-label="Đóng danh sách ứng dụng" onClick={onClose}>
            <X size={18} aria-hidden="true" />
          </button>
        </div>
        <label className="search-field">
          <Search size={18} aria-hidden="true" />
          <input
            type="search"
            aria-label="Tìm trong danh sách ứng dụng"
            placeholder="Tìm ứng dụng…"
            value={query}
            onChange={(e) => onQuery(e.target.value)}
          />
        </label>
        <AppGrid
          query={query}
          onSelect={(id) => {
            onClose();
            onSelect(id);
          }}
        />
      </div>
    </div>
  );
}
