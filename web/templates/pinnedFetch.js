// Downloads of code and data from the maker's service that the page will run or trust: every file
// is pinned by its SHA-256 and its size, fetched without credentials, read with a hard size limit,
// and kept in Cache Storage only once it matched. A copy that does not match (downloaded or found
// in the cache) is never answered and never left in the cache.
import { sha256Hex } from "../shell/serviceClient.js";

export const GENERATOR_MESSAGES = {
  unreachable: "Chưa tải được tài nguyên mẫu. Kiểm tra kết nối rồi thử lại.",
  noBody: "Tài nguyên không đầy đủ.",
  tooLarge: "Tài nguyên mẫu vượt giới hạn.",
  mismatch: "Tài nguyên mẫu chưa tải đúng.",
};

export const SCAD_MESSAGES = {
  unreachable: "Chưa tải được bộ dựng mẫu. Kiểm tra kết nối rồi thử lại.",
  noBody: "Bộ dựng tải về không đầy đủ.",
  tooLarge: "Bộ dựng vượt giới hạn.",
  mismatch: "Bộ dựng chưa tải đúng, vui lòng thử lại.",
};

export const RUNTIME_TIMEOUT_MS = 45000;
const DIGEST = /^[0-9a-f]{64}$/;

// `exact`: the pin is the file's size; otherwise it is the largest size accepted.
function sizeFits(length, pin) {
  return pin.exact ? length === pin.size : length <= pin.size;
}

async function matches(bytes, pin) {
  return sizeFits(bytes.length, pin) && (await sha256Hex(bytes)) === pin.sha256;
}

// Reads a body chunk by chunk and gives up as soon as it grows past `limit`.
export async function readLimited(response, limit, messages) {
  if (!response.body || typeof response.body.getReader !== "function") throw new Error(messages.noBody);
  const reader = response.body.getReader();
  const chunks = [];
  let total = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    total += value.length;
    if (total > limit) {
      reader.cancel().catch(() => {});
      throw new Error(messages.tooLarge);
    }
    chunks.push(value);
  }
  const out = new Uint8Array(total);
  let at = 0;
  for (const chunk of chunks) {
    out.set(chunk, at);
    at += chunk.length;
  }
  return out;
}

async function openCache(env, name) {
  try {
    return env.caches ? await env.caches.open(name) : null;
  } catch {
    return null; // no Cache Storage here: every use downloads
  }
}

async function cachedCopy(cache, pin) {
  if (!cache) return null;
  try {
    const hit = await cache.match(pin.url);
    if (!hit) return null;
    const bytes = new Uint8Array(await hit.arrayBuffer());
    if (await matches(bytes, pin)) return bytes;
    await cache.delete(pin.url);
  } catch {
    // an unreadable cache only costs a download
  }
  return null;
}

// A loader for one family of files: its cache, its messages and whether the HTTP cache may
// answer. Concurrent requests for one file and digest share one download; a failed one is
// forgotten so that the next request tries again.
export function createPinnedLoader({ cacheName, messages, httpCache = false, timeoutMs = RUNTIME_TIMEOUT_MS, env = globalThis }) {
  const pending = new Map();

  async function download(pin) {
    if (typeof pin.url !== "string" || !DIGEST.test(pin.sha256) || !Number.isSafeInteger(pin.size) || pin.size < 1) {
      throw new Error(messages.mismatch);
    }
    const cache = await openCache(env, cacheName);
    const cached = await cachedCopy(cache, pin);
    if (cached) return cached;
    let response;
    try {
      response = await env.fetch(pin.url, {
        method: "GET",
        credentials: "omit",
        cache: httpCache ? "default" : "no-store",
        signal: AbortSignal.timeout(timeoutMs),
      });
    } catch {
      throw new Error(messages.unreachable);
    }
    if (!response.ok) throw new Error(messages.unreachable);
    let bytes;
    try {
      bytes = await readLimited(response, pin.size, messages);
    } catch (e) {
      if (e.message === messages.tooLarge || e.message === messages.noBody) throw e;
      throw new Error(messages.noBody); // the connection broke off or timed out mid-body
    }
    if (!(await matches(bytes, pin))) throw new Error(messages.mismatch);
    if (cache) {
      try {
        await cache.put(pin.url, new Response(bytes.slice(), { headers: { "content-type": "application/octet-stream" } }));
      } catch {
        // a full cache only costs the next download
      }
    }
    return bytes;
  }

  return function load(pin) {
    const key = `${pin.url}\n${pin.sha256}`;
    let promise = pending.get(key);
    if (!promise) {
      promise = download(pin);
      pending.set(key, promise);
      promise.catch(() => pending.delete(key));
    }
    return promise;
  };
}

// Waits for `promise` unless `signal` aborts first; the shared download goes on for others.
export function unlessAborted(promise, signal) {
  if (!signal) return promise;
  if (signal.aborted) return Promise.reject(abortError());
  return new Promise((resolve, reject) => {
    const onAbort = () => reject(abortError());
    signal.addEventListener("abort", onAbort, { once: true });
    promise.then(
      (v) => {
        signal.removeEventListener("abort", onAbort);
        resolve(v);
      },
      (e) => {
        signal.removeEventListener("abort", onAbort);
        reject(e);
      },
    );
  });
}

// Cancelled work ends with this error, which the template pages never show.
export function abortError() {
  const error = new Error("Đã hủy");
  error.name = "AbortError";
  return error;
}

export const isAbortError = (e) => e?.name === "AbortError";
