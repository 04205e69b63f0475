// The esbuild options of the page's module bundle: the build writes it with them, and its test
// bundles the page the same way to see what the launcher loads before it is drawn.
import path from "node:path";
import { fileURLToPath } from "node:url";
import { emojiCatalogEsbuild } from "../tools/emoji-catalog-plugin.mjs";
import { nameTypefacePlugin } from "../tools/typeface.mjs";

const webDir = path.dirname(fileURLToPath(import.meta.url));

export function pageBundleOptions(outdir) {
  return {
    entryPoints: { index: path.join(webDir, "main.jsx") },
    bundle: true,
    splitting: true,
    format: "esm",
    target: "es2022",
    jsx: "automatic",
    minify: true,
    legalComments: "none",
    outdir,
    entryNames: "[name]-[hash]",
    chunkNames: "[name]-[hash]",
    assetNames: "[name]-[hash]",
    loader: { ".svg": "file", ".png": "file", ".ttf": "file" },
    define: { "process.env.NODE_ENV": '"production"' },
    external: ["/fonts/*", "/brand/*", "/emoji/*"],
    // The board name's typeface is made from the font package at every build.
    plugins: [emojiCatalogEsbuild, nameTypefacePlugin],
    metafile: true,
    logLevel: "warning",
  };
}
