// The settings form of a template: each configuration group as a collapsible section, each field
// bound to its path in the document.
import { useEffect, useState } from "react";
import { FontPicker } from "../fonts/FontPicker.jsx";
import { TEXT_CATALOG } from "../storage/catalogs.js";
// The picker module itself rather than the tools' index: the tools' pages open template libraries,
// which show this form, and the index would close that circle.
import { BankPicker } from "../tools/BankPicker.jsx";
import { valueAtPath } from "./configuration.js";

const BANK_FIELDS = new Set(["qrBank", "bank", "qr2Bank"]);

function clamp(value, field) {
  let v = value;
  if (field.min !== undefined) v = Math.max(field.min, v);
  if (field.max !== undefined) v = Math.min(field.max, v);
  return v;
}

const within = (v, field) => Number.isFinite(v) && (field.min === undefined || v >= field.min) && (field.max === undefined || v <= field.max);

// Commits finite values within the limits while typing; on leaving, clamps or restores.
function NumberField({ field, value, onCommit, id }) {
  const [text, setText] = useState(String(value));
  useEffect(() => setText(String(value)), [value]);
  return (
    <input
      id={id}
      type="number"
      aria-label={field.label}
      min={field.min}
      max={field.max}
      step={field.step ?? "any"}
      value={text}
      onChange={(e) => {
        setText(e.target.value);
        const v = Number(e.target.value);
        if (e.target.value.trim() !== "" && within(v, field)) onCommit(v);
      }}
      onBlur={() => {
        const v = Number(text);
        if (text.trim() === "" || !Number.isFinite(v)) return setText(String(value));
        const next = clamp(v, field);
        setText(String(next));
        if (next !== value) onCommit(next);
      }}
    />
  );
}

function FieldControl({ field, value, onCommit, id }) {
  const last = field.path.split(".").pop();
  if (field.type === "boolean") {
    return <input id={id} type="checkbox" aria-label={field.label} checked={value === true} onChange={(e) => onCommit(e.target.checked)} />;
  }
  if (field.type === "number") return <NumberField field={field} value={value} onCommit={onCommit} id={id} />;
  if (field.type === "color") {
    return <input id={id} type="color" aria-label={field.label} value={String(value).toLowerCase()} onChange={(e) => onCommit(e.target.value)} />;
  }
  if (field.type === "select") {
    const index = field.options.findIndex((o) => o.value === value);
    return (
      <select id={id} aria-label={field.label} value={index} onChange={(e) => onCommit(field.options[Number(e.target.value)].value)}>
        {field.options.map((o, i) => (
          <option key={i} value={i}>
            {o.label}
          </option>
        ))}
      </select>
    );
  }
  if (field.type === "font") {
    // Without options: the page's full font list, installed fonts included.
    const fonts = field.options
      ? field.options.map((o) => ({ value: o.value, label: o.label, ...(o.previewUrl ? { previewUrl: o.previewUrl } : {}) }))
      : TEXT_CATALOG.fonts;
    return <FontPicker aria-label={field.label} fonts={fonts} allowInstalled={!field.options} value={value} onValueChange={onCommit} />;
  }
  // A bank field holds a BIN; the tools' searchable bank list sets it.
  if (BANK_FIELDS.has(last)) return <BankPicker id={id} value={typeof value === "string" ? value : ""} onChange={onCommit} />;
  return (
    <input id={id} type="text" aria-label={field.label} maxLength={field.maxLength ?? 400} value={value} onChange={(e) => onCommit(e.target.value)} />
  );
}

// onChange(path, value, label) for every committed value.
export function TemplateForm({ config, document, onChange, idPrefix = "tpl" }) {
  if (!config) return <p className="template-empty">Mẫu hình dáng cố định, không có thông số cần chỉnh.</p>;
  return (
    <div className="template-form">
      {config.groups.map((group, g) => (
        <details key={g} open className="template-group">
          <summary>{group.label}</summary>
          {group.fields.map((field, f) => {
            if (field.showIf && valueAtPath(document, field.showIf.path).value !== field.showIf.equals) return null;
            const { value } = valueAtPath(document, field.path);
            const id = `${idPrefix}-${g}-${f}`;
            const last = field.path.split(".").pop();
            return (
              <div key={field.path} className={`template-field template-field--${field.type}`} data-path={field.path}>
                <label htmlFor={id}>{BANK_FIELDS.has(last) ? "Ngân hàng" : field.label}</label>
                <FieldControl field={field} value={value} id={id} onCommit={(v) => onChange(field.path, v, field.label)} />
              </div>
            );
          })}
        </details>
      ))}
    </div>
  );
}
