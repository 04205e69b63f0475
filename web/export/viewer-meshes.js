// Keeps one mesh per shown part in a group, reusing buffers: a part whose triangles are unchanged
// uploads nothing, one whose values changed is overwritten in place, and only a change of length
// allocates. Workspaces rebuild on every edit, so this is what keeps dragging a slider smooth.
import { BufferAttribute, BufferGeometry, Color, DoubleSide, DynamicDrawUsage, FrontSide, Mesh, MeshStandardMaterial } from "three";
import { DEFAULT_COLOR } from "./viewer-math.js";

export function disposeMesh(mesh) {
  mesh.geometry.dispose();
  mesh.material.dispose();
}

function sameValues(array, values) {
  if (array.length !== values.length) return false;
  for (let i = 0; i < values.length; i++) if (array[i] !== Math.fround(values[i])) return false;
  return true;
}

// Updates `group` to hold one mesh per entry of `shown` ({part, offset, transparent});
// answers whether any geometry changed.
export function syncMeshes(group, shown) {
  let changed = false;
  while (group.children.length > shown.length) {
    const mesh = group.children[group.children.length - 1];
    group.remove(mesh);
    disposeMesh(mesh);
    changed = true;
  }
  while (group.children.length < shown.length) {
    const material = new MeshStandardMaterial({ roughness: 0.6, side: FrontSide, flatShading: true });
    group.add(new Mesh(new BufferGeometry(), material));
    changed = true;
  }
  shown.forEach(({ part }, i) => {
    const mesh = group.children[i];
    mesh.name = part.name ?? "";
    mesh.material.color = new Color(part.color || DEFAULT_COLOR);
    const values = part.triangles;
    const current = mesh.geometry.getAttribute("position");
    if (current && sameValues(current.array, values)) return;
    if (current && current.array.length === values.length) {
      current.array.set(values);
      current.needsUpdate = true;
    } else {
      const attribute = new BufferAttribute(new Float32Array(values), 3);
      attribute.setUsage(DynamicDrawUsage);
      mesh.geometry.setAttribute("position", attribute);
    }
    mesh.geometry.computeBoundingBox();
    mesh.geometry.computeBoundingSphere();
    changed = true;
  });
  return changed;
}

// Offsets and see-through drawing; print-layout mode lays everything flat on the bed.
export function applyStyles(group, shown, printLayout) {
  shown.forEach(({ offset, transparent }, i) => {
    const mesh = group.children[i];
    mesh.position.set(0, 0, printLayout ? 0 : offset ?? 0);
    const m = mesh.material;
    const wanted = transparent ? { side: DoubleSide, opacity: 0.3, transparent: true, depthWrite: false } : { side: FrontSide, opacity: 1, transparent: false, depthWrite: true };
    if (m.side !== wanted.side || m.transparent !== wanted.transparent) m.needsUpdate = true;
    Object.assign(m, wanted);
  });
}
