// The user's own Maker presets; this build keeps none yet and says so.
export function MakerProfiles({ mode, values, onApply }) {
  void mode;
  void values;
  void onApply;
  return <p className="maker-note">Chưa có cấu hình riêng trong phiên bản này.</p>;
}
