import { createRoot } from "react-dom/client";
import { App } from "./shell/App.jsx";
import "./styles.css";

createRoot(document.getElementById("root")).render(<App />);
