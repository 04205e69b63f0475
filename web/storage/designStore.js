// The design store: saves, lists and loads design records. In the desktop application it
// forwards to the native design commands; in an ordinary browser it keeps the same records in
// IndexedDB, a full record per design and, beside it, the record without its document, so that
// listing never reads the pictures and fonts that documents carry.
import { invoke, isDesktop } from "../shell/native.js";
import { buildDesignRecord } from "./designRecord.js";
import { openDatabase, transaction } from "./idb.js";

export const DATABASE_NAME = "korvane-full-designs";
export const DATABASE_VERSION = 2;
const LIST_LIMIT = 500;
// The window event by which the library (or a template) hands a design to its workspace.
export const OPEN_DESIGN_EVENT = "kvr:open-design";

const keyOf = (kind, id) => `${kind}:${id}`;

function summaryOf(record) {
  const { key, document, ...summary } = record;
  return summary;
}

const UNAVAILABLE = "Không truy cập được bộ nhớ thiết kế";

export function openDesignDatabase() {
  return openDatabase(
    DATABASE_NAME,
    DATABASE_VERSION,
    (db, upgrade) => {
      const designs = db.objectStoreNames.contains("designs")
        ? upgrade.objectStore("designs")
        : db.createObjectStore("designs", { keyPath: "key" });
      if (db.objectStoreNames.contains("metadata")) return;
      // Version 1 kept only full records: give each one its summary.
      const metadata = db.createObjectStore("metadata", { keyPath: "key" });
      designs.openCursor().onsuccess = (event) => {
        const cursor = event.target.result;
        if (!cursor) return;
        const { document, ...summary } = cursor.value;
        metadata.put(summary);
        cursor.continue();
      };
    },
    globalThis.indexedDB,
    UNAVAILABLE,
  );
}

// Runs `work` (store lookup -> request or nothing) in one transaction and closes the database.
const inTransaction = (stores, mode, work) => transaction(openDesignDatabase, stores, mode, work, UNAVAILABLE);

export async function checkpointDesign(kind, document) {
  const record = buildDesignRecord(kind, document);
  if (isDesktop()) {
    await invoke("checkpoint_design", { record });
    return;
  }
  const key = keyOf(record.kind, record.id);
  await inTransaction(["designs", "metadata"], "readwrite", (store) => {
    store("designs").put({ ...record, key });
    store("metadata").put({ ...summaryOf(record), key });
  });
}

export async function listDesigns() {
  if (isDesktop()) return invoke("list_designs");
  const all = await inTransaction(["metadata"], "readonly", (store) => store("metadata").getAll());
  return all
    .map(summaryOf)
    .sort((a, b) => String(b.updatedAt).localeCompare(String(a.updatedAt)))
    .slice(0, LIST_LIMIT);
}

// The stored document, checked and normalised again: a record written by an older page comes
// back completed with today's defaults, and one that no longer passes is refused.
export async function loadDesign(kind, id) {
  let record;
  if (isDesktop()) {
    record = await invoke("load_design", { kind, id });
  } else {
    record = await inTransaction(["designs"], "readonly", (store) => store("designs").get(keyOf(kind, id)));
    if (!record) throw new Error("Không tìm thấy thiết kế");
  }
  return buildDesignRecord(kind, record.document).document;
}

export async function loadLatestDesign(kind) {
  const newest = (await listDesigns()).find((summary) => summary.kind === kind);
  return newest ? loadDesign(kind, newest.id) : null;
}
