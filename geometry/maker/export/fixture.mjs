// Small products for the writers' tests, built from straight prisms so every expected number is
// known: a plate with a square hole and a coloured block standing on it.

// A prism from z0 to z1 over a convex outline (counter-clockwise from above), optionally with a
// hole of as many corners, each joined to the outline corner of the same number.
export function prism(outline, hole, z0, z1) {
  const t = [];
  const tri = (a, b, c) => t.push(...a, ...b, ...c);
  const B = ([x, y]) => [x, y, z0];
  const T = ([x, y]) => [x, y, z1];
  const n = outline.length;
  if (!hole) {
    for (let i = 1; i < n - 1; i += 1) {
      tri(T(outline[0]), T(outline[i]), T(outline[i + 1]));
      tri(B(outline[0]), B(outline[i + 1]), B(outline[i]));
    }
  } else {
    for (let i = 0; i < n; i += 1) {
      const j = (i + 1) % n;
      tri(T(outline[i]), T(outline[j]), T(hole[j]));
      tri(T(outline[i]), T(hole[j]), T(hole[i]));
      tri(B(outline[i]), B(hole[j]), B(outline[j]));
      tri(B(outline[i]), B(hole[i]), B(hole[j]));
    }
  }
  const wall = (ring, outward) => {
    for (let i = 0; i < ring.length; i += 1) {
      const a = ring[i];
      const b = ring[(i + 1) % ring.length];
      if (outward) { tri(B(a), B(b), T(b)); tri(B(a), T(b), T(a)); } else { tri(B(a), T(b), B(b)); tri(B(a), T(a), T(b)); }
    }
  };
  wall(outline, true);
  if (hole) wall(hole, false);
  return Float32Array.from(t);
}

export const rect = (x0, y0, x1, y1) => [[x0, y0], [x1, y0], [x1, y1], [x0, y1]];

// Off-grid numbers on purpose: 9.9 and 3.3 have no exact float and 20/3 needs eight digits, so
// the files must write the shortest text that reads back to the same float32.
export const HOLE = rect(-8.1, -1.5, -5.1, 1.5);
export const plateWithBlock = () => ({
  parts: [
    { name: 'Đế', color: '#ffffff', role: 'base', triangles: prism(rect(-10.1, -6, 9.9, 6), HOLE, 0, 2) },
    { name: 'Màu 1 <đỏ>', color: '#D62828', role: null, triangles: prism(rect(-3.3, -3, 20 / 3, 3.3), null, 2, 3.2) },
  ],
  measurements: { rong: 20, cao: 12, day: 3.2 },
  warnings: [],
});
