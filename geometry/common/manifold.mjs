// The solid-modelling kernel for the geometry scripts: manifold-3d compiled from the bytes the
// host hands in as "__manifold.wasm", and a per-build arena that frees every kernel object a build
// made. Kernel objects live in WebAssembly memory, which JavaScript's collector never sees; a
// session runs build after build, so whatever one build leaves behind would pile up.
import Module from 'manifold-3d';

let kernel = null;
const arena = [];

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
  else if (value && typeof value.delete === 'function') arena.push(value);
  return value;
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
  wrap(wasm.Manifold, manifoldStatics);
  wrap(wasm.Manifold.prototype, manifoldMembers);
  wrap(wasm.CrossSection, sectionStatics);
  wrap(wasm.CrossSection.prototype, sectionMembers);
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

/// Frees every kernel object made since the last call. Results that outlive a build must already
/// be plain JavaScript data (arrays of numbers).
export function releaseArena() {
  for (const value of arena.splice(0)) {
    try {
      value.delete();
    } catch {
      // an object the kernel already let go of
    }
  }
}
