import { IDBFactory } from "fake-indexeddb";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ID, makerDocument, manufacturingDocument, textDocument } from "./testing/documents.js";

const native = vi.hoisted(() => ({ desktop: false, invoke: null }));
vi.mock("../shell/native.js", () => ({
  isDesktop: () => native.desktop,
  invoke: (...args) => native.invoke(...args),
}));

const { checkpointDesign, listDesigns, loadDesign, loadLatestDesign, openDesignDatabase } = await import("./designStore.js");

function requestOf(request) {
  return new Promise((resolve, reject) => {
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
}

async function readAll(store) {
  const db = await requestOf(indexedDB.open("korvane-full-designs"));
  const all = await requestOf(db.transaction(store).objectStore(store).getAll());
  db.close();
  return all;
}

describe("the design store in a browser", () => {
  beforeEach(() => {
    native.desktop = false;
    globalThis.indexedDB = new IDBFactory();
  });
  afterEach(() => {
    vi.useRealTimers();
    delete globalThis.indexedDB;
  });

  it("keeps one entry per kind and id in both stores, the later save winning", async () => {
    vi.useFakeTimers({ toFake: ["Date"], now: Date.parse("2025-03-01T10:00:00.000Z") });
    await checkpointDesign("maker", makerDocument({ revision: 1 }));
    vi.setSystemTime(Date.parse("2025-03-01T10:00:05.000Z"));
    await checkpointDesign("maker", makerDocument({ revision: 2, fileName: "Mèo 2" }));
    const designs = await readAll("designs");
    const metadata = await readAll("metadata");
    expect(designs).toHaveLength(1);
    expect(designs[0]).toMatchObject({ key: `maker:${ID}`, revision: 2, updatedAt: "2025-03-01T10:00:05.000Z" });
    expect(designs[0].document.fileName).toBe("Mèo 2");
    expect(metadata).toEqual([{ key: `maker:${ID}`, kind: "maker", id: ID, revision: 2, name: "Mèo 2", updatedAt: "2025-03-01T10:00:05.000Z" }]);
  });

  it("lists summaries newest first and loads the newest of a kind", async () => {
    vi.useFakeTimers({ toFake: ["Date"], now: Date.parse("2025-03-01T10:00:00.000Z") });
    await checkpointDesign("text", textDocument({ name: "Cũ" }));
    vi.setSystemTime(Date.parse("2025-03-02T10:00:00.000Z"));
    await checkpointDesign("manufacturing", manufacturingDocument());
    vi.setSystemTime(Date.parse("2025-03-03T10:00:00.000Z"));
    const other = "1b9c6a52-61a6-4e5c-9d62-1f8b2b3c4d5e";
    await checkpointDesign("text", textDocument({ id: other, name: "Mới" }));
    const list = await listDesigns();
    expect(list.map((s) => [s.kind, s.name])).toEqual([["text", "Mới"], ["manufacturing", "keycap"], ["text", "Cũ"]]);
    expect(Object.keys(list[0]).sort()).toEqual(["id", "kind", "name", "revision", "updatedAt"]);
    expect((await loadLatestDesign("text")).id).toBe(other);
    expect(await loadLatestDesign("maker")).toBeNull();
  });

  it("refuses what it cannot store or find, and stores nothing then", async () => {
    await expect(checkpointDesign("maker", makerDocument({ mode: "lamp" }))).rejects.toThrow("Thiết kế Maker không hợp lệ");
    await expect(loadDesign("maker", ID)).rejects.toThrow("Không tìm thấy thiết kế");
    expect(await listDesigns()).toEqual([]);
    delete globalThis.indexedDB;
    await expect(listDesigns()).rejects.toThrow("Không truy cập được bộ nhớ thiết kế");
  });

  it("completes a stored document with today's defaults, and refuses one that no longer passes", async () => {
    const db = await openDesignDatabase();
    await new Promise((resolve) => {
      const tx = db.transaction("designs", "readwrite");
      tx.objectStore("designs").put({ key: `text:${ID}`, kind: "text", id: ID, document: textDocument({ parameters: {} }) });
      tx.objectStore("designs").put({ key: `maker:${ID}`, kind: "maker", id: ID, document: makerDocument({ values: { retired: 1 } }) });
      tx.oncomplete = resolve;
    });
    db.close();
    expect((await loadDesign("text", ID)).parameters.caoChu).toBe(20);
    await expect(loadDesign("maker", ID)).rejects.toThrow("Trường không hỗ trợ: values.retired");
  });

  it("gives the designs of a version 1 database their summaries when it is upgraded", async () => {
    const old = indexedDB.open("korvane-full-designs", 1);
    old.onupgradeneeded = () => {
      const store = old.result.createObjectStore("designs", { keyPath: "key" });
      store.put({ key: `text:${ID}`, kind: "text", id: ID, revision: 4, name: "Cũ", updatedAt: "2024-01-01T00:00:00.000Z", document: textDocument() });
    };
    (await requestOf(old)).close();
    expect(await listDesigns()).toEqual([{ kind: "text", id: ID, revision: 4, name: "Cũ", updatedAt: "2024-01-01T00:00:00.000Z" }]);
    expect((await loadDesign("text", ID)).name).toBe("Móc khóa chữ");
  });
});

describe("the design store in the desktop application", () => {
  beforeEach(() => {
    native.desktop = true;
  });

  it("forwards to the design commands and checks what comes back", async () => {
    const calls = [];
    const summaries = [{ kind: "maker", id: ID, name: "Mèo", revision: 3, updatedAt: "2025-01-01T00:00:00Z" }];
    native.invoke = async (name, args) => {
      calls.push([name, args]);
      if (name === "list_designs") return summaries;
      if (name === "load_design") return { kind: "maker", id: ID, document: makerDocument() };
      return null;
    };
    await checkpointDesign("maker", makerDocument());
    expect(calls[0][0]).toBe("checkpoint_design");
    expect(calls[0][1].record).toMatchObject({ kind: "maker", id: ID, revision: 3, name: "Mèo" });
    expect(await listDesigns()).toBe(summaries);
    const document = await loadLatestDesign("maker");
    expect(calls.at(-1)).toEqual(["load_design", { kind: "maker", id: ID }]);
    expect(document.machine).toBe("bambu");
  });

  it("passes native rejections on unchanged", async () => {
    const rejection = { code: "READ_FAILED", message: "No such file or directory" };
    native.invoke = async () => {
      throw rejection;
    };
    await expect(loadDesign("maker", ID)).rejects.toBe(rejection);
  });
});
