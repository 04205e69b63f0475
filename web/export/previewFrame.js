// The preview messages the native builds answer with: four magic letters, the header's length
// (32 bits, little-endian), a compact JSON header naming the parts, then every part's triangles as
// little-endian 32-bit floats from the next multiple of four bytes on. The reader checks a message
// strictly and views the floats in place, without a copy: a product can carry millions of numbers.

function isObject(value) {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

const keepPart = (part, triangles) => ({ ...part, triangles });

// `format`: {magic (four letters), error (the message every refusal throws), maxMessage, maxHeader
// (bytes), maxFloats, part (part, triangles) => the part as read}. Gives the header with
// `triangleCounts` removed and each part carrying its `triangles`, a Float32Array over `buffer`.
// A header that is not JSON throws the JSON parser's own error.
export function readPreviewFrame(buffer, { magic, error, maxMessage, maxHeader, maxFloats, part: readPart = keepPart }) {
  const refuse = () => {
    throw new Error(error);
  };
  if (!(buffer instanceof ArrayBuffer)) refuse();
  const length = buffer.byteLength;
  if (length < 8 || length > maxMessage) refuse();
  const bytes = new Uint8Array(buffer);
  for (let i = 0; i < 4; i++) if (bytes[i] !== magic.charCodeAt(i)) refuse();
  const headerLength = new DataView(buffer).getUint32(4, true);
  const start = Math.ceil((8 + headerLength) / 4) * 4;
  if (headerLength > maxHeader || start > length) refuse();

  const header = JSON.parse(new TextDecoder().decode(bytes.subarray(8, 8 + headerLength)));
  if (!isObject(header)) refuse();
  const { parts, triangleCounts } = header;
  if (!Array.isArray(parts) || !Array.isArray(triangleCounts) || parts.length !== triangleCounts.length) refuse();
  let sum = 0;
  for (const count of triangleCounts) {
    if (!Number.isSafeInteger(count) || count <= 0 || count % 9 !== 0) refuse();
    sum += count;
  }
  if (sum > maxFloats || start + 4 * sum !== length) refuse();

  let offset = start;
  const read = parts.map((part, i) => {
    if (!isObject(part) || typeof part.name !== "string" || typeof part.color !== "string") refuse();
    const triangles = new Float32Array(buffer, offset, triangleCounts[i]);
    for (const value of triangles) if (!Number.isFinite(value)) refuse();
    offset += 4 * triangleCounts[i];
    return readPart(part, triangles);
  });
  const { triangleCounts: _counts, ...rest } = header;
  return { ...rest, parts: read };
}
