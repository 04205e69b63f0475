import { createRoot } from "react-dom/client";
import { App } from "./shell/App.jsx";
import { installAutomationMounts } from "./shell/automationMounts.jsx";
import { installDebugScene } from "./export/debug-scene.jsx";
import "./styles.css";

createRoot(document.getElementById("root")).render(<App />);
installAutomationMounts();
installDebugScene();
