// "Kho nhựa": the shop's materials with their prices, searchable and filtered by category.
import { Plus, Trash2 } from "lucide-react";
import { useState } from "react";
import { foldSearch } from "./banks.js";
import { MAX_MATERIALS, newMaterial } from "./quote-store.js";

export const materialLabel = (m) => [m.name, m.brand, m.category, m.color].filter(Boolean).join(" · ");

export function MaterialsPanel({ materials, onChange, confirm = (text) => window.confirm(text) }) {
  const [query, setQuery] = useState("");
  const [category, setCategory] = useState("");
  const categories = [...new Set(materials.map((m) => m.category))].sort();
  const needle = foldSearch(query.trim());
  const shown = materials.filter(
    (m) => (!category || m.category === category) && (!needle || foldSearch([m.name, m.brand, m.color].join(" ")).includes(needle)),
  );
  const update = (id, key, value) => onChange(materials.map((m) => (m.id === id ? { ...m, [key]: value } : m)));
  const remove = (id) => {
    if (confirm("Xóa vật liệu này khỏi kho?")) onChange(materials.filter((m) => m.id !== id));
  };

  return (
    <details className="tool-section materials-panel">
      <summary>Kho nhựa ({materials.length})</summary>
      <div className="tool-row">
        <label className="tool-field">
          <span>Tìm vật liệu</span>
          <input type="search" value={query} onChange={(e) => setQuery(e.target.value)} />
        </label>
        <label className="tool-field">
          <span>Loại nhựa</span>
          <select value={category} onChange={(e) => setCategory(e.target.value)}>
            <option value="">Tất cả</option>
            {categories.map((c) => <option key={c} value={c}>{c}</option>)}
          </select>
        </label>
        {/* A store past its limit fails its check when it is read back and would be lost whole. */}
        <button type="button" className="button" disabled={materials.length >= MAX_MATERIALS} onClick={() => onChange([...materials, newMaterial()])}>
          <Plus size={15} aria-hidden="true" />
          Thêm vật liệu
        </button>
      </div>
      <ul className="materials-list">
        {shown.map((m) => (
          <li key={m.id} style={{ "--swatch": m.colorHex }}>
            <label className="tool-field"><span>Tên vật liệu</span>
              <input type="text" maxLength={180} value={m.name} onChange={(e) => update(m.id, "name", e.target.value)} /></label>
            <label className="tool-field"><span>Hãng</span>
              <input type="text" maxLength={100} value={m.brand} onChange={(e) => update(m.id, "brand", e.target.value)} /></label>
            <label className="tool-field"><span>Loại</span>
              <input type="text" maxLength={50} value={m.category} onChange={(e) => update(m.id, "category", e.target.value)} /></label>
            <label className="tool-field"><span>Tên màu</span>
              <input type="text" maxLength={100} value={m.color} onChange={(e) => update(m.id, "color", e.target.value)} /></label>
            <label className="tool-field"><span>Giá / kg</span>
              <input type="number" min="0" max="10000000000" value={m.pricePerKg}
                onChange={(e) => {
                  const v = Number(e.target.value);
                  if (e.target.value !== "" && Number.isFinite(v) && v >= 0 && v <= 1e10) update(m.id, "pricePerKg", v);
                }} /></label>
            <label className="tool-check"><input type="checkbox" checked={m.inStock} onChange={(e) => update(m.id, "inStock", e.target.checked)} />Còn hàng</label>
            <button type="button" className="button icon-button" aria-label="Xóa vật liệu" title="Xóa vật liệu" onClick={() => remove(m.id)}>
              <Trash2 size={15} aria-hidden="true" />
            </button>
          </li>
        ))}
      </ul>
    </details>
  );
}
