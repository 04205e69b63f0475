// The product's face as a drawing in millimetres: each plane layer a filled path in its colour,
// drawn in build order (base first), the y axis turned to point down.
const num = (x) => String(Math.round(x * 1000) / 1000);

function pathOf(shape) {
  return shape.toPolygons().map((ring) => 'M' + ring.map(([x, y]) => `${num(x)} ${num(-y)}`).join('L') + 'Z').join('');
}

export function writeSvg(layers, title) {
  let minX = Infinity, minY = Infinity, maxX = -Infinity, maxY = -Infinity;
  for (const { shape } of layers) {
    const b = shape.bounds();
    minX = Math.min(minX, b.min[0]);
    minY = Math.min(minY, b.min[1]);
    maxX = Math.max(maxX, b.max[0]);
    maxY = Math.max(maxY, b.max[1]);
  }
  const w = maxX - minX;
  const h = maxY - minY;
  const text = [
    '<?xml version="1.0" encoding="UTF-8"?>\n',
    `<svg xmlns="http://www.w3.org/2000/svg" width="${num(w)}mm" height="${num(h)}mm" viewBox="${num(minX)} ${num(-maxY)} ${num(w)} ${num(h)}">`,
    `<title>${String(title).replace(/&/g, '&amp;').replace(/</g, '&lt;')}</title>`,
    ...layers.map(({ color, shape }) => `<path fill="${color}" fill-rule="nonzero" d="${pathOf(shape)}"/>`),
    '</svg>\n',
  ].join('');
  return new TextEncoder().encode(text);
}
