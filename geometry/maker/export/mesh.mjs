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
  for (let digits = 1; digits < 9; digits += 1) {
    const text = f.toPrecision(digits);
    if (Math.fround(Number(text)) === f) return String(Number(text));
  }
  return String(Number(f.toPrecision(9)));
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
  const index = new Map();
  const positions = [];
  const faces = [];
  const corner = [0, 0, 0];
  for (let t = 0; t < count; t += 9) {
    for (let c = 0; c < 3; c += 1) {
      let key = '';
      for (let a = 0; a < 3; a += 1) {
        const v = triangles[t + 3 * c + a];
        f32[0] = v;
        if (!Number.isFinite(f32[0])) throw new Error(`Phần "${name}" có tọa độ không hợp lệ.`);
        if (f32[0] === 0) f32[0] = 0;
        key += (a ? ',' : '') + u32[0];
      }
      let id = index.get(key);
      if (id === undefined) {
        id = positions.length / 3;
        index.set(key, id);
        for (let a = 0; a < 3; a += 1) {
          const v = Math.fround(triangles[t + 3 * c + a]);
          positions.push(v === 0 ? 0 : v);
        }
      }
      corner[c] = id;
    }
    if (corner[0] !== corner[1] && corner[1] !== corner[2] && corner[0] !== corner[2]) faces.push(corner[0], corner[1], corner[2]);
  }
  return { positions: Float32Array.from(positions), faces: Uint32Array.from(faces) };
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
/// export.
export function productParts(product) {
  const parts = product?.parts;
  if (!Array.isArray(parts) || parts.length === 0) throw new Error('Sản phẩm Maker không có phần nào để xuất.');
  return parts.map((part, i) => {
    const name = typeof part?.name === 'string' ? part.name : `Phần ${i + 1}`;
    const color = typeof part?.color === 'string' && /^#[0-9a-fA-F]{6}$/.test(part.color) ? part.color.toLowerCase() : null;
    if (!color) throw new Error(`Phần "${name}" có màu không hợp lệ.`);
    if (!part.triangles || typeof part.triangles.length !== 'number') throw new Error(`Phần "${name}" không có tam giác.`);
    return { name, color, role: part.role ?? null, triangles: part.triangles };
  });
}

export function escapeXml(text) {
  return String(text).replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&apos;' })[c]);
}
