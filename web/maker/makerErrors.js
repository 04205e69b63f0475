// The Maker's builders refuse with codes ("INVALID_MAKER_FIELD: size", "EMPTY_GEOMETRY"), the
// same on the machine's build and the geometry script's; the user reads a Vietnamese sentence.
// A text that is no code (the builders' own sentences, the service's messages) stays as it is.
import catalog from "../../data/maker-catalog.json" with { type: "json" };

const FALLBACK = "Bộ dựng Maker không dựng được sản phẩm với thiết lập này.";
const RUNTIME = "Chương trình dựng hình gặp lỗi; hãy bấm “Dựng Maker” lại.";
const STALE = "Bản dựng không còn khớp với thiết kế; hãy bấm “Dựng Maker” lại.";
const PICTURE = "Ảnh nguồn Maker không hợp lệ; hãy chọn lại ảnh.";
const CONTOURS = "Ảnh có quá nhiều đường viền để dựng; hãy tăng “Làm phẳng mảng màu”, giảm số màu hoặc độ phân giải xử lý.";
const FONT = "Không đọc được font chữ Maker đã chọn; hãy chọn font khác.";

const SENTENCES = {
  INVALID_MAKER_MODE: "Loại sản phẩm Maker không hợp lệ.",
  INVALID_MAKER_TEXT: "Tùy chọn chữ Maker không hợp lệ hoặc nằm ngoài khoảng cho phép.",
  EMPTY_MAKER_TEXT: "Chữ Maker chỉ có khoảng trắng; hãy nhập chữ hoặc xoá hết.",
  INVALID_MAKER_FONT: FONT,
  UNSUPPORTED_FONT: FONT,
  MAKER_FONT_REQUIRED: "Chưa có font cho chữ Maker; hãy chọn font.",
  UNSUPPORTED_MAKER_GLYPH: "Font đang chọn thiếu ký tự của chữ Maker. Chọn font hỗ trợ tiếng Việt.",
  MAKER_FEATURE_NOT_PORTED: "Bộ dựng chưa dựng được tùy chọn này cho sản phẩm đang chọn.",
  MAKER_RING_REQUIRES_CLAMP_WARNING: "Ø lỗ móc quá rộng: gờ móc cần còn ít nhất 0.6 mm.",
  EMPTY_GEOMETRY: "Không còn mảng ảnh nào để dựng sau khi tách nền; hãy đổi “Màu loại khỏi nền” hoặc chọn ảnh khác.",
  EMPTY_IMAGE: "Ảnh không có màu nào để dựng; hãy chọn ảnh khác.",
  TOO_MANY_TRIANGLES: "Mô hình vượt 500.000 tam giác; hãy giảm độ phân giải xử lý hoặc làm phẳng mảng màu.",
  INVALID_MAKER_LAYER: "Thiết lập tầng màu không hợp lệ; hãy đặt lại tầng màu.",
  INVALID_MAKER_EDIT: "Một thao tác sửa ảnh không hợp lệ; hãy hoàn tác sửa ảnh.",
  TOO_MANY_MAKER_EDITS: "Ảnh có quá 100 thao tác sửa.",
  INVALID_MAKER_IMAGE: PICTURE,
  INVALID_IMAGE_LENGTH: PICTURE,
  STALE_MAKER_SNAPSHOT: STALE,
  STALE_NATIVE_MAKER: STALE,
  INVALID_MAKER_SNAPSHOT: STALE,
  TOO_MANY_MAKER_CONTOURS: CONTOURS,
  MAKER_CONTOUR_COMPLEXITY_LIMIT: CONTOURS,
  MAKER_PREVIEW_LIMIT: "Ảnh xem trước vượt giới hạn của Studio ảnh; hãy giảm độ phân giải xử lý.",
  NATIVE_MAKER_EXPORT_LIMIT: "Tệp xuất vượt giới hạn; hãy giảm độ phân giải xử lý hoặc kích thước.",
};

const FIELD_SENTENCES = {
  INVALID_MAKER_FIELD: (label) => `Thông số “${label}” có giá trị không hợp lệ hoặc ngoài khoảng cho phép.`,
  INVALID_MAKER_OPTION: (label) => `Thông số “${label}” không có lựa chọn này.`,
  UNKNOWN_MAKER_FIELD: (label) => `Thông số “${label}” không có trong bộ dựng Maker.`,
};

const labels = new Map(catalog.SPEC.filter((f) => f.id && f.l).map((f) => [f.id, f.l]));
// A code, maybe with the English prefix an engine puts before a thrown error, and its detail.
const CODE = /^(?:Error: )?([A-Z][A-Z0-9]*(?:_[A-Z0-9]+)+)(?::\s*([\s\S]*))?$/;
const GLYPHS = /(?:UNSUPPORTED_MAKER_GLYPH|UNSUPPORTED_GLYPH):\s*(\S[\s\S]*)$/;

// The characters a glyph refusal names, or null for any other text.
export function missingGlyphs(text) {
  const m = GLYPHS.exec(String(text ?? ""));
  return m ? m[1].trim() : null;
}

export const glyphHint = (characters) =>
  `Font đang chọn không có ký tự “${characters}”. Chọn font hỗ trợ tiếng Việt hoặc bấm “Dùng Be Vietnam Pro”.`;

// The sentence the user reads for a refusal text; `code` is the builders' own text when it was
// a code (for the developer's console), else null.
export function makerRefusal(text) {
  const raw = String(text ?? "");
  const glyphs = missingGlyphs(raw);
  if (glyphs) return { sentence: glyphHint(glyphs), code: raw };
  const m = CODE.exec(raw.trim());
  if (!m) return { sentence: raw, code: null };
  const [, code, detail] = m;
  const field = FIELD_SENTENCES[code];
  if (field && detail) return { sentence: field(labels.get(detail.trim()) ?? detail.trim()), code: raw };
  if (SENTENCES[code]) return { sentence: SENTENCES[code], code: raw };
  return { sentence: code.startsWith("NATIVE_JS_") ? RUNTIME : FALLBACK, code: raw };
}

export const makerSentence = (text) => makerRefusal(text).sentence;

// The sentence, with the code noted on the console once for whoever looks into it.
export function reportMakerRefusal(text) {
  const { sentence, code } = makerRefusal(text);
  if (code) console.warn(`Maker: ${code}`);
  return sentence;
}
