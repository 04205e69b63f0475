// One control per text parameter: the list editor, a check box, the bank picker, the font picker,
// a select, the colour input, a number input within the key's range, or a text input.
import { ColorInput } from "../fonts/ColorControls.jsx";
import { FontPicker } from "../fonts/FontPicker.jsx";
import { TEXT_CATALOG } from "../storage/catalogs.js";
import { BankPicker } from "../tools/BankPicker.jsx";
import { TEXT_DEFAULTS, TEXT_FIELDS, TEXT_RANGES, choiceValue, labelOf, numberValue } from "./textFields.js";

const SAME_FONT = { value: "", label: "Cùng font dòng chính" };
const MAX_ITEMS = 200;

function ArrayFieldEditor({ name, value, onChange }) {
  const list = Array.isArray(value) ? value : [];
  const points = name === "viTriCau";
  const put = (i, item) => onChange(list.map((old, j) => (j === i ? item : old)));
  const num = (text) => (text.trim() === "" ? null : Number(text));
  return (
    <fieldset className="text-list-editor">
      <legend>{labelOf(name)}</legend>
      {list.length === 0 && <p className="text-note">Dùng thông số tự động. Thêm mục nếu muốn chỉnh riêng.</p>}
      {list.map((item, i) => (
        <div key={i} className="text-list-row">
          {points ? (
            ["x", "y"].map((axis) => (
              <label key={axis}>
                <span>{`Cầu ${i + 1} · ${axis.toUpperCase()} (mm)`}</span>
                <input
                  type="number"
                  min={-400}
                  max={400}
                  step={0.1}
                  value={Number.isFinite(item?.[axis]) ? item[axis] : ""}
                  onChange={(e) => put(i, { ...item, [axis]: e.target.value === "" ? Number.NaN : Number(e.target.value) })}
                />
              </label>
            ))
          ) : (
            <label>
              <span>{`Tầng ${i + 1} (mm)`}</span>
              <input type="number" min={0} max={20} step={0.1} placeholder="Tự động" value={item ?? ""} onChange={(e) => put(i, num(e.target.value))} />
            </label>
          )}
          <button type="button" className="button" onClick={() => onChange(list.filter((_, j) => j !== i))}>
            Xóa
          </button>
        </div>
      ))}
      <button type="button" className="button" disabled={list.length >= MAX_ITEMS} onClick={() => onChange([...list, points ? { x: 0, y: 0 } : null])}>
        {points ? "Thêm vị trí cầu" : "Thêm tầng"}
      </button>
    </fieldset>
  );
}

export function TextFieldControl({ name, parameters, onChange, desktop }) {
  const value = parameters[name];
  const fallback = TEXT_DEFAULTS[name];
  const label = labelOf(name);
  if (Array.isArray(fallback)) return <ArrayFieldEditor name={name} value={value} onChange={onChange} />;
  if (typeof fallback === "boolean") {
    return (
      <label className="text-field text-check">
        <input type="checkbox" checked={value === true} onChange={(e) => onChange(e.target.checked)} />
        <span>{label}</span>
      </label>
    );
  }
  if (name === "qrBank") {
    return (
      <label className="text-field">
        <span>Ngân hàng</span>
        <BankPicker value={String(value ?? "")} onChange={onChange} />
      </label>
    );
  }
  if (name === "font" || name === "fontPhu") {
    const fonts = name === "fontPhu" ? [SAME_FONT, ...TEXT_CATALOG.fonts] : TEXT_CATALOG.fonts;
    return (
      <label className="text-field">
        <span>{label}</span>
        <FontPicker fonts={fonts} allowInstalled={desktop} value={String(value ?? "")} onValueChange={onChange} aria-label={label} />
      </label>
    );
  }
  const options = (TEXT_FIELDS[name]?.options ?? []).filter((o) => !(name === "trangTri" && o.value === "rieng" && !parameters.svgData));
  if (options.length) {
    return (
      <label className="text-field">
        <span>{label}</span>
        <select value={String(value ?? "")} onChange={(e) => onChange(choiceValue(name, e.target.value))}>
          {options.map((o) => (
            <option key={String(o.value)} value={String(o.value)}>
              {o.label}
            </option>
          ))}
        </select>
      </label>
    );
  }
  if (name.startsWith("mau")) {
    return (
      <label className="text-field">
        <span>{label}</span>
        <ColorInput value={String(value ?? "#000000")} onChange={(e) => onChange(e.target.value)} />
      </label>
    );
  }
  const range = TEXT_RANGES[name];
  if (range) {
    return (
      <label className="text-field">
        <span>{label}</span>
        <input
          type="number"
          min={range.min}
          max={range.max}
          step={range.buoc ?? "any"}
          value={Number.isFinite(value) ? value : ""}
          onChange={(e) => onChange(numberValue(name, e.target.value))}
        />
      </label>
    );
  }
  return (
    <label className="text-field">
      <span>{label}</span>
      <input type="text" value={String(value ?? "")} onChange={(e) => onChange(e.target.value)} />
    </label>
  );
}
