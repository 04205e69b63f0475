// The worker's OpenSCAD run with the real pinned WebAssembly build (from its npm package), checked
// against Debian's openscad on the same source through admesh.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { tmpdir } from "node:os";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { strFromU8, unzipSync } from "fflate";
import { beforeAll, describe, expect, it } from "vitest";
import { openscadLoaderSource, openscadWasmBytes } from "../../tools/openscad-runtime.mjs";
import { readColouredOff, runScadBuild, scadArguments } from "./scadBuild.js";
import { pageStl } from "../export/stl.js";
import { colourPalette } from "./palette.js";
import { SCAD_PACK_SOURCE } from "../../tests/support/template-service.mjs";
import { buildScad, resetScadRuntime } from "./scadRuntime.js";
import { FakeCaches, fakeFetch } from "./testing/fakeService.js";
import { scadTemplate } from "./testing/templates.js";

const __dirname = path.dirname(fileURLToPath(import.meta.url));
const dir = mkdtempSync(path.join(tmpdir(), "varnok-scad-"));
let OpenSCAD;
let wasm;

beforeAll(async () => {
  writeFileSync(path.join(dir, "loader.mjs"), openscadLoaderSource());
  OpenSCAD = (await import(/* @vite-ignore */ pathToFileURL(path.join(dir, "loader.mjs")).href)).default;
  wasm = openscadWasmBytes();
}, 60000);

// admesh's volume and bounding box of an STL file.
function admesh(file) {
  const out = execFileSync("admesh", [file], { encoding: "utf8" });
  const num = (label) => Number(out.match(new RegExp(label + " =\\s*(-?[0-9.e+-]+)"))[1]);
  return {
    volume: Number(out.match(/Volume\s*:\s*([0-9.e+-]+)/)[1]),
    size: ["X", "Y", "Z"].map((a) => num(`Max ${a}`) - num(`Min ${a}`)),
  };
}

const SOURCE = `
width = 30;
label = "A";
difference() {
  cube([width, 20, 6]);
  translate([10, 10, -1]) cylinder(r = 4, h = 8, $fn = 48);
}
translate([20, 4, 6]) linear_extrude(1) square([6, 3]);
echo(label);
`;

describe("an OpenSCAD build in the SCAD worker", () => {
  it("writes the STL that Debian's openscad writes for the same source, unchanged and measured", async () => {
    const values = { width: 36, label: "B" };
    const result = await runScadBuild({ source: SOURCE, values, files: {}, wasm, font: null, format: "stl", colorKeys: [] }, OpenSCAD);
    const ours = path.join(dir, "ours.stl");
    writeFileSync(ours, result.bytes);
    expect(strFromU8(result.bytes.subarray(0, 5))).toBe("solid"); // OpenSCAD's own text STL, not rewritten
    const source = path.join(dir, "model.scad");
    writeFileSync(source, SOURCE);
    const theirs = path.join(dir, "theirs.stl");
    execFileSync("openscad", ["-o", theirs, "-D", "width=36", "-D", 'label="B"', source], { stdio: "ignore" });
    const a = admesh(ours);
    const b = admesh(theirs);
    expect(a.volume).toBeCloseTo(b.volume, 1);
    a.size.forEach((s, i) => expect(s).toBeCloseTo(b.size[i], 3));
    expect(a.size).toEqual([36, 20, 7].map((v) => expect.closeTo(v, 3)));

    expect(result.parts).toHaveLength(1);
    expect(result.parts[0]).toMatchObject({ name: "Mẫu SCAD", color: "#62baa1" });
    const { rong, cao, day } = result.measurements;
    expect([rong, cao, day].map((v) => Math.round(v * 1000) / 1000)).toEqual([36, 20, 7]);
    const t = result.parts[0].triangles;
    const xs = t.filter((_, i) => i % 3 === 0);
    const zs = t.filter((_, i) => i % 3 === 2);
    expect(Math.min(...xs) + Math.max(...xs)).toBeCloseTo(0, 4);
    expect(Math.min(...zs)).toBeCloseTo(0, 5);
  }, 60000);

  it("runs colour parameters as placeholders and answers parts named by their keys in the user's colours", async () => {
    const source = `base_color = "#000000"; text_color = "#000000";
      color(base_color) cube([20, 10, 2]);
      color(text_color) translate([2, 2, 2]) cube([5, 5, 1]);
      translate([15, 2, 2]) cube([2, 2, 2]);`;
    const values = { base_color: "#ff8800", text_color: "#112233" };
    const palette = colourPalette(values, ["base_color", "text_color"]);
    expect(palette.map((e) => e.palette)).toEqual(["#010001", "#010002"]);
    expect(scadArguments(values, palette, "/output.off")).toEqual([
      "/project/input.scad", "-D", 'base_color="#010001"', "-D", 'text_color="#010002"', "-o", "/output.off",
    ]);
    const message = { source, values, files: {}, wasm, font: null, format: "stl", colorKeys: ["base_color", "text_color"] };
    const result = await runScadBuild(message, OpenSCAD);
    const byName = Object.fromEntries(result.parts.map((p) => [p.name, p.color]));
    expect(byName.base_color).toBe("#ff8800");
    expect(byName.text_color).toBe("#112233");
    expect(byName["Mẫu SCAD"]).toMatch(/^#[0-9a-f]{6}$/); // the uncoloured cube keeps OpenSCAD's colour
    expect(result.measurements.day).toBeCloseTo(4, 4);
    // The kept 3MF carries the placeholders, so that the editor can recolour it without a build.
    const entries = unzipSync(result.raw3mf);
    const model = strFromU8(entries["3D/3dmodel.model"]);
    expect(model).toContain('displaycolor="#010001FF"');
    expect(model).toContain('displaycolor="#010002FF"');
    // The STL holds all three parts.
    const stl = path.join(dir, "colour.stl");
    writeFileSync(stl, result.bytes);
    expect(admesh(stl).volume).toBeCloseTo(20 * 10 * 2 + 25 + 8, 1);
  }, 60000);

  it("closes each colour part where it met the other colour, so every part prints as a closed volume", async () => {
    const values = { width: 40, label: "AN", base_color: "#1f6f8b", text_color: "#ffd166" };
    const font = readFileSync(path.join(__dirname, "../../node_modules/@expo-google-fonts/be-vietnam-pro/700Bold/BeVietnamPro_700Bold.ttf"));
    const message = { source: SCAD_PACK_SOURCE, values, files: {}, wasm, font, format: "stl", colorKeys: ["base_color", "text_color"] };
    const result = await runScadBuild(message, OpenSCAD);
    expect(result.parts.map((p) => p.name)).toEqual(["base_color", "text_color"]);
    for (const part of result.parts) {
      const file = path.join(dir, part.name + ".stl");
      writeFileSync(file, pageStl([part]));
      const out = execFileSync("admesh", [file], { encoding: "utf8" });
      expect(out).toMatch(/Facets with 1 disconnected edge\s*:\s*0 /);
      expect(out).toMatch(/Facets with 2 disconnected edges\s*:\s*0 /);
    }
    // Together they still fill the volume of the whole plate.
    const [base, text] = result.parts.map((p) => {
      const file = path.join(dir, p.name + ".stl");
      return admesh(file).volume;
    });
    const whole = path.join(dir, "whole.stl");
    writeFileSync(whole, result.bytes);
    expect(base + text).toBeCloseTo(admesh(whole).volume, 1);
  }, 60000);

  it("reads project files and reports OpenSCAD's own error lines", async () => {
    const files = { "lib/part.scad": btoa("module part() { cube(4); }") };
    const ok = await runScadBuild({ source: "use <lib/part.scad>\npart();", values: {}, files, wasm, format: "stl" }, OpenSCAD);
    expect(ok.measurements).toEqual({ rong: 4, cao: 4, day: 4 });
    await expect(runScadBuild({ source: "cube(", values: {}, files: {}, wasm, format: "stl" }, OpenSCAD)).rejects.toThrow(/Parser error|ERROR/);
    await expect(runScadBuild({ source: "echo(1);", values: {}, files: {}, wasm, format: "stl" }, OpenSCAD)).rejects.toThrow();
  }, 60000);
});

describe("a SCAD build on the page", () => {
  // Whatever the caller checked before, the document is checked before a download or a worker.
  it.each([
    ["a file that climbs out of the project folder", { files: { "lib/../../etc/x.scad": "" } }, "Tài nguyên SCAD không hợp lệ."],
    ["a blank source", { source: " " }, "Nguồn SCAD không hợp lệ."],
  ])("refuses %s before anything is fetched or run", async (_, scad, message) => {
    resetScadRuntime();
    const fetch = fakeFetch({});
    let workers = 0;
    const createWorker = () => (workers += 1);
    await expect(buildScad(scadTemplate({ scad }), "stl", undefined, { createWorker, env: { fetch, caches: new FakeCaches() } })).rejects.toThrow(message);
    expect(fetch.calls).toEqual([]);
    expect(workers).toBe(0);
  });
});

describe("coloured OFF", () => {
  it.each([
    ["OFF 3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2 1 0 1\n", null],
    ["OFF 3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 3 1 0 1\n", "Chỉ mục tam giác không hợp lệ."],
    ["OFF 3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", "Màu tam giác không hợp lệ."],
    ["OFF 3 1 0\n0 0 0\n1 0 1e6\n0 1 0\n3 0 1 2 1 0 1\n", "Tọa độ SCAD không hợp lệ."],
    ["OFF 3 0 0\n0 0 0\n1 0 0\n0 1 0\n", "Lưới SCAD trống."],
    ["PLY\n", "Mô hình SCAD không hợp lệ."],
  ])("%# %s", (text, message) => {
    if (message) expect(() => readColouredOff(text)).toThrow(message);
    else expect([...readColouredOff(text).keys()]).toEqual(["#010001"]);
  });
});
