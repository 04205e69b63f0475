// One board from one request: the pieces in the order they depend on each other (pockets before
// the slab is cut), then every part as triangles, named as the editor's recolouring table names
// them and coloured from the settings.
import { boardBody, faceLayer, grid, gridSlots, holes, jointPlan, num } from './board.mjs';
import { subjectCards } from './cards.mjs';
import { dayLabels, header, sessionLabels } from './labels.mjs';
import { layout, readSettings } from './settings.mjs';
import { roundedRect } from './shapes.mjs';
import { stickers } from './stickers.mjs';

const COLOR = /^#[0-9a-fA-F]{6}$/;

function colorOf(s, key) {
  const mau = s.mau;
  let value;
  if (key.startsWith('buoi')) {
    const entry = Array.isArray(mau.buoi) ? mau.buoi[Number(key.slice(4))] : undefined;
    value = entry || mau.nen;
  } else {
    value = mau[key];
  }
  return typeof value === 'string' && COLOR.test(value) ? value.toLowerCase() : '#cccccc';
}

function context(K, request, fonts) {
  const s = readSettings(request.settings);
  const L = layout(s);
  if (!L.blocks.length) throw new Error('Cần bật ít nhất một buổi.');
  const warnings = [];
  const seen = new Set();
  const pieces = [];
  const raws = [];
  const ctx = {
    K, s, L, request, fonts, W: L.W, H: L.H, top: s.bang.day, pockets: [], mouths: [], additions: [], seen,
    warn: (text) => {
      if (!warnings.includes(text)) warnings.push(text);
    },
    warnOnce: (key, text) => {
      if (seen.has(key)) return;
      seen.add(key);
      ctx.warn(text);
    },
    part: (name, colorKey, solid, { loose = false, group = 'board' } = {}) => {
      pieces.push({ name, color: colorOf(s, colorKey), solid, group: loose ? group : 'board', loose });
    },
    /// A pocket with straight walls: the outline (placed) from `floor` up through the face.
    /// `solid`, when given, is the pocket's own cutter (with what stays standing in it), reaching
    /// down to `lowest`.
    pocket: (section, floor, solid = null, lowest = floor) => {
      if (!section.isEmpty()) ctx.pockets.push({ section, floor, solid, lowest });
    },
    rawPart: (name, color, triangles) => {
      raws.push({ name, color: COLOR.test(color) ? color.toLowerCase() : '#cccccc', triangles });
    },
    warnings, pieces, raws,
  };
  let corner = s.bang.boGoc;
  const most = Math.min(L.W, L.H) / 2 - 0.01;
  if (corner > most) {
    corner = most;
    ctx.warn('Bo góc bảng lớn hơn nửa cạnh bảng: góc được thu lại.');
  }
  ctx.outline = roundedRect(K, L.W, L.H, corner, L.W / 2, -L.H / 2);
  const bed = request.machine === 'u1' ? 270 : 256;
  if (L.W > bed || L.H > bed)
    ctx.warn(`Bảng ${num(L.W)} × ${num(L.H)} mm lớn hơn bàn in ${bed} mm của máy đã chọn: cần in nghiêng hoặc chọn máy khác.`);
  return ctx;
}

function trianglesOf(solid, shiftY) {
  const status = solid.status();
  if (status !== 'NoError') throw new Error(`Lỗi dựng khối thời khóa biểu: ${status}.`);
  const mesh = solid.getMesh();
  const p = mesh.vertProperties;
  const n = mesh.numProp;
  const t = mesh.triVerts;
  // Positions as the preview carries them, moved so the board's bottom edge is y = 0.
  const q = new Float32Array((p.length / n) * 3);
  for (let v = 0, w = 0; v < p.length; v += n, w += 3) {
    q[w] = p[v];
    q[w + 1] = p[v + 1] + shiftY;
    q[w + 2] = p[v + 2];
  }
  const out = new Float32Array(t.length * 3);
  const kept = new Uint32Array(t.length);
  let o = 0;
  let k = 0;
  const same = (a, b) => q[a] === q[b] && q[a + 1] === q[b + 1] && q[a + 2] === q[b + 2];
  for (let i = 0; i < t.length; i += 3) {
    const a = t[i] * 3;
    const b = t[i + 1] * 3;
    const c = t[i + 2] * 3;
    // A sliver whose corners meet once they are single-precision floats: dropping it leaves the
    // surface closed, its two long edges being one edge met from both sides.
    if (same(a, b) || same(b, c) || same(a, c)) continue;
    kept[k++] = t[i];
    kept[k++] = t[i + 1];
    kept[k++] = t[i + 2];
    for (const v of [a, b, c]) {
      out[o++] = q[v];
      out[o++] = q[v + 1];
      out[o++] = q[v + 2];
    }
  }
  // The indexed form too, for the export: far fewer vertices than corners to write.
  return { triangles: out.subarray(0, o), mesh: { positions: q, indices: kept.subarray(0, k) } };
}

/// Builds the board. Returns the parts (name, colour, triangles as float32, nine per triangle)
/// in the order they were first made, the loose pieces by group for the export, the
/// measurements and the warnings.
export function buildBoard(K, request, fonts) {
  const ctx = context(K, request, fonts);
  ctx.slots = gridSlots(ctx);
  ctx.layer = faceLayer(ctx);
  ctx.joint = jointPlan(ctx);
  grid(ctx);
  dayLabels(ctx);
  header(ctx);
  sessionLabels(ctx);
  subjectCards(ctx);
  stickers(ctx);
  holes(ctx);
  boardBody(ctx);

  // One solid per part name and group; a part of the preview is all its groups together.
  const buckets = new Map();
  for (const piece of ctx.pieces) {
    const key = `${piece.group}\u0000${piece.name}`;
    if (!buckets.has(key)) buckets.set(key, { ...piece, solids: [] });
    buckets.get(key).solids.push(piece.solid);
  }
  const groups = [];
  const parts = new Map();
  for (const bucket of buckets.values()) {
    const solid = bucket.solids.length === 1 ? bucket.solids[0] : K.Manifold.union(bucket.solids);
    if (solid.isEmpty()) continue;
    const { triangles, mesh } = trianglesOf(solid, ctx.H);
    let group = groups.find((g) => g.name === bucket.group);
    if (!group) groups.push((group = { name: bucket.group, loose: bucket.loose, parts: [] }));
    group.parts.push({ name: bucket.name, color: bucket.color, triangles, mesh });
    if (!parts.has(bucket.name)) parts.set(bucket.name, { name: bucket.name, color: bucket.color, chunks: [] });
    parts.get(bucket.name).chunks.push(triangles);
  }
  const board = groups.find((g) => g.name === 'board');
  for (const raw of ctx.raws) {
    const triangles = Float32Array.from(raw.triangles, (v, i) => (i % 3 === 1 ? v + ctx.H : v));
    board.parts.push({ name: raw.name, color: raw.color, triangles });
    if (!parts.has(raw.name)) parts.set(raw.name, { name: raw.name, color: raw.color, chunks: [] });
    parts.get(raw.name).chunks.push(triangles);
  }
  const list = [...parts.values()].map((p) => {
    const size = p.chunks.reduce((a, c) => a + c.length, 0);
    const triangles = new Float32Array(size);
    let at = 0;
    for (const c of p.chunks) {
      triangles.set(c, at);
      at += c.length;
    }
    return { name: p.name, color: p.color, triangles };
  });
  return { parts: list, groups, measurements: measure(board), warnings: ctx.warnings };
}

function measure(board) {
  let minX = Infinity;
  let maxX = -Infinity;
  let minY = Infinity;
  let maxY = -Infinity;
  let maxZ = -Infinity;
  for (const part of board.parts) {
    const t = part.triangles;
    const outline = part.name.startsWith('Bảng') || part.name.startsWith('Lớp');
    for (let i = 0; i < t.length; i += 3) {
      const z = t[i + 2];
      if (z > maxZ) maxZ = z;
      if (!outline) continue;
      const x = t[i];
      const y = t[i + 1];
      if (x < minX) minX = x;
      if (x > maxX) maxX = x;
      if (y < minY) minY = y;
      if (y > maxY) maxY = y;
    }
  }
  const round = (v) => Math.round(v * 100) / 100;
  return { rong: round(maxX - minX), cao: round(maxY - minY), day: round(maxZ) };
}
