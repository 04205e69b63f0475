// The header bar: brand, section label, connection pill and the shell's buttons.
import { House, LayoutGrid, Moon, Settings, Sun } from "lucide-react";
import { PRODUCT_NAME, PUBLISHER_NAME } from "./constants.js";
import { HelpDialog } from "./help/HelpDialog.jsx";

const REACH_PILL = { checking: "Đang kiểm tra…", reachable: "Đã kết nối", unreachable: "Chưa liên lạc được service" };

// `reach` says what is known of a current connection's service (see ServiceConnection.jsx).
export function Header({ section, sectionText, onSelect, onSettings, dark, onTheme, connected, reach = "reachable", onApps, appsOpen, appsButtonRef }) {
  const home = section === "home";
  const themeLabel = dark ? "Dùng giao diện sáng" : "Dùng giao diện tối";
  return (
    <header className="app-header">
      <button type="button" className="brand" aria-label={`${PRODUCT_NAME} — về trang chủ`} onClick={() => onSelect("home")}>
        <img src="/brand/varnok-logo.svg" alt="" width="34" height="34" />
        <span className="brand-text">
          <span className="brand-name">{PRODUCT_NAME}</span>
          <span className="brand-maker">{PUBLISHER_NAME}</span>
        </span>
      </button>
      <span className="header-section">{sectionText}</span>
      <div className="app-header-actions">
        <span className={connected ? "connection-pill connected" : "connection-pill"} data-reach={connected ? reach : undefined}>
          <span className="connection-dot" aria-hidden="true" />
          {connected ? REACH_PILL[reach] ?? "Đã kết nối" : "Dữ liệu trên máy"}
        </span>
        <button
          type="button"
          className={home ? "button header-button current" : "button header-button"}
          aria-label="Trang chủ"
          aria-current={home ? "page" : undefined}
          onClick={() => onSelect("home")}
        >
          <House size={16} aria-hidden="true" />
          <span className="button-text">Trang chủ</span>
        </button>
        <button
          ref={appsButtonRef}
          type="button"
          className="button header-button"
          aria-label="Ứng dụng"
          aria-haspopup="dialog"
          aria-expanded={appsOpen}
          onClick={onApps}
        >
          <LayoutGrid size={16} aria-hidden="true" />
          <span className="button-text">Ứng dụng</span>
        </button>
        <button type="button" className="button header-button" aria-label="Cài đặt" onClick={onSettings}>
          <Settings size={16} aria-hidden="true" />
          <span className="button-text">Cài đặt</span>
        </button>
        <HelpDialog section={section} onSelect={onSelect} />
        <button type="button" className="button icon-button" aria-label={themeLabel} title={themeLabel} onClick={onTheme}>
          {dark ? <Sun size={17} aria-hidden="true" /> : <Moon size={17} aria-hidden="true" />}
        </button>
      </div>
    </header>
  );
}
