// The fonts a timetable settings field offers: the timetable catalog's, by code and name.
import timetableCatalog from "../../data/timetable-catalog.json" with { type: "json" };

export const TIMETABLE_FONTS = Object.freeze(timetableCatalog.fonts.map((f) => ({ value: f.ma, label: f.ten })));
