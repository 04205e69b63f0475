// An imported board template on screen: its own parts lifted onto the bed, the student's name
// added at its place, and the job record that lets the board's 3MF be exported.
import { decodeBase64 } from "../storage/checks.js";

// The name's text geometry comes from three.js, fetched when a board is first shown.
const nameMesh = async (text, size) => (await import("./nameMesh.js")).nameMesh(text, size);

export const NAME_PART = "Tên học sinh";
const LIFT = 4;

function floatsOf(data) {
  const bytes = decodeBase64(data);
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const out = new Float32Array(bytes.byteLength / 4);
  for (let i = 0; i < out.length; i++) out[i] = view.getFloat32(4 * i, true);
  return out;
}

function moved(floats, [dx, dy, dz]) {
  const out = new Float32Array(floats.length);
  for (let i = 0; i < floats.length; i += 3) {
    out[i] = floats[i] + dx;
    out[i + 1] = floats[i + 1] + dy;
    out[i + 2] = floats[i + 2] + dz;
  }
  return out;
}

export async function boardTemplateParts(board, mesh = nameMesh) {
  const parts = board.parts.map((part) => ({ name: part.name, color: board.colors[part.slot], triangles: moved(floatsOf(part.data), [0, 0, LIFT]) }));
  const name = await mesh(board.text, board.textSize);
  if (name.length > 0) {
    const [x, y, z] = board.namePosition;
    parts.push({ name: NAME_PART, color: board.colors[2], triangles: moved(name, [x, y, z + LIFT]) });
  }
  return parts;
}

export const boardTemplateJob = (doc) => ({
  source: "native",
  jobId: crypto.randomUUID(),
  projectId: doc.id,
  revision: doc.revision,
  status: "succeeded",
  formats: ["3mf"],
  measurements: { rong: 212.38, cao: 171.78, day: 8 },
  warnings: [],
});
