// The user's own templates ("Mẫu của tôi"), kept on this machine in IndexedDB: the metadata in
// one store (indexed by app) for listing, metadata and document together in another.
import { checkTemplateDocument } from "../storage/templateDocument.js";
import { correctClicker } from "./systemPacks.js";
import { openDatabase, transaction } from "../storage/idb.js";

export const OWN_DATABASE = "varnok-template-library";
export const OWN_CATEGORY = "Mẫu của tôi";
export const MAX_TEMPLATE_BYTES = 33554432;

const isByte = (v) => Number.isInteger(v) && v >= 0 && v <= 255;

// Text 2 bytes per character, byte arrays their length, objects the sum of their values. The
// documents carry their files (a U1 project, template bytes of a pack) as lists of byte values,
// which count as the bytes they are.
export function estimatedSize(value) {
  if (typeof value === "string") return value.length * 2;
  if (value instanceof Uint8Array || value instanceof ArrayBuffer) return value.byteLength;
  if (Array.isArray(value) && value.length > 0 && value.every(isByte)) return value.length;
  if (Array.isArray(value)) return value.reduce((sum, v) => sum + estimatedSize(v), 0);
  if (value !== null && typeof value === "object") return Object.values(value).reduce((sum, v) => sum + estimatedSize(v), 0);
  return 8;
}

function previewText(document) {
  const text = document?.parameters?.chu ?? document?.characters?.text ?? document?.text?.s;
  return typeof text === "string" ? text.slice(0, 60) : "";
}

export function createOwnTemplates(env = globalThis) {
  const open = () =>
    openDatabase(OWN_DATABASE, 1, (db) => {
      if (!db.objectStoreNames.contains("documents")) db.createObjectStore("documents", { keyPath: "id" });
      if (!db.objectStoreNames.contains("metadata")) db.createObjectStore("metadata", { keyPath: "id" }).createIndex("app", "app");
    }, env.indexedDB);

  async function list(app) {
    const rows = await transaction(open, ["metadata"], "readonly", (store) => store("metadata").index("app").getAll(app));
    return (rows ?? [])
      .map((m) => ({ ...m, name: correctClicker(m.name), description: correctClicker(m.description), category: correctClicker(m.category) }))
      .sort((a, b) => (a.createdAt < b.createdAt ? 1 : a.createdAt > b.createdAt ? -1 : 0));
  }

  async function save(app, name, description, document) {
    const cleanName = String(name ?? "").trim();
    const cleanDescription = String(description ?? "").trim();
    if (cleanName.length < 1 || cleanName.length > 100 || cleanDescription.length > 300) {
      throw new Error("Tên mẫu cần từ 1 đến 100 ký tự; mô tả tối đa 300 ký tự.");
    }
    if (estimatedSize(document) > MAX_TEMPLATE_BYTES) throw new Error("Mẫu vượt 32 MB. Hãy giảm kích thước ảnh hoặc project.");
    const checked = checkTemplateDocument(app, document);
    const metadata = {
      id: crypto.randomUUID(),
      app,
      name: cleanName,
      description: cleanDescription,
      category: OWN_CATEGORY,
      previewText: previewText(checked),
      createdAt: new Date().toISOString(),
    };
    await transaction(open, ["metadata", "documents"], "readwrite", (store) => {
      store("metadata").put(metadata);
      store("documents").put({ ...metadata, document: checked });
    });
    return metadata;
  }

  async function get(id) {
    const entry = await transaction(open, ["documents"], "readonly", (store) => store("documents").get(id));
    if (!entry) throw new Error("Không tìm thấy mẫu");
    return entry;
  }

  async function remove(id) {
    await transaction(open, ["metadata", "documents"], "readwrite", (store) => {
      store("metadata").delete(id);
      store("documents").delete(id);
    });
  }

  return { list, save, get, remove };
}

let shared = null;
export function ownTemplates() {
  shared ??= createOwnTemplates();
  return shared;
}
