// @vitest-environment happy-dom
import { strFromU8, strToU8, unzipSync, zipSync } from "fflate";
import { describe, expect, it, vi } from "vitest";
import { objectsOnPlates } from "./fixture-scenes.js";
import { SAVED_EVENT, base64Name, createExporter } from "./pipeline.js";
import { normalise } from "./normalise-3mf.js";
import { fitExportName } from "./export-name.js";
import { presetId } from "./presets.js";
import { multiPlate3mf } from "./threemf-multi.js";

const A1 = presetId("Bambu Lab A1", 0.4);

function harness({ desktop = true, choice = A1 } = {}) {
  const saved = [];
  const choose = vi.fn(async () => choice);
  const exporter = createExporter({
    isDesktop: () => desktop,
    choosePrintDevice: choose,
    invokeRaw: async (command, bytes, headers) => {
      saved.push({ command, bytes, headers });
      return "/home/u/out";
    },
  });
  return { exporter, saved, choose };
}

const zip = (files) => zipSync(Object.fromEntries(Object.entries(files).map(([k, v]) => [k, typeof v === "string" ? strToU8(v) : v])));
const entriesOf = (bytes) => Object.fromEntries(Object.entries(unzipSync(bytes)).map(([k, v]) => [k, strFromU8(v)]));
const nameOf = (headers) => new TextDecoder().decode(Uint8Array.from(atob(headers["x-artifact-name"]), (c) => c.charCodeAt(0)));

const MODEL_HEAD = '<?xml version="1.0" encoding="UTF-8"?>\n<model unit="millimeter" xmlns="http://schemas.microsoft.com/3dmanufacturing/core/2015/02">';
const tri = '<vertices><vertex x="0" y="0" z="0"/><vertex x="10" y="0" z="0"/><vertex x="0" y="10" z="0"/><vertex x="0" y="0" z="10"/></vertices>' +
  '<triangles><triangle v1="0" v2="2" v3="1"/><triangle v1="0" v2="1" v3="3"/><triangle v1="1" v2="2" v3="3"/><triangle v1="0" v2="3" v3="2"/></triangles>';
function twoColourModel(bases = '<base name="a" displaycolor="#ff0000"/><base name="b" displaycolor="#00ff00cc"/>') {
  return `${MODEL_HEAD}<metadata name="Application">Other-1</metadata><resources>` +
    (bases ? `<basematerials id="1">${bases}</basematerials>` : "") +
    `<object id="2" name="Do" type="model" pid="1" pindex="1"><mesh>${tri}</mesh></object>` +
    `<object id="3" name="Xanh" type="model" pid="1" pindex="0"><mesh>${tri}</mesh></object>` +
    `<object id="4" name="Cum" type="model"><components><component objectid="2"/><component objectid="3"/></components></object>` +
    '</resources><build><item objectid="4"/></build></model>';
}
const types = '<?xml version="1.0" encoding="UTF-8"?>\n<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="model" ContentType="x"/></Types>';

describe("the 3MF normaliser", () => {
  it("numbers two base-material colours 1 and 2 in order of first use", () => {
    const out = entriesOf(normalise(zip({ "3D/3dmodel.model": twoColourModel(), "[Content_Types].xml": types }), "a.3mf"));
    const project = JSON.parse(out["Metadata/project_settings.config"]);
    expect(project.filament_colour).toEqual(["#00FF00", "#FF0000"]);
    expect(project.filament_self_index).toEqual(["1", "2"]);
    expect(project.printable_area).toEqual(["0x0", "256x0", "256x256", "0x256"]);
    expect(project.different_settings_to_system).toHaveLength(4);
    const config = out["Metadata/model_settings.config"];
    expect(config).toMatch(/^<\?xml version="1.0" encoding="UTF-8"\?>\n<config>/);
    const meta = (key, value) => new RegExp(`<metadata key="${key}" value="${value}"(/>|></metadata>)`);
    expect(config).toMatch(meta("filament_maps", "1 2"));
    expect(config).toMatch(meta("plater_name", "Bàn 1"));
    expect(config).not.toContain("xhtml");
    const doc = new DOMParser().parseFromString(config, "application/xml");
    const parts = [...doc.getElementsByTagName("part")].map((p) => [p.getAttribute("id"), p.getAttribute("subtype"),
      ...[...p.getElementsByTagName("metadata")].map((m) => m.getAttribute("value"))]);
    // object 2 uses the second base (#00FF00) and is met first, so it gets filament 1
    expect(parts).toEqual([["2", "normal_part", "Do", "1"], ["3", "normal_part", "Xanh", "2"]]);
    const model = out["3D/3dmodel.model"];
    expect(model).not.toContain("Other-1");
    expect(model).toContain('xmlns:BambuStudio="http://schemas.bambulab.com/package/2021"');
    expect(model).toContain('<metadata name="Application">BambuStudio-02.08.02.61</metadata><metadata name="BambuStudio:3mfVersion">1</metadata>');
    expect(out["[Content_Types].xml"]).toContain('<Default Extension="config" ContentType="text/xml"/></Types>');
  });

  it.each([
    ["without base materials", () => zip({ "3D/3dmodel.model": twoColourModel("") })],
    ["without a model", () => zip({ "a.txt": "x" })],
    ["already a Bambu Studio project", () => zip({
      "3D/3dmodel.model": twoColourModel().replace("Other-1", "BambuStudio-01.09"),
      "Metadata/project_settings.config": "{}",
    })],
  ])("leaves a package %s byte for byte", (_, bytes) => {
    const input = bytes();
    expect(normalise(input, "a.3mf")).toBe(input);
  });

  it("still repairs a repeated XML declaration in a Bambu Studio project", () => {
    const decl = '<?xml version="1.0" encoding="UTF-8"?>';
    const input = zip({
      "3D/3dmodel.model": twoColourModel().replace("Other-1", "BambuStudio-01.09"),
      "Metadata/project_settings.config": "{}",
      "Metadata/model_settings.config": `${decl}\n<config/>\n${decl}\n  <x/>`,
    });
    const out = entriesOf(normalise(input, "a.3mf"));
    expect(out["Metadata/model_settings.config"]).toBe(`${decl}\n<config/>\n\n  <x/>`);
    expect(out["Metadata/project_settings.config"]).toBe("{}");
  });

  it("repairs a repeated XML declaration in the settings of a package it recolours", () => {
    const decl = '<?xml version="1.0" encoding="UTF-8"?>';
    const input = zip({
      "3D/3dmodel.model": twoColourModel(),
      "Metadata/model_settings.config": `${decl}\n<config/>\n${decl}\n`,
    });
    const settings = entriesOf(normalise(input, "a.3mf"))["Metadata/model_settings.config"];
    expect(settings.match(/<\?xml/g)).toHaveLength(1);
    expect(settings).toContain("<plate>");
  });

  it("answers a broken package in Vietnamese, not with the decompressor's words", () => {
    const broken = zip({ "3D/3dmodel.model": twoColourModel() });
    broken[40] ^= 0xff;
    expect(() => normalise(broken.subarray(0, 60), "a.3mf")).toThrow("File ZIP/3MF bị hỏng, không giải nén được.");
  });

  it.each([
    ["a bad colour", twoColourModel('<base name="a" displaycolor="red"/>'), "Màu trong file 3MF không hợp lệ."],
    ["broken XML", "<model><resources>", "File 3MF có cấu trúc không hợp lệ."],
  ])("refuses %s", (_, model, message) => {
    expect(() => normalise(zip({ "3D/3dmodel.model": model }), "a.3mf")).toThrow(message);
  });

  it("normalises the 3MF entries of a ZIP and keeps the others", () => {
    const out = entriesOf(normalise(zip({ "x.3mf": zip({ "3D/3dmodel.model": twoColourModel() }), "n.txt": "a" }), "b.zip"));
    expect(out["n.txt"]).toBe("a");
    expect(entriesOf(unzipSync(normalise(zip({ "x.3mf": zip({ "3D/3dmodel.model": twoColourModel() }) }), "b.zip"))["x.3mf"]))
      .toHaveProperty("Metadata/project_settings.config");
  });
});

describe("the export pipeline", () => {
  it("refuses SCAD, in any letter case, before any dialog", async () => {
    const { exporter, choose, saved } = harness();
    await expect(exporter.save(new Uint8Array(1), "mau.SCAD")).rejects.toThrow("Định dạng xuất SCAD đã được bỏ.");
    expect(choose).not.toHaveBeenCalled();
    expect(saved).toEqual([]);
  });

  it("saves a ZIP of PNG labels without the print-device dialog", async () => {
    const { exporter, choose, saved } = harness();
    const bytes = zip({ "nhan-1.png": new Uint8Array([137, 80]) });
    expect(await exporter.save(bytes, "nhan.zip")).toBe("/home/u/out");
    expect(choose).not.toHaveBeenCalled();
    expect(saved[0].bytes).toBe(bytes);
  });

  it("answers null when the print-device choice is cancelled", async () => {
    const { exporter, saved } = harness({ choice: null });
    expect(await exporter.save(new Uint8Array(84), "a.stl")).toBeNull();
    expect(saved).toEqual([]);
  });

  it("hands a Vietnamese name to the native side as Base64 of its UTF-8 bytes", async () => {
    const { exporter, saved } = harness();
    await exporter.saveJson({ a: 1 }, "hồ-sơ in thử.json");
    expect(saved[0].command).toBe("save_artifact_binary");
    expect(saved[0].headers["x-artifact-name"]).toBe(base64Name("hồ-sơ in thử.json"));
    expect(nameOf(saved[0].headers)).toBe("hồ-sơ in thử.json");
    expect(strFromU8(saved[0].bytes)).toBe('{\n  "a": 1\n}');
  });

  it("saves a two-plate STL layout as a device ZIP named -ban-in.zip with one STL per plate", async () => {
    const { exporter, saved } = harness();
    const objects = objectsOnPlates([0, 1]);
    await exporter.saveWithLayout(new Uint8Array(0), "moc.stl", { objects, plates: 2, bed: 256, bedDepth: 256 });
    expect(nameOf(saved[0].headers)).toBe("moc-ban-in.zip");
    expect(Object.keys(unzipSync(saved[0].bytes))).toEqual(expect.arrayContaining(["ban-in-1.stl", "ban-in-2.stl", "HUONG-DAN.txt"]));
  });

  it("asks for the printer under the name the file is saved with, and for the printer a file was made for", async () => {
    const { exporter, choose } = harness();
    const objects = objectsOnPlates([0]);
    await exporter.saveWithLayout(new Uint8Array(0), "moc.stl", { objects, plates: 1, bed: 256, bedDepth: 256 });
    expect(choose).toHaveBeenLastCalledWith("moc.zip", { printer: undefined });
    await exporter.save(multiPlate3mf(objects, "du-an"), "du-an-U1.3mf", "model/3mf", { printer: "Snapmaker U1" });
    expect(choose).toHaveBeenLastCalledWith("du-an-U1.3mf", { printer: "Snapmaker U1" });
    // A laid-out file made for some printers asks for them too.
    await exporter.saveWithLayout(new Uint8Array(0), "ban.stl", { objects, plates: 1, bed: 270, bedDepth: 270 }, { printer: ["Snapmaker U1"] });
    expect(choose).toHaveBeenLastCalledWith("ban.zip", { printer: ["Snapmaker U1"] });
  });

  it("announces a written file with its path, and nothing for a cancelled save", async () => {
    const heard = [];
    const listen = (e) => heard.push(e.detail.path);
    window.addEventListener(SAVED_EVENT, listen);
    try {
      await harness().exporter.saveJson({ a: 1 }, "a.json");
      await harness({ choice: null }).exporter.save(new Uint8Array(84), "a.stl");
    } finally {
      window.removeEventListener(SAVED_EVENT, listen);
    }
    expect(heard).toEqual(["/home/u/out"]);
  });

  it("writes a laid-out 3MF with its layout marker and the printer's settings", async () => {
    const { exporter, saved } = harness();
    const objects = objectsOnPlates([0, 0]);
    await exporter.saveWithLayout(new Uint8Array(0), "ban.3mf", { objects, plates: 1, bed: 256, bedDepth: 256 });
    const out = entriesOf(saved[0].bytes);
    expect(JSON.parse(out["Metadata/Quellin/layout.json"])).toEqual({ bed: 256, plates: 1, preservePlacement: true });
    expect(JSON.parse(out["Metadata/project_settings.config"]).printer_model).toBe("Bambu Lab A1");
  });

  it("downloads outside the desktop shell and answers the file name", async () => {
    const { exporter } = harness({ desktop: false });
    const click = vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(() => {});
    expect(await exporter.save(strToU8("<svg/>"), "nhan.svg", "image/svg+xml")).toBe("nhan.svg");
    expect(click).toHaveBeenCalledOnce();
    click.mockRestore();
  });

  it("shortens a long derived name on a character boundary within 180 bytes", () => {
    const long = `${"Móc treo chìa khóa ".repeat(12)}.zip`;
    const fitted = fitExportName(long);
    expect(new TextEncoder().encode(fitted).length).toBeLessThanOrEqual(180);
    expect(fitted.endsWith(".zip")).toBe(true);
    expect(long.startsWith(fitted.slice(0, -4))).toBe(true);
  });

  it("refuses a name the native side would refuse", async () => {
    const { exporter } = harness();
    await expect(exporter.save(strToU8("x"), "a/b.json")).rejects.toThrow("Tên file xuất không hợp lệ.");
  });
});
