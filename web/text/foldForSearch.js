// Search text and labels compared without Vietnamese diacritics or case: "vien" finds "Viền".
export function foldForSearch(text) {
  return String(text)
    .normalize("NFD")
    .replace(/[\u0300-\u036f]/g, "")
    .replace(/đ/g, "d")
    .replace(/Đ/g, "D")
    .toLowerCase();
}
