// A solid's mesh as the parts of a build result carry it: nine floats per triangle, in
// millimetres. Kept apart from the modes, so that the bevel, the import and the dish wall can
// remake a part's triangles without reaching up into the module that calls them.

// A triangle two of whose corners fall on one float is dropped: its two real edges pair with each
// other, so the mesh stays closed, and the slicers would remove it as a repair.
export function trianglesOf(solid) {
  const { vertProperties: at, triVerts: tri, numProp } = solid.getMesh();
  const out = new Float32Array(tri.length * 3);
  const c = new Float32Array(9);
  let n = 0;
  for (let i = 0; i < tri.length; i += 3) {
    for (let k = 0; k < 3; k += 1) {
      const v = tri[i + k] * numProp;
      c[3 * k] = at[v];
      c[3 * k + 1] = at[v + 1];
      c[3 * k + 2] = at[v + 2];
    }
    const same = (a, b) => c[3 * a] === c[3 * b] && c[3 * a + 1] === c[3 * b + 1] && c[3 * a + 2] === c[3 * b + 2];
    if (same(0, 1) || same(1, 2) || same(0, 2)) continue;
    out.set(c, n);
    n += 9;
  }
  return out.slice(0, n);
}
