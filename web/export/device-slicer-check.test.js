// @vitest-environment happy-dom
// What the export pipeline hands to the user, opened by PrusaSlicer's own reader: the STL of a
// device ZIP, a 3MF prepared for a printer and a normalised multi-colour 3MF.
import { execFileSync, spawnSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { unzipSync } from "fflate";
import { afterAll, describe, expect, it } from "vitest";
import { scenes } from "./fixture-scenes.js";
import { groupParts } from "./grouping.js";
import { pageStl } from "./stl.js";
import { multiPlate3mf } from "./threemf-multi.js";
import { prepareDeviceExport } from "./device-export.js";
import { normalise } from "./normalise-3mf.js";
import { presetId } from "./presets.js";

const prusa = spawnSync("sh", ["-c", "command -v prusa-slicer"]).status === 0;
const dir = mkdtempSync(path.join(tmpdir(), "varnok-device-"));
afterAll(() => rmSync(dir, { recursive: true, force: true }));

function info(name, bytes) {
  const file = path.join(dir, name);
  writeFileSync(file, bytes);
  const out = execFileSync("prusa-slicer", ["--info", file], { encoding: "utf8", timeout: 60_000, stdio: ["ignore", "pipe", "ignore"] });
  return [...out.matchAll(/^number_of_facets = +(\d+)/gm)].map((m) => Number(m[1]));
}

const A1 = presetId("Bambu Lab A1", 0.4);
const multi = () => multiPlate3mf(groupParts(scenes.multiPart.parts), "multi");

describe.skipIf(!prusa)("device exports, in PrusaSlicer", () => {
  it("opens the STL of a device ZIP", () => {
    const files = unzipSync(prepareDeviceExport(pageStl(scenes.multiPart.parts), "multi.stl", A1).bytes);
    expect(info("zip-entry.stl", files["multi.stl"])).toEqual([36]);
  });

  it.each([
    ["a 3MF prepared for the A1", () => prepareDeviceExport(multi(), "multi.3mf", A1).bytes],
    ["a normalised 3MF", () => normalise(multi(), "multi.3mf")],
  ])("opens %s with every facet", (_, bytes) => {
    expect(info("prepared.3mf", bytes()).reduce((a, b) => a + b, 0)).toBe(36);
  });
});
