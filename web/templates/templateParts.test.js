import { strFromU8, unzipSync } from "fflate";
import { describe, expect, it } from "vitest";
import { singlePlate3mfEntries } from "../export/threemf-single.js";
import { matchesSearch, withoutLicenceNote } from "./librarySearch.js";
import { colourPalette } from "./palette.js";
import { recolour3mf, unpackTemplate3mf, zipLevel5 } from "./scad3mf.js";
import { defaultValuesFor, printObjectsOf, productParts, scadParts } from "./templateParts.js";
import { productTemplate, scadTemplate } from "./testing/templates.js";

const tri = () => new Float32Array([0, 0, 0, 1, 0, 0, 0, 1, 0]);

describe("parts shown by a template editor", () => {
  it("follow a colour change without a build, in the view and in the next 3MF", () => {
    const doc = scadTemplate();
    const built = [{ name: "base_color", color: "#ff8800", triangles: tri(), assembly: "scad" }, { name: "Mẫu SCAD", color: "#f9d72c", triangles: tri(), assembly: "scad" }];
    const values = { ...doc.scad.values, base_color: "#123456" };
    expect(scadParts(built, values, doc.templateConfig).map((p) => [p.name, p.color])).toEqual([["Màu đế", "#123456"], ["Mẫu SCAD", "#f9d72c"]]);
    expect(printObjectsOf(built)).toHaveLength(1);

    // The kept 3MF carries the placeholders; the export recolours it with the current values.
    const coded = [{ name: "base_color", color: "#010001", triangles: tri() }, { name: "text_color", color: "#010002", triangles: tri() }];
    const raw = zipLevel5(singlePlate3mfEntries(coded, "SCAD"));
    const palette = colourPalette({ base_color: "#123456", text_color: "#abcdef" }, ["base_color", "text_color"]);
    const model = strFromU8(unzipSync(recolour3mf(raw, palette))["3D/3dmodel.model"]);
    expect(model).toContain('displaycolor="#123456FF"');
    expect(model).toContain('displaycolor="#ABCDEFFF"');
    expect(model).not.toContain("#010001");
  });

  it("show product parts named key:name under their name in the key's colour", () => {
    const parts = productParts([{ name: "base_color:Đế", color: "#ff8800", triangles: tri() }, { name: "Móc", color: "#62baa1", triangles: tri() }], { base_color: "#00ff00" });
    expect(parts.map((p) => [p.name, p.color])).toEqual([["Đế", "#00ff00"], ["Móc", "#62baa1"]]);
  });

  it("restore defaults but keep the chosen photos", () => {
    const doc = productTemplate({ values: { chu: "BÉ", size: 60, base_color: "#000000", photos: "10,10,AAAA" } });
    expect(defaultValuesFor(doc)).toEqual({ chu: "AN", size: 40, base_color: "#ff8800", photos: "10,10,AAAA" });
    expect(defaultValuesFor(scadTemplate({ scad: { values: { width: 50, base_color: "#000000", text_color: "#000000" } } }))).toEqual(scadTemplate().scad.defaultValues);
  });

  it("refuse a 3MF package without exactly one model", () => {
    expect(() => unpackTemplate3mf(zipLevel5({ "a.txt": "x" }))).toThrow("Mẫu SCAD phải có một mô hình 3MF.");
    expect(() => unpackTemplate3mf(new Uint8Array([1, 2, 3]))).toThrow("Mẫu 3MF vượt giới hạn.");
  });
});

describe("library search", () => {
  const template = { name: "Móc khóa Đức", description: "Quà tặng. Nguồn được cấp phép bởi Xưởng Mộc", category: "Quà" };
  it.each([
    ["duc", true],
    ["MOC KHOA", true],
    ["qua tang", true],
    ["xuong moc", false],
    ["", true],
  ])("%j matches: %s", (search, expected) => {
    expect(matchesSearch(template, search)).toBe(expected);
  });
  it("drops only the trailing licence note", () => {
    expect(withoutLicenceNote("Đẹp. nguồn  cấp phép: A")).toBe("Đẹp.");
  });
});
