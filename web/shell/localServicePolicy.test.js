// The experience policy the application's local service serves (data/local-service-policy.json,
// embedded in the executable): a valid document that turns every application of the launcher on
// and offers all three manufacturing products.
import { describe, expect, it } from "vitest";
import policy from "../../data/local-service-policy.json" with { type: "json" };
import { APP_TILES } from "./appTiles.js";
import { applicationState, isProductAvailable, validateExperiencePolicy } from "./experiencePolicy.js";

describe("the local service's experience policy", () => {
  it("is valid and enables every application and product", () => {
    const valid = validateExperiencePolicy(policy);
    expect(APP_TILES.filter((tile) => applicationState(tile.id, valid) !== "enabled")).toEqual([]);
    // The timetable opens inside the manufacturing workspace: an application without a tile.
    expect(Object.keys(valid.applications).sort()).toEqual([...APP_TILES.map((t) => t.id), "timetable"].sort());
    for (const product of ["keycap", "charm", "timetable"]) expect(isProductAvailable(product, valid)).toBe(true);
    expect(valid.revision).toBeGreaterThanOrEqual(1);
  });
});
