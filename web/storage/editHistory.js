// Undo and redo over the states of the design being edited. The first entry is the state in
// which the design was opened; quick typing in one field is merged into one step.
import { useEffect, useRef, useState } from "react";

export const HISTORY_LIMIT = 20;
const MERGE_MS = 700;

// The history itself, without React: `record` is called once per render of the workspace and
// answers true when the workspace should be drawn again.
export function createEditHistory(limit = HISTORY_LIMIT) {
  let entries = [];
  let index = -1;
  let key;
  let restored = false;
  const entry = (revision, value, group, at) => ({ revision, value, group, at });
  return {
    record(nextKey, revision, value, group, now) {
      if (nextKey !== key) {
        key = nextKey;
        entries = [];
        index = -1;
        restored = false;
      }
      if (restored) {
        restored = false;
        entries[index] = entry(revision, value, "", now);
        return true;
      }
      const current = entries[index];
      if (current && current.revision === revision) {
        current.value = value;
        return false;
      }
      const last = entries.length - 1;
      if (group !== "" && index > 0 && index === last && current.group === group && now - current.at < MERGE_MS) {
        entries[index] = entry(revision, value, group, now);
        return false;
      }
      entries = entries.slice(0, index + 1);
      entries.push(entry(revision, value, group, now));
      while (entries.length > limit) entries.shift();
      index = entries.length - 1;
      return false;
    },
    // The entry one step back or forward, or null when there is none.
    step(delta) {
      const target = index + delta;
      if (index < 0 || target < 0 || target >= entries.length) return null;
      index = target;
      restored = true;
      return entries[index];
    },
    get canUndo() {
      return index > 0;
    },
    get canRedo() {
      return index >= 0 && index < entries.length - 1;
    },
  };
}

export function useEditHistory(key, revision, value, apply, limit = HISTORY_LIMIT, group = "") {
  const history = useRef(null);
  history.current ??= createEditHistory(limit);
  const applyRef = useRef(apply);
  applyRef.current = apply;
  const [, setTick] = useState(0);
  const redraw = () => setTick((t) => t + 1);

  useEffect(() => {
    const h = history.current;
    const before = h.canUndo + ":" + h.canRedo;
    const again = h.record(key, revision, value, group, Date.now());
    if (again || before !== h.canUndo + ":" + h.canRedo) redraw();
  });

  const move = (delta) => {
    const target = history.current.step(delta);
    if (!target) return;
    applyRef.current(target.value);
    redraw();
  };
  return {
    canUndo: history.current.canUndo,
    canRedo: history.current.canRedo,
    undo: () => move(-1),
    redo: () => move(1),
  };
}

// The history group of an edited form element: only text and number fields have one, named by
// the field's label so that typing into one field is one step and another field starts a new one.
export function editGroupOf(element) {
  const tag = element?.tagName;
  const isNumber = tag === "INPUT" && element.type === "number";
  const isText = (tag === "INPUT" && element.type === "text") || tag === "TEXTAREA";
  if (!isNumber && !isText) return "";
  let label = element.getAttribute("aria-label") ?? "";
  if (label === "") {
    const enclosing = element.closest("label");
    if (enclosing) {
      const copy = enclosing.cloneNode(true);
      for (const inner of copy.querySelectorAll("input, textarea, select, button, svg")) inner.remove();
      label = copy.textContent.trim();
    }
  }
  if (label === "") label = element.name ?? "";
  return (isNumber ? "value:" : "text:") + label;
}
