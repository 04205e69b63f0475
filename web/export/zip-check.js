// Checks a ZIP's directory before anything unpacks it: size, no ZIP64, no encryption, only
// stored or deflated entries, no path that could escape a folder, bounded unpacked size.
const MAX_FILE = 104_857_600;
const MAX_ENTRY = 134_217_728;
const MAX_TOTAL = 268_435_456;

function unsafePath(name) {
  return name.startsWith("/") || name.includes("\\") || /^[A-Za-z]:/.test(name) || name.split("/").includes("..");
}

export function zipCheck(bytes) {
  const length = bytes?.length ?? 0;
  if (length < 22 || length > MAX_FILE) throw new Error("File ZIP/3MF không hợp lệ hoặc vượt 100 MB");
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  let end = -1;
  for (let at = length - 22; at >= Math.max(0, length - 65_557); at--) {
    if (view.getUint32(at, true) === 0x06054b50) {
      end = at;
      break;
    }
  }
  if (end < 0) throw new Error("Không tìm thấy ZIP directory");
  const count = view.getUint16(end + 10, true);
  const offset = view.getUint32(end + 16, true);
  if (count === 0xffff || count > 2000 || offset === 0xffffffff) throw new Error("ZIP64 hoặc quá nhiều mục không được hỗ trợ");
  const decoder = new TextDecoder();
  let at = offset;
  let total = 0;
  for (let i = 0; i < count; i++) {
    if (at + 46 > length || view.getUint32(at, true) !== 0x02014b50) throw new Error("ZIP directory hỏng");
    const flags = view.getUint16(at + 8, true);
    const method = view.getUint16(at + 10, true);
    if (flags & 1 || (method !== 0 && method !== 8)) throw new Error("ZIP mã hóa hoặc phương thức nén không hỗ trợ");
    const size = view.getUint32(at + 24, true);
    const nameLength = view.getUint16(at + 28, true);
    const next = at + 46 + nameLength + view.getUint16(at + 30, true) + view.getUint16(at + 32, true);
    if (next > length) throw new Error("ZIP directory bị cắt");
    if (unsafePath(decoder.decode(bytes.subarray(at + 46, at + 46 + nameLength)))) throw new Error("Đường dẫn ZIP không an toàn");
    total += size;
    if (size > MAX_ENTRY || total > MAX_TOTAL) throw new Error("File giải nén vượt giới hạn");
    at = next;
  }
}
