// The product as an OpenSCAD program: one coloured polyhedron per part, at the part's own
// coordinates, so rendering the program gives back the product. OpenSCAD wants a polyhedron's
// faces clockwise seen from outside, the reverse of the parts' winding.
import { num, productParts, vertexTexts, weld } from './mesh.mjs';

const text = (s) => JSON.stringify(String(s)).replace(/[\u0000-\u001f\u007f]/g, (c) => `\\u${c.charCodeAt(0).toString(16).padStart(4, '0')}`);

function polyhedron(part) {
  const { positions, faces } = weld(part.triangles, part.name);
  const t = vertexTexts(positions);
  const points = [];
  for (let i = 0; i < t.length; i += 3) points.push(`[${t[i]},${t[i + 1]},${t[i + 2]}]`);
  const tris = [];
  for (let i = 0; i < faces.length; i += 3) tris.push(`[${faces[i]},${faces[i + 2]},${faces[i + 1]}]`);
  return `// ${text(part.name)}\ncolor(${text(part.color)})\n  polyhedron(points=[${points.join(',')}],\n    faces=[${tris.join(',')}]);\n`;
}

export function writeScad(product) {
  const parts = productParts(product);
  const m = product.measurements ?? {};
  const size = ['rong', 'cao', 'day'].map((k) => (Number.isFinite(m[k]) ? num(m[k]) : '?')).join(' x ');
  return new TextEncoder().encode(`// Varnok Maker, ${size} mm\n${parts.map(polyhedron).join('')}`);
}
