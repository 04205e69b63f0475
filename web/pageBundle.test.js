// The page bundle as the build makes it, written nowhere (the output folder only names the chunks).
import * as esbuild from "esbuild";
import os from "node:os";
import path from "node:path";
import { beforeAll, describe, expect, it } from "vitest";
import { pageBundleOptions } from "./pageBundle.mjs";

const THREE = /node_modules\/three\//;
const WORKSPACE = /^(web\/(keycaps|maker|text|templates|tools|storage|timetable)\/|data\/(maker|text|timetable)-catalog|.*emoji-catalog)/;

// What the launcher waits for: the entry chunk and every chunk it imports statically.
function startupChunks({ outputs }) {
  const entry = Object.keys(outputs).find((file) => outputs[file].entryPoint?.endsWith("web/main.jsx"));
  const seen = new Set();
  for (const stack = [entry]; stack.length; ) {
    const file = stack.pop();
    if (seen.has(file)) continue;
    seen.add(file);
    for (const i of outputs[file].imports) if (i.kind === "import-statement" && !i.external) stack.push(i.path);
  }
  return [...seen];
}

describe("the page bundle", () => {
  let metafile;
  beforeAll(async () => {
    ({ metafile } = await esbuild.build({ ...pageBundleOptions(path.join(os.tmpdir(), "varnok-page-check")), write: false }));
  });

  // three.js (the viewer's scene, the name geometry, the SVG parser) is fetched on demand.
  it("fetches three.js only after the launcher", () => {
    const threeIn = (file) => Object.keys(metafile.outputs[file].inputs).filter((input) => THREE.test(input));
    const startup = startupChunks(metafile);
    expect(startup.flatMap((file) => threeIn(file).map((input) => `${path.basename(file)}: ${input}`))).toEqual([]);
    // The bundle does carry it, lazily: the check above looks for the right paths.
    expect(Object.keys(metafile.outputs).some((file) => threeIn(file).length > 0)).toBe(true);
  });

  // The workspaces (and the data and catalogs only they read) come after the launcher is drawn.
  it("starts the launcher without the workspaces", () => {
    const startup = startupChunks(metafile);
    const carried = startup.flatMap((file) =>
      Object.keys(metafile.outputs[file].inputs)
        .filter((input) => WORKSPACE.test(input))
        .map((input) => `${path.basename(file)}: ${input}`),
    );
    expect(carried).toEqual([]);
    expect(Object.keys(metafile.outputs).some((file) => metafile.outputs[file].entryPoint?.endsWith("web/shell/workspaces.jsx"))).toBe(true);
  });

  // The page links one style sheet, the entry's: a sheet that only a lazily loaded chunk imports
  // must be in it too, or its component is drawn unstyled.
  it("links every style sheet the page imports", () => {
    const { outputs } = metafile;
    const entry = Object.values(outputs).find((o) => o.entryPoint?.endsWith("web/main.jsx"));
    const linked = new Set(Object.keys(outputs[entry.cssBundle].inputs));
    const imported = new Set(Object.values(outputs).flatMap((o) => Object.keys(o.inputs).filter((input) => input.endsWith(".css"))));
    expect([...imported].filter((sheet) => !linked.has(sheet))).toEqual([]);
    expect(linked.has("web/text/text-studio.css")).toBe(true);
  });

  // esbuild takes a file imported with and without an import attribute for two modules.
  it("holds each data file once", () => {
    const twice = Object.keys(metafile.inputs).filter((input) => / with \{/.test(input));
    expect(twice).toEqual([]);
  });
});
