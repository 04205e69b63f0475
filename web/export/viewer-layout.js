// What the viewer's print-layout mode shows: the printable objects and their layout on the
// chosen printer, or the error that stopped them.
import { groupParts } from "./grouping.js";
import { printerLayout } from "./layout.js";

export function viewerLayout({ parts, printObjects, manual, model, bed, depth }) {
  let groups;
  try {
    groups = printObjects?.length ? printObjects : groupParts(parts);
  } catch (e) {
    return { groups: null, layout: null, error: e.message };
  }
  if (manual) return { groups, layout: { ...manual, margin: manual.margin ?? 5, gap: manual.gap ?? 3 } };
  try {
    return { groups, layout: printerLayout(groups, model, bed, depth) };
  } catch (e) {
    return { groups, layout: null, error: e.message };
  }
}

export const layoutReport = (layout, bed, depth) =>
  layout ? { objects: layout.objects, plates: layout.plates, bed, bedDepth: depth } : null;
