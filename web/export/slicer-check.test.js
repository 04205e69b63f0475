// Every kind of file the page writes, opened by the tools a user's slicer stands on: PrusaSlicer's
// own reader (`--info`), admesh for STL repairs and lib3mf, the reference 3MF reader.
import { execFileSync, spawnSync } from "node:child_process";
import { existsSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { strToU8, zipSync } from "fflate";
import { afterAll, describe, expect, it } from "vitest";
import { box, part, scenes } from "./fixture-scenes.js";
import { gridCopies, printerLayout } from "./layout.js";
import { groupParts } from "./grouping.js";
import { pageStl } from "./stl.js";
import { multiPlate3mf } from "./threemf-multi.js";
import { singlePlate3mfEntries } from "./threemf-single.js";

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "..");
const has = (tool) => spawnSync("sh", ["-c", `command -v ${tool}`]).status === 0;
const prusa = has("prusa-slicer");
const admesh = has("admesh");
const check3mf = [process.env.VARNOK_BINARY_DIR, path.join(repo, "build")]
  .filter(Boolean)
  .map((dir) => path.join(dir, "check-3mf"))
  .find(existsSync);

if (!prusa) console.warn("slicer checks skipped: prusa-slicer is not installed (tools/install-deps.sh installs it)");
if (!check3mf) console.warn("lib3mf checks skipped: build/check-3mf is missing (build the project with lib3mf-dev installed)");

const dir = mkdtempSync(path.join(tmpdir(), "varnok-slicer-"));
afterAll(() => rmSync(dir, { recursive: true, force: true }));

function write(name, bytes) {
  const file = path.join(dir, name);
  writeFileSync(file, bytes);
  return file;
}

// `--info` prints one "[file]" section per object it loaded, with "key = value" lines.
function prusaInfo(file) {
  const out = execFileSync("prusa-slicer", ["--info", file], { encoding: "utf8", timeout: 60_000, stdio: ["ignore", "pipe", "ignore"] });
  const sections = [];
  for (const line of out.split("\n")) {
    if (/^\[.*\]$/.test(line) && !/^\[\d{4}-/.test(line)) sections.push({}); // not the log lines
    const m = /^(\w+) = +(.*)$/.exec(line);
    if (m && sections.length) sections.at(-1)[m[1]] = m[2].trim();
  }
  return sections.map((s) => ({
    size: [s.size_x, s.size_y, s.size_z].map(Number),
    min: [s.min_x, s.min_y, s.min_z].map(Number),
    facets: Number(s.number_of_facets),
    manifold: s.manifold,
    parts: Number(s.number_of_parts),
  }));
}

const packTemplate = (parts) => zipSync(Object.fromEntries(Object.entries(singlePlate3mfEntries(parts, "mau")).map(([k, v]) => [k, strToU8(v)])));
const layoutObjects = (layout) => layout.objects;

const onePart = scenes.onePart.parts;
const multiPart = scenes.multiPart.parts;
const copies = gridCopies(onePart, { bed: 80, gap: 3, margin: 5, copies: 5, rotate: false });
const excluded = printerLayout(groupParts(multiPart), "Bambu Lab P1S", 256, 256);
const box12 = (size, min = [0, 0, 0], extra = {}) => ({ size, min, facets: 12, manifold: "yes", parts: 1, ...extra });

// name, file name, bytes, the objects PrusaSlicer should report, lib3mf counts (3MF only).
const FILES = [
  ["one part, STL", "one.stl", () => pageStl(onePart), [box12([40, 30, 4])]],
  ["one part, 3MF", "one.3mf", () => multiPlate3mf([{ name: "Cụm 1", plate: 0, parts: onePart }], "one"), [box12([40, 30, 4])],
    { meshes: 1, componentsObjects: 1, items: 1, triangles: 12, bases: 1 }],
  ["multi-part, STL", "multi.stl", () => pageStl(multiPart), [{ size: [72, 20, 5], min: [0, 0, 0], facets: 36, manifold: "yes", parts: 3 }]],
  ["multi-part, 3MF", "multi.3mf", () => multiPlate3mf(groupParts(multiPart), "multi"),
    [box12([50, 20, 3]), box12([40, 10, 2], [5, 5, 3]), box12([12, 12, 3], [60, 0, 0])],
    { meshes: 3, componentsObjects: 2, components: 3, items: 2, triangles: 36, bases: 2 }],
  ["multi-plate, 3MF", "plates.3mf", () => multiPlate3mf(layoutObjects(copies), "plates"),
    copies.objects.map((o, i) => box12([40, 30, 4], [5, 5 + 33 * (i % 2), 0])),
    { meshes: 5, componentsObjects: 5, components: 5, items: 5, triangles: 60, bases: 1 }],
  ["excluded area, 3MF", "excluded.3mf", () => multiPlate3mf(layoutObjects(excluded), "excluded"),
    [box12([50, 20, 3], [26, 5, 0]), box12([40, 10, 2], [31, 10, 3]), box12([12, 12, 3], [79, 5, 0])],
    { meshes: 3, componentsObjects: 2, items: 2, triangles: 36 }],
  ["excluded area, STL", "excluded.stl", () => pageStl(excluded.objects.flatMap((o) => o.parts)),
    [{ size: [65, 20, 5], min: [26, 5, 0], facets: 36, manifold: "yes", parts: 3 }]],
  ["template, 3MF", "template.3mf", () => packTemplate(multiPart),
    [box12([50, 20, 3]), box12([40, 10, 2], [5, 5, 3]), box12([12, 12, 3], [60, 0, 0])],
    { meshes: 3, componentsObjects: 1, components: 2, items: 2, triangles: 36, bases: 3 }],
];

describe.skipIf(!prusa)("files the page writes, in PrusaSlicer", () => {
  it("lays the multi-plate fixture over three plates", () => {
    expect(copies.plates).toBe(3);
    expect(copies.objects.map((o) => o.plate)).toEqual([0, 0, 1, 1, 2]);
  });

  it.each(FILES)("%s opens with the expected objects, sizes and closed meshes", (_, name, bytes, expected) => {
    const info = prusaInfo(write(name, bytes()));
    expect(info).toHaveLength(expected.length);
    info.forEach((object, i) => {
      const want = expected[i];
      expect(object.facets).toBe(want.facets);
      expect(object.manifold).toBe(want.manifold);
      expect(object.parts).toBe(want.parts);
      object.size.forEach((v, k) => expect(v).toBeCloseTo(want.size[k], 3));
      object.min.forEach((v, k) => expect(v).toBeCloseTo(want.min[k], 3));
    });
  });
});

describe.skipIf(!check3mf)("3MF packages the page writes, in lib3mf", () => {
  it.each(FILES.filter((f) => f[4]))("%s reads without warnings", (_, name, bytes, _objects, counts) => {
    const out = execFileSync(check3mf, [write(`lib3mf-${name}`, bytes())], { encoding: "utf8", timeout: 30_000 });
    expect(JSON.parse(out)).toMatchObject({ ...counts, baseGroups: 1, warnings: 0 });
  });
});

describe.skipIf(!admesh)("STL files the page writes, in admesh", () => {
  it.each(FILES.filter((f) => f[1].endsWith(".stl")))("%s needs no repair", (_, name, bytes) => {
    const out = execFileSync("admesh", [write(`admesh-${name}`, bytes())], { encoding: "utf8", timeout: 30_000 });
    for (const field of ["Degenerate facets", "Edges fixed", "Facets removed", "Facets added", "Facets reversed", "Backwards edges", "Normals fixed"]) {
      expect(out).toMatch(new RegExp(`${field}\\s*:\\s*0\\b`));
    }
    expect(out).toMatch(/Total disconnected facets\s*:\s*0\s+0/);
  });
});

describe.skipIf(!prusa)("a part whose sliver collapses at four decimals", () => {
  it("loses the sliver in the 3MF and keeps it in the STL", () => {
    const sliver = [0, 0, 0, 0.00001, 0, 0, 0, 0.00002, 0];
    const parts = [part("p", "#e8784c", [...box([1, 1, 0], [10, 10, 2]), ...sliver])];
    expect(prusaInfo(write("sliver.3mf", multiPlate3mf([{ name: "O", plate: 0, parts }], "s")))[0].facets).toBe(12);
    expect(prusaInfo(write("sliver.stl", pageStl(parts)))[0].facets).toBeGreaterThanOrEqual(12);
  });
});
