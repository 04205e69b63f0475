import { defineConfig } from "vitest/config";
import { emojiCatalogVite } from "./tools/emoji-catalog-plugin.mjs";
import { nameTypefaceVitePlugin } from "./tools/typeface.mjs";

export default defineConfig({
  plugins: [emojiCatalogVite, nameTypefaceVitePlugin],
  test: {
    // Geometry-script tests run under node --test (tools/run-tests.sh), as the script host runs them.
    include: ["web/**/*.test.{js,jsx}"],
    // A watchdog, not a measure: several tests run outside tools (the slicer, lib3mf, ImageMagick)
    // whose time depends on how busy the machine is, and none of them may fail for that alone.
    testTimeout: 120_000,
    hookTimeout: 120_000,
  },
});
