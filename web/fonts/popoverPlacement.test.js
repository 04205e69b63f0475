import { describe, expect, it } from "vitest";
import { placePopover } from "./popoverPlacement.js";

const trigger = (left, top, width, height = 36) => ({ left, top, width, height, bottom: top + height, right: left + width });
const viewport = { width: 1366, height: 850 };

describe("placePopover", () => {
  it.each([
    ["below, at its full height when there is room", trigger(100, 100, 300), viewport, { left: 100, top: 141, width: 300, height: 360 }],
    ["at least 270 wide", trigger(100, 100, 120), viewport, { left: 100, top: 141, width: 270, height: 360 }],
    ["never wider than the window less 16", trigger(0, 100, 500), { width: 300, height: 850 }, { left: 0, top: 141, width: 284, height: 360 }],
    ["kept 8 px inside the right edge", trigger(1300, 100, 200), viewport, { left: 1088, top: 141, width: 270, height: 360 }],
    // room below 850 - 636 - 12 = 202 < 220, room above 600 - 12 = 588
    ["above when below is short and above is larger", trigger(100, 600, 300), viewport, { left: 100, top: 235, width: 300, height: 360 }],
    // room below 202, room above 188: below wins, at its own room
    ["below when the room below is the larger, even under 220", trigger(100, 200, 300), { width: 1366, height: 450 }, { left: 100, top: 241, width: 300, height: 202 }],
    // room above 300 - 12 = 288; height 288; top max(8, 300 - 288 - 5) = 8
    ["above, never closer than 8 px to the top", trigger(100, 300, 300), { width: 1366, height: 400 }, { left: 100, top: 8, width: 300, height: 288 }],
    // room below exactly 220
    ["below at exactly 220 px of room", trigger(100, 582, 300), viewport, { left: 100, top: 623, width: 300, height: 220 }],
  ])("%s", (_, rect, view, box) => {
    expect(placePopover(rect, view)).toEqual(box);
  });
});
