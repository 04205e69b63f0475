// Text helpers around font choices: the folded form searches compare, and the cleaned form of a
// text before it is turned into glyphs.

// Without diacritics, đ as d, lower-cased: "tieng" finds "Tiếng", "dam" finds "Đậm".
export function foldFontLabel(text) {
  return String(text ?? "")
    .normalize("NFD")
    .replace(/[\u0300-\u036f]/g, "")
    .replace(/[đĐ]/g, "d")
    .toLocaleLowerCase();
}

// Characters no font draws and no user means to type: C0 controls other than tab, line feed and
// carriage return, DEL, the zero-width space and the byte-order mark.
const HIDDEN = /[\u0000-\u0008\u000B\u000C\u000E-\u001F\u007F\u200B\uFEFF]/g;

// NFC, with the hidden characters removed.
export function normaliseText(text) {
  return String(text ?? "")
    .normalize("NFC")
    .replace(HIDDEN, "");
}
