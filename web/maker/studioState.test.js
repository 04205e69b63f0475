import { describe, expect, it } from "vitest";
import { ID, makerDocument, picture } from "../storage/testing/documents.js";
import {
  DESIGN_INVALID,
  VALUES_INVALID,
  batchEntryName,
  buildDelay,
  designFileOf,
  isMakerFieldVisible,
  parseMakerDesignText,
  pointerToImage,
  readMakerDesign,
  rescaleEdits,
} from "./studioState.js";

describe("rescaleEdits", () => {
  const from = { width: 520, height: 520 };
  const to = { width: 360, height: 360 };

  it("moves clicks to the new pixels, rounded down and kept inside the picture", () => {
    const edits = [
      { cmd: "erase", x: 519, y: 0, ci: 0, cut: 1 },
      { cmd: "paint", x: 100.9, y: 260, ci: 2, cut: 1 },
    ];
    expect(rescaleEdits(edits, from, to)).toEqual([
      { cmd: "erase", x: 359, y: 0, ci: 0, cut: 1 },
      { cmd: "paint", x: 69, y: 180, ci: 2, cut: 1 },
    ]);
    // Enlarging keeps the last column inside too.
    expect(rescaleEdits([{ cmd: "erase", x: 9, y: 9 }], { width: 10, height: 10 }, { width: 25, height: 25 })).toEqual([{ cmd: "erase", x: 22, y: 22 }]);
  });

  it("scales points and boxes by x at even and y at odd places, and the brush by the mean factor", () => {
    const [stroke, frame] = rescaleEdits(
      [
        { cmd: "brush", pts: [100, 200, 300, 400], wpx: 10, ci: 1, cut: 1 },
        { cmd: "frame", box: [0, 100, 200, 300], shape: "rect", mode: "keep", cut: 1 },
      ],
      { width: 200, height: 400 },
      { width: 100, height: 100 },
    );
    expect(stroke.pts).toEqual([50, 50, 150, 100]);
    expect(stroke.wpx).toBeCloseTo(10 * (0.5 + 0.25) / 2);
    expect(frame.box).toEqual([0, 25, 100, 75]);
  });

  it("keeps the brush between 1 and 128 pixels", () => {
    const [thin, wide] = rescaleEdits(
      [
        { cmd: "brush", pts: [0, 0, 1, 1], wpx: 1 },
        { cmd: "cutline", pts: [0, 0, 1, 1], wpx: 100 },
      ],
      { width: 100, height: 100 },
      { width: 300, height: 300 },
    );
    expect(thin.wpx).toBe(3);
    expect(wide.wpx).toBe(128);
    expect(rescaleEdits([{ cmd: "brush", pts: [0, 0, 1, 1], wpx: 1 }], from, to)[0].wpx).toBe(1);
  });

  it("brings a 10 pixel brush from 520 to 360 pixels at about 6.9", () => {
    expect(rescaleEdits([{ cmd: "brush", pts: [0, 0, 1, 1], wpx: 10 }], from, to)[0].wpx).toBeCloseTo(6.92, 2);
  });
});

describe("isMakerFieldVisible", () => {
  const values = { size: 45, outline: "silhouette", topBevel: false, k: 4, thanTu: "chu", missing: undefined };
  const field = (extra) => ({ id: "size", t: "r", ...extra });
  it.each([
    ["a plain field", field(), "keychain", true],
    ["no id", { t: "r" }, "keychain", false],
    ["the layer step", field({ id: "layerStep" }), "keychain", false],
    ["an id the catalog does not hold", field({ id: "nope" }), "keychain", false],
    ["an action", field({ id: "impApply", t: "a" }), "keychain", false],
    ["a file field", field({ id: "impFile", t: "f" }), "keychain", false],
    ["a mode in its list", field({ mode: "lego,charm" }), "charm", true],
    ["a mode outside its list", field({ mode: "lego,charm" }), "keychain", false],
    ["equal", field({ dep: "outline=silhouette" }), "keychain", true],
    ["not equal", field({ dep: "outline!=silhouette" }), "keychain", false],
    ["in a list", field({ dep: "outline~round,silhouette" }), "keychain", true],
    ["not in a list", field({ dep: "outline~round,circle" }), "keychain", false],
    ["a boolean as 0", field({ dep: "topBevel=0" }), "keychain", true],
    ["a boolean as 1", field({ dep: "topBevel=1" }), "keychain", false],
    ["greater", field({ dep: "k>3" }), "keychain", true],
    ["less", field({ dep: "k<3" }), "keychain", false],
    ["every term must hold", field({ dep: "k>3&outline=round" }), "keychain", false],
    ["a missing value is empty", field({ dep: "missing=" }), "keychain", true],
    ["a term without an operator", field({ dep: "outline" }), "keychain", false],
    ["the strap's letters outside the strap read as the picture", field({ dep: "thanTu!=chu" }), "keychain", true],
    ["the strap's letters in the strap", field({ dep: "thanTu!=chu" }), "strap", false],
  ])("%s", (_, f, mode, shown) => {
    expect(isMakerFieldVisible(f, mode, values)).toBe(shown);
  });
});

describe("pointerToImage", () => {
  const event = (clientX, clientY) => ({
    clientX,
    clientY,
    currentTarget: { getBoundingClientRect: () => ({ left: 100, top: 50, width: 200, height: 100 }) },
  });
  const pic = { width: 400, height: 300 };
  it.each([
    ["the top left corner", 100, 50, [0, 0]],
    ["a point inside, not rounded", 150.5, 75, [101, 75]],
    ["past the right and bottom edges", 400, 400, [399, 299]],
    ["before the left and top edges", 0, 0, [0, 0]],
  ])("%s", (_, x, y, expected) => {
    expect(pointerToImage(event(x, y), pic)).toEqual(expected);
  });
});

describe("design files", () => {
  const doc = (extra = {}) => makerDocument({ revision: 3, edits: [], layers: {}, ...extra });

  it("reads back what the studio saves", () => {
    const saved = designFileOf({ ...readMakerDesign(doc()), fileName: "hinh.png" });
    const reopened = parseMakerDesignText(JSON.stringify(saved));
    expect(reopened.id).toBe(ID);
    expect(reopened.revision).toBe(3);
    expect(reopened.source).toEqual(picture());
    expect(reopened.fileName).toBe("hinh.png");
    expect(reopened.machine).toBe("bambu");
  });

  it.each([
    ["not JSON", "{", DESIGN_INVALID],
    ["another schema", JSON.stringify(doc({ schemaVersion: 2 })), DESIGN_INVALID],
    ["a mode the catalog lacks", JSON.stringify(doc({ mode: "vase" })), DESIGN_INVALID],
    ["a fractional revision", JSON.stringify(doc({ revision: 1.5 })), DESIGN_INVALID],
    ["no picture", JSON.stringify(doc({ source: undefined })), DESIGN_INVALID],
    ["edits that are not a list", JSON.stringify(doc({ edits: {} })), DESIGN_INVALID],
    ["a value the catalog does not have", JSON.stringify(doc({ values: { size: 40, mauLa: 1 } })), VALUES_INVALID],
  ])("refuses %s", (_, text, message) => {
    expect(() => parseMakerDesignText(text)).toThrow(message);
  });

  it("refuses a design the library would refuse", () => {
    expect(() => parseMakerDesignText(JSON.stringify(doc({ id: "not-a-uuid" })))).toThrow();
    expect(() => parseMakerDesignText(JSON.stringify(doc({ edits: [{ cmd: "spray" }] })))).toThrow("Thao tác ảnh không hợp lệ");
  });
});

describe("small rules", () => {
  it.each([
    ["text:s", true, 700],
    ["value:size", false, 250],
    ["", true, 50],
    ["", false, 250],
  ])("waits after %s (native %s) %i ms", (reason, native, delay) => {
    expect(buildDelay(reason, native)).toBe(delay);
  });

  it("names batch entries by position and a cleaned file name", () => {
    expect(batchEntryName(3, "Ảnh mèo (1).png")).toBe("003-Ảnh-mèo--1-");
    expect(batchEntryName(12, "x".repeat(100) + ".jpg")).toBe("012-" + "x".repeat(80));
  });
});
