// manifold-3d brought up from the WebAssembly bytes that the script host hands in as
// "__manifold.wasm". The module is compiled and instantiated synchronously: asynchronous
// instantiation never settles on a job thread without a run loop.
import Module from 'manifold-3d';

const WASM_NAME = '__manifold.wasm';
let loading = null;

export function loadManifold() {
  loading ??= (async () => {
    const bytes = globalThis.__kvr_font_bytes?.[WASM_NAME];
    if (!(bytes instanceof Uint8Array) || bytes.length === 0) {
      throw new Error('Thiếu thư viện dựng hình ' + WASM_NAME + '.');
    }
    const wasm = await Module({
      instantiateWasm(imports, receive) {
        const module = new WebAssembly.Module(bytes);
        const instance = new WebAssembly.Instance(module, imports);
        receive(instance, module);
        return instance.exports;
      },
    });
    wasm.setup();
    return wasm;
  })();
  // A failed load is not remembered: the next build may bring the bytes.
  return loading.catch((e) => {
    loading = null;
    throw e;
  });
}

/// Forgets the instance (after a trap in it); the next load brings up a new one. Objects made by
/// the old instance stay usable with it, and it lives as long as they do.
export function dropManifold() {
  loading = null;
}

// Every object the library makes lives in its heap until deleted. A build registers what it
// makes here and frees all of it at the end, except what it hands on.
export class Arena {
  constructor() {
    this.items = [];
  }
  t(object) {
    this.items.push(object);
    return object;
  }
  free(keep = []) {
    const kept = new Set(keep);
    for (const item of this.items) if (!kept.has(item)) item.delete();
    this.items = [...kept];
  }
}
