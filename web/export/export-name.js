// Names the page derives ("-ban-in.zip", ".zip") can outgrow the native side's 180-byte limit
// on long Vietnamese names; they are shortened on a character boundary, keeping the extension.
export const EXPORT_NAME_BYTES = 180;
const bytes = (s) => new TextEncoder().encode(s).length;

export function fitExportName(name, limit = EXPORT_NAME_BYTES) {
  if (bytes(name) <= limit) return name;
  const dot = name.lastIndexOf(".");
  const ext = dot > 0 ? name.slice(dot) : "";
  const chars = [...(dot > 0 ? name.slice(0, dot) : name)];
  while (chars.length && bytes(chars.join("") + ext) > limit) chars.pop();
  return chars.join("") + ext;
}

export function checkExportName(name) {
  if (typeof name !== "string" || !name || bytes(name) > EXPORT_NAME_BYTES || /[\u0000-\u001f\u007f/:\\]/.test(name)) {
    throw new Error("Tên file xuất không hợp lệ.");
  }
  return name;
}
