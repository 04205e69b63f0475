// The update panel of the Settings page: checks the release channel once when it is mounted and
// whenever the user asks, shows a found update with its notes, and downloads, verifies and
// installs it after the user's consent, then restarts the application. One in-flight flag covers
// the check and the install; the mounted flag keeps late results off an unmounted panel, and a
// handle that arrives too late is released.
import { useCallback, useEffect, useRef, useState } from "react";
import { isDesktop } from "../native.js";
import { InstallDialog } from "./InstallDialog.jsx";
import { appVersion, checkForUpdate, closeUpdate, downloadAndInstall, downloadPercent, relaunch } from "./updater.js";

const CHECKING = "Đang kiểm tra phiên bản…";
const UP_TO_DATE = "Bạn đang dùng phiên bản mới nhất.";
const CHECK_FAILED = "Không kiểm tra được cập nhật. Kiểm tra kết nối mạng rồi thử lại.";
const DOWNLOADING = "Đang tải bản cập nhật…";
const VERIFYING = "Đang xác minh và cài bản cập nhật…";
const RESTARTING = "Đã cập nhật. Đang mở lại ứng dụng…";
const INSTALL_FAILED = "Không hoàn tất cập nhật. Gói tải phải có chữ ký hợp lệ; bạn có thể kiểm tra và thử lại.";

// Releasing is best effort: a handle the shell no longer knows is gone either way.
const release = (handle) => (handle ? closeUpdate(handle).catch(() => {}) : Promise.resolve());

export function UpdatePanel({ onAvailable, active = true }) {
  const desktop = isDesktop();
  const [currentVersion, setCurrentVersion] = useState("");
  const [update, setUpdate] = useState(null);
  const [busy, setBusy] = useState(false);
  const [consent, setConsent] = useState(false);
  const [status, setStatus] = useState("");
  const [error, setError] = useState("");
  const [installing, setInstalling] = useState(false);
  const mounted = useRef(false);
  const inFlight = useRef(false);
  const handleSlot = useRef(null);
  const consentRef = useRef(false);
  consentRef.current = consent;
  const onAvailableRef = useRef(onAvailable);
  onAvailableRef.current = onAvailable;

  const check = useCallback(async () => {
    if (!isDesktop() || inFlight.current) return;
    inFlight.current = true;
    setBusy(true);
    setError("");
    setStatus(CHECKING);
    try {
      const previous = handleSlot.current;
      handleSlot.current = null;
      setUpdate(null);
      setConsent(false);
      if (previous) await closeUpdate(previous);
      const found = await checkForUpdate();
      if (!mounted.current) {
        await release(found);
        return;
      }
      handleSlot.current = found ?? null;
      setUpdate(found ?? null);
      onAvailableRef.current?.(found ? found.version : "");
      setStatus(found ? `Có bản mới: ${found.version}` : UP_TO_DATE);
    } catch {
      if (mounted.current) {
        setError(CHECK_FAILED);
        setStatus("");
      }
    } finally {
      inFlight.current = false;
      if (mounted.current) setBusy(false);
    }
  }, []);

  const install = useCallback(async () => {
    const handle = handleSlot.current;
    if (!handle || !consentRef.current || inFlight.current) return;
    inFlight.current = true;
    setBusy(true);
    setInstalling(true);
    setError("");
    let received = 0;
    let total = 0;
    setStatus(DOWNLOADING);
    const onEvent = (event) => {
      if (!mounted.current) return;
      if (event.event === "started") {
        total = event.contentLength ?? 0;
      } else if (event.event === "chunk") {
        received += event.chunkLength;
        setStatus(total !== 0 ? `Đang tải: ${downloadPercent(received, total)}%` : DOWNLOADING);
      } else if (event.event === "finished") {
        setStatus(VERIFYING);
      }
    };
    try {
      await downloadAndInstall(handle, onEvent);
      if (mounted.current) setStatus(RESTARTING);
      await relaunch();
    } catch {
      if (mounted.current) {
        setError(INSTALL_FAILED);
        setStatus("");
      }
    } finally {
      inFlight.current = false;
      if (mounted.current) {
        setBusy(false);
        setInstalling(false);
      }
    }
  }, []);

  useEffect(() => {
    mounted.current = true;
    if (isDesktop()) {
      appVersion().then(
        (version) => mounted.current && setCurrentVersion(String(version)),
        () => {},
      );
      check();
    }
    return () => {
      mounted.current = false;
      const handle = handleSlot.current;
      handleSlot.current = null;
      release(handle);
    };
  }, [check]);

  useEffect(() => {
    if (!active) setConsent(false);
  }, [active]);

  return (
    <div className="tool-form connection-form update-panel">
      <h2>Cập nhật phần mềm</h2>
      <p>Phiên bản hiện tại: {currentVersion || "bản xem trước"}</p>
      {desktop ? (
        <>
          <p className="update-status" role="status" aria-live="polite">
            {status}
          </p>
          {update && (
            <>
              <p className="update-notes" style={{ whiteSpace: "pre-wrap" }}>
                {update.notes || "Bản nâng cấp Varnok."}
              </p>
              <label className="check-field">
                <input type="checkbox" checked={consent} disabled={busy} onChange={(e) => setConsent(e.target.checked)} />
                <span>Tôi đã lưu công việc và đồng ý đóng ứng dụng để cập nhật</span>
              </label>
            </>
          )}
          <div className="tool-actions">
            <button type="button" className="button" disabled={busy} onClick={check}>
              Kiểm tra cập nhật
            </button>
            {update && (
              <button type="button" className="button primary" disabled={busy || !consent} onClick={install}>
                Tải và cập nhật
              </button>
            )}
          </div>
          {error !== "" && <p role="alert">{error}</p>}
          <InstallDialog installing={installing} status={status} />
        </>
      ) : (
        <p>Kiểm tra cập nhật trong ứng dụng đã cài trên máy.</p>
      )}
      <p className="form-footnote">Ứng dụng chỉ cài gói cập nhật đã xác minh chữ ký. Dự án và cấu hình được lưu trên máy.</p>
    </div>
  );
}
