// The search of the glossary and the troubleshooting list.

// The comparison key: case and Vietnamese diacritics never decide a match.
export function foldForSearch(text) {
  return text.normalize("NFD").replace(/[\u0300-\u036f]/g, "").replace(/[đĐ]/g, "d").toLowerCase();
}

// The rows whose title and text, joined by one space, hold the query; all rows for an empty query.
export function matchingRows(rows, query) {
  const key = foldForSearch(query);
  if (key === "") return rows;
  return rows.filter((row) => foldForSearch(`${row.title} ${row.text}`).includes(key));
}
