import { describe, expect, it } from "vitest";
import { cacheKeyOf, createBuildCache } from "./buildCache.js";

const result = (bytes) => ({ bytes: new Uint8Array(bytes), parts: [] });

describe("the template build cache", () => {
  it("keeps six results and drops the oldest for a seventh", () => {
    const cache = createBuildCache();
    for (let i = 1; i <= 7; i++) cache.put("k" + i, result(10));
    expect(cache.keys()).toEqual(["k2", "k3", "k4", "k5", "k6", "k7"]);
  });

  it("keeps within 64 MiB but never drops the result just added", () => {
    const cache = createBuildCache();
    cache.put("a", result(40 * 1024 * 1024));
    cache.put("b", result(30 * 1024 * 1024));
    expect(cache.keys()).toEqual(["b"]);
    cache.put("c", { parts: [{ triangles: new Float32Array(17 * 1024 * 1024) }] });
    expect(cache.keys()).toEqual(["c"]);
  });

  it("is keyed without colour parameters", () => {
    expect(cacheKeyOf({ w: 1, base_color: "#ff0000" }, ["base_color"])).toBe(cacheKeyOf({ w: 1, base_color: "#00ff00" }, ["base_color"]));
    expect(cacheKeyOf({ w: 1 }, [])).not.toBe(cacheKeyOf({ w: 2 }, []));
  });
});
