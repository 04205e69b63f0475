import { createRoot } from "react-dom/client";
import { App } from "./shell/App.jsx";
import { whenShellDrawn } from "./shell/firstFrame.js";

createRoot(document.getElementById("root")).render(<App />);
// The end-to-end tests' hooks, only in a page they drive, and not before the launcher is drawn.
whenShellDrawn().then(() => {
  if (globalThis.__VARNOK_AUTOMATION__ === true) void import("./shell/automationMounts.jsx").then((m) => m.installAutomationMounts());
  if (globalThis.navigator?.webdriver) void import("./export/debug-scene.jsx").then((m) => m.installDebugScene());
});
