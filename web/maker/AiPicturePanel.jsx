// The AI picture panel; this build makes no AI pictures yet and says so.
export function AiPicturePanel({ service, documentKey, onImage }) {
  void service;
  void documentKey;
  void onImage;
  return <p className="maker-note">Chưa có ảnh AI trong phiên bản này.</p>;
}
