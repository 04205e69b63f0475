// Small predicates and copies shared by every document check of the page. They never throw;
// the callers decide which sentence a failure earns.

export const UUID_PATTERN = /^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$/;
const HEX_COLOR = /^#[0-9a-fA-F]{6}$/;
const BASE64 = /^[A-Za-z0-9+/]*={0,2}$/;

export function isPlainObject(value) {
  return value !== null && typeof value === "object" && !Array.isArray(value);
}

export function isUuid(value) {
  return typeof value === "string" && UUID_PATTERN.test(value);
}

export function isRevision(value) {
  return Number.isSafeInteger(value) && value >= 0;
}

export function isHexColor(value) {
  return typeof value === "string" && HEX_COLOR.test(value);
}

export function isFiniteNumber(value) {
  return typeof value === "number" && Number.isFinite(value);
}

export function inRange(value, min, max) {
  return isFiniteNumber(value) && value >= min && value <= max;
}

// The byte count that a standard Base64 text decodes to, or -1 when it is not one: only the
// standard alphabet, at most two "=" at the end, and no length that leaves a lone character.
export function base64Length(text, maxChars = Infinity) {
  if (typeof text !== "string" || text.length > maxChars || !BASE64.test(text)) return -1;
  let end = text.length;
  while (end > 0 && text[end - 1] === "=") end -= 1;
  if (end % 4 === 1) return -1;
  return Math.floor((end * 3) / 4);
}

export function decodeBase64(text) {
  const binary = atob(text.replace(/=+$/, ""));
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

// The first `max` UTF-16 code units of a text, one fewer when the cut would leave the first half
// of a surrogate pair behind: a lone surrogate is not valid Unicode, and the native JSON reader
// refuses any record that holds one.
export function cutCodeUnits(text, max) {
  if (text.length <= max) return text;
  const code = text.charCodeAt(max - 1);
  return text.slice(0, code >= 0xd800 && code <= 0xdbff ? max - 1 : max);
}

// A JSON-shaped deep copy (documents are plain JSON values).
export function copyJson(value) {
  return value === undefined ? undefined : JSON.parse(JSON.stringify(value));
}

export function fail(message) {
  throw new Error(message);
}
