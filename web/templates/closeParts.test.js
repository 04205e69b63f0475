import { describe, expect, it } from "vitest";
import { closeOpenings } from "./closeParts.js";

// A unit cube as six quads (outward), optionally without some faces.
function cube(skip = []) {
  const c = (x, y, z) => [x, y, z];
  const quads = {
    bottom: [c(0, 0, 0), c(0, 1, 0), c(1, 1, 0), c(1, 0, 0)], top: [c(0, 0, 1), c(1, 0, 1), c(1, 1, 1), c(0, 1, 1)],
    front: [c(0, 0, 0), c(1, 0, 0), c(1, 0, 1), c(0, 0, 1)], back: [c(0, 1, 0), c(0, 1, 1), c(1, 1, 1), c(1, 1, 0)],
    left: [c(0, 0, 0), c(0, 0, 1), c(0, 1, 1), c(0, 1, 0)], right: [c(1, 0, 0), c(1, 1, 0), c(1, 1, 1), c(1, 0, 1)],
  };
  return Float32Array.from(Object.entries(quads).filter(([k]) => !skip.includes(k)).flatMap(([, [a, b, cc, d]]) => [...a, ...b, ...cc, ...a, ...cc, ...d]));
}

// Signed volume by the divergence theorem: positive for a closed, outward-facing surface.
function volume(t) {
  let v = 0;
  for (let i = 0; i < t.length; i += 9) {
    const [ax, ay, az, bx, by, bz, cx, cy, cz] = t.subarray(i, i + 9);
    v += (ax * (by * cz - bz * cy) - ay * (bx * cz - bz * cx) + az * (bx * cy - by * cx)) / 6;
  }
  return v;
}

describe("closing the openings of a colour part", () => {
  it("leaves a closed part alone and fills a flat opening facing outwards", () => {
    expect(closeOpenings(cube())).toEqual(cube());
    for (const side of ["top", "bottom", "left", "back"]) {
      const closed = closeOpenings(cube([side]));
      expect(closed.length).toBe(cube().length);
      expect(volume(closed)).toBeCloseTo(1, 6);
    }
  });

  it("fills two openings in two planes", () => {
    expect(volume(closeOpenings(cube(["top", "bottom"])))).toBeCloseTo(1, 6);
  });
});
