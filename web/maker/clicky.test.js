import { describe, expect, it } from "vitest";
import { clickyOffsets } from "./clicky.js";

const parts = [{ role: "keycap" }, { role: "housing" }, { role: "chu" }, { role: "chude" }, {}];
const result = (more) => ({ fit: { nhanMax: 4, delta: 1.5 }, parts: [{ role: "truc" }, { role: "vo" }], ...more });

describe("clicky assembly offsets", () => {
  it.each([
    ["no result", undefined, 2, { base: [0, 0, 0, 0, 0], aux: [] }],
    ["assembled, pressed 1", result({ assembled: true }), 1, { base: [0.5, 0, 0, 0, 0.5], aux: [-1, 0] }],
    ["pressed past the travel", result({ assembled: true }), 9, { base: [-2.5, 0, 0, 0, -2.5], aux: [-4, 0] }],
    ["pressed below zero", result({ assembled: true }), -1, { base: [1.5, 0, 0, 0, 1.5], aux: [0, 0] }],
    ["flipped and not assembled", result({ flipped: true }), 2, { base: [0, 0, 0, 0, 0], aux: [2, 0] }],
  ])("%s", (_name, r, press, expected) => {
    const got = clickyOffsets(parts, r, press);
    expect({ base: got.base.map((v) => v + 0), aux: got.aux.map((v) => v + 0) }).toEqual(expected);
  });
});
