import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";
import { PREVIEW_ERROR, readTimetablePreview } from "./previewReader.js";

// The cases the native writer is tested against: each message the writer must produce is read here;
// the refusals shared with the other preview messages are in web/export/previewFrame.test.js.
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
});
