// The launcher: a welcome row with the application search, then every application the policy
// shows. The search text lives only while the launcher is shown.
import { Search } from "lucide-react";
import { useState } from "react";
import { AppGrid } from "./AppGrid.jsx";
import { shownTileCount } from "./appTiles.js";
import { useExperiencePolicy } from "./useExperiencePolicy.js";

export function Launcher({ onSelect }) {
  const [query, setQuery] = useState("");
  const policy = useExperiencePolicy();
  return (
    <div className="launcher-page">
      <div className="launcher-welcome">
        <div>
          <p className="eyebrow">KHÔNG GIAN CỦA BẠN</p>
          <h1>Hôm nay, bạn muốn tạo gì?</h1>
          <p className="launcher-lead">Mở một ứng dụng và bắt đầu ý tưởng tiếp theo.</p>
        </div>
        <label className="search-field">
          <Search size={18} aria-hidden="true" />
          <input
            type="search"
            aria-label="Tìm ứng dụng"
            placeholder="Tìm ứng dụng…"
            value={query}
            onChange={(e) => setQuery(e.target.value)}
          />
        </label>
      </div>
      <div className="launcher-heading">
        <h2>Tất cả ứng dụng</h2>
        <span className="launcher-count">{shownTileCount(policy)} ứng dụng</span>
      </div>
      <AppGrid query={query} onSelect={onSelect} />
    </div>
  );
}
