// The timetable geometry script. The host calls `__kvr_build` with a build request (the board
// settings, the machine, the sticker meshes, `_cacheKey`) and the fonts in `__kvr_font_bytes`;
// the answer is the preview header and the triangles as Base64 float32. An export request
// ({operation: "export", _cacheKey}) answers the 3MF package of the build of that key, which the
// session keeps from its last build.
import { base64 } from '../common/base64.mjs';
import { loadKernel, releaseArena } from '../common/manifold.mjs';
import { write3mf } from '../common/threemf.mjs';
import { buildBoard } from './build.mjs';

globalThis.console ??= { log() {}, warn() {}, error() {}, info() {}, debug() {} };

// The last build, kept for the export that names it by its cache key.
let last = null;

function reply(board) {
  const parts = board.parts.filter((p) => p.triangles.length > 0);
  let total = 0;
  for (const p of parts) total += p.triangles.length;
  const floats = new Float32Array(total);
  let at = 0;
  for (const p of parts) {
    floats.set(p.triangles, at);
    at += p.triangles.length;
  }
  return {
    previewHeader: {
      parts: parts.map((p) => ({ name: p.name, color: p.color })),
      triangleCounts: parts.map((p) => p.triangles.length),
      measurements: board.measurements,
      warnings: board.warnings,
    },
    previewData: base64(new Uint8Array(floats.buffer)),
  };
}

/// The objects of the 3MF: the board with the parts fixed to it, then every loose piece laid on
/// the bed in a row beside the board, each standing on z = 0.
function exportObjects(board, width) {
  const objects = [];
  let x = width + 10;
  let rowY = 0;
  let rowHeight = 0;
  const names = { 'the-ten': 'Thẻ tên (miếng rời)' };
  for (const { name: groupName, loose, parts: all } of board.groups) {
    const group = { name: groupName, loose, parts: all.filter((p) => p.triangles.length > 0) };
    if (!group.parts.length) continue;
    if (!group.loose) {
      objects.push({ name: 'Bảng thời khóa biểu', parts: group.parts });
      continue;
    }
    let minX = Infinity;
    let minY = Infinity;
    let minZ = Infinity;
    let maxX = -Infinity;
    let maxY = -Infinity;
    for (const part of group.parts) {
      const t = part.triangles;
      for (let i = 0; i < t.length; i += 3) {
        minX = Math.min(minX, t[i]);
        maxX = Math.max(maxX, t[i]);
        minY = Math.min(minY, t[i + 1]);
        maxY = Math.max(maxY, t[i + 1]);
        minZ = Math.min(minZ, t[i + 2]);
      }
    }
    const w = maxX - minX;
    const h = maxY - minY;
    if (x + w > width + 10 + Math.max(120, width)) {
      x = width + 10;
      rowY += rowHeight + 5;
      rowHeight = 0;
    }
    const dx = x - minX;
    const dy = rowY - minY;
    const move = (values) => values.map((v, i) => (i % 3 === 0 ? v + dx : i % 3 === 1 ? v + dy : v - minZ));
    const parts = group.parts.map((part) => ({
      name: part.name,
      color: part.color,
      ...(part.mesh
        ? { mesh: { positions: move(part.mesh.positions), indices: part.mesh.indices } }
        : { triangles: move(part.triangles) }),
    }));
    const name = names[group.name] ?? (group.name.startsWith('mon-') ? 'Thẻ môn học' : 'Nhãn ngày');
    objects.push({ name, parts });
    x += w + 5;
    rowHeight = Math.max(rowHeight, h);
  }
  return objects;
}

globalThis.__kvr_build = async (request) => {
  if (request === null || typeof request !== 'object') throw new Error('Yêu cầu thời khóa biểu không hợp lệ.');
  if (request.operation === 'export') {
    if (!last || last.cacheKey !== request._cacheKey) throw new Error('Chưa có thời khóa biểu để xuất.');
    const bytes = write3mf(exportObjects(last.board, last.board.measurements.rong), 'Thời khóa biểu');
    return { bytes: Array.from(bytes) };
  }
  const fonts = globalThis.__kvr_font_bytes || {};
  const K = await loadKernel(fonts['__manifold.wasm']);
  last = null;
  try {
    const board = buildBoard(K, request, fonts);
    last = { cacheKey: request._cacheKey, board };
    return reply(board);
  } finally {
    releaseArena();
  }
};
