// The grid of application tiles, shared by the launcher and the app switcher.
import { visibleTiles } from "./appTiles.js";
import { useExperiencePolicy } from "./useExperiencePolicy.js";

function AppTile({ tile, onSelect }) {
  const Icon = tile.icon;
  const updating = tile.state === "updating";
  return (
    <button
      type="button"
      className="app-tile"
      aria-label={tile.name}
      disabled={updating}
      onClick={() => onSelect(tile.id)}
      style={{ "--tile-color": tile.color }}
    >
      <span className="app-icon">
        <Icon size={32} color="#fff" strokeWidth={1.7} aria-hidden="true" />
      </span>
      <span className="app-tile-name">{tile.name}</span>
      <span className="app-tile-description">{updating ? "Đang cập nhật" : tile.description}</span>
    </button>
  );
}

export function AppGrid({ query = "", onSelect }) {
  const policy = useExperiencePolicy();
  const tiles = visibleTiles(query, policy);
  return (
    <nav className="app-grid" aria-label="Tất cả ứng dụng">
      {tiles.length === 0 ? (
        <p className="app-grid-empty">Không tìm thấy ứng dụng. Thử tên khác.</p>
      ) : (
        tiles.map((tile) => <AppTile key={tile.id} tile={tile} onSelect={onSelect} />)
      )}
    </nav>
  );
}
