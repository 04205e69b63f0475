// Binary STL of the parts' meshes, one after the other: an 80-byte header, the triangle count,
// then per triangle its normal, three corners as little-endian 32-bit floats and a zero
// attribute word.
export function writeStl(meshes) {
  const count = meshes.reduce((n, mesh) => n + mesh.triVerts.length / 3, 0);
  const out = new Uint8Array(84 + 50 * count);
  const view = new DataView(out.buffer);
  const header = 'Varnok text product';
  for (let i = 0; i < header.length; i += 1) out[i] = header.charCodeAt(i);
  view.setUint32(80, count, true);
  let o = 84;
  for (const { vertProperties: v, triVerts: t, numProp } of meshes) o = writeTriangles(view, o, v, t, numProp);
  return out;
}

function writeTriangles(view, start, v, t, numProp) {
  let o = start;
  for (let k = 0; k < t.length / 3; k += 1) {
    const p = [0, 1, 2].map((j) => {
      const i = t[3 * k + j] * numProp;
      // The normal from the corners as they are stored, so a sliver's normal agrees with them.
      return [Math.fround(v[i]), Math.fround(v[i + 1]), Math.fround(v[i + 2])];
    });
    const ux = p[1][0] - p[0][0], uy = p[1][1] - p[0][1], uz = p[1][2] - p[0][2];
    const wx = p[2][0] - p[0][0], wy = p[2][1] - p[0][1], wz = p[2][2] - p[0][2];
    let nx = uy * wz - uz * wy, ny = uz * wx - ux * wz, nz = ux * wy - uy * wx;
    const len = Math.hypot(nx, ny, nz) || 1;
    nx /= len; ny /= len; nz /= len;
    for (const value of [nx, ny, nz, ...p[0], ...p[1], ...p[2]]) {
      view.setFloat32(o, value, true);
      o += 4;
    }
    view.setUint16(o, 0, true);
    o += 2;
  }
  return o;
}
