// The product seen from above as a drawing at true size: the viewBox and the width and height are
// millimetres, the y axis turned to point down. Each part's outline is the union of its upward
// faces (for a closed mesh that union is exactly its shadow from above), and the parts are drawn
// in the order of their top heights, so a colour that stands higher covers the ones below it.
// Neighbouring parts of one colour in that order share one path.
import { escapeXml, num, productParts } from './mesh.mjs';

function topZ(triangles) {
  let top = -Infinity;
  for (let i = 2; i < triangles.length; i += 3) top = Math.max(top, Math.fround(triangles[i]));
  return top;
}

// The part's upward triangles as contours, each counter-clockwise seen from above.
function upwardFaces(triangles, contours) {
  for (let i = 0; i < triangles.length; i += 9) {
    const ax = Math.fround(triangles[i]), ay = Math.fround(triangles[i + 1]);
    const bx = Math.fround(triangles[i + 3]), by = Math.fround(triangles[i + 4]);
    const cx = Math.fround(triangles[i + 6]), cy = Math.fround(triangles[i + 7]);
    if ((bx - ax) * (cy - ay) - (by - ay) * (cx - ax) > 0) contours.push([[ax, ay], [bx, by], [cx, cy]]);
  }
}

function pathData(polygons) {
  return polygons.map((ring) => 'M' + ring.map(([x, y]) => `${num(x)} ${num(-y)}`).join('L') + 'Z').join('');
}

/// `M`: the loaded manifold-3d module, whose 2-D union joins the faces.
export function writeSvg(product, M, title = 'Sản phẩm Maker') {
  if (!M?.CrossSection) throw new Error('Thiếu thư viện dựng hình để xuất SVG.');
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
  const paths = [];
  for (const group of groups) {
    const contours = [];
    for (const part of group.parts) upwardFaces(part.triangles, contours);
    if (contours.length === 0) continue;
    const shape = new M.CrossSection(contours, 'NonZero');
    try {
      if (shape.isEmpty()) continue;
      const b = shape.bounds();
      minX = Math.min(minX, b.min[0]);
      minY = Math.min(minY, b.min[1]);
      maxX = Math.max(maxX, b.max[0]);
      maxY = Math.max(maxY, b.max[1]);
      const names = group.parts.map((p) => p.name).join(', ');
      paths.push(`<path fill="${group.color}" fill-rule="nonzero" d="${pathData(shape.toPolygons())}"><title>${escapeXml(names)}</title></path>`);
    } finally {
      shape.delete();
    }
  }
  if (paths.length === 0) throw new Error('Sản phẩm Maker không có mặt nào nhìn thấy từ trên xuống.');
  const w = num(maxX - minX);
  const h = num(maxY - minY);
  const text = '<?xml version="1.0" encoding="UTF-8"?>\n' +
    `<svg xmlns="http://www.w3.org/2000/svg" width="${w}mm" height="${h}mm" viewBox="${num(minX)} ${num(-maxY)} ${w} ${h}">` +
    `<title>${escapeXml(title)}</title>${paths.join('')}</svg>\n`;
  return new TextEncoder().encode(text);
}
