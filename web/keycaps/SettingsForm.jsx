// A nested JSON settings value as labelled inputs. The form never changes its input: every edit
// hands a new value of the same shape to onChange. Which fields show, and how, is settingsModel's.
import { ColorInput } from "../fonts/ColorControls.jsx";
import { FontPicker } from "../fonts/FontPicker.jsx";
import { NumberInput } from "../shell/NumberInput.jsx";
import { TIMETABLE_FONTS } from "./timetableFonts.js";
import {
  NEW_SUBJECT, arrayEntries, canAddSubject, isObject, numberFromInput, objectFields, selectValue, withElement, withMember,
  withoutElement,
} from "./settingsModel.js";
import "./settings-form.css";

function Field({ field, value, problem, onChange }) {
  const { kind, label } = field;
  if (kind === "checkbox") {
    return (
      <label className="settings-field settings-check">
        <input type="checkbox" checked={value} onChange={(e) => onChange(e.target.checked)} />
        <span>{label}</span>
      </label>
    );
  }
  let input;
  if (kind === "font") {
    input = <FontPicker fonts={TIMETABLE_FONTS} value={value} onValueChange={onChange} aria-label={label} />;
  } else if (kind === "select") {
    input = (
      <select value={String(value)} onChange={(e) => onChange(selectValue(e.target.value, field.numeric))}>
        {field.options.map((o) => (
          <option key={o.value} value={o.value}>
            {o.label}
          </option>
        ))}
      </select>
    );
  } else if (kind === "color") {
    input = <ColorInput value={value} aria-label={label} onChange={(e) => onChange(e.target.value)} />;
  } else if (kind === "number") {
    input = (
      <NumberInput
        value={value}
        min={field.min}
        max={field.max}
        step={field.step}
        aria-invalid={problem ? "true" : undefined}
        parse={numberFromInput}
        onValueChange={onChange}
      />
    );
  } else {
    input = <input type="text" value={value ?? ""} onChange={(e) => onChange(e.target.value)} />;
  }
  return (
    <label className="settings-field" data-invalid={problem ? "true" : undefined}>
      <span>{label}</span>
      {input}
      {problem && (
        <span className="settings-problem" role="alert">
          {problem}
        </span>
      )}
    </label>
  );
}

function ObjectForm({ value, path, problems, onChange }) {
  return (
    <div className="settings-grid">
      {objectFields(value, path).map((field) => {
        const change = (next) => onChange(withMember(value, field.key, next));
        if (field.kind === "section") {
          return (
            <details key={field.key} className="settings-section">
              <summary>{field.label}</summary>
              <SettingsForm value={value[field.key]} path={field.path} problems={problems} onChange={change} />
            </details>
          );
        }
        return <Field key={field.key} field={field} value={value[field.key]} problem={problems?.[field.path]} onChange={change} />;
      })}
    </div>
  );
}

function ArrayForm({ value, path, problems, onChange }) {
  return (
    <div className="settings-list">
      {arrayEntries(value, path).map((entry) => {
        const change = (next) => onChange(withElement(value, entry.index, next));
        if (entry.kind === "section") {
          return (
            <details key={entry.index} className="settings-section">
              <summary>{entry.label}</summary>
              <SettingsForm value={value[entry.index]} path={entry.path} problems={problems} onChange={change} />
              {entry.removable && (
                <button type="button" className="button" onClick={() => onChange(withoutElement(value, entry.index))}>
                  Xóa mục
                </button>
              )}
            </details>
          );
        }
        const element = value[entry.index];
        return (
          <label key={entry.index} className="settings-field">
            <span>{entry.label}</span>
            {entry.kind === "color" ? (
              <ColorInput value={element} aria-label={entry.label} onChange={(e) => change(e.target.value)} />
            ) : (
              <input type="text" value={String(element ?? "")} onChange={(e) => change(e.target.value)} />
            )}
          </label>
        );
      })}
      {canAddSubject(path) && (
        <button type="button" className="button" onClick={() => onChange([...value, { ...NEW_SUBJECT }])}>
          Thêm môn học
        </button>
      )}
    </div>
  );
}

// `problems` maps a field's path to what is wrong with its value; such a field is marked.
export function SettingsForm({ value, path = "", problems, onChange }) {
  if (isObject(value)) return <ObjectForm value={value} path={path} problems={problems} onChange={onChange} />;
  if (Array.isArray(value)) return <ArrayForm value={value} path={path} problems={problems} onChange={onChange} />;
  return <input type="text" aria-label={path} value={String(value ?? "")} onChange={(e) => onChange(e.target.value)} />;
}
