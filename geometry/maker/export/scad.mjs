// The product as an OpenSCAD program: one coloured polyhedron per part, at the part's own
// coordinates, so rendering the program gives back the product. OpenSCAD wants a polyhedron's
// faces clockwise seen from outside, the reverse of the parts' winding.
import { num, productParts, TextOut, vertexTexts, weld } from './mesh.mjs';

// A string literal OpenSCAD reads back as the same text.
const literal = (s) => JSON.stringify(String(s)).replace(/[\u0000-\u001f\u007f]/g, (c) => `\\u${c.charCodeAt(0).toString(16).padStart(4, '0')}`);

function writePolyhedron(out, part) {
  const { positions, faces } = weld(part.triangles, part.name);
  const t = vertexTexts(positions);
  out.text(`// ${literal(part.name)}\n`).ascii(`color(${literal(part.color)})\n  polyhedron(points=[`);
  for (let i = 0; i < t.length; i += 3) out.ascii(i ? ',[' : '[').ascii(t[i]).ascii(',').ascii(t[i + 1]).ascii(',').ascii(t[i + 2]).ascii(']');
  out.ascii('],\n    faces=[');
  for (let i = 0; i < faces.length; i += 3) out.ascii(i ? ',[' : '[').int(faces[i]).ascii(',').int(faces[i + 2]).ascii(',').int(faces[i + 1]).ascii(']');
  out.ascii(']);\n');
}

export function writeScad(product) {
  const parts = productParts(product);
  const m = product.measurements ?? {};
  const size = ['rong', 'cao', 'day'].map((k) => (Number.isFinite(m[k]) ? num(m[k]) : '?')).join(' x ');
  const out = new TextOut().ascii(`// Varnok Maker, ${size} mm\n`);
  for (const part of parts) writePolyhedron(out, part);
  return out.bytes().slice();
}
