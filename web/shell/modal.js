// The page's modal dialog behaviour: the dialog takes focus when it opens, Escape closes it, Tab
// and Shift+Tab cycle inside it, and focus goes back where it was when the dialog closes.
import { useEffect, useRef } from "react";

// Links count too: otherwise a dialog's footer links could never be reached from the keyboard.
const CANDIDATES = [
  "button:not([disabled])",
  "input:not([hidden]):not([disabled])",
  "select:not([disabled])",
  "textarea:not([disabled])",
  "a[href]",
  '[tabindex="0"]',
].join(", ");

// Laid out: neither the element nor anything between it and the dialog is hidden or undisplayed.
function isLaidOut(element, dialog) {
  for (let node = element; node && node !== dialog.parentNode; node = node.parentElement) {
    if (node.hidden) return false;
    if (globalThis.getComputedStyle?.(node).display === "none") return false;
  }
  return true;
}

export function focusCandidates(dialog) {
  return [...dialog.querySelectorAll(CANDIDATES)].filter((el) => isLaidOut(el, dialog));
}

// Moves focus round the ends of `candidates` for a Tab key event; returns true when it did.
// `container` counts as standing before the first and after the last candidate.
export function wrapTab(event, candidates, container) {
  if (candidates.length === 0) return false;
  const first = candidates[0];
  const last = candidates[candidates.length - 1];
  const active = document.activeElement;
  let target = null;
  if (event.shiftKey && (active === first || active === container)) target = last;
  else if (!event.shiftKey && (active === last || active === container)) target = first;
  if (!target) return false;
  event.preventDefault();
  target.focus();
  return true;
}

// While `open`, `dialogRef`'s element behaves as a modal dialog; `onClose` is called on Escape.
export function useModalDialog(open, dialogRef, onClose) {
  const close = useRef(onClose);
  close.current = onClose;

  useEffect(() => {
    if (!open) return undefined;
    const returnTo = document.activeElement;
    const dialog = dialogRef.current;
    dialog?.focus();
    // Capture phase: the dialog's keys must be handled before any handler of the page behind it.
    const onKey = (event) => {
      // A list open inside the dialog (font or bank picker) closes itself on Escape; the dialog
      // stays until the next Escape.
      if (event.key === "Escape" && event.target?.closest?.("[data-own-escape]")) return;
      if (event.key === "Escape") {
        event.preventDefault();
        event.stopPropagation();
        close.current();
      } else if (event.key === "Tab" && dialog) {
        wrapTab(event, focusCandidates(dialog), dialog);
      }
    };
    document.addEventListener("keydown", onKey, true);
    return () => {
      document.removeEventListener("keydown", onKey, true);
      if (returnTo && typeof returnTo.focus === "function" && returnTo.isConnected) returnTo.focus();
    };
  }, [open, dialogRef]);
}
