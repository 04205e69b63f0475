import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";
import { PREVIEW_ERROR, readTimetablePreview } from "./previewReader.js";

// The cases the native writer is tested against: each message the writer must produce is read here.
const cases = JSON.parse(
  readFileSync(new URL("../../tests/fixtures/timetable_preview/cases.json", import.meta.url), "utf8"),
);
const messages = cases.filter((c) => c.message);

function assemble({ header, padding, data }) {
  const head = new TextEncoder().encode(header);
  const floats = Buffer.from(data, "base64");
  const out = new Uint8Array(8 + head.length + padding + floats.length);
  out.set(new TextEncoder().encode("KVRT"), 0);
  new DataView(out.buffer).setUint32(4, head.length, true);
  out.set(head, 8);
  out.set(floats, 8 + head.length + padding);
  return out.buffer;
}

function plain(result) {
  return { ...result, parts: result.parts.map((p) => ({ ...p, triangles: Array.from(p.triangles) })) };
}

describe("timetable preview reader", () => {
  it.each(messages.map((c) => [c.name, c]))("reads the writer's message: %s", (_name, c) => {
    const buffer = assemble(c.message);
    if (c.readError) {
      expect(() => readTimetablePreview(buffer)).toThrow(PREVIEW_ERROR);
      return;
    }
    const result = readTimetablePreview(buffer);
    expect(plain(result)).toEqual(c.read);
    // The floats are a view of the message itself, not a copy.
    for (const part of result.parts) expect(part.triangles.buffer).toBe(buffer);
  });

  const good = messages.find((c) => c.name.startsWith("two parts")).message;
  const goodBytes = () => new Uint8Array(assemble(good));
  const withHeader = (header, floats = 0) =>
    assemble({ header, padding: (4 - ((8 + new TextEncoder().encode(header).length) % 4)) % 4, data: Buffer.alloc(4 * floats).toString("base64") });

  it.each([
    ["one byte after the data", () => { const b = goodBytes(); const o = new Uint8Array(b.length + 1); o.set(b); return o.buffer; }],
    ["one byte short", () => goodBytes().slice(0, -1).buffer],
    ["another magic", () => { const b = goodBytes(); b[3] = 0x4d; return b.buffer; }],
    ["shorter than eight bytes", () => new TextEncoder().encode("KVRT").buffer],
    ["a header length past the end", () => { const b = goodBytes(); new DataView(b.buffer).setUint32(4, b.length, true); return b.buffer; }],
    ["a header over 1 MiB", () => withHeader(JSON.stringify({ parts: [], triangleCounts: [], x: "a".repeat(1_048_576) }))],
    ["a header that is not an object", () => withHeader("[1]")],
    ["counts missing", () => withHeader('{"parts":[]}')],
    ["a count not a multiple of nine", () => withHeader('{"parts":[{"name":"A","color":"#000000"}],"triangleCounts":[10]}', 10)],
    ["a count past the safe integers", () => withHeader('{"parts":[{"name":"A","color":"#000000"}],"triangleCounts":[9007199254740993]}')],
    ["counts over 9,000,000", () => withHeader('{"parts":[{"name":"A","color":"#0"},{"name":"B","color":"#0"}],"triangleCounts":[9000000,9]}')],
    ["a part that is not an object", () => withHeader('{"parts":[null],"triangleCounts":[9]}', 9)],
    ["a colour that is not a string", () => withHeader('{"parts":[{"name":"A","color":1}],"triangleCounts":[9]}', 9)],
    ["not an array buffer", () => goodBytes()],
  ])("refuses %s", (_name, make) => {
    expect(() => readTimetablePreview(make())).toThrow(PREVIEW_ERROR);
  });

  it("passes the JSON parser's own error on", () => {
    expect(() => readTimetablePreview(withHeader("{nope"))).toThrow(SyntaxError);
  });

  it("accepts a header of exactly 1 MiB", () => {
    const bare = JSON.stringify({ parts: [], triangleCounts: [], x: "" }).length;
    const header = JSON.stringify({ parts: [], triangleCounts: [], x: "a".repeat(1_048_576 - bare) });
    expect(readTimetablePreview(withHeader(header)).x.length).toBe(1_048_576 - bare);
  });
});
