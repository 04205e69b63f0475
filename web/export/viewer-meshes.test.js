import { Group } from "three";
import { describe, expect, it, vi } from "vitest";
import { box, part } from "./fixture-scenes.js";
import { applyStyles, syncMeshes } from "./viewer-meshes.js";

const entry = (p, extra = {}) => ({ part: p, offset: 0, transparent: false, ...extra });

describe("part meshes", () => {
  it("uploads nothing for unchanged values, overwrites changed ones in place, replaces on a new length", () => {
    const group = new Group();
    const a = part("a", "#112233", box([0, 0, 0], [1, 1, 1]));
    expect(syncMeshes(group, [entry(a)])).toBe(true);
    const attribute = group.children[0].geometry.getAttribute("position");
    const version = attribute.version;

    expect(syncMeshes(group, [entry({ ...a, triangles: Float32Array.from(a.triangles) })])).toBe(false);
    expect(group.children[0].geometry.getAttribute("position")).toBe(attribute);
    expect(attribute.version).toBe(version);

    // 0.1 is not a float; the comparison is against the value the buffer can hold.
    const moved = part("a", "#112233", box([0.1, 0, 0], [1, 1, 1]));
    expect(syncMeshes(group, [entry(moved)])).toBe(true);
    expect(group.children[0].geometry.getAttribute("position")).toBe(attribute);
    expect(attribute.version).toBe(version + 1);
    expect(syncMeshes(group, [entry(moved)])).toBe(false);

    const bigger = part("a", "#112233", [...box([0, 0, 0], [1, 1, 1]), ...box([3, 0, 0], [1, 1, 1])]);
    expect(syncMeshes(group, [entry(bigger)])).toBe(true);
    expect(group.children[0].geometry.getAttribute("position")).not.toBe(attribute);
    expect(group.children[0].geometry.boundingBox.max.x).toBe(4);
  });

  it("releases the meshes of removed parts", () => {
    const group = new Group();
    syncMeshes(group, [entry(part("a", "#112233", box([0, 0, 0], [1, 1, 1]))), entry(part("b", "#112233", box([2, 0, 0], [1, 1, 1])))]);
    const gone = group.children[1];
    const geometry = vi.spyOn(gone.geometry, "dispose");
    const material = vi.spyOn(gone.material, "dispose");
    expect(syncMeshes(group, [entry(part("a", "#112233", box([0, 0, 0], [1, 1, 1])))])).toBe(true);
    expect(group.children).toHaveLength(1);
    expect(geometry).toHaveBeenCalled();
    expect(material).toHaveBeenCalled();
  });

  it("names each mesh and draws a part without colour in #e8784c", () => {
    const group = new Group();
    syncMeshes(group, [entry(part("De", undefined, box([0, 0, 0], [1, 1, 1])))]);
    expect(group.children[0].name).toBe("De");
    expect(group.children[0].material.color.getHexString()).toBe("e8784c");
    expect(group.children[0].material).toMatchObject({ roughness: 0.6, flatShading: true });
  });

  it("raises parts by their offsets and draws see-through parts double-sided, except in print layout", () => {
    const group = new Group();
    const shown = [entry(part("a", "#112233", box([0, 0, 0], [1, 1, 1])), { offset: 4, transparent: true })];
    syncMeshes(group, shown);
    applyStyles(group, shown, false);
    const mesh = group.children[0];
    expect(mesh.position.z).toBe(4);
    expect(mesh.material).toMatchObject({ opacity: 0.3, transparent: true, depthWrite: false, side: 2 });
    applyStyles(group, shown, true);
    expect(mesh.position.z).toBe(0);
  });
});
