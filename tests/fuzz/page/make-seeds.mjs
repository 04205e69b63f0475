// Writes the seed packages of the page 3MF fuzz driver with the page's own 3MF writers:
//   node tests/fuzz/page/make-seeds.mjs
// The seeds are committed; run this again only when the writers' output changes shape.
import { Window } from "happy-dom";
import { mkdirSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const window = new Window();
globalThis.DOMParser = window.DOMParser;
globalThis.XMLSerializer = window.XMLSerializer;
const { scenes } = await import("../../../web/export/fixture-scenes.js");
const { singlePlate3mfEntries } = await import("../../../web/export/threemf-single.js");
const { multiPlate3mf, zipEntries } = await import("../../../web/export/threemf-multi.js");
const { normalise } = await import("../../../web/export/normalise-3mf.js");

const out = join(dirname(fileURLToPath(import.meta.url)), "corpus-3mf");
mkdirSync(out, { recursive: true });
const single = zipEntries(singlePlate3mfEntries(scenes.multiPart.parts, "Móc khóa"), 0);
writeFileSync(join(out, "single.3mf"), single);
writeFileSync(join(out, "single-normalised.3mf"), normalise(single, "x.3mf"));
writeFileSync(join(out, "multi.3mf"), multiPlate3mf([{ name: "A", parts: scenes.onePart.parts }, { name: "B", parts: scenes.multiPart.parts }], "t"));
