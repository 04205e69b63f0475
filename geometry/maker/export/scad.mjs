// The product as an OpenSCAD program. Previewed, it shows one coloured polyhedron per part, at the
// part's own coordinates; rendered, it is the one solid all parts make together, united here with
// the solid library: OpenSCAD's own union of parts that touch or share faces (a colour layer on
// its body) fails on its exact arithmetic or takes minutes, while a single closed polyhedron
// renders as it is. OpenSCAD wants a polyhedron's faces clockwise seen from outside, the reverse
// of the parts' winding.
import { num, productParts, TextOut, vertexTexts, weld } from './mesh.mjs';

// A string literal OpenSCAD reads back as the same text.
const literal = (s) => JSON.stringify(String(s)).replace(/[\u0000-\u001f\u007f]/g, (c) => `\\u${c.charCodeAt(0).toString(16).padStart(4, '0')}`);

function writePolyhedron(out, name, positions, faces, indent) {
  const t = vertexTexts(positions);
  out.text(`${indent}// ${literal(name)}\n`).ascii(`${indent}polyhedron(points=[`);
  for (let i = 0; i < t.length; i += 3) out.ascii(i ? ',[' : '[').ascii(t[i]).ascii(',').ascii(t[i + 1]).ascii(',').ascii(t[i + 2]).ascii(']');
  out.ascii(`],\n${indent}  faces=[`);
  for (let i = 0; i < faces.length; i += 3) out.ascii(i ? ',[' : '[').int(faces[i]).ascii(',').int(faces[i + 2]).ascii(',').int(faces[i + 1]).ascii(']');
  out.ascii(']);\n');
}

// The parts' union as one mesh.
function united(M, welded) {
  const solids = [];
  try {
    for (const { name, positions, faces } of welded) {
      const solid = new M.Manifold(new M.Mesh({ numProp: 3, vertProperties: positions, triVerts: faces }));
      solids.push(solid);
      if (solid.status() !== 'NoError') throw new Error(`Phần "${name}" không phải khối kín nên không xuất được SCAD.`);
    }
    const whole = M.Manifold.union(solids);
    solids.push(whole);
    const mesh = whole.getMesh();
    const positions = new Float32Array(mesh.numVert * 3);
    for (let v = 0; v < mesh.numVert; v += 1) positions.set(mesh.vertProperties.subarray(v * mesh.numProp, v * mesh.numProp + 3), 3 * v);
    return { positions, faces: mesh.triVerts };
  } finally {
    for (const solid of solids) solid.delete();
  }
}

/// `M`: the solid library (manifold-3d), which makes the rendered solid.
export function writeScad(product, M) {
  const parts = productParts(product);
  const m = product.measurements ?? {};
  const size = ['rong', 'cao', 'day'].map((k) => (Number.isFinite(m[k]) ? num(m[k]) : '?')).join(' x ');
  const welded = parts.map((part) => ({ name: part.name, color: part.color, ...weld(part.triangles, part.name) }));
  const whole = united(M, welded);
  const out = new TextOut().ascii(`// Varnok Maker, ${size} mm\nif ($preview) {\n`);
  for (const part of welded) {
    out.ascii(`  color(${literal(part.color)})\n`);
    writePolyhedron(out, part.name, part.positions, part.faces, '  ');
  }
  out.ascii('} else {\n');
  writePolyhedron(out, 'Varnok Maker', whole.positions, whole.faces, '  ');
  out.ascii('}\n');
  return out.bytes().slice();
}
