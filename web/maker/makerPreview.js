// The Maker preview message "KVRM" that a native build answers with, read by the shared
// preview-frame reader with the Maker's own limits.
import { readPreviewFrame } from "../export/previewFrame.js";

export const MAKER_PREVIEW_ERROR = "Dữ liệu xem trước Studio ảnh không hợp lệ";

export const MAKER_PREVIEW = {
  magic: "KVRM",
  error: MAKER_PREVIEW_ERROR,
  maxMessage: 41_943_040,
  maxHeader: 16_777_216,
  maxFloats: 4_500_000,
  // `role` only when it names one.
  part: ({ role, ...rest }, triangles) => (role === null || role === undefined ? { ...rest, triangles } : { ...rest, role, triangles }),
};

// The header with `triangleCounts` removed and each part carrying `triangles`, a Float32Array over
// the received buffer. A header that is not JSON throws the JSON parser's own error.
export const readMakerPreview = (buffer) => readPreviewFrame(buffer, MAKER_PREVIEW);
