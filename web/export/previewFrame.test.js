import { describe, expect, it } from "vitest";
import { MAKER_PREVIEW, readMakerPreview } from "../maker/makerPreview.js";
import { TIMETABLE_PREVIEW, readTimetablePreview } from "../timetable/previewReader.js";

// A message of `format` around `header` (an object, or its text as given) with `floats` zeros
// (or the given values) as its data.
function message(format, header, floats = 0) {
  const text = new TextEncoder().encode(typeof header === "string" ? header : JSON.stringify(header));
  const values = typeof floats === "number" ? new Float32Array(floats) : Float32Array.from(floats);
  const start = Math.ceil((8 + text.length) / 4) * 4;
  const out = new Uint8Array(start + 4 * values.length);
  out.set(new TextEncoder().encode(format.magic));
  new DataView(out.buffer).setUint32(4, text.length, true);
  out.set(text, 8);
  out.set(new Uint8Array(values.buffer), start);
  return out.buffer;
}
const onePart = (part, counts = [9]) => ({ parts: [part], triangleCounts: counts });
const A = { name: "A", color: "#000000" };
const good = (f) => new Uint8Array(message(f, { parts: [A, { name: "B", color: "#ffffff" }], triangleCounts: [9, 18], warnings: [] }, 27));
// A header of exactly `size` bytes.
const headerOf = (size) => {
  const bare = JSON.stringify({ parts: [], triangleCounts: [], x: "" }).length;
  return JSON.stringify({ parts: [], triangleCounts: [], x: "a".repeat(size - bare) });
};

const formats = [
  ["Maker", MAKER_PREVIEW, readMakerPreview],
  ["timetable", TIMETABLE_PREVIEW, readTimetablePreview],
];

describe.each(formats)("%s preview reader", (_kind, f, read) => {
  it.each([
    ["a message of 7 bytes", () => good(f).slice(0, 7).buffer],
    ["another magic", () => { const b = good(f); b[3] = 0x58; return b.buffer; }],
    ["a header length past the end", () => { const b = good(f); new DataView(b.buffer).setUint32(4, b.length, true); return b.buffer; }],
    ["a header one byte over its limit", () => message(f, headerOf(f.maxHeader + 1))],
    ["one byte more than the parts need", () => { const b = new Uint8Array(good(f).length + 1); b.set(good(f)); return b.buffer; }],
    ["one byte less than the parts need", () => good(f).slice(0, -1).buffer],
    ["a message one byte over its limit", () => new ArrayBuffer(f.maxMessage + 1)],
    ["a header that is a list", () => message(f, "[1]")],
    ["parts and counts of different lengths", () => message(f, { parts: [A, A], triangleCounts: [9] }, 9)],
    ["counts missing", () => message(f, { parts: [] })],
    ["a count of 10 floats", () => message(f, onePart(A, [10]), 10)],
    ["a count of 0", () => message(f, onePart(A, [0]))],
    ["a count that is no safe integer", () => message(f, onePart(A, [9007199254740993]))],
    ["floats over the limit, with their data", () => message(f, { parts: [A, A], triangleCounts: [f.maxFloats - (f.maxFloats % 9), 18] }, f.maxFloats - (f.maxFloats % 9) + 18)],
    ["a part without color", () => message(f, onePart({ name: "A" }), 9)],
    ["a colour that is no text", () => message(f, onePart({ name: "A", color: 1 }), 9)],
    ["a part whose name is no text", () => message(f, onePart({ name: 1, color: "#000000" }), 9)],
    ["a part that is no object", () => message(f, onePart(null), 9)],
    ["an infinite float", () => message(f, onePart(A), [0, 0, 0, 1, 0, 0, 0, Infinity, 0])],
    ["a NaN float", () => message(f, onePart(A), [0, 0, 0, 1, 0, 0, 0, NaN, 0])],
    ["a typed array in place of the buffer", () => good(f)],
  ])("refuses %s", (_name, make) => {
    expect(() => read(make())).toThrow(f.error);
  });

  it("passes the JSON parser's own error on", () => {
    expect(() => read(message(f, "{nope"))).toThrow(SyntaxError);
  });

  it("accepts a header at its limit and zero parts when the message ends at the body start", () => {
    expect(read(message(f, headerOf(f.maxHeader))).x.length).toBeGreaterThan(0);
    expect(read(message(f, { parts: [], triangleCounts: [], warnings: [] }))).toEqual({ parts: [], warnings: [] });
  });

  it("views each part's floats in the message, in order", () => {
    const buffer = message(f, { parts: [A, { name: "B", color: "#ffffff" }], triangleCounts: [9, 9] }, Array.from({ length: 18 }, (_, i) => i));
    const { parts } = read(buffer);
    expect(parts.map((p) => [p.name, Array.from(p.triangles)])).toEqual([["A", [0, 1, 2, 3, 4, 5, 6, 7, 8]], ["B", [9, 10, 11, 12, 13, 14, 15, 16, 17]]]);
    for (const part of parts) expect(part.triangles.buffer).toBe(buffer);
  });
});
