import { unzipSync, strFromU8 } from "fflate";
import { describe, expect, it } from "vitest";
import { box, objectsOnPlates, part } from "./fixture-scenes.js";
import { indexedMesh, multiPlate3mf, multiPlate3mfEntries } from "./threemf-multi.js";

const tags = (xml, name) => xml.match(new RegExp(`<${name}\\b[^>]*>`, "g")) ?? [];
const attr = (tag, name) => new RegExp(`\\b${name}="([^"]*)"`).exec(tag)?.[1];

describe("multi-plate 3MF", () => {
  const twoByTwo = [
    { name: "A", plate: 0, parts: [part("a1", "#ff0000", box([0, 0, 0], [5, 5, 5])), part("a2", "#00ff00", box([0, 0, 5], [5, 5, 1]))] },
    { name: "B", plate: 0, parts: [part("b1", "#FF0000", box([10, 0, 0], [5, 5, 5])), part("b2", "#0000ff", box([10, 0, 5], [5, 5, 1]))] },
  ];

  it("numbers parts before their object, object after object, and lists one item per object", () => {
    const model = multiPlate3mfEntries(twoByTwo, "t")["3D/3dmodel.model"];
    const objects = tags(model, "object").map((t) => [attr(t, "id"), attr(t, "name")]);
    expect(objects).toEqual([["2", "a1"], ["3", "a2"], ["4", "A"], ["5", "b1"], ["6", "b2"], ["7", "B"]]);
    expect(tags(model, "component").map((t) => attr(t, "objectid"))).toEqual(["2", "3", "5", "6"]);
    expect(tags(model, "item").map((t) => attr(t, "objectid"))).toEqual(["4", "7"]);
    expect(model).not.toContain("transform");
  });

  it("shares one filament between colours that differ only in letter case", () => {
    const entries = multiPlate3mfEntries(twoByTwo, "t");
    const bases = tags(entries["3D/3dmodel.model"], "base").map((t) => [attr(t, "name"), attr(t, "displaycolor")]);
    expect(bases).toEqual([["#FF0000", "#FF0000FF"], ["#00FF00", "#00FF00FF"], ["#0000FF", "#0000FFFF"]]);
    const pindex = tags(entries["3D/3dmodel.model"], "object").filter((t) => attr(t, "pid")).map((t) => attr(t, "pindex"));
    expect(pindex).toEqual(["0", "1", "0", "2"]);
    const settings = entries["Metadata/model_settings.config"];
    const extruders = settings.match(/<part id="\d+" subtype="normal_part"><metadata key="name" value="[^"]*"\/><metadata key="extruder" value="(\d)"/g);
    expect(extruders.map((s) => s.at(-2))).toEqual(["1", "2", "1", "3"]);
  });

  it("writes one plate element per plate in use, numbered from 1", () => {
    const settings = multiPlate3mfEntries(objectsOnPlates([0, 2]), "t")["Metadata/model_settings.config"];
    const plates = settings.match(/<plate>.*?<\/plate>/g);
    expect(plates).toHaveLength(2);
    expect(plates[0]).toContain('<metadata key="plater_id" value="1"/><metadata key="plater_name" value="Bàn 1"/>');
    expect(plates[1]).toContain('<metadata key="plater_id" value="3"/><metadata key="plater_name" value="Bàn 3"/>');
    expect(plates[1]).toContain(
      '<model_instance><metadata key="object_id" value="5"/><metadata key="instance_id" value="0"/><metadata key="identify_id" value="5"/></model_instance>',
    );
  });

  it("drops triangles that collapse at four decimals and counts volumes after the drop", () => {
    const sliver = [0, 0, 0, 0.00001, 0, 0, 0, 0.00002, 0];
    const object = { name: "O", plate: 0, parts: [part("p", "#123456", [...sliver, ...box([0, 0, 0], [1, 1, 1])]), part("q", "#123456", box([2, 0, 0], [1, 1, 1]))] };
    const entries = multiPlate3mfEntries([object], "t");
    expect(tags(entries["3D/3dmodel.model"], "triangle")).toHaveLength(24);
    expect(tags(entries["Metadata/Slic3r_PE_model.config"], "volume").map((t) => [attr(t, "firstid"), attr(t, "lastid")])).toEqual([
      ["0", "11"],
      ["12", "23"],
    ]);
  });

  it("merges a vertex written as -0.0000 with its 0.0000 twin", () => {
    const mesh = indexedMesh([-0.00001, 0, 0, 1, 0, 0, 0, 1, 0, 0.00001, 0, 0, 0, 1, 0, 0, 0, 1]);
    expect(mesh.vertices[0]).toEqual(["0.0000", "0.0000", "0.0000"]);
    expect(mesh.vertices).toHaveLength(4);
  });

  it("escapes names and the title, and packs the five entries", () => {
    const files = unzipSync(multiPlate3mf([{ name: 'Cụm "1" & <x>', plate: 0, parts: [part("it's", "#abcdef", box([0, 0, 0], [1, 1, 1]))] }], "a&b"));
    expect(Object.keys(files).sort()).toEqual([
      "3D/3dmodel.model", "Metadata/Slic3r_PE_model.config", "Metadata/model_settings.config", "[Content_Types].xml", "_rels/.rels",
    ]);
    const model = strFromU8(files["3D/3dmodel.model"]);
    expect(model.startsWith('<?xml version="1.0" encoding="UTF-8"?>\n<model unit="millimeter" xml:lang="en-US"')).toBe(true);
    expect(model).toContain('<metadata name="Title">a&amp;b</metadata><metadata name="Application">Varnok</metadata>');
    expect(model).toContain('name="Cụm &quot;1&quot; &amp; &lt;x&gt;"');
    expect(model).toContain(`name="it's"`);
    expect(strFromU8(files["[Content_Types].xml"])).toContain('<Default Extension="config" ContentType="text/xml"/>');
  });

  it("defaults the title and refuses an empty list", () => {
    expect(multiPlate3mfEntries(objectsOnPlates([0]))["3D/3dmodel.model"]).toContain(">korvane-keycap<");
    expect(() => multiPlate3mfEntries([])).toThrow("Chưa có mô hình.");
  });
});
