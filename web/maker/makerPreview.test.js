import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";
import { readMakerPreview } from "./makerPreview.js";

// Messages the native writer made of these build answers (its own test checks the same bytes);
// the refusals shared with the other preview messages are in web/export/previewFrame.test.js.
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
