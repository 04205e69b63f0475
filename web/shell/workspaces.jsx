// The workspaces the shell shows. Those not built yet are plain placeholders naming their
// workspace; none of them pretends to work. Replace an export here with the real
// component, keeping its properties.
import { CharacterWorkspace } from "../keycaps/CharacterWorkspace.jsx";
import { ProductPage } from "../templates/ProductPage.jsx";

export { TextStudio } from "../text/TextStudio.jsx";

export { SettingsPage } from "./settings/SettingsPage.jsx";
export { DesignLibraryPage as ProductionLibraryPage } from "../storage/DesignLibraryPage.jsx";
export { ToolWorkspace } from "../tools/ToolWorkspace.jsx";

function Placeholder({ eyebrow, title, description, accent }) {
  return (
    <section className="workspace-placeholder" style={accent ? { "--workspace-accent": accent } : undefined}>
      <p className="eyebrow">{eyebrow}</p>
      <h1>{title}</h1>
      {description && <p className="workspace-description">{description}</p>}
      <p className="workspace-pending">Không gian làm việc này chưa có trong phiên bản hiện tại.</p>
    </section>
  );
}


// One production workspace carries keycaps, charms and the timetable, so that switching products
// keeps the other product's work.
export function ManufacturingWorkspace({ requestedProduct, onProductChange, active = true }) {
  return <CharacterWorkspace requestedProduct={requestedProduct} onProductChange={onProductChange} active={active} />;
}

export function GeneratorWorkspace({ kind, active = true }) {
  return <ProductPage kind={kind} active={active} />;
}

export function MakerWorkspace() {
  return <Placeholder eyebrow="MAKER" title="Maker · Studio ảnh" />;
}
