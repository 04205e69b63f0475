import { IDBFactory } from "fake-indexeddb";
import { describe, expect, it } from "vitest";
import { createOwnTemplates, estimatedSize } from "./ownTemplates.js";
import { scadTemplate } from "./testing/templates.js";

describe("own templates", () => {
  it("are saved checked, listed newest first with the Clicker spelling, read back and deleted", async () => {
    const store = createOwnTemplates({ indexedDB: new IDBFactory() });
    const older = await store.save("maker", "  Bảng tên  ", "clicker  MX đỏ", scadTemplate());
    await new Promise((r) => setTimeout(r, 5));
    const newer = await store.save("maker", "Bảng hai", "", scadTemplate({ name: "Khác" }));
    expect(older).toMatchObject({ app: "maker", name: "Bảng tên", category: "Mẫu của tôi" });
    const listed = await store.list("maker");
    expect(listed.map((m) => m.id)).toEqual([newer.id, older.id]);
    expect(listed[1].description).toBe("Clicker đỏ");
    expect(await store.list("text")).toEqual([]);
    expect((await store.get(older.id)).document.scad.source).toBe(scadTemplate().scad.source);
    await store.remove(older.id);
    await expect(store.get(older.id)).rejects.toThrow("Không tìm thấy mẫu");
  });

  it.each([
    ["", "", "Tên mẫu cần từ 1 đến 100 ký tự; mô tả tối đa 300 ký tự."],
    ["A", "x".repeat(301), "Tên mẫu cần từ 1 đến 100 ký tự; mô tả tối đa 300 ký tự."],
  ])("refuse the name %j", async (name, description, message) => {
    const store = createOwnTemplates({ indexedDB: new IDBFactory() });
    await expect(store.save("maker", name, description, scadTemplate())).rejects.toThrow(message);
  });

  it("refuse a design of 33 MiB and a document that fails its check", async () => {
    const store = createOwnTemplates({ indexedDB: new IDBFactory() });
    const big = scadTemplate({ scad: { files: { "a.stl": "A".repeat(17 * 1024 * 1024) } } });
    await expect(store.save("maker", "Lớn", "", big)).rejects.toThrow("Mẫu vượt 32 MB. Hãy giảm kích thước ảnh hoặc project.");
    await expect(store.save("text", "Sai", "", scadTemplate())).rejects.toThrow("Mẫu SCAD không hợp lệ.");
    expect(await store.list("maker")).toEqual([]);
  });

  it.each([
    ["text, two bytes a character", "abc", 6],
    ["a byte array", new Uint8Array(5), 5],
    ["a project carried as a list of byte values", { source: [0, 7, 255, 1] }, 4],
    ["a list of other numbers", [1.5, 256], 16],
    ["an object, the sum of its values", { a: 1, b: "xy", c: true }, 20],
  ])("estimate %s", (_, value, size) => {
    expect(estimatedSize(value)).toBe(size);
  });
});
