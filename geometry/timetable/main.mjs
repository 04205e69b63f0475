// The timetable geometry script. The host calls `__kvr_build` with a build request (the board
// settings, the machine, the sticker meshes, `_cacheKey`) and the fonts in `__kvr_font_bytes`;
// the answer is the preview header and the triangles as Base64 float32. An export request
// ({operation: "export", _cacheKey}) answers the 3MF package of the build of that key, which the
// session keeps from its last build.
import { base64 } from '../common/base64.mjs';
import { dropKernel, loadKernel, releaseArena } from '../common/manifold.mjs';
import { onceMoreAfterTrap } from '../common/trap.mjs';
import { loadShaper } from '../common/shaper.mjs';
import { write3mf } from '../common/threemf.mjs';
import { buildBoard } from './build.mjs';
import { plateObjects } from './plates.mjs';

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

async function buildOrExport(request) {
  if (request === null || typeof request !== 'object') throw new Error('Yêu cầu thời khóa biểu không hợp lệ.');
  if (request.operation === 'export') {
    if (!last || last.cacheKey !== request._cacheKey) throw new Error('Chưa có thời khóa biểu để xuất.');
    const bytes = write3mf(plateObjects(last.board.groups), 'Thời khóa biểu');
    return { bytes: Array.from(bytes) };
  }
  const fonts = globalThis.__kvr_font_bytes || {};
  const K = await loadKernel(fonts['__manifold.wasm']);
  await loadShaper();
  last = null;
  try {
    const board = buildBoard(K, request, fonts);
    last = { cacheKey: request._cacheKey, board };
    return reply(board);
  } finally {
    releaseArena();
  }
}

globalThis.__kvr_build = (request) => onceMoreAfterTrap(() => buildOrExport(request), dropKernel);
