// Every kind of record the page builds must be accepted by the native design store: the records
// go through the real command table with varnok-invoke, into a private data directory, and come
// back out of the listing and the load unchanged.
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { afterAll, describe, expect, it } from "vitest";
import { buildDesignRecord } from "./designRecord.js";
import { importedTimetable, makerDocument, manufacturingDocument, stickerPart, textDocument } from "./testing/documents.js";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "..");
const binary = process.env.VARNOK_INVOKE ?? path.join(root, process.env.VARNOK_BINARY_DIR ?? "build", "varnok-invoke");
const home = mkdtempSync(path.join(tmpdir(), "varnok-page-records-"));

function invoke(name, args) {
  const file = path.join(home, "args.json");
  writeFileSync(file, JSON.stringify(args));
  try {
    const out = execFileSync(binary, [name, "@" + file], { env: { ...process.env, XDG_DATA_HOME: home }, encoding: "utf8" });
    return { ok: true, value: JSON.parse(out) };
  } catch (e) {
    return { ok: false, value: JSON.parse(e.stdout) };
  }
}

const ids = ["10000000-0000-4000-8000-000000000001", "20000000-0000-4000-8000-000000000002", "30000000-0000-4000-8000-000000000003", "40000000-0000-4000-8000-000000000004"];

describe.skipIf(!existsSync(binary))("page-built records in the native design store", () => {
  afterAll(() => rmSync(home, { recursive: true, force: true }));

  const records = [
    // A file name cut at its limit right after an emoji's first half: the cut must not leave a
    // lone surrogate, or the native reader refuses the whole record.
    buildDesignRecord("maker", makerDocument({ id: ids[0], fileName: "m".repeat(179) + "😀", text: { s: "Xin chào 😀" } })),
    buildDesignRecord("text", textDocument({ id: ids[1], name: "  Chữ đẹp  ", parameters: { chu: "A\tB", taiX: null } })),
    buildDesignRecord("manufacturing", manufacturingDocument({ id: ids[2], stickers: { tim: [stickerPart(2)] } })),
    buildDesignRecord("manufacturing", manufacturingDocument({ id: ids[3], product: "timetable", importedTimetable: importedTimetable() })),
  ];

  it("accepts every kind of record", () => {
    for (const record of records) expect(invoke("checkpoint_design", { record })).toEqual({ ok: true, value: null });
  });

  it("lists them with the summaries the page built and loads each back unchanged", () => {
    const { ok, value: listed } = invoke("list_designs", {});
    expect(ok).toBe(true);
    const summary = ({ document, ...rest }) => rest;
    expect(new Set(listed.map(JSON.stringify))).toEqual(new Set(records.map((r) => JSON.stringify(Object.fromEntries(Object.entries(summary(r)).sort())))));
    for (const record of records) {
      const loaded = invoke("load_design", { kind: record.kind, id: record.id });
      expect(loaded.ok).toBe(true);
      expect(loaded.value).toEqual(record);
      expect(buildDesignRecord(record.kind, loaded.value.document).document).toEqual(record.document);
    }
  });

  it("refuses a record whose name holds a lone surrogate, which the page never builds", () => {
    const record = { ...records[0], name: "m\ud83d" };
    expect(invoke("checkpoint_design", { record }).ok).toBe(false);
  });
});
