// The controls of a template's own fields, and the number input they use, which lets the user
// type freely and clamps only when the field is left.
import { useEffect, useState } from "react";
import { ColorInput } from "../fonts/ColorControls.jsx";
import { FontPicker } from "../fonts/FontPicker.jsx";
import { TEXT_CATALOG } from "../storage/catalogs.js";
import { valueAtPath } from "../templates/configuration.js";
import { BankPicker } from "../tools/BankPicker.jsx";

const BANK_KEYS = new Set(["qrBank", "bank", "qr2Bank"]);

const DEFAULT_MAX_LENGTH = 400;
const TEXT_FONTS = TEXT_CATALOG.fonts;

const withinBounds = (n, { min, max }) => (min === undefined || n >= min) && (max === undefined || n <= max);
const readNumber = (text) => (text.trim() === "" ? NaN : Number(text));

export function clampToField(n, { min, max }) {
  let out = n;
  if (min !== undefined) out = Math.max(min, out);
  if (max !== undefined) out = Math.min(max, out);
  return out;
}

export function ClampedNumberInput({ field, value, onChange }) {
  const [text, setText] = useState(String(value ?? ""));
  useEffect(() => setText(String(value ?? "")), [value]);
  const typed = (next) => {
    setText(next);
    const n = readNumber(next);
    if (Number.isFinite(n) && withinBounds(n, field)) onChange(n);
  };
  const left = () => {
    const n = readNumber(text);
    if (!Number.isFinite(n)) {
      setText(String(value ?? ""));
      return;
    }
    const clamped = clampToField(n, field);
    setText(String(clamped));
    if (clamped !== value) onChange(clamped);
  };
  return (
    <input
      type="number"
      aria-label={field.label}
      value={text}
      min={field.min}
      max={field.max}
      step={field.step ?? "any"}
      onChange={(e) => typed(e.target.value)}
      onBlur={left}
    />
  );
}

function FieldControl({ field, value, onChange }) {
  if (BANK_KEYS.has(field.path.split(".").pop())) return <BankPicker value={String(value ?? "")} onChange={onChange} />;
  switch (field.type) {
    case "boolean":
      return <input type="checkbox" aria-label={field.label} checked={value === true} onChange={(e) => onChange(e.target.checked)} />;
    case "number":
      return <ClampedNumberInput field={field} value={value} onChange={onChange} />;
    case "color":
      return <ColorInput value={value} aria-label={field.label} onChange={(e) => onChange(e.target.value)} />;
    case "select": {
      const options = field.options ?? [];
      const index = options.findIndex((o) => JSON.stringify(o.value) === JSON.stringify(value));
      return (
        <select aria-label={field.label} value={index} onChange={(e) => onChange(options[Number(e.target.value)]?.value)}>
          {index === -1 && <option value={-1} disabled />}
          {options.map((o, i) => (
            <option key={i} value={i}>
              {o.label}
            </option>
          ))}
        </select>
      );
    }
    case "font": {
      // A template that lists its fonts allows only those; the machine's fonts join the catalog's.
      const own = field.options?.length > 0;
      const fonts = own ? field.options.map((o) => ({ value: String(o.value), label: o.label, previewUrl: o.previewUrl })) : TEXT_FONTS;
      return (
        <FontPicker fonts={fonts} allowInstalled={!own} value={String(value ?? "")} aria-label={field.label} onValueChange={onChange} />
      );
    }
    default:
      return (
        <input
          type="text"
          aria-label={field.label}
          maxLength={field.maxLength ?? DEFAULT_MAX_LENGTH}
          value={String(value ?? "")}
          onChange={(e) => onChange(e.target.value)}
        />
      );
  }
}

function shown(field, document) {
  if (!field.showIf) return true;
  const at = valueAtPath(document, field.showIf.path);
  return at.found && at.value === field.showIf.equals;
}

export function TemplateFields({ fields, document, onChange }) {
  return (
    <div className="template-fields">
      {fields
        .filter((field) => shown(field, document))
        .map((field) => (
          <label key={field.path} className="settings-field">
            <span>{BANK_KEYS.has(field.path.split(".").pop()) ? "Ngân hàng" : field.label}</span>
            <FieldControl field={field} value={valueAtPath(document, field.path).value} onChange={(v) => onChange(field.path, v)} />
          </label>
        ))}
    </div>
  );
}
