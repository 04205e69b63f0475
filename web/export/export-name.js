// Names the page derives ("-ban-in.zip", ".zip") can outgrow the native side's 180-byte limit
// on long Vietnamese names; they are shortened on a character boundary, keeping the extension.
export const EXPORT_NAME_BYTES = 180;
const bytes = (s) => new TextEncoder().encode(s).length;

export function fitExportName(name, limit = EXPORT_NAME_BYTES) {
  if (bytes(name) <= limit) return name;
  const dot = name.lastIndexOf(".");
  return fitNameParts(dot > 0 ? name.slice(0, dot) : name, dot > 0 ? name.slice(dot) : "", limit);
}

// stem + suffix, the stem shortened on a character boundary until the whole fits; for names
// whose fixed tail ("-U1.3mf", "-001.png") must survive whole.
export function fitNameParts(stem, suffix, limit = EXPORT_NAME_BYTES) {
  const chars = [...stem];
  while (chars.length && bytes(chars.join("") + suffix) > limit) chars.pop();
  return chars.join("") + suffix;
}

export function checkExportName(name) {
  if (typeof name !== "string" || !name || bytes(name) > EXPORT_NAME_BYTES || /[\u0000-\u001f\u007f/:\\]/.test(name)) {
    throw new Error("Tên file xuất không hợp lệ.");
  }
  return name;
}
