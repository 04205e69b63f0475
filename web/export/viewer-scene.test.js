// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";
import { box, part } from "./fixture-scenes.js";
import { ViewerScene } from "./viewer-scene.js";
import { nearFar, fitDistance } from "./viewer-math.js";
import { fakeRenderer } from "./viewer-test-renderer.js";

function makeScene({ dpr = 1 } = {}) {
  const renderer = fakeRenderer();
  const container = document.createElement("div");
  Object.defineProperty(container, "clientWidth", { value: 800 });
  Object.defineProperty(container, "clientHeight", { value: 400 });
  const win = { devicePixelRatio: dpr, requestAnimationFrame: () => 1, cancelAnimationFrame: () => {} };
  return { scene: new ViewerScene(container, { createRenderer: () => renderer, win }), renderer, container };
}

const shown = (...parts) => parts.map((p) => ({ part: p, offset: 0, transparent: false }));

describe("the viewer scene", () => {
  it("renders at a pixel ratio of at most 2 and sizes to its container", () => {
    const { scene, renderer } = makeScene({ dpr: 3 });
    expect(renderer.ratio).toBe(2);
    expect(renderer.size).toEqual([800, 400]);
    expect(scene.camera.aspect).toBe(2);
  });

  it("shows the first parts in the perspective view and keeps the user's camera afterwards", () => {
    const { scene } = makeScene();
    scene.update(shown(part("a", "#112233", box([0, 0, 0], [20, 20, 20]))));
    const dir = scene.camera.position.clone().sub(scene.controls.target).normalize();
    const want = [1, -1, 1.4].map((v) => v / Math.hypot(1, 1, 1.4));
    dir.toArray().forEach((v, i) => expect(v).toBeCloseTo(want[i], 6));
    // Centred on the origin, fitted at the computed distance.
    expect(scene.controls.target.length()).toBeCloseTo(0, 6);
    const size = Math.hypot(20, 20, 20);
    expect(scene.camera.position.length()).toBeCloseTo(fitDistance(size, 35, 2), 6);

    scene.camera.position.set(0, -300, 10);
    scene.update(shown(part("a", "#112233", box([0, 0, 0], [40, 20, 20]))));
    expect(scene.camera.position.toArray()).toEqual([0, -300, 10]);
  });

  it("frames a model again, in the user's direction, once it grew to twice the framed size", () => {
    const { scene } = makeScene();
    scene.update(shown(part("a", "#112233", box([0, 0, 0], [20, 20, 20]))));
    scene.camera.position.set(0, -300, 10);
    const dir = scene.camera.position.clone().sub(scene.controls.target).normalize();
    scene.update(shown(part("a", "#112233", box([0, 0, 0], [200, 20, 20]))));
    const size = Math.hypot(200, 20, 20);
    expect(scene.camera.position.distanceTo(scene.controls.target)).toBeCloseTo(fitDistance(size, 35, 2), 6);
    const now = scene.camera.position.clone().sub(scene.controls.target).normalize();
    now.toArray().forEach((v, i) => expect(v).toBeCloseTo(dir.toArray()[i], 6));
  });

  it.each([
    ["shrank to less than half the framed size", [[0, 0, 0], [200, 200, 20]], [[90, 90, 0], [20, 20, 20]], false],
    ["is another model, whatever its size", [[0, 0, 0], [20, 20, 20]], [[0, 0, 0], [30, 20, 20]], true],
  ])("frames a model again once it %s", (_, first, second, newModel) => {
    const { scene } = makeScene();
    scene.update(shown(part("a", "#112233", box(...first))));
    scene.camera.position.set(0, -3000, 10);
    if (newModel) scene.expectNewModel();
    scene.update(shown(part("a", "#112233", box(...second))));
    expect(scene.camera.position.distanceTo(scene.controls.target)).toBeCloseTo(fitDistance(Math.hypot(...second[1]), 35, 2), 6);
  });

  it("keeps near and far planes around the shown parts", () => {
    const { scene } = makeScene();
    scene.update(shown(part("a", "#112233", box([0, 0, 0], [20, 20, 20]))));
    const d = scene.camera.position.distanceTo(scene.sphere.center);
    expect({ near: scene.camera.near, far: scene.camera.far }).toEqual(nearFar(d, scene.sphere.radius));
    expect(nearFar(1000, 10)).toEqual({ near: 10, far: 1030 });
    expect(nearFar(10, 100)).toEqual({ near: 0.02, far: 310 }); // inside the sphere
    expect(nearFar(1, 0)).toEqual({ near: 0.02, far: 100 });
  });

  it("stands three plates left to right, 20 mm apart, under bed-placed parts", () => {
    const { scene } = makeScene();
    scene.update(shown(part("a", "#112233", box([5, 5, 0], [20, 20, 10]))), {
      printLayout: true,
      bed: { width: 256, depth: 256, plates: 3 },
    });
    const fills = scene.bed.children.filter((c) => c.isMesh);
    expect(fills.map((m) => [m.position.x, m.position.y])).toEqual([[0, 0], [276, 0], [552, 0]]);
    expect(fills[0].position.z).toBeCloseTo(scene.grid.position.z - 0.1, 9);
    expect(scene.parts.position.toArray()).toEqual([-128, -128, -5]);
  });

  it("centres a plate of unequal sides on the bed coordinates", () => {
    const { scene } = makeScene();
    scene.update(shown(part("a", "#112233", box([0, 0, 0], [20, 20, 10]))), {
      printLayout: true,
      bed: { width: 250, depth: 210, plates: 1 },
    });
    const [fill] = scene.bed.children;
    expect(fill.position.y).toBe(-20);
    fill.geometry.computeBoundingBox();
    expect(fill.geometry.boundingBox.max.toArray().slice(0, 2)).toEqual([125, 105]);
  });

  it("zooms within limits, turns 45 degrees and releases everything", () => {
    const { scene, renderer, container } = makeScene();
    scene.update(shown(part("a", "#112233", box([0, 0, 0], [20, 20, 20]))));
    const before = scene.camera.position.distanceTo(scene.controls.target);
    scene.zoom(0.8);
    expect(scene.camera.position.distanceTo(scene.controls.target)).toBeCloseTo(before * 0.8, 6);
    for (let i = 0; i < 200; i++) scene.zoom(0.8);
    expect(scene.camera.position.distanceTo(scene.controls.target)).toBeCloseTo(scene.controls.minDistance, 6);
    const a = Math.atan2(scene.camera.position.y, scene.camera.position.x);
    scene.rotate();
    expect(Math.atan2(scene.camera.position.y, scene.camera.position.x) - a).toBeCloseTo(Math.PI / 4, 6);
    scene.dispose();
    expect(renderer.disposed).toBe(true);
    expect(container.querySelector("canvas")).toBeNull();
  });
  it("draws a frame only after a change in view, and while the camera still moves", () => {
    const frames = [];
    const renderer = fakeRenderer();
    const container = document.createElement("div");
    Object.defineProperty(container, "clientWidth", { value: 800 });
    Object.defineProperty(container, "clientHeight", { value: 400 });
    const win = { devicePixelRatio: 1, requestAnimationFrame: (f) => frames.push(f), cancelAnimationFrame: () => {} };
    const scene = new ViewerScene(container, { createRenderer: () => renderer, win });
    const next = (n = 1) => {
      for (let i = 0; i < n; i++) frames.shift()();
    };
    scene.setActive(true);
    expect(renderer.renders).toBe(1);
    next(5);
    expect(renderer.renders).toBe(1); // a still view is not drawn again
    scene.update(shown(part("a", "#112233", box([0, 0, 0], [20, 20, 20]))));
    next();
    expect(renderer.renders).toBe(2);
    for (const change of [() => scene.setGridVisible(false), () => scene.zoom(0.8), () => scene.rotate(), () => scene.resize()]) {
      const before = renderer.renders;
      change();
      next(3);
      expect(renderer.renders).toBe(before + 1);
    }
    // A moved camera is drawn frame after frame until the controls' damping has settled it.
    scene.camera.position.x += 30;
    next(3);
    expect(renderer.renders).toBeGreaterThan(6);
  });
});
