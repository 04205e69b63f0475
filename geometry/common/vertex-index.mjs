// Corners welded by their exact coordinates, as the meshes handed to the solid library need them:
// `at(x, y, z)` answers the point's index, appending it to `points` (x, y, z after each other) the
// first time it is met.
export function vertexIndex() {
  const index = new Map();
  const points = [];
  return {
    points,
    at(x, y, z) {
      const key = `${x},${y},${z}`;
      let k = index.get(key);
      if (k === undefined) {
        k = points.length / 3;
        index.set(key, k);
        points.push(x, y, z);
      }
      return k;
    },
  };
}
