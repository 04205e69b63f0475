// The user's named Maker presets: every profile, stored, saved or imported, passes one gate that
// checks it against the catalog and fills it up to a complete set of values. The gate also reads
// the configuration-profile files of the earlier studio application.
import { checkLayers, checkMakerText } from "../storage/makerDocument.js";
import { MAKER_CATALOG } from "../storage/catalogs.js";
import { isPlainObject } from "../storage/checks.js";

export const PROFILES_KEY = "kvr-maker-profiles";
export const MAX_PROFILES = 200;
export const MAX_PROFILE_NAME = 180;
export const PROFILE_FILE_NAME = "maker-profiles.json";
export const MAX_PROFILE_FILE_BYTES = 2 * 1024 * 1024;
export const MACHINES = ["bambu", "u1"];
const DEFAULT_FONT = "BeVietnamProBold";
const DEFAULT_LIMIT = 100000;

const { V, SPEC, MODENAME, MODEPRESET } = MAKER_CATALOG;
const FIELDS = new Map(SPEC.filter((f) => typeof f?.id === "string").map((f) => [f.id, f]));

const fail = (message) => {
  throw new Error(message);
};

// A JSON object whose prototype is Object's own (or none): a record read from a file or storage.
const isRecord = (value) => {
  if (!isPlainObject(value)) return false;
  const proto = Object.getPrototypeOf(value);
  return proto === Object.prototype || proto === null;
};

const asText = (value) => (value === undefined || value === null ? "" : String(value));

function isLegacy(input) {
  return input.app === "tesmora" && input.loai === "ho-so-cau-hinh";
}

// The earlier studio kept its values in named groups; a later group wins over an earlier one.
function legacyValues(entry) {
  const groups = isRecord(entry.phan) ? entry.phan.thongSo : undefined;
  if (!isRecord(groups)) return groups;
  const values = {};
  for (const group of Object.values(groups)) {
    if (!isRecord(group)) fail("Nhóm thông số cũ không hợp lệ");
    Object.assign(values, group);
  }
  return values;
}

function legacyText(entry) {
  const chu = isRecord(entry.phan) ? entry.phan.chu : undefined;
  if (chu === undefined || chu === null) return { font: DEFAULT_FONT };
  if (!isRecord(chu)) return chu; // refused by the text check below
  const { fontName, font: _dropped, ...rest } = chu;
  return { ...rest, font: typeof fontName === "string" ? fontName : DEFAULT_FONT };
}

function checkValue(key, value) {
  if (!Object.hasOwn(V, key) || typeof value !== typeof V[key]) fail(`Thông số không hỗ trợ: ${key}`);
  const field = FIELDS.get(key);
  if (typeof value === "number") {
    const min = typeof field?.min === "number" ? field.min : -DEFAULT_LIMIT;
    const max = typeof field?.max === "number" ? field.max : DEFAULT_LIMIT;
    if (!Number.isFinite(value) || value < min || value > max) fail(`Thông số ngoài miền: ${key}`);
  }
  if (Array.isArray(field?.opts) && !field.opts.some((o) => String(Array.isArray(o) ? o[0] : o) === String(value))) {
    fail(`Thông số ngoài miền: ${key}`);
  }
}

function importEntry(entry, legacy) {
  if (!isRecord(entry)) fail("Mẫu không hợp lệ");
  const values = legacy ? legacyValues(entry) : entry.values;
  if (!isRecord(values)) fail("Thông số mẫu không hợp lệ");
  const mode = asText(entry.mode);
  const name = asText(legacy ? entry.ten : entry.name);
  if (!Object.hasOwn(MODENAME, mode) || name.trim() === "" || name.length > MAX_PROFILE_NAME) {
    fail("Tên hoặc sản phẩm mẫu không hợp lệ");
  }
  for (const [key, value] of Object.entries(values)) checkValue(key, value);
  const text = legacy ? legacyText(entry) : entry.text;
  if (entry.machine !== undefined && !MACHINES.includes(entry.machine)) fail("Máy in mẫu không hợp lệ");
  return {
    name,
    mode,
    machine: entry.machine ?? "bambu",
    values: { ...V, ...(MODEPRESET[mode] ?? {}), ...values },
    text: checkMakerText(text),
    layers: checkLayers(entry.layers),
  };
}

// Parsed JSON in, a checked profile list out; throws the sentence of the first broken rule.
export function importMakerProfiles(input) {
  if (!isRecord(input)) fail("Gói mẫu không hợp lệ");
  const legacy = isLegacy(input);
  const entries = legacy ? input.hoSo : input.profiles;
  if (!Array.isArray(entries) || entries.length === 0 || entries.length > MAX_PROFILES) fail("Gói mẫu không hợp lệ");
  return entries.map((entry) => importEntry(entry, legacy));
}

export function profileFile(profiles) {
  return { schemaVersion: 1, profiles };
}

// Anything unreadable in storage gives an empty list.
export function loadProfiles(storage = globalThis.localStorage) {
  try {
    return importMakerProfiles(JSON.parse(storage.getItem(PROFILES_KEY)));
  } catch {
    return [];
  }
}

// A storage failure is ignored: the list on screen stays the one the user made.
export function storeProfiles(profiles, storage = globalThis.localStorage) {
  try {
    storage.setItem(PROFILES_KEY, JSON.stringify({ profiles }));
  } catch {
    // full or refused storage: nothing to tell the user beyond the list they already see
  }
}

// The current design as a profile, put first in the list in place of those of the same name.
export function saveProfile(list, { name, mode, machine, values, text, layers }) {
  const [profile] = importMakerProfiles({ profiles: [{ name, mode, machine, values, text, layers }] });
  return [profile, ...list.filter((p) => p.name !== profile.name)].slice(0, MAX_PROFILES);
}

// The profiles of a file go before the existing ones, as they are: a name the list already holds
// is not dropped, so an import never loses a profile the user kept under the same name.
export function addImportedProfiles(list, parsed) {
  return [...importMakerProfiles(parsed), ...list].slice(0, MAX_PROFILES);
}
