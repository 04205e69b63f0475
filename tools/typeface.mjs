// Turns a TrueType font into the JSON typeface form that three.js's font loader reads, for the
// characters a board's name may hold (Latin and Vietnamese). Run by the page build; the output is
// bundled and never committed.
import { readFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import opentype from "opentype.js";

const root = path.join(path.dirname(fileURLToPath(import.meta.url)), "..");
export const NAME_FONT = path.join(root, "node_modules/@expo-google-fonts/be-vietnam-pro/700Bold/BeVietnamPro_700Bold.ttf");
export const NAME_TYPEFACE_MODULE = "varnok:name-typeface";

const RANGES = [
  [0x20, 0x7e],
  [0xa0, 0x24f],
  [0x300, 0x36f],
  [0x1e00, 0x1eff],
];

const r = (n) => Math.round(n);

// Outline commands in the loader's order: a curve names its end point before its control points.
function outline(glyph) {
  const out = [];
  for (const c of glyph.path.commands) {
    if (c.type === "M") out.push("m", r(c.x), r(c.y));
    else if (c.type === "L") out.push("l", r(c.x), r(c.y));
    else if (c.type === "Q") out.push("q", r(c.x), r(c.y), r(c.x1), r(c.y1));
    else if (c.type === "C") out.push("b", r(c.x), r(c.y), r(c.x1), r(c.y1), r(c.x2), r(c.y2));
  }
  return out.join(" ");
}

export function typefaceOf(bytes) {
  const font = opentype.parse(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength));
  const glyphs = {};
  for (const [from, to] of RANGES) {
    for (let code = from; code <= to; code++) {
      const index = font.charToGlyphIndex(String.fromCodePoint(code));
      if (!index) continue;
      const glyph = font.glyphs.get(index);
      const box = glyph.getBoundingBox();
      glyphs[String.fromCodePoint(code)] = { ha: r(glyph.advanceWidth ?? 0), x_min: r(box.x1), x_max: r(box.x2), o: outline(glyph) };
    }
  }
  const head = font.tables.head;
  const post = font.tables.post;
  return {
    glyphs,
    familyName: "Be Vietnam Pro",
    ascender: r(font.ascender),
    descender: r(font.descender),
    underlinePosition: r(post.underlinePosition),
    underlineThickness: r(post.underlineThickness),
    boundingBox: { xMin: head.xMin, yMin: head.yMin, xMax: head.xMax, yMax: head.yMax },
    resolution: font.unitsPerEm,
    original_font_information: { format: 0, fontFamily: "Be Vietnam Pro" },
  };
}

export const nameTypefaceSource = () => `export default ${JSON.stringify(typefaceOf(readFileSync(NAME_FONT)))};`;

// The module the page imports the typeface from, for esbuild and for the test runner alike.
export const nameTypefacePlugin = {
  name: "name-typeface",
  setup(build) {
    build.onResolve({ filter: /^varnok:name-typeface$/ }, () => ({ path: "name-typeface", namespace: "typeface" }));
    build.onLoad({ filter: /.*/, namespace: "typeface" }, () => ({ contents: nameTypefaceSource(), loader: "js" }));
  },
};
export const nameTypefaceVitePlugin = {
  name: "name-typeface",
  resolveId: (id) => (id === NAME_TYPEFACE_MODULE ? "\0name-typeface" : null),
  load: (id) => (id === "\0name-typeface" ? nameTypefaceSource() : null),
};
