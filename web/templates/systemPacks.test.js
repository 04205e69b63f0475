import { IDBFactory } from "fake-indexeddb";
import { describe, expect, it } from "vitest";
import { createSystemPacks, packFolder, packKey } from "./systemPacks.js";
import { fakeFetch, sha256Of } from "./testing/fakeService.js";
import { productTemplate, scadTemplate } from "./testing/templates.js";
import { SERVICE_BASE_URL } from "../shell/constants.js";

const BASE = SERVICE_BASE_URL + "/template-libraries/";
const FILE_HASH = "0123456789abcdef";

function packOf(app, templates) {
  return JSON.stringify({ schemaVersion: 1, app, templates });
}

const entry = (app, document, extra = {}) => ({ app, id: `system:${app}:1`, name: "Móc khóa cliecker", description: "Mẫu", category: "Quà", document, ...extra });

// Serves a pack and its index; `index` overrides index fields, `served` replaces the pack's bytes.
async function service({ app = "maker", kind, text, index = {}, served } = {}) {
  const key = packKey(app, kind);
  const folder = BASE + packFolder(app, kind);
  const file = `${key}-${FILE_HASH}.json`;
  const bytes = new TextEncoder().encode(text);
  const announced = { schemaVersion: 4, app, bytes: bytes.length, file, sha256: await sha256Of(bytes), ...index };
  return { [folder + key + ".json"]: JSON.stringify(announced), [folder + file]: served ?? bytes };
}

describe("system template packs", () => {
  it("are checked, stored and listed; a stored pack is still listed when the service cannot be reached", async () => {
    const indexedDB = new IDBFactory();
    const files = await service({ text: packOf("maker", [entry("maker", scadTemplate())]) });
    const first = createSystemPacks({ fetch: fakeFetch(files), indexedDB });
    const templates = await first.load("maker", false);
    expect(templates.map((t) => [t.id, t.name, t.document.renderer])).toEqual([["system:maker:1", "Móc khóa Clicker", "scad"]]);
    expect(await first.readStored("maker")).toBeDefined();

    const offline = createSystemPacks({ fetch: fakeFetch({}), indexedDB });
    expect((await offline.load("maker", false)).map((t) => t.id)).toEqual(["system:maker:1"]);
    await expect(offline.load("maker", true)).rejects.toThrow("Chưa tải được kho mẫu. Kiểm tra kết nối rồi thử lại.");
  });

  it("refuse a pack whose bytes differ from the announced hash or size, and store nothing", async () => {
    const text = packOf("maker", [entry("maker", scadTemplate())]);
    for (const served of [new TextEncoder().encode(text.replace("Mẫu", "Mau")), new TextEncoder().encode(text + " ")]) {
      const indexedDB = new IDBFactory();
      const packs = createSystemPacks({ fetch: fakeFetch(await service({ text, served })), indexedDB });
      await expect(packs.load("maker", false)).rejects.toThrow("Gói mẫu tải về chưa đầy đủ. Hãy thử lại.");
      expect(await packs.readStored("maker")).toBeUndefined();
    }
  });

  it.each([
    ["an index for another app", { index: { app: "text" } }, "Danh mục kho mẫu không hợp lệ."],
    ["an index naming a file elsewhere", { index: { file: "../maker-0123456789abcdef.json" } }, "Danh mục kho mẫu không hợp lệ."],
    ["a kind pack with a SCAD template", { kind: "keychain", text: packOf("maker", [entry("maker", scadTemplate())]) }, "Gói mẫu chứa thiết kế thuộc nhóm khác."],
    ["a kind pack of another kind", { kind: "vase", text: packOf("maker", [entry("maker", productTemplate())]) }, "Gói mẫu chứa thiết kế thuộc nhóm khác."],
    ["a template of another app", { text: packOf("maker", [entry("text", scadTemplate())]) }, "Thông tin mẫu không hợp lệ."],
    ["a bad preview", { text: packOf("maker", [entry("maker", scadTemplate(), { previewUrl: "https://x/y.png" })]) }, "Ảnh minh họa mẫu không hợp lệ."],
    ["a broken document", { text: packOf("maker", [entry("maker", scadTemplate({ scad: { source: " " } }))]) }, "Nguồn SCAD không hợp lệ."],
  ])("refuse %s", async (_, options, message) => {
    const indexedDB = new IDBFactory();
    const text = options.text ?? packOf("maker", [entry("maker", scadTemplate())]);
    const packs = createSystemPacks({ fetch: fakeFetch(await service({ ...options, text })), indexedDB });
    await expect(packs.load("maker", false, options.kind)).rejects.toThrow(message);
    expect(await packs.readStored(packKey("maker", options.kind))).toBeUndefined();
  });

  it("take a kind library only for the Maker and a known kind, and expand template bytes before the document check", async () => {
    const packs = createSystemPacks({ fetch: fakeFetch({}), indexedDB: new IDBFactory() });
    await expect(packs.load("text", false, "vase")).rejects.toThrow("Nhóm mẫu không hợp lệ.");
    await expect(packs.load("maker", false, "rocket")).rejects.toThrow("Nhóm mẫu không hợp lệ.");
    const files = await service({ app: "labels", text: packOf("labels", [entry("labels", { prefix: "n", scale: 2, solid: true, o: { gap: { templateBytes: "AQI=" } } })]) });
    const labels = createSystemPacks({ fetch: fakeFetch(files), indexedDB: new IDBFactory() });
    await expect(labels.load("labels", false)).rejects.toThrow("Thông số nhãn không hợp lệ"); // bytes are not a number
  });
});
