import { describe, expect, it } from "vitest";
import { newDocument, openedDocument } from "./characterDocument.js";
import { buildDelay, characterDefaults, characterRequest, editCharacters, errorText, heightLimit, pieceMeasurements } from "./characterParams.js";

const chars = (over = {}) => ({ ...characterDefaults(), ...over });

describe("an edit of the character parameters", () => {
  it.each([
    ["a new font drops the uploaded one", "keycap", chars({ fontData: "AAAA" }), "font", "Anton", { font: "Anton", fontData: "" }],
    ["a charm switched to inlaid letters gets a body of at least 0.6", "charm",
      chars({ charm: { ...characterDefaults().charm, day: 0.5 } }), "mode", "kham", { mode: "kham", height: 0.2 }],
    ["a keycap switched to inlaid letters holds its height at 1.2", "keycap", chars({ height: 3 }), "mode", "kham", { height: 1.2 }],
    ["an inlaid charm of body 8 allows at most 5", "charm", chars({ mode: "kham" }), "height", 7.6, { height: 5 }],
    ["a raised letter is at most 5", "keycap", chars(), "height", 9, { height: 5 }],
    ["a letter is at least 0.2", "keycap", chars(), "height", 0, { height: 0.2 }],
    ["the same rule for a keycap in mode kham ignores the charm body", "keycap",
      chars({ charm: { ...characterDefaults().charm, day: 0.5 }, mode: "kham" }), "size", 10, { size: 10, height: 0.8 }],
  ])("%s", (_, product, before, key, value, expected) => {
    const frozen = Object.freeze(structuredClone(before));
    const after = editCharacters(frozen, product, key, value);
    expect(after).toMatchObject(expected);
    expect(frozen).toEqual(before);
  });

  it("raises a thin charm body only for a charm in inlaid mode", () => {
    const thin = { ...characterDefaults().charm, day: 0.5 };
    expect(editCharacters(chars({ charm: thin }), "charm", "mode", "kham").charm.day).toBe(0.6);
    expect(editCharacters(chars({ charm: thin }), "keycap", "mode", "kham").charm.day).toBe(0.5);
    expect(editCharacters(chars({ charm: thin }), "charm", "mode", "noi").charm.day).toBe(0.5);
  });

  it.each([
    [{ mode: "noi" }, "charm", 5],
    [{ mode: "kham" }, "keycap", 1.2],
    [{ mode: "kham", charm: { day: 3 } }, "charm", 2.6],
    [{ mode: "kham", charm: { day: 0.5 } }, "charm", 0.2],
    [{ mode: "kham", charm: {} }, "charm", 5],
  ])("height limit of %j as %s is %j", (c, product, limit) => expect(heightLimit(c, product)).toBeCloseTo(limit, 10));
});

describe("the build request and the timing", () => {
  it("fills empty colours and carries the charm object as held", () => {
    const c = chars({ baseColor: "", textColor: "", size: "9" });
    const request = characterRequest(c);
    expect(request).toMatchObject({ baseColor: "#e8784c", textColor: "#fff5e7", size: 9, fontData: "" });
    expect(request.charm).toBe(c.charm);
    expect(Object.keys(request)).toEqual(["text", "font", "fontData", "size", "height", "bed", "gap", "mode", "baseColor", "textColor", "charm"]);
  });

  it.each([
    ["text:Bộ ký tự", true, 700],
    ["value:Cỡ chữ", true, 250],
    ["", true, 50],
    ["", false, 250],
  ])("a change %j (native %s) builds after %i ms", (kind, native, ms) => expect(buildDelay(kind, native)).toBe(ms));

  it.each([
    [new Error("a"), "a"],
    ["b", "b"],
    [{ code: "X", message: "c" }, "c"],
    [{ code: "X" }, "Không thực hiện được thao tác"],
    [null, "Không thực hiện được thao tác"],
  ])("the error text of %j is %j", (error, text) => expect(errorText(error)).toBe(text));
});

describe("an opened design file", () => {
  const file = (over = {}) => ({ ...newDocument("keycap"), revision: 7, ...over });
  const keycapsOnly = (product) => product === "keycap";

  it.each([
    ["another version", { schemaVersion: 2 }, "Thiết kế không hợp lệ"],
    ["a revision that is no integer", { revision: 1.5 }, "Thiết kế không hợp lệ"],
    ["an id that is no text", { id: 5 }, "Thiết kế không hợp lệ"],
    ["a product this trial lacks", { product: "charm" }, "Sản phẩm chưa có trong bản trải nghiệm"],
    ["a timetable", { product: "timetable" }, "Sản phẩm chưa có trong bản trải nghiệm"],
    ["an unknown font, in the store's own words", { characters: { ...characterDefaults(), font: "KhongCo" } }, "Font hoặc kiểu chữ không hợp lệ"],
    ["no product at all", { product: undefined }, "Bộ sản phẩm không hợp lệ"],
  ])("with %s is refused", (_, over, message) => {
    let refused = null;
    try {
      openedDocument(file(over), keycapsOnly);
    } catch (e) {
      refused = e.message;
    }
    expect(refused).toBe(message);
  });

  it("keeps the id and revision of a sound file", () => {
    const raw = file();
    expect(openedDocument(raw, keycapsOnly)).toMatchObject({ id: raw.id, revision: 7, product: "keycap", characters: raw.characters });
  });
});

describe("pieceMeasurements", () => {
  // One triangle spanning a box from (x0, y0, 0) to (x0 + w, y0 + d, h), as a placed piece.
  const piece = (x0, y0, w, d, h) => ({ parts: [{ triangles: [x0, y0, 0, x0 + w, y0, h, x0, y0 + d, 0] }] });
  it.each([
    ["two keycaps placed apart on a 256 mm bed", [piece(100, 117, 21, 21, 6.8), piece(124, 117, 21, 21, 6.8)], { rong: 21, cao: 21, day: 6.8 }],
    ["a wide and a deep piece", [piece(0, 0, 30, 10, 3), piece(50, 50, 12, 25, 4)], { rong: 30, cao: 25, day: 4 }],
    ["no pieces", [], null],
    ["pieces without triangles", [{ parts: [] }], null],
  ])("%s", (_, objects, expected) => {
    const got = pieceMeasurements(objects);
    if (expected === null) expect(got).toBeNull();
    else for (const key of ["rong", "cao", "day"]) expect(got[key]).toBeCloseTo(expected[key], 6);
  });
});
