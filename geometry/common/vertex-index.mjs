// Corners welded by their exact coordinates, as the meshes handed to the solid library need them:
// `at(x, y, z)` answers the point's index, appending it to `points` (x, y, z after each other) the
// first time it is met.
//
// An open-addressed table over the coordinates' own bits: a wall of a hundred thousand corners
// is met several times over, and a text key for every look-up cost more than the mesh around it.
// Equal numbers are one corner, so 0 and -0 are too (as their texts were).
export function vertexIndex() {
  const points = [];
  let size = 1 << 12;
  let slots = new Int32Array(size).fill(-1);
  const bits = new Float64Array(1);
  const words = new Uint32Array(bits.buffer);
  const mix = (h, v) => {
    bits[0] = v + 0;
    h = Math.imul(h ^ words[0], 0x9e3779b1);
    h = Math.imul(h ^ words[1], 0x85ebca77);
    return h ^ (h >>> 15);
  };
  const hash = (x, y, z) => {
    const h = Math.imul(mix(mix(mix(0x2545f491, x), y), z), 0x7feb352d);
    return h ^ (h >>> 16);
  };
  const grow = () => {
    size *= 2;
    slots = new Int32Array(size).fill(-1);
    for (let k = 0; k < points.length / 3; k += 1) {
      let s = hash(points[3 * k], points[3 * k + 1], points[3 * k + 2]) & (size - 1);
      while (slots[s] !== -1) s = (s + 1) & (size - 1);
      slots[s] = k;
    }
  };
  return {
    points,
    at(x, y, z) {
      let s = hash(x, y, z) & (size - 1);
      for (;;) {
        const k = slots[s];
        if (k === -1) break;
        if (points[3 * k] === x && points[3 * k + 1] === y && points[3 * k + 2] === z) return k;
        s = (s + 1) & (size - 1);
      }
      const k = points.length / 3;
      slots[s] = k;
      points.push(x, y, z);
      if (2 * (k + 1) > size) grow();
      return k;
    },
  };
}
