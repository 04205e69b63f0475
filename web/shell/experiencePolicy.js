// The experience policy: which applications open, which manufacturing products are offered and
// which system templates each gallery lists. One page-wide current policy, taken from the stored
// copy at start and refreshed from the service; no failure of it ever reaches the user.
import { SERVICE_BASE_URL } from "./constants.js";

export const POLICY_STORAGE_KEY = "varnok-experience-policy-v1";
export const POLICY_PATH = "/template-libraries/experience.json";
const FETCH_TIMEOUT_MS = 5000;
const MAX_BODY_CHARS = 65536;

const STATES = new Set(["enabled", "updating", "hidden"]);
const PRODUCTS = new Set(["keycap", "charm", "timetable"]);
const PRODUCT_APPLICATION = { keycap: "manufacturing", charm: "manufacturing", timetable: "timetable" };
const INVALID_POLICY = "Cấu hình trải nghiệm không hợp lệ";
const INVALID_TEMPLATES = "Giới hạn mẫu không hợp lệ";

function deepFreeze(value) {
  if (typeof value === "object" && value !== null) {
    for (const inner of Object.values(value)) deepFreeze(inner);
    Object.freeze(value);
  }
  return value;
}

const systemIds = (key) => [0, 1, 2, 3].map((i) => `system:${key}:${i}`);

export const defaultExperiencePolicy = deepFreeze({
  schemaVersion: 1,
  revision: 1,
  applications: { maker: "enabled", production: "enabled", manufacturing: "enabled", settings: "enabled" },
  products: ["keycap"],
  templates: { maker: { ids: systemIds("maker") }, text: { ids: systemIds("text") }, keycap: { ids: systemIds("keycap") } },
});

const isRecord = (v) => typeof v === "object" && v !== null && !Array.isArray(v);

// Returns a deep copy of a valid document (unknown members kept), or throws with one of the two
// messages. The copy is frozen so that no reader can change the page-wide policy behind the others.
export function validateExperiencePolicy(value) {
  const valid =
    isRecord(value) &&
    value.schemaVersion === 1 &&
    Number.isSafeInteger(value.revision) &&
    value.revision >= 0 &&
    isRecord(value.applications) &&
    Object.values(value.applications).every((s) => STATES.has(s)) &&
    Object.hasOwn(value.applications, "settings") &&
    value.applications.settings === "enabled" &&
    Array.isArray(value.products) &&
    value.products.every((p) => PRODUCTS.has(p)) &&
    isRecord(value.templates);
  if (!valid) throw new Error(INVALID_POLICY);
  for (const entry of Object.values(value.templates)) {
    const ok =
      typeof entry === "object" &&
      entry !== null &&
      (!Object.hasOwn(entry, "ids") || (Array.isArray(entry.ids) && entry.ids.every((id) => typeof id === "string"))) &&
      (!Object.hasOwn(entry, "limit") || (Number.isInteger(entry.limit) && entry.limit >= 0 && entry.limit <= 1000));
    if (!ok) throw new Error(INVALID_TEMPLATES);
  }
  return deepFreeze(structuredClone(value));
}

function storage() {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null; // a web view may refuse storage outright
  }
}

// The stored copy wins at start whatever its revision: it is the last one the service sent.
function startPolicy() {
  try {
    const text = storage()?.getItem(POLICY_STORAGE_KEY);
    if (text != null) return validateExperiencePolicy(JSON.parse(text));
  } catch {
    // bad or unreadable copy: the built-in default stays, and the copy is left alone
  }
  return defaultExperiencePolicy;
}

let current = startPolicy();
const listeners = [];

export function currentExperiencePolicy() {
  return current;
}

export function subscribeExperiencePolicy(listener) {
  const entry = { listener };
  listeners.push(entry);
  return () => {
    const i = listeners.indexOf(entry);
    if (i >= 0) listeners.splice(i, 1);
  };
}

export function applicationState(id, policy = current) {
  if (id === "home") return "enabled";
  return Object.hasOwn(policy.applications, id) ? policy.applications[id] : "hidden";
}

export function isProductAvailable(product, policy = current) {
  const app = PRODUCT_APPLICATION[product];
  return app !== undefined && policy.products.includes(product) && applicationState(app, policy) === "enabled";
}

export function filterSystemTemplates(templates, key, policy = current) {
  if (!Object.hasOwn(policy.templates, key)) return templates;
  const entry = policy.templates[key];
  let out = templates;
  if (Object.hasOwn(entry, "ids")) {
    const ids = new Set(entry.ids);
    out = out.filter((t) => ids.has(t.id));
  }
  if (Object.hasOwn(entry, "limit")) out = out.slice(0, entry.limit);
  return out;
}

async function fetchPolicy() {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), FETCH_TIMEOUT_MS);
  try {
    const response = await fetch(SERVICE_BASE_URL + POLICY_PATH, {
      method: "GET",
      cache: "no-store",
      credentials: "omit",
      signal: controller.signal,
    });
    if (!response.ok) return;
    const text = await response.text();
    if (text.length > MAX_BODY_CHARS) return;
    const next = validateExperiencePolicy(JSON.parse(text));
    // An equal revision is taken: the maker may republish a fix without bumping it.
    if (next.revision < current.revision) return;
    current = next;
    try {
      storage()?.setItem(POLICY_STORAGE_KEY, JSON.stringify(next));
    } catch {
      // a full or refused storage only costs the copy for the next start
    }
    for (const { listener } of [...listeners]) {
      try {
        listener();
      } catch {
        // one broken view must not keep the others on the old policy
      }
    }
  } finally {
    clearTimeout(timer);
  }
}

let running = null;

// Single flight: callers during a refresh share it. Never rejects.
export function refreshExperiencePolicy() {
  if (!running) {
    running = fetchPolicy()
      .catch(() => {})
      .finally(() => {
        running = null;
      });
  }
  return running;
}
