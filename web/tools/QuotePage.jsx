// "Báo giá in 3D": the legacy formula first, the custom one on the second tab. Both stay mounted
// so that switching tabs keeps what was typed.
import { useState } from "react";
import { CustomQuote } from "./CustomQuote.jsx";
import { LegacyQuote } from "./LegacyQuote.jsx";

const TABS = [
  ["legacy", "Công thức bản cũ"],
  ["custom", "Tính giá tùy chỉnh"],
];

export function QuotePage({ exporter, storage }) {
  const [tab, setTab] = useState("legacy");
  return (
    <div className="quote-page">
      <div className="tool-tabs" role="tablist" aria-label="Công thức báo giá">
        {TABS.map(([id, label]) => (
          <button key={id} type="button" role="tab" id={`quote-tab-${id}`} aria-selected={tab === id} className={tab === id ? "tool-tab active" : "tool-tab"} onClick={() => setTab(id)}>
            {label}
          </button>
        ))}
      </div>
      <div role="tabpanel" aria-labelledby="quote-tab-legacy" hidden={tab !== "legacy"}>
        <LegacyQuote exporter={exporter} storage={storage} />
      </div>
      <div role="tabpanel" aria-labelledby="quote-tab-custom" hidden={tab !== "custom"}>
        <CustomQuote exporter={exporter} storage={storage} />
      </div>
    </div>
  );
}
