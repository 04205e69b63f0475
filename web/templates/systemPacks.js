// System templates: packs that the maker's service publishes under /template-libraries/, each
// announced by a small index with its size and SHA-256. A pack is used only after it matched its
// index and every template in it passed the page's document checks; the checked pack is kept in
// IndexedDB so that it stays usable when the service cannot be reached.
import { checkRecords } from "../export/print-records.js";
import { sha256Hex } from "../shell/serviceClient.js";
import { base64Length, decodeBase64, isPlainObject } from "../storage/checks.js";
import { checkTemplateDocument } from "../storage/templateDocument.js";
import { readLimited } from "./pinnedFetch.js";
import { PRODUCT_KIND_IDS } from "./productKinds.js";
import { LIBRARY_PATH, serviceOrigin } from "./serviceOrigin.js";
import { openDatabase, transaction } from "../storage/idb.js";
import "./templateDocuments.js";

export const PACKS_DATABASE = "varnok-system-template-packs";
export const MAX_INDEX_BYTES = 4096;
export const MAX_PACK_BYTES = 33554432;
const TIMEOUT_MS = 15000;
const PNG_DATA = /^data:image\/png;base64,[A-Za-z0-9+/]+={0,2}$/;

const MESSAGES = { unreachable: "Chưa tải được kho mẫu. Kiểm tra kết nối rồi thử lại.", tooLarge: "Gói mẫu quá lớn.", noBody: "Chưa tải được kho mẫu. Kiểm tra kết nối rồi thử lại." };

export function packKey(app, kind) {
  return kind ? "vexlor-" + kind : app;
}

export function packFolder(app, kind) {
  return kind || app === "maker" ? "v4/" : "";
}

// The misspellings that early packs and own templates carry read "Clicker".
export function correctClicker(text) {
  return typeof text === "string" ? text.replace(/clicker\s*mx/gi, "Clicker").replace(/cliecker/gi, "Clicker") : text;
}

// Any object that is exactly {templateBytes: Base64} stands for those bytes (a byte array).
export function expandTemplateBytes(value) {
  if (Array.isArray(value)) return value.map(expandTemplateBytes);
  if (!isPlainObject(value)) return value;
  const keys = Object.keys(value);
  if (keys.length === 1 && keys[0] === "templateBytes" && typeof value.templateBytes === "string") {
    if (base64Length(value.templateBytes) < 0) throw new Error("Thông tin mẫu không hợp lệ.");
    return Array.from(decodeBase64(value.templateBytes));
  }
  return Object.fromEntries(keys.map((k) => [k, expandTemplateBytes(value[k])]));
}

export function checkIndex(index, app, key) {
  const good =
    isPlainObject(index) &&
    Number.isInteger(index.schemaVersion) &&
    index.schemaVersion >= 1 &&
    index.schemaVersion <= 4 &&
    index.app === app &&
    Number.isInteger(index.bytes) &&
    index.bytes >= 1 &&
    index.bytes <= MAX_PACK_BYTES &&
    typeof index.file === "string" &&
    new RegExp(`^${key.replace(/[-]/g, "\\-")}-[0-9a-f]{16}\\.json$`).test(index.file) &&
    typeof index.sha256 === "string" &&
    /^[0-9a-f]{64}$/.test(index.sha256);
  if (!good) throw new Error("Danh mục kho mẫu không hợp lệ.");
  return index;
}

const isText = (v, max, required = false) => typeof v === "string" && v.length <= max && (!required || (v.length >= 1 && v.trim() !== ""));

// Answers the pack's templates as listing entries, or throws the sentence of the first fault.
export function checkPack(pack, app, kind) {
  if (!isPlainObject(pack) || pack.schemaVersion !== 1 || pack.app !== app || !Array.isArray(pack.templates) || pack.templates.length < 1 || pack.templates.length > 500) {
    throw new Error("Gói mẫu không phù hợp với ứng dụng.");
  }
  const ids = new Set();
  return pack.templates.map((entry) => {
    const good =
      isPlainObject(entry) &&
      entry.app === app &&
      typeof entry.id === "string" &&
      entry.id.startsWith(`system:${app}:`) &&
      !ids.has(entry.id) &&
      isText(entry.name, 100, true) &&
      (entry.description === undefined || isText(entry.description, 500)) &&
      (entry.category === undefined || isText(entry.category, 100)) &&
      entry.document !== undefined;
    if (!good) throw new Error("Thông tin mẫu không hợp lệ.");
    ids.add(entry.id);
    if (entry.previewUrl !== undefined && (typeof entry.previewUrl !== "string" || entry.previewUrl.length > 2097152 || !PNG_DATA.test(entry.previewUrl))) {
      throw new Error("Ảnh minh họa mẫu không hợp lệ.");
    }
    let printProfiles = [];
    if (entry.printProfiles !== undefined) {
      printProfiles = checkRecords(entry.printProfiles);
      if (printProfiles.some((r) => r.templateId !== entry.id)) throw new Error("Hồ sơ in thử thuộc mẫu khác.");
    }
    const document = checkTemplateDocument(app, expandTemplateBytes(entry.document));
    if (kind && (document.renderer !== "vexlor" || document.parameters.kind !== kind)) throw new Error("Gói mẫu chứa thiết kế thuộc nhóm khác.");
    return {
      printProfiles,
      id: entry.id,
      app,
      name: correctClicker(entry.name),
      description: correctClicker(entry.description ?? ""),
      category: correctClicker(entry.category ?? ""),
      previewUrl: entry.previewUrl,
      document,
    };
  });
}

async function download(url, limit, env) {
  let response;
  try {
    response = await env.fetch(url, { method: "GET", credentials: "omit", cache: "no-store", signal: AbortSignal.timeout(TIMEOUT_MS) });
  } catch {
    throw new Error(MESSAGES.unreachable);
  }
  if (!response.ok) throw new Error(MESSAGES.unreachable);
  try {
    return await readLimited(response, limit, MESSAGES);
  } catch (e) {
    throw e.message === MESSAGES.tooLarge ? e : new Error(MESSAGES.unreachable);
  }
}

function parseJson(bytes, message) {
  try {
    return JSON.parse(new TextDecoder().decode(bytes));
  } catch {
    throw new Error(message);
  }
}

// env: {fetch, indexedDB} for tests; the page uses its own.
export function createSystemPacks(env = globalThis) {
  const memory = new Map();
  const running = new Map();
  const open = () =>
    openDatabase(PACKS_DATABASE, 1, (db) => {
      if (!db.objectStoreNames.contains("packs")) db.createObjectStore("packs");
    }, env.indexedDB);
  const readStored = (key) => transaction(open, ["packs"], "readonly", (store) => store("packs").get(key));
  const writeStored = (key, pack) => transaction(open, ["packs"], "readwrite", (store) => store("packs").put(pack, key));

  async function fetchPack(app, kind, key) {
    const base = serviceOrigin() + LIBRARY_PATH + packFolder(app, kind);
    const index = checkIndex(parseJson(await download(base + key + ".json", MAX_INDEX_BYTES, env), "Danh mục kho mẫu không hợp lệ."), app, key);
    const bytes = await download(base + index.file, MAX_PACK_BYTES, env);
    if (bytes.length !== index.bytes || (await sha256Hex(bytes)) !== index.sha256) throw new Error("Gói mẫu tải về chưa đầy đủ. Hãy thử lại.");
    const pack = parseJson(bytes, "Gói mẫu không phù hợp với ứng dụng.");
    const templates = checkPack(pack, app, kind);
    try {
      await writeStored(key, pack);
    } catch {
      // the pack still serves this page
    }
    return templates;
  }

  async function load(app, force, kind) {
    if (kind !== undefined && kind !== null && (app !== "maker" || !PRODUCT_KIND_IDS.includes(kind))) throw new Error("Nhóm mẫu không hợp lệ.");
    const key = packKey(app, kind);
    if (!force) {
      if (memory.has(key)) return memory.get(key);
      if (running.has(key)) return running.get(key);
      try {
        const stored = await readStored(key);
        if (stored !== undefined) {
          const templates = checkPack(stored, app, kind);
          memory.set(key, templates);
          return templates;
        }
      } catch {
        // an unreadable or no longer valid copy: download
      }
    }
    const job = fetchPack(app, kind, key).then((templates) => {
      memory.set(key, templates);
      return templates;
    });
    running.set(key, job);
    job.then(
      () => running.delete(key),
      () => running.delete(key),
    );
    return job;
  }

  return { load, readStored };
}

let shared = null;
export function systemTemplates(app, force = false, kind) {
  shared ??= createSystemPacks();
  return shared.load(app, force, kind);
}
