// The viewer's three.js scene: renderer, camera, orbit controls, lights, grid, part meshes and
// bed plates. The React component drives it; nothing here knows about the toolbar.
import {
  Box3, DirectionalLight, DoubleSide, EdgesGeometry, GridHelper, Group, HemisphereLight, LineBasicMaterial,
  LineSegments, MOUSE, Mesh, MeshBasicMaterial, PerspectiveCamera, PlaneGeometry, Scene, Sphere, TOUCH, Vector3,
  WebGLRenderer,
} from "three";
import { OrbitControls } from "three/addons/controls/OrbitControls.js";
import { FOV, VIEW_DIRECTIONS, fitDistance, gridScale, nearFar, normalise, pixelRatio, plateWidth } from "./viewer-math.js";
import { applyStyles, disposeMesh, syncMeshes } from "./viewer-meshes.js";

export function hasWebGL(doc = globalThis.document) {
  try {
    const canvas = doc.createElement("canvas");
    return !!(canvas.getContext("webgl2") || canvas.getContext("webgl"));
  } catch {
    return false;
  }
}

const defaultRenderer = () => new WebGLRenderer({ antialias: true, alpha: true });

export class ViewerScene {
  // `createRenderer` lets tests stand in for WebGL; it must answer an object shaped like
  // WebGLRenderer (domElement, setPixelRatio, setSize, render, dispose).
  constructor(container, { createRenderer = defaultRenderer, win = globalThis.window } = {}) {
    this.container = container;
    this.win = win;
    this.renderer = createRenderer();
    this.renderer.setClearColor?.(0x000000, 0);
    container.appendChild(this.renderer.domElement);

    this.scene = new Scene();
    this.camera = new PerspectiveCamera(FOV, 1, 0.1, 1000);
    this.camera.up.set(0, 0, 1);
    this.camera.position.set(100, -100, 140);
    this.scene.add(new HemisphereLight(0xffffff, 0x758396, 3));
    const sun = new DirectionalLight(0xffffff, 3);
    sun.position.set(80, -80, 200);
    this.scene.add(sun);

    this.controls = new OrbitControls(this.camera, this.renderer.domElement);
    this.controls.enableDamping = true;
    this.controls.dampingFactor = 0.12;
    this.controls.zoomToCursor = true;
    this.controls.rotateSpeed = 0.7;
    this.controls.screenSpacePanning = true;
    this.setPanMode(false);

    this.grid = new GridHelper(100, 10, 0x94a3b8, 0xcbd5e1);
    this.grid.rotation.x = Math.PI / 2;
    for (const m of [].concat(this.grid.material)) {
      m.transparent = true;
      m.opacity = 0.3;
    }
    this.scene.add(this.grid);

    this.parts = new Group();
    this.scene.add(this.parts);
    this.bed = new Group();
    this.scene.add(this.bed);
    this.sphere = new Sphere(new Vector3(), 1);
    this.hadParts = false;
    this.running = false;
    this.frame = 0;
    // A frame is drawn only when something in view changed: drawing every frame of a still view
    // keeps the page's one thread busy (with software rendering, most of it), and every timer,
    // answer and input of the page then waits behind it.
    this.dirty = true;

    this.onDoubleClick = () => this.fit(null);
    this.renderer.domElement.addEventListener("dblclick", this.onDoubleClick);
    const RO = win?.ResizeObserver;
    if (RO) {
      this.observer = new RO(() => this.resize());
      this.observer.observe(container);
    }
    this.resize();
  }

  resize() {
    this.dirty = true;
    const w = this.container.clientWidth;
    const h = this.container.clientHeight;
    if (!w || !h) return;
    this.renderer.setPixelRatio(pixelRatio(this.win?.devicePixelRatio));
    this.renderer.setSize(w, h);
    this.camera.aspect = w / h;
    this.camera.updateProjectionMatrix();
  }

  setActive(active) {
    if (active && !this.running) {
      this.running = true;
      this.dirty = true;
      const tick = () => {
        if (!this.running) return;
        // The controls answer whether the camera moved (a drag, or its damping running out).
        if (this.controls.update() || this.dirty) {
          this.dirty = false;
          this.updatePlanes();
          this.renderer.render(this.scene, this.camera);
        }
        this.frame = this.win.requestAnimationFrame(tick);
      };
      tick();
    } else if (!active && this.running) {
      this.running = false;
      this.win.cancelAnimationFrame?.(this.frame);
    }
  }

  setPanMode(pan) {
    this.controls.mouseButtons = { LEFT: pan ? MOUSE.PAN : MOUSE.ROTATE, MIDDLE: MOUSE.DOLLY, RIGHT: MOUSE.PAN };
    this.controls.touches = { ONE: pan ? TOUCH.PAN : TOUCH.ROTATE, TWO: TOUCH.DOLLY_PAN };
  }

  setGridVisible(visible) {
    this.dirty = true;
    this.grid.visible = visible;
  }

  // shown: [{part, offset, transparent}] in draw order; bed: {width, depth, plates} or null.
  update(shown, { printLayout = false, bed = null } = {}) {
    this.dirty = true;
    const changed = syncMeshes(this.parts, shown);
    if (changed) {
      for (const mesh of this.parts.children) mesh.position.set(0, 0, 0);
      this.parts.position.set(0, 0, 0);
      this.parts.updateMatrixWorld(true);
      if (shown.length) {
        const box = new Box3().setFromObject(this.parts);
        const size = box.getSize(new Vector3());
        const centre = box.getCenter(new Vector3());
        if (printLayout && bed) this.parts.position.set(-bed.width / 2, -bed.width / 2, -size.z / 2);
        else this.parts.position.set(-centre.x, -centre.y, -centre.z);
        this.grid.position.z = -size.z / 2 - 0.05;
        this.grid.scale.setScalar(gridScale(size.x, size.y));
      }
    }
    applyStyles(this.parts, shown, printLayout);
    this.setBed(bed);
    this.updateSphere();
    if (shown.length && !this.hadParts) {
      this.hadParts = true;
      this.fit("perspective");
    } else if (shown.length && this.fittedRadius && (this.sphere.radius > this.fittedRadius * 2 || this.sphere.radius * 2 < this.fittedRadius)) {
      // A model that grew to twice the framed one or more (a longer text, a larger bed) would run out of
      // the view, one that shrank to half of it (two keycaps left of a full set) would be a speck:
      // frame it again, keeping the direction the user chose.
      this.fit(null);
    }
    return changed;
  }

  // The next parts are another model (another product): they are framed afresh when they come.
  expectNewModel() {
    this.hadParts = false;
  }

  setBed(bed) {
    const key = bed ? `${bed.width}:${bed.depth}:${bed.plates}:${this.grid.position.z}` : "";
    if (key === this.bedKey) return;
    this.bedKey = key;
    for (const child of [...this.bed.children]) {
      this.bed.remove(child);
      child.geometry.dispose();
      child.material.dispose();
    }
    if (!bed) return;
    const w = plateWidth(bed.width);
    for (let i = 0; i < bed.plates; i++) {
      const plane = new PlaneGeometry(w, bed.depth);
      const fill = new Mesh(
        plane,
        new MeshBasicMaterial({ color: 0x64748b, transparent: true, opacity: 0.18, side: DoubleSide, depthWrite: false }),
      );
      const outline = new LineSegments(
        new EdgesGeometry(plane),
        new LineBasicMaterial({ color: 0x64748b, transparent: true, opacity: 0.7 }),
      );
      for (const o of [fill, outline]) {
        o.position.set(i * (w + 20), (bed.depth - w) / 2, this.grid.position.z - 0.1);
        this.bed.add(o);
      }
    }
  }

  bounds() {
    const box = new Box3().setFromObject(this.parts);
    if (this.bed.children.length) box.union(new Box3().setFromObject(this.bed));
    return box;
  }

  updateSphere() {
    const box = this.bounds();
    if (box.isEmpty()) this.sphere.set(new Vector3(), 1);
    else box.getBoundingSphere(this.sphere);
    this.updatePlanes();
  }

  updatePlanes() {
    const d = this.camera.position.distanceTo(this.sphere.center);
    const { near, far } = nearFar(d, this.sphere.radius);
    if (near !== this.camera.near || far !== this.camera.far) {
      this.camera.near = near;
      this.camera.far = far;
      this.camera.updateProjectionMatrix();
    }
  }

  // view: "perspective" | "top" | "front" | "right" | null (keep the current direction).
  fit(view) {
    this.dirty = true;
    const box = this.bounds();
    if (box.isEmpty()) return;
    const centre = box.getCenter(new Vector3());
    const size = box.getSize(new Vector3()).length();
    const direction = view
      ? new Vector3(...normalise(VIEW_DIRECTIONS[view]))
      : this.camera.position.clone().sub(this.controls.target).normalize();
    if (direction.lengthSq() === 0) direction.set(...normalise(VIEW_DIRECTIONS.perspective));
    const distance = fitDistance(size, this.camera.fov, this.camera.aspect);
    this.controls.target.copy(centre);
    this.camera.position.copy(centre).addScaledVector(direction, distance);
    this.controls.minDistance = Math.max(0.1, 0.01 * size);
    this.controls.maxDistance = Math.max(12 * distance, 100);
    this.camera.lookAt(centre);
    this.updateSphere();
    this.fittedRadius = this.sphere.radius;
  }

  zoom(factor) {
    this.dirty = true;
    const offset = this.camera.position.clone().sub(this.controls.target);
    const length = Math.min(this.controls.maxDistance, Math.max(this.controls.minDistance, offset.length() * factor));
    this.camera.position.copy(this.controls.target).addScaledVector(offset.normalize(), length);
    this.updatePlanes();
  }

  // 45 degrees about the vertical through the target.
  rotate() {
    this.dirty = true;
    const offset = this.camera.position.clone().sub(this.controls.target);
    offset.applyAxisAngle(new Vector3(0, 0, 1), Math.PI / 4);
    this.camera.position.copy(this.controls.target).add(offset);
    this.camera.lookAt(this.controls.target);
  }

  dispose() {
    this.setActive(false);
    this.observer?.disconnect();
    this.renderer.domElement.removeEventListener("dblclick", this.onDoubleClick);
    this.controls.dispose();
    for (const mesh of [...this.parts.children]) disposeMesh(mesh);
    this.setBed(null);
    this.grid.geometry.dispose();
    for (const m of [].concat(this.grid.material)) m.dispose();
    this.renderer.dispose();
    this.renderer.forceContextLoss?.();
    this.renderer.domElement.remove();
  }
}

