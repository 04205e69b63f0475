// What every writer needs from a product part: its corners as 32-bit floats, welded into shared
// vertices, and numbers written as the shortest text that reads back to the same float.

const f32 = new Float32Array(1);
const u32 = new Uint32Array(f32.buffer);

/// The shortest decimal text that a reader rounding to 32 bits turns back into `value`'s
/// float32. Written by hand rather than with toLocaleString or toFixed: the files must not depend
/// on the locale, and a fixed count of decimals either loses bits or writes noise digits.
export function num(value) {
  const f = Math.fround(value);
  if (!Number.isFinite(f)) throw new Error(`Số không hợp lệ trong lưới: ${value}.`);
  if (f === 0) return '0';
  const exact = (digits) => Math.fround(Number(f.toPrecision(digits))) === f;
  // Nine digits always read back. Where the float's rounding interval is even on both sides (all
  // floats but the powers of two), a text that reads back still does with one digit more, so the
  // shortest is found by halving; at a power of two the interval is lopsided and every count is
  // tried.
  let lo = 1;
  let hi = 9;
  f32[0] = f;
  if ((u32[0] & 0x7fffff) === 0) {
    while (!exact(lo)) lo += 1;
  } else {
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (exact(mid)) hi = mid; else lo = mid + 1;
    }
  }
  return String(Number(f.toPrecision(lo)));
}

/// One part's triangles as an indexed mesh. Corners join only when their float32 bits are equal
/// (after turning -0 into 0), so a part that was closed as floats stays closed; nothing is moved
/// by a tolerance. A triangle left with a repeated corner has no area and its two remaining edges
/// cancel each other, so it is dropped.
export function weld(triangles, name = '') {
  const count = triangles.length;
  if (count === 0 || count % 9 !== 0) {
    throw new Error(`Phần "${name}" có số tọa độ tam giác không hợp lệ (${count}).`);
  }
  const corners = count / 3;
  const coords = new Float32Array(count);
  for (let i = 0; i < count; i += 1) {
    const v = Math.fround(triangles[i]);
    if (!Number.isFinite(v)) throw new Error(`Phần "${name}" có tọa độ không hợp lệ.`);
    coords[i] = v === 0 ? 0 : v;
  }
  const bits = new Uint32Array(coords.buffer);
  // Open addressing over the corners' bit patterns: a string key per corner costs seconds on a
  // product of half a million triangles.
  let size = 1;
  while (size < corners * 2) size *= 2;
  const slots = new Int32Array(size).fill(-1);
  const first = new Int32Array(corners); // the corner that stands for each vertex
  const ids = new Uint32Array(corners);
  let vertices = 0;
  for (let c = 0; c < corners; c += 1) {
    const x = bits[3 * c], y = bits[3 * c + 1], z = bits[3 * c + 2];
    let h = (Math.imul(x, 0x9e3779b1) ^ Math.imul(y, 0x85ebca77) ^ Math.imul(z, 0xc2b2ae3d)) >>> 0;
    for (;;) {
      h &= size - 1;
      const v = slots[h];
      if (v < 0) {
        slots[h] = vertices;
        first[vertices] = c;
        ids[c] = vertices;
        vertices += 1;
        break;
      }
      const o = 3 * first[v];
      if (bits[o] === x && bits[o + 1] === y && bits[o + 2] === z) {
        ids[c] = v;
        break;
      }
      h += 1;
    }
  }
  const positions = new Float32Array(vertices * 3);
  for (let v = 0; v < vertices; v += 1) positions.set(coords.subarray(3 * first[v], 3 * first[v] + 3), 3 * v);
  const faces = new Uint32Array(corners);
  let n = 0;
  for (let c = 0; c < corners; c += 3) {
    const a = ids[c], b = ids[c + 1], d = ids[c + 2];
    if (a !== b && b !== d && a !== d) {
      faces[n] = a;
      faces[n + 1] = b;
      faces[n + 2] = d;
      n += 3;
    }
  }
  return { positions, faces: faces.slice(0, n) };
}

/// The numbers of a welded mesh as text, each vertex's three coordinates once.
export function vertexTexts(positions) {
  const cache = new Map();
  const out = new Array(positions.length);
  for (let i = 0; i < positions.length; i += 1) {
    const v = positions[i];
    let text = cache.get(v);
    if (text === undefined) {
      text = num(v);
      cache.set(v, text);
    }
    out[i] = text;
  }
  return out;
}

/// The product's parts checked once for every writer: a product without parts has nothing to
/// export, and a part must be whole triangles of finite float32 corners.
export function productParts(product) {
  const parts = product?.parts;
  if (!Array.isArray(parts) || parts.length === 0) throw new Error('Sản phẩm Maker không có phần nào để xuất.');
  return parts.map((part, i) => {
    const name = typeof part?.name === 'string' ? part.name : `Phần ${i + 1}`;
    const color = typeof part?.color === 'string' && /^#[0-9a-fA-F]{6}$/.test(part.color) ? part.color.toLowerCase() : null;
    if (!color) throw new Error(`Phần "${name}" có màu không hợp lệ.`);
    const triangles = part.triangles;
    if (!triangles || typeof triangles.length !== 'number') throw new Error(`Phần "${name}" không có tam giác.`);
    if (triangles.length === 0 || triangles.length % 9 !== 0) {
      throw new Error(`Phần "${name}" có số tọa độ tam giác không hợp lệ (${triangles.length}).`);
    }
    for (let k = 0; k < triangles.length; k += 1) {
      if (!Number.isFinite(Math.fround(triangles[k]))) throw new Error(`Phần "${name}" có tọa độ không hợp lệ.`);
    }
    return { name, color, role: part.role ?? null, triangles: part.triangles };
  });
}

export function escapeXml(text) {
  return String(text).replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&apos;' })[c]);
}

/// A file's text written straight into bytes: a product of half a million triangles gives tens
/// of megabytes of text, which as joined strings costs more time and memory than the rest of the
/// export together.
export class TextOut {
  constructor() {
    this.buf = new Uint8Array(1 << 16);
    this.n = 0;
  }
  room(extra) {
    if (this.n + extra <= this.buf.length) return;
    let size = this.buf.length * 2;
    while (size < this.n + extra) size *= 2;
    const grown = new Uint8Array(size);
    grown.set(this.buf.subarray(0, this.n));
    this.buf = grown;
  }
  /// Text known to be ASCII: tags, numbers.
  ascii(text) {
    this.room(text.length);
    for (let i = 0; i < text.length; i += 1) this.buf[this.n++] = text.charCodeAt(i);
    return this;
  }
  text(text) {
    const bytes = new TextEncoder().encode(text);
    this.room(bytes.length);
    this.buf.set(bytes, this.n);
    this.n += bytes.length;
    return this;
  }
  int(value) {
    return this.ascii(String(value));
  }
  bytes() {
    return this.buf.subarray(0, this.n);
  }
}
