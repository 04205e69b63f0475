// The viewer's scene module carries three.js, by far the largest part of the page. It is fetched
// the first time a viewer is shown, not with the page: the launcher never needs it, and a hidden
// workspace's viewer waits until its workspace is opened.
let loading = null;
let loaded = null;

// Resolves to the scene module ({ViewerScene, hasWebGL}); a failed fetch may be tried again.
export function loadViewerScene() {
  loading ??= import("./viewer-scene.js").then(
    (module) => (loaded = module),
    (error) => {
      loading = null;
      throw error;
    },
  );
  return loading;
}

// The module once it has arrived, else null: a viewer opened later makes its scene at once.
export const loadedViewerScene = () => loaded;
