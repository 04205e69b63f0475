// @vitest-environment happy-dom
import { strFromU8, strToU8, unzipSync, zipSync } from "fflate";
import { describe, expect, it } from "vitest";
import { scenes, objectsOnPlates } from "./fixture-scenes.js";
import { multiPlate3mf, multiPlate3mfEntries, zipEntries } from "./threemf-multi.js";
import { pageStl } from "./stl.js";
import { deviceFileName, prepareDeviceExport } from "./device-export.js";
import { presetById, presetId } from "./presets.js";

const A1 = presetId("Bambu Lab A1", 0.4);
const zip = (files) => zipSync(Object.fromEntries(Object.entries(files).map(([k, v]) => [k, typeof v === "string" ? strToU8(v) : v])));
const settingsOf = (bytes) => JSON.parse(strFromU8(unzipSync(bytes)["Metadata/project_settings.config"]));
const itemTransforms = (bytes) =>
  [...strFromU8(unzipSync(bytes)["3D/3dmodel.model"]).matchAll(/<item [^>]*transform="([^"]+)"/g)].map((m) => m[1].split(" ").map(Number));

const itemTags = (bytes) => strFromU8(unzipSync(bytes)["3D/3dmodel.model"]).match(/<item [^>]*>/g);

// A project already in the slicer's own form, so the normaliser leaves its settings alone.
function withProject(bytes, project) {
  const files = unzipSync(bytes);
  files["3D/3dmodel.model"] = strToU8(strFromU8(files["3D/3dmodel.model"]).replace(">Varnok<", ">BambuStudio-02.08.02.61<"));
  files["Metadata/project_settings.config"] = strToU8(JSON.stringify(project));
  return zipSync(files);
}

describe("device export", () => {
  it("packs an STL for the A1 0.4 mm preset with the three profiles and the instructions", () => {
    const stl = pageStl(scenes.onePart.parts);
    const out = prepareDeviceExport(stl, "moc.STL", A1);
    expect(out.name).toBe("moc.zip");
    expect(out.type).toBe("application/zip");
    const files = unzipSync(out.bytes);
    expect(Object.keys(files).sort()).toEqual(["HUONG-DAN.txt", "filament.json", "moc.STL", "printer.json", "process.json"]);
    expect(files["moc.STL"]).toEqual(stl);
    const guide = strFromU8(files["HUONG-DAN.txt"]).split("\n");
    expect(guide[0]).toBe("Varnok — Bambu Lab A1, đầu in 0.4 mm");
    expect(guide).toHaveLength(7);
    expect(guide[6]).toBe("");
    expect(guide[3]).not.toContain("3MF");
    expect(guide[3]).toContain("printer.json");
    expect(JSON.parse(strFromU8(files["printer.json"])).printer_model).toBe("Bambu Lab A1");
  });

  it.each([
    ["an STL", "moc.stl", "moc.zip"],
    ["a ZIP", "goi.ZIP", "goi.zip"],
    ["a 3MF", "moc.3mf", "moc.3mf"],
  ])("names the file it saves for %s", (_, name, saved) => {
    expect(deviceFileName(name)).toBe(saved);
  });

  it("drops SCAD entries from a ZIP and prepares its 3MF entries", () => {
    const inner = multiPlate3mf([{ name: "A", plate: 0, parts: scenes.onePart.parts }], "a");
    const files = unzipSync(prepareDeviceExport(zip({ "a.scad": "cube(1);", "a.3mf": inner }), "goi.zip", A1).bytes);
    expect(files).not.toHaveProperty("a.scad");
    expect(unzipSync(files["a.3mf"])).toHaveProperty("Metadata/Quellin/device.json");
    expect(strFromU8(files["HUONG-DAN.txt"]).split("\n")[3]).toContain("File 3MF trong gói đã có cấu hình máy/đầu in.");
  });

  it.each([
    ["SCAD", "a.scad", A1, "Định dạng xuất SCAD đã được bỏ."],
    ["an unknown preset", "a.stl", "nope", "Máy in hoặc đầu in chưa có preset phù hợp."],
    ["a 3MF without a model", "a.3mf", A1, "File 3MF không chứa mô hình để in."],
  ])("refuses %s", (_, name, id, message) => {
    expect(() => prepareDeviceExport(zip({ "x.txt": "x" }), name, id)).toThrow(message);
  });

  it("refuses project settings that are not a JSON object", () => {
    const base = multiPlate3mf([{ name: "A", plate: 0, parts: scenes.onePart.parts }], "a");
    const files = unzipSync(base);
    files["3D/3dmodel.model"] = strToU8(strFromU8(files["3D/3dmodel.model"]).replace(">Varnok<", ">BambuStudio-02.08.02.61<"));
    files["Metadata/project_settings.config"] = strToU8("{bad");
    expect(() => prepareDeviceExport(zipSync(files), "a.3mf", A1)).toThrow("Cấu hình dự án 3MF không hợp lệ.");
  });

  it("writes the printer's settings and device files into a 3MF", () => {
    const preset = presetById(A1);
    const out = prepareDeviceExport(multiPlate3mf([{ name: "A", plate: 0, parts: scenes.onePart.parts }], "a"), "a.3mf", A1);
    expect(out).toMatchObject({ name: "a.3mf", type: "model/3mf" });
    const files = unzipSync(out.bytes);
    const settings = settingsOf(out.bytes);
    expect(settings).toMatchObject({ printer_model: "Bambu Lab A1", printer_settings_id: preset.machine.name, print_settings_id: preset.process.name, from: "project" });
    expect(JSON.parse(strFromU8(files["Metadata/Quellin/device.json"]))).toEqual({ model: "Bambu Lab A1", nozzle: preset.nozzle, slicer: preset.slicer, source: preset.source });
    expect(strFromU8(files["[Content_Types].xml"])).toContain('<Default Extension="json" ContentType="application/json"/>');
  });

  it("keeps a PETG project's filament settings and repeats the PLA preset for a PLA one", () => {
    const base = multiPlate3mf([{ name: "A", plate: 0, parts: scenes.onePart.parts }], "a");
    const petg = settingsOf(prepareDeviceExport(withProject(base, { filament_type: ["PETG", "PLA"], filament_colour: ["#111111", "#222222"], nozzle_temperature: ["250", "210"] }), "a.3mf", A1).bytes);
    expect(petg.filament_type).toEqual(["PETG", "PLA"]);
    expect(petg.nozzle_temperature).toEqual(["250", "210"]);
    const pla = settingsOf(prepareDeviceExport(withProject(base, { filament_type: ["PLA", "PLA"], filament_colour: ["#111111", "#222222"] }), "a.3mf", A1).bytes);
    const preset = presetById(A1).filament;
    expect(pla.filament_colour).toEqual(["#111111", "#222222"]);
    expect(pla.filament_self_index).toEqual(["1", "2"]);
    const single = Object.entries(preset).find(([k, v]) => Array.isArray(v) && v.length === 1 && k !== "compatible_printers" && !k.startsWith("filament_"));
    if (single) expect(pla[single[0]]).toEqual([single[1][0], single[1][0]]);
  });

  it("centres a one-plate 3MF without a layout marker and only checks a laid-out one", () => {
    const objects = [{ name: "A", plate: 0, parts: scenes.onePart.parts }];
    const centred = itemTransforms(prepareDeviceExport(multiPlate3mf(objects, "a"), "a.3mf", A1).bytes);
    // a 40 x 30 mm part centred on the A1's 256 mm bed
    expect(centred[0][9]).toBeCloseTo(108, 3);
    expect(centred[0][10]).toBeCloseTo(113, 3);

    const laidOut = multiPlate3mfEntries(objects, "a");
    laidOut["Metadata/Quellin/layout.json"] = "{}";
    expect(itemTags(prepareDeviceExport(zipEntries(laidOut), "a.3mf", A1).bytes)).toEqual(itemTags(zipEntries(laidOut)));

    const mini = presetId("Bambu Lab A1 mini", 0.4);
    const wide = multiPlate3mfEntries(objectsOnPlates([0, 0, 0, 0, 0, 0, 0]), "b");
    wide["Metadata/Quellin/layout.json"] = "{}";
    expect(() => prepareDeviceExport(zipEntries(wide), "b.3mf", mini)).toThrow("Bố trí bàn in vượt vùng in của máy đã chọn.");
  });
});
