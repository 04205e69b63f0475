// The workspaces the shell shows. Each is a plain placeholder naming its workspace until the
// workspace itself is built; none of them pretends to work. Replace an export here with the real
// component, keeping its properties.
import { ProductPage } from "../templates/ProductPage.jsx";
import { isProductAvailable } from "./experiencePolicy.js";
import { useExperiencePolicy } from "./useExperiencePolicy.js";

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

export function TextStudio() {
  return <Placeholder eyebrow="STUDIO CHỮ" title="Studio chữ" />;
}

export function ManufacturingWorkspace({ requestedProduct }) {
  const policy = useExperiencePolicy();
  if (requestedProduct === "timetable") return <Placeholder eyebrow="SẢN XUẤT / THỜI KHÓA BIỂU" title="Thời khóa biểu" />;
  return isProductAvailable("charm", policy) ? (
    <Placeholder eyebrow="SẢN XUẤT / KEYCAP · CHARM" title="Keycap · Charm" />
  ) : (
    <Placeholder eyebrow="SẢN XUẤT / KEYCAP" title="Keycap" />
  );
}

export function GeneratorWorkspace({ kind, active = true }) {
  return <ProductPage kind={kind} active={active} />;
}

export function MakerWorkspace() {
  return <Placeholder eyebrow="MAKER" title="Maker · Studio ảnh" />;
}
