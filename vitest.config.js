import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    include: ["web/**/*.test.{js,jsx}", "geometry/**/*.test.{js,mjs}"],
  },
});
