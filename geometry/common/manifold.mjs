// The solid-modelling kernel for the geometry scripts: manifold-3d compiled from the bytes the
// host hands in as "__manifold.wasm", and a per-build arena that frees every kernel object a build
// made. Kernel objects live in WebAssembly memory, which JavaScript's collector never sees; a
// session runs build after build, so whatever one build leaves behind would pile up.
import Module from 'manifold-3d';

let kernel = null;
// A set: an object handed back by two tracked calls (a member that answers its own receiver, or
// one wrapped call made inside another) is still deleted once.
const arena = new Set();

const manifoldStatics = ['cube', 'cylinder', 'sphere', 'tetrahedron', 'extrude', 'revolve', 'compose', 'union',
  'difference', 'intersection', 'ofMesh', 'hull', 'levelSet', 'smooth'];
const manifoldMembers = ['add', 'subtract', 'intersect', 'decompose', 'warp', 'transform', 'translate', 'rotate',
  'scale', 'mirror', 'simplify', 'asOriginal', 'trimByPlane', 'split', 'splitByPlane', 'slice', 'project', 'hull',
  'refine', 'setTolerance', 'setProperties', 'calculateNormals'];
const sectionStatics = ['square', 'circle', 'union', 'difference', 'intersection', 'compose', 'ofPolygons', 'hull'];
const sectionMembers = ['add', 'subtract', 'intersect', 'rectClip', 'decompose', 'transform', 'translate', 'rotate',
  'scale', 'mirror', 'simplify', 'offset', 'hull', 'extrude', 'revolve'];

function track(value) {
  if (Array.isArray(value)) value.forEach(track);
  else if (value && typeof value.delete === 'function') arena.add(value);
  return value;
}

// The prototype the library's objects really carry. The module's `Manifold` and `CrossSection`
// are wrapper functions whose own `prototype` only inherits from the classes' prototypes, so a
// member wrapped there is never reached by an object the library makes.
function instancePrototype(make) {
  const probe = make();
  const prototype = Object.getPrototypeOf(probe);
  probe.delete();
  return prototype;
}

// The library's own extrusion hands the kernel a copy of the outline (`_ToPolygons`) that it never
// deletes, and with `center` leaves the uncentred solid behind too: both stay in the heap until
// JavaScript's collector happens to finalize them, which a build's wasm memory does not wait for.
function extrudeFreeingItsOutline(wasm) {
  return function extrude(height, nDivisions = 0, twistDegrees = 0, scaleTop = [1, 1], center = false) {
    const top = Array.isArray(scaleTop) ? { x: scaleTop[0], y: scaleTop[1] }
      : typeof scaleTop === 'number' ? { x: scaleTop, y: scaleTop } : scaleTop;
    const outline = this._ToPolygons();
    let solid;
    try {
      solid = wasm._Extrude(outline, height, nDivisions, twistDegrees, top);
    } finally {
      outline.delete();
    }
    if (!center) return solid;
    try {
      return solid.translate([0, 0, -height / 2]);
    } finally {
      solid.delete();
    }
  };
}

function wrap(owner, names) {
  for (const name of names) {
    const original = owner[name];
    if (typeof original !== 'function') continue;
    owner[name] = function tracked(...args) {
      return track(original.apply(this, args));
    };
  }
}

/// Loads the kernel once per session. The WebAssembly module is compiled and instantiated
/// synchronously: an asynchronous instantiation never settles on the host's job thread.
export async function loadKernel(bytes) {
  if (kernel) return kernel;
  if (!ArrayBuffer.isView(bytes) || bytes.byteLength === 0) throw new Error('Thiếu mô-đun hình học __manifold.wasm.');
  const wasm = await Module({
    instantiateWasm(imports, receive) {
      const module = new WebAssembly.Module(bytes);
      const instance = new WebAssembly.Instance(module, imports);
      receive(instance, module);
      return instance.exports;
    },
  });
  wasm.setup();
  const solidPrototype = instancePrototype(() => wasm.Manifold.cube(1));
  const sectionPrototype = instancePrototype(() => wasm.CrossSection.square(1));
  sectionPrototype.extrude = extrudeFreeingItsOutline(wasm);
  wrap(wasm.Manifold, manifoldStatics);
  wrap(solidPrototype, manifoldMembers);
  wrap(wasm.CrossSection, sectionStatics);
  wrap(sectionPrototype, sectionMembers);
  kernel = {
    Manifold: wasm.Manifold,
    CrossSection: wasm.CrossSection,
    Mesh: wasm.Mesh,
    /// A cross section from polygons (each a list of [x, y]), owned by the arena.
    section: (polygons, fillRule = 'Positive') => track(new wasm.CrossSection(polygons, fillRule)),
    /// A solid from a kernel mesh, owned by the arena.
    solid: (mesh) => track(new wasm.Manifold(mesh)),
  };
  return kernel;
}

/// Forgets the kernel (after a trap in it); the next load brings up a new one. What the arena holds
/// belongs to the old one, which may be left half updated by the trap: it is let go, not deleted.
export function dropKernel() {
  kernel = null;
  arena.clear();
}

/// Frees every kernel object made since the last call. Results that outlive a build must already
/// be plain JavaScript data (arrays of numbers).
export function releaseArena() {
  const made = [...arena];
  arena.clear();
  for (const value of made) {
    try {
      value.delete();
    } catch {
      // an object the kernel already let go of
    }
  }
}
