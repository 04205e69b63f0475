// The Maker preview message "KVRM" that a native build answers with: a compact JSON header naming
// the product's parts, then every part's triangles as little-endian 32-bit floats from a multiple
// of four bytes on. The reader checks it strictly and views the floats in place, without a copy:
// a product can carry millions of numbers.

export const MAKER_PREVIEW_ERROR = "Dữ liệu xem trước Studio ảnh không hợp lệ";

const MIN_MESSAGE = 8;
const MAX_MESSAGE = 41_943_040;
const MAX_HEADER = 16_777_216;
const MAX_FLOATS = 4_500_000;

function refuse() {
  throw new Error(MAKER_PREVIEW_ERROR);
}

function isObject(value) {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

// The header with `triangleCounts` removed and each part carrying `triangles`, a Float32Array over
// the received buffer, and `role` only when it names one. A header that is not JSON throws the
// JSON parser's own error.
export function readMakerPreview(buffer) {
  if (!(buffer instanceof ArrayBuffer)) refuse();
  const length = buffer.byteLength;
  if (length < MIN_MESSAGE || length > MAX_MESSAGE) refuse();
  const bytes = new Uint8Array(buffer);
  if (bytes[0] !== 0x4b || bytes[1] !== 0x56 || bytes[2] !== 0x52 || bytes[3] !== 0x4d) refuse();
  const headerLength = new DataView(buffer).getUint32(4, true);
  const start = Math.ceil((8 + headerLength) / 4) * 4;
  if (headerLength > MAX_HEADER || start > length) refuse();

  const header = JSON.parse(new TextDecoder().decode(bytes.subarray(8, 8 + headerLength)));
  if (!isObject(header)) refuse();
  const { parts, triangleCounts } = header;
  if (!Array.isArray(parts) || !Array.isArray(triangleCounts) || parts.length !== triangleCounts.length) refuse();
  let sum = 0;
  for (const count of triangleCounts) {
    if (!Number.isSafeInteger(count) || count <= 0 || count % 9 !== 0) refuse();
    sum += count;
  }
  if (sum > MAX_FLOATS || start + 4 * sum !== length) refuse();

  let offset = start;
  const read = parts.map((part, i) => {
    if (!isObject(part) || typeof part.name !== "string" || typeof part.color !== "string") refuse();
    const triangles = new Float32Array(buffer, offset, triangleCounts[i]);
    for (const value of triangles) if (!Number.isFinite(value)) refuse();
    offset += 4 * triangleCounts[i];
    const { role, ...rest } = part;
    return role === null || role === undefined ? { ...rest, triangles } : { ...rest, role, triangles };
  });
  const { triangleCounts: _counts, ...rest } = header;
  return { ...rest, parts: read };
}
