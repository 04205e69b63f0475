// The 21 product kinds of the template pages, in the launcher's order, with their names,
// descriptions and accent colours (kept with the launcher tiles).
import { GENERATOR_KINDS } from "../shell/appTiles.js";

export const PRODUCT_KINDS = GENERATOR_KINDS;
export const PRODUCT_KIND_IDS = GENERATOR_KINDS.map((k) => k.kind);
export const productKind = (kind) => GENERATOR_KINDS.find((k) => k.kind === kind);
