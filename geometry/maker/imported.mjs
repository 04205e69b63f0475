// A mesh the person brings in from a file (binary or text STL, OBJ), scaled, turned and placed
// on the product, then added as a part of its own, welded into the part it overlaps most or cut
// out of every part it touches. The booleans are manifold's exact ones: no remeshing on a voxel
// grid, so the edges stay as sharp as the file has them.
import { fromBase64 } from '../common/base64.mjs';
import { vertexIndex } from '../common/vertex-index.mjs';
import { trianglesOf } from './triangles.mjs';

export const MAX_TRIANGLES = 200000;
export const IMPORT_NAME = 'Khối nhập thêm';
const IMPORT_COLOR = '#8d99ae';

export const MESSAGES = {
  base64: 'Dữ liệu khối nhập không phải Base64 hợp lệ.',
  unreadable: 'Không đọc được tệp khối nhập: tệp không phải STL hay OBJ.',
  truncated: 'Tệp STL bị cụt: tệp ngắn hơn số tam giác ghi ở đầu tệp.',
  empty: 'Tệp khối nhập không có tam giác nào.',
  tooMany: `Tệp khối nhập có quá ${MAX_TRIANGLES} tam giác; hãy giảm lưới trước khi nhập.`,
  notNumber: 'Tệp khối nhập có tọa độ không phải là số.',
  badIndex: 'Tệp OBJ có mặt trỏ tới đỉnh không có trong tệp.',
  notClosed: 'Khối nhập không kín (có cạnh hở hoặc mặt lật ngược) nên không hàn hay trừ được; hãy sửa tệp hoặc chọn “Thêm khối rời”.',
};

const fail = (key) => {
  throw new Error(MESSAGES[key]);
};

// ---- reading ----

function text(bytes) {
  const pieces = [];
  for (let at = 0; at < bytes.length; at += 8192) pieces.push(String.fromCharCode.apply(null, bytes.subarray(at, at + 8192)));
  return pieces.join('');
}

const coordinate = (token) => {
  const n = Number(token);
  if (token === undefined || token === '' || !Number.isFinite(n)) fail('notNumber');
  return n;
};

function binaryStl(bytes, count) {
  if (count > MAX_TRIANGLES) fail('tooMany');
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const out = new Float64Array(count * 9);
  for (let t = 0; t < count; t += 1)
    for (let k = 0; k < 9; k += 1) {
      const v = view.getFloat32(84 + 50 * t + 12 + 4 * k, true);
      if (!Number.isFinite(v)) fail('notNumber');
      out[9 * t + k] = v;
    }
  return out;
}

function textStl(source) {
  const tokens = source.split(/\s+/);
  const out = [];
  for (let i = 0; i < tokens.length; i += 1) {
    if (tokens[i] !== 'vertex') continue;
    out.push(coordinate(tokens[i + 1]), coordinate(tokens[i + 2]), coordinate(tokens[i + 3]));
    if (out.length > 9 * MAX_TRIANGLES) fail('tooMany');
  }
  if (out.length % 9 !== 0) fail('unreadable');
  return Float64Array.from(out);
}

function obj(source) {
  const points = [];
  const out = [];
  for (const line of source.split(/\r?\n/)) {
    const words = line.trim().split(/\s+/);
    if (words[0] === 'v') {
      points.push([coordinate(words[1]), coordinate(words[2]), coordinate(words[3])]);
    } else if (words[0] === 'f') {
      // A polygon face becomes a fan of triangles from its first corner.
      const corners = words.slice(1).map((w) => {
        const n = Number(w.split('/')[0]);
        const at = n < 0 ? points.length + n : n - 1;
        if (!Number.isInteger(n) || n === 0 || at < 0 || at >= points.length) fail('badIndex');
        return points[at];
      });
      for (let k = 1; k + 1 < corners.length; k += 1) {
        out.push(...corners[0], ...corners[k], ...corners[k + 1]);
        if (out.length > 9 * MAX_TRIANGLES) fail('tooMany');
      }
    }
  }
  return Float64Array.from(out);
}

/// The triangles of a file, nine numbers each (three corners), as the file gives them.
export function readTriangles(name, bytes) {
  let triangles;
  if (/\.obj$/i.test(name)) {
    triangles = obj(text(bytes));
  } else {
    const count = bytes.length >= 84 ? new DataView(bytes.buffer, bytes.byteOffset, 84).getUint32(80, true) : -1;
    const head = text(bytes.subarray(0, Math.min(bytes.length, 512)));
    if (count >= 0 && 84 + 50 * count === bytes.length) triangles = binaryStl(bytes, count);
    else if (/^\s*solid/.test(head) && /\bfacet\b/.test(text(bytes))) triangles = textStl(text(bytes));
    // A header promising more triangles than follow, within what a real file would hold.
    else if (count > 0 && count <= 50 * MAX_TRIANGLES && 84 + 50 * count > bytes.length) fail('truncated');
    else fail('unreadable');
  }
  if (triangles.length === 0) fail('empty');
  if (triangles.length > 9 * MAX_TRIANGLES) fail('tooMany');
  return triangles;
}

// ---- the mesh as shared corners ----

/// Corners that fall on one point become one vertex; triangles with two corners on one point
/// are dropped (their two real edges pair with each other).
export function weld(triangles) {
  const corners = vertexIndex();
  const tris = [];
  const corner = new Array(3);
  for (let t = 0; t < triangles.length; t += 9) {
    for (let k = 0; k < 3; k += 1) corner[k] = corners.at(triangles[t + 3 * k], triangles[t + 3 * k + 1], triangles[t + 3 * k + 2]);
    if (corner[0] !== corner[1] && corner[1] !== corner[2] && corner[0] !== corner[2]) tris.push(corner[0], corner[1], corner[2]);
  }
  return { points: Float64Array.from(corners.points), tris: Uint32Array.from(tris) };
}

/// Closed: every edge is met once in each direction, so the faces agree on what is outside.
export function isClosed({ points, tris }) {
  if (tris.length === 0) return false;
  const n = points.length / 3;
  const edges = new Map();
  for (let t = 0; t < tris.length; t += 3)
    for (let k = 0; k < 3; k += 1) {
      const key = tris[t + k] * n + tris[t + ((k + 1) % 3)];
      if (edges.has(key)) return false;
      edges.set(key, true);
    }
  for (const key of edges.keys()) {
    const a = Math.floor(key / n);
    const b = key - a * n;
    if (!edges.has(b * n + a)) return false;
  }
  return true;
}

function signedVolume({ points, tris }) {
  let six = 0;
  for (let t = 0; t < tris.length; t += 3) {
    const [a, b, c] = [3 * tris[t], 3 * tris[t + 1], 3 * tris[t + 2]];
    six +=
      points[a] * (points[b + 1] * points[c + 2] - points[b + 2] * points[c + 1]) -
      points[a + 1] * (points[b] * points[c + 2] - points[b + 2] * points[c]) +
      points[a + 2] * (points[b] * points[c + 1] - points[b + 1] * points[c]);
  }
  return six / 6;
}

// Quarter turns exactly, so that a box turned by 90° stays a box on the grid.
function turn(degrees) {
  const quarter = degrees / 90;
  if (Number.isInteger(quarter)) return [[1, 0], [0, 1], [-1, 0], [0, -1]][((quarter % 4) + 4) % 4];
  const r = (degrees * Math.PI) / 180;
  return [Math.cos(r), Math.sin(r)];
}

/// Scaled by `scale`, turned about X, then Y, then Z (degrees), and moved so that the middle of
/// its footprint is `at` [x, y] and its lowest point at height at[2].
export function place(points, scale, [rx, ry, rz], at) {
  const out = new Float64Array(points.length);
  const [cx, sx] = turn(rx);
  const [cy, sy] = turn(ry);
  const [cz, sz] = turn(rz);
  for (let i = 0; i < points.length; i += 3) {
    let x = points[i] * scale;
    let y = points[i + 1] * scale;
    let z = points[i + 2] * scale;
    [y, z] = [cx * y - sx * z, sx * y + cx * z];
    [x, z] = [cy * x + sy * z, -sy * x + cy * z];
    [x, y] = [cz * x - sz * y, sz * x + cz * y];
    out[i] = x;
    out[i + 1] = y;
    out[i + 2] = z;
  }
  const { lo, hi } = bounds(out);
  const shift = [at[0] - (lo[0] + hi[0]) / 2, at[1] - (lo[1] + hi[1]) / 2, at[2] - lo[2]];
  for (let i = 0; i < out.length; i += 1) out[i] += shift[i % 3];
  return out;
}

export function bounds(values) {
  const lo = [Infinity, Infinity, Infinity];
  const hi = [-Infinity, -Infinity, -Infinity];
  for (let i = 0; i < values.length; i += 1) {
    const k = i % 3;
    if (values[i] < lo[k]) lo[k] = values[i];
    if (values[i] > hi[k]) hi[k] = values[i];
  }
  return { lo, hi };
}

function manifoldOf(M, { points, tris }) {
  try {
    const mesh = new M.Mesh({ numProp: 3, vertProperties: Float32Array.from(points), triVerts: tris });
    const solid = new M.Manifold(mesh);
    if (solid.status() === 'NoError' && !solid.isEmpty()) return solid;
    solid.delete();
  } catch {
    // not a closed, oriented mesh: the caller says so
  }
  return null;
}

function flatTriangles({ points, tris }) {
  const out = new Float32Array(tris.length * 3);
  for (let t = 0; t < tris.length; t += 1) out.set(points.subarray(3 * tris[t], 3 * tris[t] + 3), 3 * t);
  return out;
}

// ---- applying it to a product ----

/// `parts`: the product's [{name, color, role?, triangles: Float32Array}]; `values`: the resolved
/// controls; `mesh`: {name, data}. Answers {parts, warnings}; a file that cannot be read, or one
/// that is not closed when it must be welded or cut, is refused with its message.
export function applyImport(M, parts, values, mesh) {
  const bytes = fromBase64(mesh?.data);
  if (!bytes || bytes.length === 0) fail('base64');
  const welded = weld(readTriangles(String(mesh.name ?? ''), bytes));
  const closed = isClosed(welded);
  const op = values.impOp === 'han' || values.impOp === 'tru' ? values.impOp : 'them';
  if (!closed && op !== 'them') fail('notClosed');
  if (closed && signedVolume(welded) < 0) {
    // Faces wound inside out all together: turned the right way round.
    for (let t = 0; t < welded.tris.length; t += 3) [welded.tris[t + 1], welded.tris[t + 2]] = [welded.tris[t + 2], welded.tris[t + 1]];
  }

  // The product's own middle and its bottom are where the offsets start.
  const all = { lo: [Infinity, Infinity, Infinity], hi: [-Infinity, -Infinity, -Infinity] };
  for (const p of parts) {
    const b = bounds(p.triangles);
    for (let k = 0; k < 3; k += 1) {
      all.lo[k] = Math.min(all.lo[k], b.lo[k]);
      all.hi[k] = Math.max(all.hi[k], b.hi[k]);
    }
  }
  const middle = all.lo[0] <= all.hi[0] ? [(all.lo[0] + all.hi[0]) / 2, (all.lo[1] + all.hi[1]) / 2, all.lo[2]] : [0, 0, 0];
  const placed = {
    points: place(welded.points, values.impScale / 100, [values.impRX, values.impRY, values.impRZ], [
      middle[0] + values.impX,
      middle[1] + values.impY,
      middle[2] + values.impZ,
    ]),
    tris: welded.tris,
  };
  const warnings = [];
  const own = (triangles) => ({ name: IMPORT_NAME, color: IMPORT_COLOR, triangles });
  if (!closed) {
    warnings.push('Khối nhập không kín nên được thêm nguyên trạng thành khối rời; hãy sửa tệp trước khi in.');
    return { parts: [...parts, own(flatTriangles(placed))], warnings };
  }

  const made = [];
  const keep = (x) => (x && made.push(x), x);
  try {
    const solid = keep(manifoldOf(M, placed));
    if (!solid) fail('notClosed');
    if (op === 'them') return { parts: [...parts, own(trianglesOf(solid))], warnings };

    // How much of the import lies inside each part (none for a part that is not a solid).
    const box = solid.boundingBox();
    const overlaps = parts.map((p) => {
      const b = bounds(p.triangles);
      const apart = [0, 1, 2].some((k) => b.lo[k] > box.max[k] || b.hi[k] < box.min[k]);
      const body = apart ? null : keep(manifoldOf(M, weld(p.triangles)));
      return { body, volume: body ? keep(M.Manifold.intersection(body, solid)).volume() : 0 };
    });
    if (op === 'han') {
      let best = -1;
      overlaps.forEach((o, i) => {
        if (o.volume > 0 && (best < 0 || o.volume > overlaps[best].volume)) best = i;
      });
      if (best < 0) {
        warnings.push('Khối nhập không chồng lên phần nào nên được thêm thành khối rời; hãy dời cho nó chạm sản phẩm để hàn.');
        return { parts: [...parts, own(trianglesOf(solid))], warnings };
      }
      const welds = keep(M.Manifold.union(overlaps[best].body, solid));
      return { parts: parts.map((p, i) => (i === best ? { ...p, triangles: trianglesOf(welds) } : p)), warnings };
    }
    if (!overlaps.some((o) => o.volume > 0)) {
      warnings.push('Khối nhập không chồng lên phần nào nên không khoét được gì; hãy dời nó vào sản phẩm.');
      return { parts, warnings };
    }
    const cut = [];
    parts.forEach((p, i) => {
      if (!(overlaps[i].volume > 0)) return void cut.push(p);
      const left = keep(overlaps[i].body.subtract(solid));
      if (!left.isEmpty()) cut.push({ ...p, triangles: trianglesOf(left) });
    });
    if (cut.length < parts.length) warnings.push('Khối nhập khoét hết một số phần; các phần đó đã bỏ.');
    return { parts: cut, warnings };
  } finally {
    for (const x of made) x.delete();
  }
}
