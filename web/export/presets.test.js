// @vitest-environment happy-dom
import { beforeEach, describe, expect, it } from "vitest";
import {
  PRESET_STORAGE_KEY, defaultPrinterModel, parsePoints, presetById, presetId, printerModels, printerPresets, slicerProfiles,
} from "./presets.js";

const ROWS = [
  ["Bambu Lab A1", "0.2 0.4 0.6 0.8", 256, 256, 256],
  ["Bambu Lab A1 mini", "0.2 0.4 0.6 0.8", 180, 180, 180],
  ["Bambu Lab P1S", "0.2 0.4 0.6 0.8", 256, 256, 250],
  ["Bambu Lab P2S", "0.2 0.4 0.6 0.8", 256, 256, 256],
  ["Bambu Lab X1 Carbon", "0.2 0.4 0.6 0.8", 256, 256, 250],
  ["Creality Ender-3 V3 KE", "0.2 0.4 0.6 0.8", 220, 220, 245],
  ["Creality Ender-3 V3 SE", "0.2 0.4 0.6 0.8", 220, 220, 250],
  ["Creality K1", "0.4 0.6 0.8", 220, 220, 250],
  ["Creality K1 Max", "0.4 0.6 0.8", 300, 300, 300],
  ["Creality K1C", "0.4 0.6 0.8", 220, 220, 250],
  ["Prusa MINI", "0.4 0.6 0.8", 180, 180, 180],
  ["Prusa MK4S", "0.4 0.6 0.8", 250, 210, 220],
  ["Elegoo Neptune 4 Max", "0.2 0.4 0.6 0.8", 426, 426, 480],
  ["Elegoo Neptune 4 Plus", "0.2 0.4 0.6 0.8", 325, 325, 385],
  ["Elegoo Neptune 4 Pro", "0.2 0.4 0.6 0.8", 230, 230, 265],
  ["Anycubic Kobra 3", "0.2 0.4 0.6 0.8", 255, 255, 260],
  ["Anycubic Kobra 3 Max", "0.4 0.6 0.8", 426, 420, 501],
  ["Anycubic Kobra 3 V2", "0.2 0.4 0.6 0.8", 255, 255, 260],
  ["Snapmaker U1", "0.2 0.4 0.4+0.6 0.6 0.8", 270, 270, 270.05],
];

const preset = (model, nozzle) => printerPresets.find((p) => p.model === model && p.nozzle === nozzle);

describe("the preset table", () => {
  it("holds 71 presets, vendor by vendor, each with its own 16-hex-digit id", () => {
    expect(printerPresets).toHaveLength(71);
    const vendors = [...new Set(printerPresets.map((p) => p.vendor))];
    expect(vendors).toEqual(["Bambu Lab", "Creality", "Prusa", "Elegoo", "Anycubic", "Snapmaker"]);
    expect(new Set(printerPresets.map((p) => p.id)).size).toBe(71);
    for (const p of printerPresets) expect(p.id).toMatch(/^[0-9a-f]{16}$/);
    expect(presetId("Bambu Lab A1", "0.4")).toBe(preset("Bambu Lab A1", "0.4").id);
  });

  it.each(ROWS)("%s: nozzles %s, bed %d x %d, height %d", (model, nozzles, width, depth, height) => {
    const rows = printerPresets.filter((p) => p.model === model);
    expect(rows.map((p) => p.nozzle).join(" ")).toBe(nozzles);
    const m = printerModels.find((x) => x.model === model);
    expect([m.width, m.depth, m.height]).toEqual([width, depth, height]);
    for (const p of rows) {
      expect(p.machine.printer_model).toBe(model);
      expect(p.machine.name).toContain(model);
      expect(p.slicer).toBe(p.vendor === "Bambu Lab" ? "Bambu Studio / OrcaSlicer" : "OrcaSlicer");
      for (const [key, profile] of [["machine", p.machine], ["process", p.process], ["filament", p.filament]]) {
        expect(profile).toMatchObject({ from: "system", instantiation: "true", type: key });
        expect(profile.setting_id).toBeTruthy();
      }
      expect(p.filament.filament_type.every((t) => t === "PLA")).toBe(true);
    }
  });

  it("keeps the telling rows: corner exclusions, the U1's area, heads and filament, the outlines", () => {
    for (const model of ["Bambu Lab P1S", "Bambu Lab X1 Carbon"]) {
      expect(preset(model, "0.4").machine.bed_exclude_area).toEqual(["0x0", "18x0", "18x28", "0x28"]);
    }
    expect(preset("Bambu Lab A1", "0.4").machine.bed_exclude_area).toBeUndefined();
    const u1 = preset("Snapmaker U1", "0.4+0.6");
    expect(u1.machine.printable_area).toEqual(["0.5x1", "270.5x1", "270.5x271", "0.5x271"]);
    expect(u1.machine.nozzle_diameter).toEqual(["0.4", "0.4", "0.6", "0.6"]);
    expect(preset("Snapmaker U1", "0.4").machine.nozzle_diameter).toEqual(["0.4", "0.4", "0.4", "0.4"]);
    expect(u1.filament.name).toBe("Snapmaker PLA");
    expect(preset("Anycubic Kobra 3", "0.4").machine.bed_exclude_area).toHaveLength(10);
    expect(preset("Anycubic Kobra 3 Max", "0.4").machine.bed_exclude_area).toHaveLength(16);
    for (const p of printerPresets) expect(parsePoints(p.machine.printable_area).every(Boolean)).toBe(true);
  });

  it.each([
    ["Bambu Lab A1", "0.2", "0.1"],
    ["Bambu Lab A1", "0.4", "0.2"],
    ["Elegoo Neptune 4 Pro", "0.6", "0.3"],
    ["Creality K1 Max", "0.8", "0.4"],
    ["Creality Ender-3 V3 KE", "0.8", "0.2"],
    ["Creality Ender-3 V3 SE", "0.2", "0.2"],
    ["Prusa MINI", "0.4", "0.2"],
    ["Prusa MINI", "0.8", "0.2"],
    ["Prusa MK4S", "0.6", "0.25"],
    ["Anycubic Kobra 3", "0.4", "0.16"],
    ["Anycubic Kobra 3", "0.6", "0.3"],
    ["Anycubic Kobra 3 Max", "0.6", "0.30"],
    ["Anycubic Kobra 3 Max", "0.8", "0.40"],
  ])("%s with %s mm nozzle prints %s mm layers by default", (model, nozzle, layer) => {
    const p = preset(model, nozzle);
    expect(p.process.layer_height).toBe(layer);
    expect(p.process.compatible_printers).toEqual([p.machine.name]);
    expect(p.machine.default_print_profile).toBe(p.process.name);
  });
});

describe("slicer profiles of a preset", () => {
  it("renames the three profiles as the user's own and ties them together", () => {
    const p = preset("Bambu Lab A1", "0.4");
    const { machine, process, filament } = slicerProfiles(p);
    const M = p.machine.name;
    expect(M).toBe("Bambu Lab A1 0.4 nozzle");
    expect(machine).toMatchObject({
      name: `Varnok - ${M}`, from: "User", instantiation: "true", type: "machine",
      default_print_profile: `Varnok - ${p.process.name}`, default_filament_profile: [`Varnok - PLA @ ${M}`],
    });
    expect(process).toMatchObject({ name: `Varnok - ${p.process.name}`, from: "User", type: "process", compatible_printers: [`Varnok - ${M}`] });
    expect(filament).toMatchObject({ name: `Varnok - PLA @ ${M}`, from: "User", type: "filament", compatible_printers: [`Varnok - ${M}`] });
    for (const profile of [machine, process, filament]) expect(profile).not.toHaveProperty("setting_id");
    expect(p.machine.setting_id).toBeTruthy(); // the table itself is untouched
  });
});

describe("the viewer's printer models", () => {
  beforeEach(() => localStorage.clear());

  it("offers one model per name, with the bed of its 0.4 preset", () => {
    expect(printerModels).toHaveLength(19);
    expect(printerModels[0]).toEqual({ model: "Bambu Lab A1", preset: preset("Bambu Lab A1", "0.4").id, width: 256, depth: 256, height: 256 });
    expect(printerModels.find((m) => m.model === "Snapmaker U1").preset).toBe(preset("Snapmaker U1", "0.4").id);
  });

  it.each([
    ["the remembered preset's model", () => localStorage.setItem(PRESET_STORAGE_KEY, preset("Prusa MINI", "0.6").id), 256, "Prusa MINI"],
    ["the first model of the host's bed width", () => {}, 220, "Creality Ender-3 V3 KE"],
    ["the first model when no width matches", () => {}, 999, "Bambu Lab A1"],
    ["the width when the remembered id is gone", () => localStorage.setItem(PRESET_STORAGE_KEY, "0000000000000000"), 300, "Creality K1 Max"],
  ])("starts on %s", (_, arrange, width, model) => {
    arrange();
    expect(defaultPrinterModel(width).model).toBe(model);
  });

  it("finds presets by id and nothing for an unknown one", () => {
    expect(presetById(printerPresets[5].id)).toBe(printerPresets[5]);
    expect(presetById("nope")).toBeNull();
  });
});
