// Searching the template library: case, Vietnamese diacritics and the stroke of "đ" never decide
// a match, and a description's trailing licence note is not searched.
export function searchKey(text) {
  return String(text ?? "")
    .toLocaleLowerCase("vi")
    .normalize("NFD")
    .replace(/\p{M}/gu, "")
    .replaceAll("đ", "d");
}

// "… Nguồn được cấp phép …" at the end of a description, in any letter case and spacing, and
// whether its accents are written as one character or as combining marks.
export function withoutLicenceNote(description) {
  return String(description ?? "")
    .normalize("NFC")
    .replace(/\s*ngu[oồ]n\s*(?:đ[uư][oợ]c\s*)?c[aấ]p\s*ph[eé]p[\s\S]*$/iu, "");
}

export function matchesSearch(template, search) {
  const wanted = searchKey(search).trim();
  if (wanted === "") return true;
  const text = [template.name, withoutLicenceNote(template.description), template.category].map(searchKey).join(" ");
  return text.includes(wanted);
}
