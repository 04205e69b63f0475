// A stand-in for WebGLRenderer in page tests, which run without WebGL.
export function fakeRenderer() {
  return {
    domElement: document.createElement("canvas"),
    ratio: null,
    size: null,
    renders: 0,
    disposed: false,
    setPixelRatio(r) { this.ratio = r; },
    setSize(w, h) { this.size = [w, h]; },
    setClearColor() {},
    render() { this.renders += 1; },
    dispose() { this.disposed = true; },
  };
}
