// The catalogs that the design checks compare documents with. Each is one JSON file under data/,
// the same file the native half embeds, so both halves read one source. Every module imports a
// data file with its import attribute: node needs it (the end-to-end tests load these modules),
// and esbuild takes a file imported with and without one for two modules and bundles it twice.
import makerCatalog from "../../data/maker-catalog.json" with { type: "json" };
import textCatalog from "../../data/text-catalog.json" with { type: "json" };
import timetableCatalog from "../../data/timetable-catalog.json" with { type: "json" };

export const MAKER_CATALOG = makerCatalog;
export const TEXT_CATALOG = textCatalog;
export const TIMETABLE_DEFAULTS = timetableCatalog.defaults;

const SYSTEM_FONT = /^system:[0-9a-f]{64}$/;
const textFonts = new Set(textCatalog.fonts.map((font) => font.value));

// A font of the text catalog's list or an installed font by its content identifier.
export function isKnownFont(value) {
  return typeof value === "string" && (textFonts.has(value) || SYSTEM_FONT.test(value));
}
