// The product seen from above as a drawing at true size: the viewBox and the width and height are
// millimetres, the y axis turned to point down. Each part's outline is the union of its upward
// faces (for a closed mesh that union is exactly its shadow from above), and the parts are drawn
// in the order of their top heights, so a colour that stands higher covers the ones below it.
// Neighbouring parts of one colour in that order share one path.
import { escapeXml, num, productParts, TextOut } from './mesh.mjs';

function topZ(triangles) {
  let top = -Infinity;
  for (let i = 2; i < triangles.length; i += 3) top = Math.max(top, Math.fround(triangles[i]));
  return top;
}

// The outline of a group's upward triangles, as closed loops counter-clockwise around what they
// cover. An edge that two upward triangles share in opposite directions bounds neither and
// cancels; what is left is the outline with its holes (turning the other way) and, for faces seen
// one above the other, loops that overlap. The winding number of these loops at any point is the
// number of upward triangles over it, so their non-zero fill is exactly the shadow: the path needs
// no 2-D union, which on a large product's hundred thousand slivers would take minutes.
function outlineLoops(parts) {
  let corners = 0;
  for (const { triangles } of parts) corners += triangles.length / 3;
  // Corners joined by the bits of their float32 x and y, in an open-addressing table (string keys
  // per corner cost seconds and most of the memory on a large product).
  const xy = new Float32Array(2 * corners);
  const bits = new Uint32Array(xy.buffer);
  let size = 1;
  while (size < corners * 2) size *= 2;
  const slots = new Int32Array(size).fill(-1);
  let vertices = 0;
  const id = (x, y) => {
    const o = 2 * vertices;
    xy[o] = x + 0;
    xy[o + 1] = y + 0;
    const bx = bits[o], by = bits[o + 1];
    for (let h = (Math.imul(bx, 0x9e3779b1) ^ Math.imul(by, 0x85ebca77)) >>> 0; ; h += 1) {
      h &= size - 1;
      const v = slots[h];
      if (v < 0) {
        slots[h] = vertices;
        return vertices++;
      }
      if (bits[2 * v] === bx && bits[2 * v + 1] === by) return v;
    }
  };
  const from = [];
  const to = [];
  for (const { triangles } of parts) {
    for (let i = 0; i < triangles.length; i += 9) {
      const ax = Math.fround(triangles[i]), ay = Math.fround(triangles[i + 1]);
      const bx = Math.fround(triangles[i + 3]), by = Math.fround(triangles[i + 4]);
      const cx = Math.fround(triangles[i + 6]), cy = Math.fround(triangles[i + 7]);
      if ((bx - ax) * (cy - ay) - (by - ay) * (cx - ax) <= 0) continue;
      const a = id(ax, ay), b = id(bx, by), c = id(cx, cy);
      from.push(a, b, c);
      to.push(b, c, a);
    }
  }
  // Each vertex's leaving edges, grouped (counting sort by start vertex).
  const edges = from.length;
  const start = new Uint32Array(vertices + 1);
  for (let e = 0; e < edges; e += 1) start[from[e] + 1] += 1;
  for (let v = 0; v < vertices; v += 1) start[v + 1] += start[v];
  const fill = start.slice(0, vertices);
  const out = new Uint32Array(edges);
  for (let e = 0; e < edges; e += 1) out[fill[from[e]]++] = to[e];
  const gone = new Uint8Array(edges);
  // Cancel u→v against a v→u still standing.
  for (let u = 0; u < vertices; u += 1) {
    for (let e = start[u]; e < start[u + 1]; e += 1) {
      if (gone[e]) continue;
      const v = out[e];
      for (let f = start[v]; f < start[v + 1]; f += 1) {
        if (!gone[f] && out[f] === u) {
          gone[e] = 1;
          gone[f] = 1;
          break;
        }
      }
    }
  }
  // Every triangle is a closed loop, so what is left enters each vertex as often as it leaves it
  // and walks into closed loops, whichever way is taken where several leave one vertex.
  const cursor = start.slice(0, vertices);
  const leave = (u) => {
    while (cursor[u] < start[u + 1]) {
      const e = cursor[u]++;
      if (!gone[e]) return out[e];
    }
    return -1;
  };
  const loops = [];
  for (let first = 0; first < vertices; first += 1) {
    for (let v = leave(first); v >= 0; v = leave(first)) {
      const loop = [[xy[2 * first], xy[2 * first + 1]]];
      for (let u = v; u !== first; u = leave(u)) {
        if (u < 0) throw new Error('Không dựng được đường viền của sản phẩm.');
        loop.push([xy[2 * u], xy[2 * u + 1]]);
      }
      loops.push(loop);
    }
  }
  return loops;
}

function writePath(out, color, polygons, names) {
  out.ascii(`<path fill="${color}" fill-rule="nonzero" d="`);
  for (const ring of polygons) {
    ring.forEach(([x, y], i) => out.ascii(i ? 'L' : 'M').ascii(num(x)).ascii(' ').ascii(num(-y)));
    out.ascii('Z');
  }
  out.ascii('"><title>').text(escapeXml(names)).ascii('</title></path>');
}

export function writeSvg(product, title = 'Sản phẩm Maker') {
  const parts = productParts(product)
    .map((part, order) => ({ ...part, order, top: topZ(part.triangles) }))
    .sort((a, b) => a.top - b.top || a.order - b.order);
  const groups = [];
  for (const part of parts) {
    const last = groups[groups.length - 1];
    if (last && last.color === part.color) last.parts.push(part);
    else groups.push({ color: part.color, parts: [part] });
  }
  let minX = Infinity, minY = Infinity, maxX = -Infinity, maxY = -Infinity;
  // The paths come before the header that states their size; the header is put in front at the end.
  const paths = new TextOut();
  for (const group of groups) {
    const loops = outlineLoops(group.parts);
    if (loops.length === 0) continue;
    for (const loop of loops) {
      for (const [x, y] of loop) {
        minX = Math.min(minX, x);
        minY = Math.min(minY, y);
        maxX = Math.max(maxX, x);
        maxY = Math.max(maxY, y);
      }
    }
    writePath(paths, group.color, loops, group.parts.map((p) => p.name).join(', '));
  }
  if (minX > maxX) throw new Error('Sản phẩm Maker không có mặt nào nhìn thấy từ trên xuống.');
  const w = num(maxX - minX);
  const h = num(maxY - minY);
  const head = new TextOut().text('<?xml version="1.0" encoding="UTF-8"?>\n' +
    `<svg xmlns="http://www.w3.org/2000/svg" width="${w}mm" height="${h}mm" viewBox="${num(minX)} ${num(-maxY)} ${w} ${h}">` +
    `<title>${escapeXml(title)}</title>`).bytes();
  const body = paths.ascii('</svg>\n').bytes();
  const file = new Uint8Array(head.length + body.length);
  file.set(head);
  file.set(body, head.length);
  return file;
}
