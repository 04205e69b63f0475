// "CÔNG CỤ SẢN XUẤT": the workshop tools, one per shell section (quote, labels, u1).
import { exporter as defaultExporter } from "../export/pipeline.js";
import { LabelPage } from "./LabelPage.jsx";
import { QuotePage } from "./QuotePage.jsx";
import { U1Page } from "./U1Page.jsx";
import "./tools.css";

const TOOLS = {
  quote: { title: "Báo giá in 3D", Page: QuotePage },
  labels: { title: "Tách nhãn PNG", Page: LabelPage },
  u1: { title: "Chuyển 3MF sang U1", Page: U1Page },
};

export function ToolWorkspace({ tool = "quote", exporter = defaultExporter, storage = globalThis.localStorage }) {
  const { title, Page } = TOOLS[tool] ?? TOOLS.quote;
  return (
    <section className="tool-workspace" data-tool={tool}>
      <header className="tool-header">
        <p className="eyebrow">CÔNG CỤ SẢN XUẤT</p>
        <h1>{title}</h1>
      </header>
      <Page exporter={exporter} storage={storage} />
    </section>
  );
}
