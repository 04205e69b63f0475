// The timetable preview message "KVRT" as the native build answers it, read by the shared
// preview-frame reader with the timetable's own limits.
import { readPreviewFrame } from "../export/previewFrame.js";

export const PREVIEW_ERROR = "Dữ liệu xem trước thời khóa biểu không hợp lệ";

export const TIMETABLE_PREVIEW = {
  magic: "KVRT",
  error: PREVIEW_ERROR,
  maxMessage: 38_797_312,
  maxHeader: 1_048_576,
  maxFloats: 9_000_000,
};

// The header with `triangleCounts` removed and each part carrying its `triangles`, a Float32Array
// view of the message.
export const readTimetablePreview = (buffer) => readPreviewFrame(buffer, TIMETABLE_PREVIEW);
