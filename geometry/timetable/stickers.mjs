// Decorations from the Maker: each placement sets its sticker mesh, centred on its own footprint,
// scaled, turned and shifted from the middle of the board, sunk into a pocket of its footprint
// grown by the clearance. The sticker's own triangles are kept as they came.
import { num, pocketDepth } from './board.mjs';

function boundsOf(parts) {
  const box = { minX: Infinity, maxX: -Infinity, minY: Infinity, maxY: -Infinity, minZ: Infinity };
  for (const part of parts) {
    const t = part.triangles;
    for (let i = 0; i + 2 < t.length; i += 3) {
      box.minX = Math.min(box.minX, t[i]);
      box.maxX = Math.max(box.maxX, t[i]);
      box.minY = Math.min(box.minY, t[i + 1]);
      box.maxY = Math.max(box.maxY, t[i + 1]);
      box.minZ = Math.min(box.minZ, t[i + 2]);
    }
  }
  return box;
}

function validMesh(mesh) {
  return Array.isArray(mesh) && mesh.length > 0 && mesh.every((p) => p && typeof p.color === 'string' &&
    Array.isArray(p.triangles) && p.triangles.length >= 9 && p.triangles.length % 9 === 0 &&
    p.triangles.every((v) => typeof v === 'number' && Number.isFinite(v)));
}

/// The shadow of a sticker on the face, in its own frame (centred, unscaled): the projection of
/// its parts as solids where they are closed, else the union of their triangles' shadows.
function footprint(K, mesh, cx, cy) {
  let shadow = null;
  for (const part of mesh) {
    const t = part.triangles;
    const flat = new Float32Array(t.length);
    for (let i = 0; i < t.length; i += 3) {
      flat[i] = t[i] - cx;
      flat[i + 1] = t[i + 1] - cy;
      flat[i + 2] = t[i + 2];
    }
    let piece = null;
    try {
      const m = new K.Mesh({ numProp: 3, vertProperties: flat, triVerts: Uint32Array.from({ length: t.length / 3 }, (_, i) => i) });
      m.merge();
      const solid = K.solid(m);
      if (solid.status() === 'NoError' && !solid.isEmpty()) piece = solid.project();
    } catch {
      piece = null;
    }
    if (!piece) {
      const rings = [];
      for (let i = 0; i + 8 < flat.length; i += 9) {
        const a = [flat[i], flat[i + 1]];
        const b = [flat[i + 3], flat[i + 4]];
        const c = [flat[i + 6], flat[i + 7]];
        const area = (b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1]);
        if (Math.abs(area) < 1e-9) continue;
        rings.push(area > 0 ? [a, b, c] : [a, c, b]);
      }
      if (rings.length) piece = K.section(rings, 'Positive');
    }
    if (piece) shadow = shadow ? shadow.add(piece) : piece;
  }
  return shadow;
}

export function stickers(ctx) {
  const { K, s, W, H } = ctx;
  const placements = s.sticker.ds;
  if (!placements.length) return;
  const meshes = ctx.request.stickers && typeof ctx.request.stickers === 'object' ? ctx.request.stickers : {};
  const depth = pocketDepth(ctx, s.sticker.chim, 'Hốc sticker');
  const seat = ctx.top - depth;
  const face = ctx.outline.offset(-s.bang.vien, 'Round', 2, 24);
  const shadows = new Map();
  placements.forEach((p, index) => {
    const code = typeof p.ma === 'string' ? p.ma : '';
    const mesh = meshes[code];
    if (!validMesh(mesh)) {
      ctx.warn(`Sticker "${code}" không có lưới hợp lệ: bỏ qua.`);
      return;
    }
    const scale = typeof p.tyLe === 'number' && p.tyLe > 0 ? p.tyLe / 100 : 1;
    const turn = ((typeof p.xoay === 'number' ? p.xoay : 0) * Math.PI) / 180;
    const dx = typeof p.x === 'number' ? p.x : 0;
    const dy = typeof p.y === 'number' ? p.y : 0;
    const box = boundsOf(mesh);
    const cx = (box.minX + box.maxX) / 2;
    const cy = (box.minY + box.maxY) / 2;
    const cos = Math.cos(turn);
    const sin = Math.sin(turn);
    const ox = W / 2 + dx;
    const oy = -H / 2 + dy;
    mesh.forEach((part, k) => {
      const t = part.triangles;
      const out = new Float64Array(t.length);
      for (let i = 0; i < t.length; i += 3) {
        const x = (t[i] - cx) * scale;
        const y = (t[i + 1] - cy) * scale;
        out[i] = ox + x * cos - y * sin;
        out[i + 1] = oy + x * sin + y * cos;
        out[i + 2] = seat + (t[i + 2] - box.minZ) * scale;
      }
      const name = mesh.length > 1 ? `Sticker ${code} ${k + 1}` : `Sticker ${code}`;
      ctx.rawPart(name, part.color, out);
    });
    // The shadow is worked out once per sticker and placed like its triangles.
    if (!shadows.has(code)) shadows.set(code, footprint(K, mesh, cx, cy));
    const own = shadows.get(code);
    if (!own) return;
    const shadow = own.scale([scale, scale]).rotate((turn * 180) / Math.PI).translate([ox, oy]);
    const pocket = s.sticker.khe > 0 ? shadow.offset(s.sticker.khe, 'Round', 2, 24) : shadow;
    if (pocket.subtract(face).area() > 1e-3) ctx.warn(`Sticker "${code}" (vị trí ${index + 1}) vượt ra ngoài mặt bảng.`);
    ctx.pocket(pocket.intersect(ctx.outline), seat);
  });
  void num;
}
