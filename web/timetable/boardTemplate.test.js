// @vitest-environment happy-dom
import { execFileSync } from "node:child_process";
import { mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { strFromU8, strToU8, unzipSync } from "fflate";
import { describe, expect, it } from "vitest";
import { checkImportedTimetable } from "../storage/manufacturingDocument.js";
import { NAME_PART, boardTemplateParts } from "./boardTemplate.js";
import { NO_NAME, NO_NAME_PART, exportBoardTemplate } from "./boardTemplateExport.js";
import { base64, boardTemplate, templatePackage } from "./boardTemplate.fixture.js";
import { nameMesh } from "./nameMesh.js";

const board = boardTemplate;

function extent(corners, axis) {
  let lo = Infinity;
  let hi = -Infinity;
  for (let i = axis; i < corners.length; i += 3) {
    lo = Math.min(lo, corners[i]);
    hi = Math.max(hi, corners[i]);
  }
  return [lo, hi];
}

describe("nameMesh", () => {
  it("centres a name in x and y, 1 mm deep, nine floats a triangle", async () => {
    const corners = await nameMesh("  Bảo Anh ", 5);
    expect(corners).toBeInstanceOf(Float32Array);
    expect(corners.length % 9).toBe(0);
    const [x0, x1] = extent(corners, 0);
    const [y0, y1] = extent(corners, 1);
    expect(x0 + x1).toBeCloseTo(0, 4);
    expect(y0 + y1).toBeCloseTo(0, 4);
    expect(extent(corners, 2)).toEqual([0, 1]);
  });

  it("scales a name wider than 55 mm down in x and y only", async () => {
    const name = "Nguyễn Thị Phương Thảo";
    const small = await nameMesh(name, 2);
    const wide = await nameMesh(name, 7);
    const width = (c) => extent(c, 0)[1] - extent(c, 0)[0];
    const height = (c) => extent(c, 1)[1] - extent(c, 1)[0];
    expect(width(small)).toBeLessThan(55);
    expect(width(wide)).toBeCloseTo(55, 3);
    // The same outline at a larger size, scaled to 55 mm: its height follows the width.
    expect(height(wide) / width(wide)).toBeCloseTo(height(small) / width(small), 3);
    expect(extent(wide, 2)).toEqual([0, 1]);
  });

  it("gives nothing for a blank name and names a character the font lacks", async () => {
    expect((await nameMesh("   ", 5)).length).toBe(0);
    await expect(nameMesh("An 😀", 5)).rejects.toThrow("Font chưa hỗ trợ ký tự: 😀");
  });
});

describe("boardTemplateParts", () => {
  it("lifts every part by 4 mm in its slot's colour and adds the name at its place", async () => {
    const name = Float32Array.from([1, 2, 0, 3, 2, 0, 1, 4, 1]);
    const parts = await boardTemplateParts(checkImportedTimetable(board()), async () => name);
    expect(parts.map((p) => [p.name, p.color])).toEqual([
      ["Thân", "#111111"],
      ["Mắt", "#222222"],
      [NAME_PART, "#333333"],
    ]);
    expect([...parts[0].triangles]).toEqual([0, 0, 4, 10, 0, 4, 0, 10, 4]);
    expect([...parts[2].triangles]).toEqual([11, 22, 7, 13, 22, 7, 11, 24, 8]);
  });

  it("shows the template alone for an empty name", async () => {
    const parts = await boardTemplateParts(board({ text: "" }));
    expect(parts.map((p) => p.name)).toEqual(["Thân", "Mắt"]);
  });
});

describe("exportBoardTemplate", () => {
  const corners = Float32Array.from([0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 0, 1, 1]);
  const exported = (over) => unzipSync(exportBoardTemplate(board(over), corners));
  const dir = mkdtempSync(path.join(tmpdir(), "board-template-"));
  const xmllint = (name, bytes) => {
    const file = path.join(dir, name);
    writeFileSync(file, bytes);
    execFileSync("xmllint", ["--noout", file]);
  };

  it("writes a name holding &<>\"' as well-formed XML in the model settings", () => {
    const name = `Tom & "Jerry" <'3'>`;
    const files = exported({ text: name });
    xmllint("model_settings.config", files["Metadata/model_settings.config"]);
    const settings = new DOMParser().parseFromString(strFromU8(files["Metadata/model_settings.config"]), "application/xml");
    const texts = [...settings.getElementsByTagName("text_info")].map((e) => e.getAttribute("text"));
    expect(texts).toEqual([name, "TÊN"]);
  });

  it("replaces the name object's mesh, keeps the others, and writes the colours", () => {
    const files = exported();
    xmllint("object_28.model", files["3D/Objects/object_28.model"]);
    const model = new DOMParser().parseFromString(strFromU8(files["3D/Objects/object_28.model"]), "application/xml");
    const [first, named] = [...model.getElementsByTagName("object")];
    expect(first.getElementsByTagName("vertex").length).toBe(0);
    const vertices = [...named.getElementsByTagName("vertex")].map((v) => ["x", "y", "z"].map((a) => Number(v.getAttribute(a))));
    expect(vertices).toEqual([[0, 0, 0], [1, 0, 0], [0, 1, 0], [0, 0, 1], [1, 0, 1], [0, 1, 1]]);
    const triangles = [...named.getElementsByTagName("triangle")].map((t) => ["v1", "v2", "v3"].map((a) => t.getAttribute(a)));
    expect(triangles).toEqual([["0", "1", "2"], ["3", "4", "5"]]);
    const project = JSON.parse(strFromU8(files["Metadata/project_settings.config"]));
    expect(project).toEqual({ filament_colour: ["#111111", "#222222", "#333333"], layer_height: "0.2" });
  });

  it("leaves out what a slicer made of the old content", () => {
    expect(Object.keys(exported()).sort()).toEqual([
      "3D/3dmodel.model",
      "3D/Objects/object_28.model",
      "Metadata/model_settings.config",
      "Metadata/plate_x.png",
      "Metadata/project_settings.config",
      "[Content_Types].xml",
    ]);
  });

  it.each([
    ["a blank name", { text: "  " }, NO_NAME],
    ["a package without the name part", { source: templatePackage({ withNamePart: false }) }, NO_NAME_PART],
    ["a source that is no package", { source: base64(strToU8("not a zip")) }, "File ZIP/3MF không hợp lệ"],
  ])("refuses %s", (_, over, message) => {
    expect(() => exportBoardTemplate(board(over), corners)).toThrow(message);
  });
});
