// The student's name of an imported board as text geometry: at most 55 mm wide, 1 mm deep,
// centred in x and y, as the triangle corners of 32-bit floats, nine per triangle.
import { Font } from "three/examples/jsm/loaders/FontLoader.js";
import { TextGeometry } from "three/examples/jsm/geometries/TextGeometry.js";

const MAX_WIDTH = 55;
let font = null;

async function nameFont() {
  font ??= new Font((await import("varnok:name-typeface")).default);
  return font;
}

export async function nameMesh(text, size) {
  const name = String(text ?? "").trim();
  if (name === "") return new Float32Array(0);
  const face = await nameFont();
  for (const ch of name) {
    if (!Object.hasOwn(face.data.glyphs, ch)) throw new Error(`Font chưa hỗ trợ ký tự: ${ch}`);
  }
  const geometry = new TextGeometry(name, { font: face, size, depth: 1, curveSegments: 5, bevelEnabled: false });
  geometry.computeBoundingBox();
  const box = geometry.boundingBox;
  geometry.translate(-(box.min.x + box.max.x) / 2, -(box.min.y + box.max.y) / 2, 0);
  const scale = Math.min(1, MAX_WIDTH / Math.max(1, box.max.x - box.min.x));
  geometry.scale(scale, scale, 1);
  const flat = geometry.index ? geometry.toNonIndexed() : geometry;
  const corners = Float32Array.from(flat.getAttribute("position").array);
  geometry.dispose();
  return corners;
}
