import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";
import { MAKER_PREVIEW_ERROR, readMakerPreview } from "./makerPreview.js";

// Messages the native writer made of these build answers (its own test checks the same bytes).
const cases = JSON.parse(readFileSync(new URL("../../tests/fixtures/maker_preview/cases.json", import.meta.url), "utf8"));
const bufferOf = (base64) => {
  const bytes = Buffer.from(base64, "base64");
  const out = new ArrayBuffer(bytes.length);
  new Uint8Array(out).set(bytes);
  return out;
};

describe("Maker preview reader against the native writer's messages", () => {
  it.each(cases.map((c) => [c.name, c]))("%s", (_name, c) => {
    const buffer = bufferOf(c.message);
    const read = readMakerPreview(buffer);
    expect(read.triangleCounts).toBeUndefined();
    expect(read.previewHash).toBe(c.previewHash);
    expect(read.preview).toEqual(c.knownPreview ? undefined : c.answer.preview);
    expect(read.measurements).toEqual(c.answer.measurements);
    expect(read.warnings).toEqual(c.answer.warnings);
    expect(read.palette).toEqual(c.answer.palette);
    expect(read.check).toEqual(c.answer.check ?? null);
    expect(read.parts.map((p) => ({ ...p, triangles: Array.from(p.triangles) }))).toEqual(
      c.answer.parts.map(({ role, triangles, ...p }) => ({
        ...p,
        ...(role === null ? {} : { role }),
        triangles: triangles.map(Math.fround),
      })),
    );
    // The floats are views of the received buffer, not copies.
    for (const part of read.parts) expect(part.triangles.buffer).toBe(buffer);
  });
});

const good = new Uint8Array(bufferOf(cases[0].message));
const copy = () => new Uint8Array(good);
const headerOf = () => JSON.parse(new TextDecoder().decode(good.subarray(8, 8 + new DataView(good.buffer).getUint32(4, true))));
// A message around `header` with `floats` zeros (or the given values) as its data.
function message(header, floats = 0) {
  const text = new TextEncoder().encode(typeof header === "string" ? header : JSON.stringify(header));
  const values = typeof floats === "number" ? new Float32Array(floats) : Float32Array.from(floats);
  const start = Math.ceil((8 + text.length) / 4) * 4;
  const out = new Uint8Array(start + 4 * values.length);
  out.set([0x4b, 0x56, 0x52, 0x4d]);
  new DataView(out.buffer).setUint32(4, text.length, true);
  out.set(text, 8);
  out.set(new Uint8Array(values.buffer), start);
  return out.buffer;
}
const onePart = (part, counts = [9]) => ({ parts: [part], triangleCounts: counts });

describe("Maker preview reader refusals", () => {
  it.each([
    ["a message of 7 bytes", () => good.slice(0, 7).buffer],
    ["another magic", () => { const b = copy(); b[3] = 0x54; return b.buffer; }],
    ["a header length past the end", () => { const b = copy(); new DataView(b.buffer).setUint32(4, b.length, true); return b.buffer; }],
    ["a header length over 16 MiB", () => { const b = copy(); new DataView(b.buffer).setUint32(4, 16_777_217, true); return b.buffer; }],
    ["one byte more than the parts need", () => { const b = new Uint8Array(good.length + 1); b.set(good); return b.buffer; }],
    ["one byte less than the parts need", () => good.slice(0, -1).buffer],
    ["a message over 40 MiB", () => new ArrayBuffer(41_943_041)],
    ["a header that is a list", () => message("[]")],
    ["parts and counts of different lengths", () => message({ ...headerOf(), triangleCounts: [9] }, 9)],
    ["counts missing", () => message({ parts: [] })],
    ["a count of 10 floats", () => message(onePart({ name: "A", color: "#000000" }, [10]), 10)],
    ["a count of 0", () => message(onePart({ name: "A", color: "#000000" }, [0]))],
    ["a count that is no safe integer", () => message(onePart({ name: "A", color: "#000000" }, [9007199254740993]))],
    ["more than 4,500,000 floats", () => message({ parts: [{ name: "A", color: "#0" }, { name: "B", color: "#0" }], triangleCounts: [4_500_000, 9] }, 4_500_009)],
    ["a part without color", () => message(onePart({ name: "A" }), 9)],
    ["a part whose name is no text", () => message(onePart({ name: 1, color: "#000000" }), 9)],
    ["a part that is no object", () => message(onePart(null), 9)],
    ["an infinite float", () => message(onePart({ name: "A", color: "#000000" }), [0, 0, 0, 1, 0, 0, 0, Infinity, 0])],
    ["a NaN float", () => message(onePart({ name: "A", color: "#000000" }), [0, 0, 0, 1, 0, 0, 0, NaN, 0])],
    ["a typed array in place of the buffer", () => copy()],
  ])("refuses %s", (_name, make) => {
    expect(() => readMakerPreview(make())).toThrow(MAKER_PREVIEW_ERROR);
  });

  it("passes the JSON parser's own error on", () => {
    expect(() => readMakerPreview(message("{nope"))).toThrow(SyntaxError);
  });

  it("accepts zero parts when the message ends at the body start", () => {
    expect(readMakerPreview(message({ parts: [], triangleCounts: [], warnings: [] }))).toEqual({ parts: [], warnings: [] });
  });
});
