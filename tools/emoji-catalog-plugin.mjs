// The emoji catalogue as the module "virtual:emoji-catalog", made when the page is bundled (by
// esbuild) or tested (by Vitest): both build it from the same data with the same code.
import { buildEmojiCatalog } from "./emoji-catalog.mjs";

const ID = "virtual:emoji-catalog";
let built = null;
export const emojiCatalogData = () => (built ??= buildEmojiCatalog());
const source = () => `export default ${JSON.stringify(emojiCatalogData().catalog)};`;

export const emojiCatalogEsbuild = {
  name: "emoji-catalog",
  setup(build) {
    build.onResolve({ filter: /^virtual:emoji-catalog$/ }, () => ({ path: ID, namespace: "emoji-catalog" }));
    build.onLoad({ filter: /.*/, namespace: "emoji-catalog" }, () => ({ contents: source(), loader: "js" }));
  },
};

export const emojiCatalogVite = {
  name: "emoji-catalog",
  resolveId: (id) => (id === ID ? `\0${ID}` : null),
  load: (id) => (id === `\0${ID}` ? source() : null),
};
