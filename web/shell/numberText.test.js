import { describe, expect, it } from "vitest";
import { parseNumberText, shownNumberText } from "./numberText.js";

describe("the text of a number field", () => {
  it.each([
    ["an emptied field stays empty while its value is 0", "", 0, ""],
    ["a digit typed into the emptied field", "5", 5, "5"],
    ["a decimal on its way", "2.", 2, "2."],
    ["a value clamped elsewhere replaces the typed text", "9", 5, "5"],
    ["a value undone elsewhere replaces the empty field", "", 8, "8"],
    ["no edit under way", null, 12.5, "12.5"],
    ["no value at all", null, undefined, ""],
  ])("%s", (_, draft, value, shown) => {
    expect(shownNumberText(draft, value)).toBe(shown);
  });

  it.each([
    ["", 0],
    ["  ", 0],
    ["5", 5],
    ["-0.5", -0.5],
    ["1e3", 1000],
    ["abc", 0],
  ])("reads %j as %d", (text, n) => {
    expect(parseNumberText(text)).toBe(n);
  });
});
