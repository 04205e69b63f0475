// The timetable preview message "KVRT" as the native build answers it: a compact JSON header
// naming the board's parts, then every part's triangles as little-endian 32-bit floats, starting
// at a multiple of four bytes. The reader checks it strictly and views the floats in place.

export const PREVIEW_ERROR = "Dữ liệu xem trước thời khóa biểu không hợp lệ";

const MAX_MESSAGE = 38_797_312;
const MAX_HEADER = 1_048_576;
const MAX_FLOATS = 9_000_000;

function refuse() {
  throw new Error(PREVIEW_ERROR);
}

function isObject(value) {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

// Gives the header with `triangleCounts` removed and each part carrying its `triangles`, a
// Float32Array view of the message. A header that is not JSON throws the JSON parser's own error.
export function readTimetablePreview(buffer) {
  if (!(buffer instanceof ArrayBuffer)) refuse();
  const length = buffer.byteLength;
  if (length < 8 || length > MAX_MESSAGE) refuse();
  const bytes = new Uint8Array(buffer);
  if (new TextDecoder().decode(bytes.subarray(0, 4)) !== "KVRT") refuse();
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
    return { ...part, triangles };
  });
  const { triangleCounts: _counts, ...rest } = header;
  return { ...rest, parts: read };
}
