// The workspaces the shell shows, each under the name the shell mounts it by.
import { CharacterWorkspace } from "../keycaps/CharacterWorkspace.jsx";
import { ProductPage } from "../templates/ProductPage.jsx";

export { TextStudio } from "../text/TextStudio.jsx";
export { MakerStudio as MakerWorkspace } from "../maker/MakerStudio.jsx";

export { SettingsPage } from "./settings/SettingsPage.jsx";
export { DesignLibraryPage as ProductionLibraryPage } from "../storage/DesignLibraryPage.jsx";
export { ToolWorkspace } from "../tools/ToolWorkspace.jsx";

// The page links one style sheet, which holds every sheet the page imports, lazily loaded or not,
// in the order they are met: static imports first. The shell's sheet and the page's base sheet
// come after the workspaces' (their rules win where they meet), so they are imported here, last.
import "./shell.css";
import "../styles.css";

// One production workspace carries keycaps, charms and the timetable, so that switching products
// keeps the other product's work.
export function ManufacturingWorkspace({ requestedProduct, onProductChange, active = true }) {
  return <CharacterWorkspace requestedProduct={requestedProduct} onProductChange={onProductChange} active={active} />;
}

export function GeneratorWorkspace({ kind, active = true }) {
  return <ProductPage kind={kind} active={active} />;
}
