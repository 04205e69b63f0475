// What every modal region of the page needs: the rest of the page made inert while it is open,
// and Tab / Shift+Tab kept among its own enabled controls.

const FOCUSABLE = "button, input, select, textarea, [href], [tabindex]:not([tabindex='-1'])";

export function focusables(root) {
  return [...root.querySelectorAll(FOCUSABLE)].filter((el) => !el.disabled && !el.closest("[inert]") && el.tabIndex >= 0);
}

export function trapTab(root, event) {
  if (event.key !== "Tab") return;
  const list = focusables(root);
  if (!list.length) {
    event.preventDefault();
    return;
  }
  const at = list.indexOf(root.ownerDocument.activeElement);
  const next = event.shiftKey ? (at <= 0 ? list.length - 1 : at - 1) : at === -1 || at === list.length - 1 ? 0 : at + 1;
  event.preventDefault();
  list[next].focus();
}

// Marks every element beside the path from `root` up to the body as inert; answers the undo.
export function inertOutside(root) {
  const changed = [];
  for (let node = root; node && node.parentElement; node = node.parentElement) {
    for (const sibling of node.parentElement.children) {
      if (sibling !== node && !sibling.hasAttribute("inert") && sibling.tagName !== "SCRIPT") {
        sibling.setAttribute("inert", "");
        changed.push(sibling);
      }
    }
    if (node.parentElement === root.ownerDocument.body) break;
  }
  return () => changed.forEach((el) => el.removeAttribute("inert"));
}
