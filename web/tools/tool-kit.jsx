// Small helpers the tool pages share: their edit history, number fields, file reading, printing.
import { useRef, useState } from "react";
import { HistoryButtons } from "../storage/HistoryButtons.jsx";
import { HISTORY_LIMIT, editGroupOf, useEditHistory } from "../storage/editHistory.js";
import { TemplateLibraryButton } from "../templates/TemplateLibrary.jsx";

// A tool has no revision of its own: each new value object counts one up.
export function useToolHistory(key, value, apply) {
  const [group, setGroup] = useState("");
  const counter = useRef({ value, revision: 0 });
  if (counter.current.value !== value) counter.current = { value, revision: counter.current.revision + 1 };
  const history = useEditHistory(key, counter.current.revision, value, apply, HISTORY_LIMIT, group);
  const onChangeCapture = (event) => setGroup(editGroupOf(event.target));
  // A change that comes from elsewhere (a template) is a step of its own, never merged into the
  // typing that came before it.
  const newStep = () => setGroup("");
  return { history, onChangeCapture, newStep };
}

// The head of every tool: undo and redo, and the tool's template library under its application
// name. capture() answers the current state as a template (or throws why it cannot); apply(doc)
// takes a chosen one.
export function ToolBar({ history, app, capture, apply, busy = false }) {
  return (
    <div className="tool-bar">
      <HistoryButtons history={history} busy={busy} />
      <TemplateLibraryButton app={app} capture={capture} apply={apply} busy={busy} />
    </div>
  );
}

// Form values stay the text the user typed; a blank or unreadable field is NaN and fails the check.
export const numbersOf = (form) =>
  Object.fromEntries(Object.entries(form).map(([k, v]) => [k, String(v).trim() === "" ? Number.NaN : Number(v)]));
export const textsOf = (values) => Object.fromEntries(Object.entries(values).map(([k, v]) => [k, String(v)]));

// A field with a problem is marked; the sheet says what it must hold.
export function NumberField({ label, value, onChange, min = 0, step = "any", max, invalid = false }) {
  return (
    <label className="tool-field" data-invalid={invalid ? "true" : undefined}>
      <span>{label}</span>
      <input type="number" min={min} max={max} step={step} value={value} aria-invalid={invalid ? "true" : undefined}
        onChange={(e) => onChange(e.target.value)} />
    </label>
  );
}

export function TextField({ label, value, onChange, maxLength = 400, inputMode, placeholder }) {
  return (
    <label className="tool-field">
      <span>{label}</span>
      <input type="text" value={value} maxLength={maxLength} inputMode={inputMode} placeholder={placeholder} onChange={(e) => onChange(e.target.value)} />
    </label>
  );
}

export function readFile(file, method) {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result);
    reader.onerror = () => reject(new Error("Không đọc được tệp"));
    reader[method](file);
  });
}

// Prints one sheet alone: every other part of the page is hidden by the print style while the
// sheet carries the marker class.
export function printSheet(element) {
  if (!element) return;
  element.classList.add("printing-sheet");
  document.body.classList.add("kvr-print-sheet");
  const done = () => {
    element.classList.remove("printing-sheet");
    document.body.classList.remove("kvr-print-sheet");
    window.removeEventListener("afterprint", done);
  };
  window.addEventListener("afterprint", done);
  try {
    window.print();
  } finally {
    setTimeout(done, 0);
  }
}

export const errorText = (error) => (error instanceof Error ? error.message : String(error));
