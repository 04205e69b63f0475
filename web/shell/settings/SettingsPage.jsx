// The Settings section: three tabs (the service connection, the appearance, the updates with the
// product information and the update panel). The shell draws it once and only hides it, so the
// update panel stays mounted for as long as the application runs.
import { useCallback, useEffect, useState } from "react";
import { PRODUCT_NAME, PUBLISHER_NAME, PUBLISHER_WEBSITE } from "../constants.js";
import { invoke, isDesktop } from "../native.js";
import { AppearancePanel } from "./AppearancePanel.jsx";
import { ConnectionPanel } from "./ConnectionPanel.jsx";
import { UpdatePanel } from "./UpdatePanel.jsx";
import { useConnectionForm } from "./useConnectionForm.js";
import "./settings.css";

export const SETTINGS_TABS = [
  { key: "connection", label: "Kết nối" },
  { key: "appearance", label: "Giao diện" },
  { key: "updates", label: "Cập nhật" },
];

const NAVIGATION_KEYS = ["ArrowDown", "ArrowUp", "ArrowLeft", "ArrowRight", "Home", "End"];

// The tab a navigation key moves to from position `i`; both ends wrap.
export function tabAfterKey(key, i, n = SETTINGS_TABS.length) {
  if (key === "Home") return 0;
  if (key === "End") return n - 1;
  if (key === "ArrowDown" || key === "ArrowRight") return (i + 1) % n;
  return (i - 1 + n) % n;
}

function ProductInfo({ error, onError }) {
  const desktop = isDesktop();
  const host = new URL(PUBLISHER_WEBSITE).host;
  const openSite = (event) => {
    // The web view must not navigate away from the page; the system browser shows the site.
    event.preventDefault();
    invoke("open_publisher_website").catch(() => onError("Không mở được website."));
  };
  return (
    <div className="tool-form product-info">
      <img src="/brand/varnok-logo.svg" width={48} height={48} alt="Biểu tượng Varnok" />
      <div>
        <h2>{PRODUCT_NAME}</h2>
        <p>Nhà phát hành: {PUBLISHER_NAME}</p>
        {desktop ? (
          <a href={PUBLISHER_WEBSITE} onClick={openSite}>
            {host}
          </a>
        ) : (
          <a href={PUBLISHER_WEBSITE} target="_blank" rel="noopener noreferrer">
            {host}
          </a>
        )}
        {error !== "" && <p role="alert">{error}</p>}
      </div>
    </div>
  );
}

export function SettingsPage({ onUpdateAvailable, active = true, connectionRequest = 0, dark = false, onThemeChange }) {
  const [tab, setTab] = useState("connection");
  const connection = useConnectionForm();
  const { setTokenShown } = connection;

  useEffect(() => {
    if (connectionRequest !== 0) setTab("connection");
  }, [connectionRequest]);

  useEffect(() => {
    setTokenShown(false);
  }, [active, tab, setTokenShown]);

  const onTabKey = useCallback((event, i) => {
    if (!NAVIGATION_KEYS.includes(event.key)) return;
    event.preventDefault();
    const next = SETTINGS_TABS[tabAfterKey(event.key, i)].key;
    setTab(next);
    document.getElementById(`settings-tab-${next}`)?.focus();
  }, []);

  return (
    <section className="production-page settings-page">
      <div className="settings-heading">
        <p className="section-eyebrow">THIẾT LẬP KHÔNG GIAN</p>
        <h1>Cài đặt</h1>
        <p>Quản lý kết nối và tài nguyên của Varnok.</p>
      </div>
      <div className="settings-layout">
        <div className="settings-tabs" role="tablist" aria-label="Nhóm cài đặt" aria-orientation="vertical">
          {SETTINGS_TABS.map(({ key, label }, i) => (
            <button
              key={key}
              type="button"
              id={`settings-tab-${key}`}
              role="tab"
              aria-selected={tab === key}
              aria-controls={`settings-panel-${key}`}
              tabIndex={tab === key ? 0 : -1}
              className={tab === key ? "button selected" : "button"}
              onClick={() => setTab(key)}
              onKeyDown={(event) => onTabKey(event, i)}
            >
              {label}
            </button>
          ))}
        </div>
        <div className="settings-panels">
          <div id="settings-panel-connection" role="tabpanel" aria-labelledby="settings-tab-connection" hidden={tab !== "connection"}>
            <ConnectionPanel
              form={connection.form}
              service={connection.service}
              reach={connection.reach ?? undefined}
              onToken={connection.onToken}
              onToggleShown={() => setTokenShown((shown) => !shown)}
              onRemember={connection.onRemember}
              onConnect={connection.connect}
              onDisconnect={connection.disconnect}
              onForget={connection.forget}
            />
          </div>
          <div id="settings-panel-appearance" role="tabpanel" aria-labelledby="settings-tab-appearance" hidden={tab !== "appearance"}>
            <AppearancePanel dark={dark} onThemeChange={onThemeChange} />
          </div>
          <div id="settings-panel-updates" role="tabpanel" aria-labelledby="settings-tab-updates" hidden={tab !== "updates"}>
            <ProductInfo error={connection.form.error} onError={connection.setError} />
            <UpdatePanel onAvailable={onUpdateAvailable} active={active && tab === "updates"} />
          </div>
        </div>
      </div>
    </section>
  );
}
