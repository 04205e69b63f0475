// A fixture mount for the end-to-end tests: only a page driven by WebDriver (navigator.webdriver)
// gets the hook, and nothing in the interface leads to it.
import { createRoot } from "react-dom/client";
import { exporter } from "./pipeline.js";
import { choosePrintDevice } from "./print-device.js";
import { Viewer } from "./Viewer.jsx";

export function installDebugScene(win = globalThis.window) {
  if (!win?.navigator?.webdriver) return;
  let root = null;
  let host = null;
  win.__varnokMountScene = (parts, props = {}) => {
    if (!host) {
      host = win.document.createElement("div");
      host.style.cssText = "position:fixed;inset:0;z-index:40;background:#fff;";
      win.document.body.appendChild(host);
      root = createRoot(host);
    }
    const toParts = (list) => list.map((p) => ({ ...p, triangles: new Float32Array(p.triangles) }));
    root.render(<Viewer exporter={exporter} {...props} parts={toParts(parts)} />);
    return true;
  };
  // Opens the lazily loaded print-device dialog; the answer lands in window.__varnokPrintDevice.
  win.__varnokChoosePrintDevice = (fileName) => {
    win.__varnokPrintDevice = undefined;
    choosePrintDevice(fileName).then((id) => (win.__varnokPrintDevice = id), (e) => (win.__varnokPrintDevice = `error: ${e.message}`));
    return true;
  };
}
