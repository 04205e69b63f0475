// The emoji library's catalogue (made at build time from Unicode's, CLDR's and the image sets'
// own data) and the searches over it.
import catalog from "virtual:emoji-catalog";

export { catalog as EMOJI_CATALOG };

export const PAGE_SIZE = 72;
export const FAVORITES_KEY = "kvr:emoji-favorites:v1";
const MAX_FAVORITES = 200;
const MAX_FAVORITES_READ = 2000;
const HEX_GROUPS = /^[0-9a-f]+(-[0-9a-f]+)*$/;

const byId = new Map(catalog.emoji.map((e) => [e.id, e]));
const folded = new Map(catalog.emoji.map((e) => [e, foldVietnamese(`${e.ten} ${e.tu} ${e.id}`)]));

export function foldVietnamese(text) {
  return String(text ?? "")
    .normalize("NFD")
    .replace(/[\u0300-\u036f]/g, "")
    .toLowerCase()
    .replace(/đ/g, "d");
}

export function searchEmoji({ query = "", group = -1, all = false, offset = 0, favorites } = {}) {
  const q = foldVietnamese(query).trim();
  const wanted = favorites ? new Set(favorites) : null;
  const found = [];
  for (const entry of catalog.emoji) {
    if (wanted && !wanted.has(entry.id)) continue;
    if (!all && entry.hang !== 0) continue;
    if (group >= 0 && entry.nhom !== group) continue;
    if (q !== "" && !folded.get(entry).includes(q)) continue;
    found.push(entry);
  }
  const start = Math.max(0, Math.trunc(Number(offset)) || 0);
  return found.slice(start, start + PAGE_SIZE);
}

// Twemoji names its files in its own way (`tep`); the Noto images are stored by the emoji's id.
export function emojiImageUrl(entry, set) {
  const name = set === "noto" ? entry?.id : entry?.tep;
  if ((set !== "twemoji" && set !== "noto") || typeof name !== "string" || !HEX_GROUPS.test(name)) {
    throw new Error("Emoji không hợp lệ");
  }
  return `/emoji/${set === "noto" ? "noto" : "svg"}/${name}.svg`;
}

export function checkEmojiFavorites(list) {
  if (!Array.isArray(list)) throw new Error("Danh sách emoji yêu thích phải là mảng");
  const kept = [];
  const seen = new Set();
  for (const id of list.slice(0, MAX_FAVORITES_READ)) {
    if (typeof id !== "string" || !byId.has(id) || seen.has(id)) continue;
    seen.add(id);
    kept.push(id);
  }
  return kept.slice(0, MAX_FAVORITES);
}
