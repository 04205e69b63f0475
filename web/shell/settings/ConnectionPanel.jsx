// The service-connection form of the Settings page: the token field with its show toggle, the
// remember box, the save bar with connect, disconnect and forget, and the page's one error line.
// The page owns every value; this form only draws them.
import { isDesktop } from "../native.js";
import { REACH_TEXT } from "../ServiceConnection.jsx";

function stateText(busy, trimmed, service) {
  if (busy) return "Đang kiểm tra kết nối…";
  if (trimmed !== "" && trimmed !== service?.connection.token) return "Token mới chưa được kết nối";
  return "Thiết lập kết nối dùng chung";
}

export function ConnectionPanel({ form, service, reach = "reachable", onToken, onToggleShown, onRemember, onConnect, onDisconnect, onForget }) {
  const desktop = isDesktop();
  const { tokenText, tokenShown, remember, busy, error } = form;
  const trimmed = tokenText.trim();
  const connected = service !== null;
  return (
    <div className="tool-form connection-form">
      <h2>Kết nối service</h2>
      <p>Nhập token do brenvik cung cấp để kết nối. Một kết nối dùng chung cho mọi không gian làm việc.</p>
      <div className="connection-status">
        <span className={connected ? "connection-indicator connected" : "connection-indicator"} data-reach={connected ? reach : undefined} aria-hidden="true" />
        <span role="status">{connected ? REACH_TEXT[reach] ?? REACH_TEXT.reachable : "Chưa kết nối · vẫn có thể thiết kế và lưu offline"}</span>
      </div>
      <label className="field">
        <span>Access token</span>
        <span className="token-field">
          <input
            aria-label="Access token"
            type={tokenShown ? "text" : "password"}
            autoComplete="off"
            value={tokenText}
            onChange={(e) => onToken(e.target.value)}
          />
          <button
            type="button"
            className="button"
            aria-label={tokenShown ? "Ẩn khóa truy cập" : "Hiện khóa truy cập"}
            onClick={onToggleShown}
          >
            {tokenShown ? "Ẩn" : "Hiện"}
          </button>
        </span>
      </label>
      {desktop && (
        <label className="check-field">
          <input type="checkbox" checked={remember} onChange={(e) => onRemember(e.target.checked)} />
          <span>Nhớ kết nối trên máy và tự kết nối khi mở ứng dụng</span>
        </label>
      )}
      <div className="tool-actions settings-savebar">
        <span className="savebar-state">{stateText(busy, trimmed, service)}</span>
        <button type="button" className="button primary" disabled={busy || trimmed === ""} onClick={onConnect}>
          {busy ? "Đang kết nối…" : "Kết nối service"}
        </button>
        <button type="button" className="button" disabled={!connected && !busy} onClick={onDisconnect}>
          Ngắt kết nối
        </button>
        {desktop && (
          <button type="button" className="button" onClick={onForget}>
            Quên kết nối đã lưu
          </button>
        )}
      </div>
      {error !== "" && <p role="alert">{error}</p>}
      <p className="form-footnote">
        Token không lưu trong thiết kế hoặc bộ nhớ trình duyệt. Địa chỉ máy chủ được cấu hình sẵn bởi brenvik.
      </p>
    </div>
  );
}
