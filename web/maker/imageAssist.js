// The rules of the picture assist that hold without a screen: its actions, its points, when it
// may run, and the check every result picture passes before it replaces the studio's source.
import { base64Length, isPlainObject } from "../storage/checks.js";

export const ASSIST_ACTIONS = [
  ["scale2x", "Waifu2x · phóng lớn 2×"],
  ["noise1_scale2x", "Waifu2x · khử nhiễu nhẹ + 2×"],
  ["noise3_scale2x", "Waifu2x · khử nhiễu mạnh + 2×"],
  ["sam", "SAM · tách nền bằng điểm chọn"],
];
export const MAX_POINTS = 32;
export const MAX_ENLARGE_SIDE = 640;
export const KEEP = 1;
export const REMOVE = 0;
export const POINT_COLORS = { [KEEP]: "#38bb7b", [REMOVE]: "#ee6262" };
const MAX_RESULT_RGBA = 8800000;
export const BAD_RESULT = "Ảnh xử lý không hợp lệ";

const side = (n) => Number.isInteger(n) && n >= 8 && n <= 1280;

export function checkAssistResult(picture) {
  const { width, height, rgba } = isPlainObject(picture) ? picture : {};
  if (!side(width) || !side(height) || typeof rgba !== "string" || rgba.length > MAX_RESULT_RGBA) throw new Error(BAD_RESULT);
  if (base64Length(rgba) !== width * height * 4) throw new Error(BAD_RESULT);
  return { width, height, rgba };
}

export const canRunAssist = (state) => assistBlocker(state) === null;

// Why "Xử lý ảnh" cannot be pressed now, in the user's words; "" while the assist itself runs
// (its button says so), null when it can.
export function assistBlocker({ disabled, busy, service, image, action, points }) {
  if (busy) return "";
  if (!image) return "Chọn ảnh nguồn trước khi xử lý ảnh.";
  if (!service) return "Chưa kết nối máy chủ dựng: mở Cài đặt để kết nối.";
  if (disabled) return "Đang dựng mô hình; xử lý ảnh khi dựng xong.";
  if (action === "sam") return points.some((p) => p.label === KEEP) ? null : "Bấm lên ảnh để đặt ít nhất một điểm “Giữ vật thể”.";
  const side = Math.max(image.width, image.height);
  return side <= MAX_ENLARGE_SIDE
    ? null
    : `Ảnh có cạnh dài ${side} px; phóng lớn 2× nhận ảnh có cạnh dài đến ${MAX_ENLARGE_SIDE} px. Giảm độ phân giải xử lý hoặc dùng tách nền.`;
}

// A click on the shown picture in picture pixels. The image commands want a point strictly
// inside the picture, so a click on the far edge lands on the last position before it.
export function pointAt(clientX, clientY, rect, image, label) {
  const inside = (value, size) => Math.min(Math.max(value, 0), size * (1 - Number.EPSILON));
  const x = inside(((clientX - rect.left) / (rect.width || 1)) * image.width, image.width);
  const y = inside(((clientY - rect.top) / (rect.height || 1)) * image.height, image.height);
  return { x, y, label };
}

export function addPoint(points, point) {
  return points.length >= MAX_POINTS ? points : [...points, point];
}

// The parameters of one run; points belong to the cut-out only.
export function assistParameters(action, image, points) {
  const picture = { width: image.width, height: image.height, rgba: image.rgba };
  return action === "sam" ? { action, image: picture, points } : { action, image: picture };
}

// What the panel shows for a failed run: the error's sentence, a rejection record's message.
export function assistError(error) {
  if (typeof error?.message === "string" && error.message !== "") return error.message;
  return "Không xử lý được ảnh";
}

// How often the panel asks the desktop how far its job is.
export const PROGRESS_POLL_MS = 500;

// The panel's view of a running enlargement from the counts it reads ({done, total} or null):
// the tiles done of all tiles and the seconds left, or null for the seconds until a tile has been
// seen to end. The pace is that of the tiles done since the panel first saw the count; the time
// the current tile has already run comes off. The first tile carries the runtime's warm-up (several
// times a later tile), so once another tile has ended after it, the pace is of those after it.
// An answer with no tiles to count keeps the view.
export function followTiles(previous, count, now) {
  const { done, total } = isPlainObject(count) ? count : {};
  if (!Number.isInteger(total) || total <= 0 || !Number.isInteger(done) || done < 0 || done > total) return previous;
  const same = previous && previous.total === total && done >= previous.done;
  const first = same ? previous.first : { at: now, done };
  const since = same && previous.done === done ? previous.since : now;
  const ended = (same && previous.ended) || (done > first.done ? { at: since, done } : null);
  const from = ended && done > ended.done ? ended : first;
  let left = null;
  if (done > from.done && done < total) {
    const perTile = (since - from.at) / (done - from.done);
    left = Math.max(0, perTile * (total - done) - (now - since)) / 1000;
  }
  return { done, total, first, ended, since, left };
}

export function tilesText({ done, total, left }) {
  const count = `${done}/${total} ô`;
  if (left === null) return count;
  const seconds = Math.max(1, Math.round(left));
  return `${count} · còn khoảng ${seconds < 60 ? `${seconds} giây` : `${Math.round(seconds / 60)} phút`}`;
}
