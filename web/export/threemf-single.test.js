import { describe, expect, it } from "vitest";
import { box, part } from "./fixture-scenes.js";
import { singlePlate3mfEntries } from "./threemf-single.js";

const count = (xml, name) => (xml.match(new RegExp(`<${name}\\b`, "g")) ?? []).length;

describe("single-plate 3MF", () => {
  it("gathers one assembly into one component object and one build item", () => {
    const parts = ["a", "b", "c"].map((n, i) => part(n, "#112233", box([i, 0, 0], [1, 1, 1]), { assembly: "khoi" }));
    const model = singlePlate3mfEntries(parts, "t")["3D/3dmodel.model"];
    expect(count(model, "mesh")).toBe(3);
    expect(model).toContain('<object id="5" type="model" name="khoi"><components><component objectid="2"/><component objectid="3"/><component objectid="4"/></components></object>');
    expect(model).toContain('<build><item objectid="5"/></build>');
  });

  it("writes each part alone when it has no assembly, with coordinates as given", () => {
    const parts = [part("a", "#112233", [0.1, 0, 0, 1, 0, 0, 0, 1, 0]), part("b", "#112233", [0, 0, 0, 1, 0, 0, 0, 1, 1e-7])];
    const model = singlePlate3mfEntries(parts, "t")["3D/3dmodel.model"];
    expect(model).toContain('<vertex x="0.1" y="0" z="0"/>');
    expect(model).toContain('<vertex x="0" y="1" z="1e-7"/>');
    expect(model).toContain('<build><item objectid="2"/><item objectid="3"/></build>');
  });

  it("keeps one base material per part even when colours differ only in case", () => {
    const parts = [part("x'y", "#abcdef", box([0, 0, 0], [1, 1, 1])), part("b", "#ABCDEF", box([2, 0, 0], [1, 1, 1]))];
    const entries = singlePlate3mfEntries(parts, "Tên & 'mẫu'");
    const model = entries["3D/3dmodel.model"];
    expect(model).toContain('<base name="x&apos;y" displaycolor="#ABCDEFFF"/><base name="b" displaycolor="#ABCDEFFF"/>');
    expect(model).toContain("<metadata name=\"Title\">Tên &amp; &apos;mẫu&apos;</metadata>");
    expect(model).toContain('xml:lang="vi-VN"');
    expect(entries["[Content_Types].xml"].startsWith('<?xml version="1.0"?>\n')).toBe(true);
    expect(entries["[Content_Types].xml"]).not.toContain("config");
  });

  it.each(["#abc", "red", "#12345g", undefined])("refuses the colour %s", (color) => {
    expect(() => singlePlate3mfEntries([part("a", color, box([0, 0, 0], [1, 1, 1]))], "t")).toThrow("Màu không hợp lệ.");
  });
});
