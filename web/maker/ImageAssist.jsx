// The picture assist panel; this build offers no assist yet and says so.
export function ImageAssist({ image, previewUrl, service, disabled, onApply }) {
  void image;
  void previewUrl;
  void service;
  void disabled;
  void onApply;
  return <p className="maker-note">Chưa có công cụ xử lý ảnh trong phiên bản này.</p>;
}
