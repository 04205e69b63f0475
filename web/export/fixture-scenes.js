// Small closed scenes shared by the page tests, the slicer checks and the end-to-end viewer test.
// Every box is watertight with outward-facing triangles.

export function box([x0, y0, z0], [w, d, h]) {
  const x1 = x0 + w, y1 = y0 + d, z1 = z0 + h;
  const v = [
    [x0, y0, z0], [x1, y0, z0], [x1, y1, z0], [x0, y1, z0],
    [x0, y0, z1], [x1, y0, z1], [x1, y1, z1], [x0, y1, z1],
  ];
  const faces = [
    [0, 2, 1], [0, 3, 2], [4, 5, 6], [4, 6, 7], [0, 1, 5], [0, 5, 4],
    [1, 2, 6], [1, 6, 5], [2, 3, 7], [2, 7, 6], [3, 0, 4], [3, 4, 7],
  ];
  return faces.flatMap((f) => f.flatMap((i) => v[i]));
}

export const part = (name, color, triangles, extra = {}) => ({ name, color, triangles, ...extra });

// A key ring: a plate with a raised letter block and a separate tag, two colours, one assembly each.
export const scenes = {
  onePart: {
    parts: [part("De", "#e8784c", box([0, 0, 0], [40, 30, 4]))],
  },
  multiPart: {
    parts: [
      part("De", "#2563eb", box([0, 0, 0], [50, 20, 3]), { assembly: "a" }),
      part("Chu-de", "#FACC15", box([5, 5, 3], [40, 10, 2]), { assembly: "a" }),
      part("Moc-treo", "#2563EB", box([60, 0, 0], [12, 12, 3]), { assembly: "b" }),
    ],
  },
};

export function objectsOnPlates(plates) {
  return plates.map((plate, i) => ({
    name: `Cụm ${i + 1}`,
    plate,
    parts: [part(`Khoi-${i + 1}`, i % 2 ? "#22c55e" : "#e8784c", box([10 + 30 * i, 10, 0], [20, 20, 5]))],
  }));
}
