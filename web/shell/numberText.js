// The text a number field shows. While the user edits, the field keeps what they typed as long as
// it still stands for the stored value: an emptied field stays empty (not "0", which the next
// digit would turn into "05"), and "2." stays "2." on the way to "2.5". A value changed from
// elsewhere (undo, a clamp, a template) replaces the typed text.
export function parseNumberText(text) {
  if (String(text).trim() === "") return 0;
  const n = Number(text);
  return Number.isFinite(n) ? n : 0;
}

const sameNumber = (a, b) => a === b || (Number.isNaN(a) && Number.isNaN(b));

export function shownNumberText(draft, value, parse = parseNumberText) {
  if (draft !== null && draft !== undefined && sameNumber(parse(draft), value)) return draft;
  return value === undefined || value === null || (typeof value === "number" && Number.isNaN(value)) ? "" : String(value);
}
