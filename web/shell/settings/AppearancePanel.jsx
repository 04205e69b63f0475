// The appearance tab: the theme, which the shell owns, and a short guide to the 3D controls.
export function AppearancePanel({ dark, onThemeChange }) {
  return (
    <div className="tool-form">
      <h2>Giao diện &amp; thao tác</h2>
      <label className="field">
        <span>Chế độ giao diện</span>
        <select
          value={dark ? "dark" : "light"}
          disabled={!onThemeChange}
          onChange={(e) => onThemeChange?.(e.target.value === "dark")}
        >
          <option value="light">Sáng</option>
          <option value="dark">Tối</option>
        </select>
      </label>
      <p>Thay đổi được áp dụng ngay cho toàn bộ không gian làm việc.</p>
      <h3>Thao tác với mô hình 3D</h3>
      <p>Kéo để xoay · Chuột phải để di chuyển · Cuộn hoặc pinch để thu phóng.</p>
      <p>Nhấp đúp để vừa khung. Dùng thanh điều khiển để chọn góc nhìn, bật lưới hoặc mở rộng.</p>
      <p className="form-footnote">
        Tham số thiết kế cập nhật bản xem trước theo quy tắc riêng của từng không gian làm việc.
      </p>
    </div>
  );
}
