// The workspaces the shell shows, each under the name the shell mounts it by.
import { CharacterWorkspace } from "../keycaps/CharacterWorkspace.jsx";
import { ProductPage } from "../templates/ProductPage.jsx";

export { TextStudio } from "../text/TextStudio.jsx";
export { MakerStudio as MakerWorkspace } from "../maker/MakerStudio.jsx";

export { SettingsPage } from "./settings/SettingsPage.jsx";
export { DesignLibraryPage as ProductionLibraryPage } from "../storage/DesignLibraryPage.jsx";
export { ToolWorkspace } from "../tools/ToolWorkspace.jsx";

// One production workspace carries keycaps, charms and the timetable, so that switching products
// keeps the other product's work.
export function ManufacturingWorkspace({ requestedProduct, onProductChange, active = true }) {
  return <CharacterWorkspace requestedProduct={requestedProduct} onProductChange={onProductChange} active={active} />;
}

export function GeneratorWorkspace({ kind, active = true }) {
  return <ProductPage kind={kind} active={active} />;
}
