// The 3MF's plates: the board alone on the first, the loose pieces (name card, subject cards,
// day labels) packed in rows on plates of their own. Every plate is laid out for the smaller of
// the two beds and centred on it, so that the file prints on either machine and the print-device
// step can take each plate as it is.
export const BED = 256;
const MARGIN = 5;
const GAP = 5;

const LOOSE_NAMES = { 'the-ten': 'Thẻ tên (miếng rời)' };

function extentOf(parts) {
  const lo = [Infinity, Infinity, Infinity];
  const hi = [-Infinity, -Infinity, -Infinity];
  for (const part of parts) {
    const t = part.mesh ? part.mesh.positions : part.triangles;
    for (let i = 0; i < t.length; i += 3) {
      for (let k = 0; k < 3; k++) {
        if (t[i + k] < lo[k]) lo[k] = t[i + k];
        if (t[i + k] > hi[k]) hi[k] = t[i + k];
      }
    }
  }
  return { lo, hi, w: hi[0] - lo[0], d: hi[1] - lo[1] };
}

const looseName = (group) => LOOSE_NAMES[group] ?? (group.startsWith('mon-') ? 'Thẻ môn học' : 'Nhãn ngày');

/// `groups` as the build gives them ({name, loose, parts}). Answers the objects of the 3MF writer,
/// each with its `plate` (from 0) and the `offset` its build item moves it by; the meshes
/// themselves are left where the build made them.
export function plateObjects(groups) {
  const objects = [];
  const pieces = [];
  for (const group of groups) {
    const parts = group.parts.filter((p) => p.triangles.length > 0);
    if (!parts.length) continue;
    const extent = extentOf(parts);
    if (group.loose) {
      pieces.push({ name: looseName(group.name), parts, extent });
      continue;
    }
    const { lo, hi } = extent;
    objects.push({
      name: 'Bảng thời khóa biểu', parts, plate: 0,
      offset: [BED / 2 - (lo[0] + hi[0]) / 2, BED / 2 - (lo[1] + hi[1]) / 2, -lo[2]],
    });
  }

  // Rows from the plate's front edge; a piece that would cross the far edge opens a new plate.
  const plates = [];
  let plate = null;
  let x = 0;
  let y = 0;
  let row = 0;
  for (const piece of pieces) {
    const { w, d } = piece.extent;
    if (plate && x > MARGIN && x + w > BED - MARGIN) {
      x = MARGIN;
      y += row + GAP;
      row = 0;
    }
    if (!plate || (y > MARGIN && y + d > BED - MARGIN)) {
      plates.push((plate = []));
      x = MARGIN;
      y = MARGIN;
      row = 0;
    }
    plate.push({ piece, x, y });
    x += w + GAP;
    row = Math.max(row, d);
  }

  const first = objects.length ? 1 : 0;
  plates.forEach((placed, index) => {
    // The rows start at the margin; centring the plate's whole content evens the margins out.
    let right = -Infinity;
    let back = -Infinity;
    for (const { piece, x: px, y: py } of placed) {
      right = Math.max(right, px + piece.extent.w);
      back = Math.max(back, py + piece.extent.d);
    }
    const cx = (BED - (right - MARGIN)) / 2 - MARGIN;
    const cy = (BED - (back - MARGIN)) / 2 - MARGIN;
    for (const { piece, x: px, y: py } of placed) {
      const { lo } = piece.extent;
      objects.push({
        name: piece.name, parts: piece.parts, plate: first + index,
        offset: [px + cx - lo[0], py + cy - lo[1], -lo[2]],
      });
    }
  });
  return objects;
}
