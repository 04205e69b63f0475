// Stand-ins for the browser's Cache Storage and for the service's file answers, for page tests.
export class FakeCaches {
  constructor() {
    this.stores = new Map();
  }
  async open(name) {
    if (!this.stores.has(name)) this.stores.set(name, new Map());
    const store = this.stores.get(name);
    return {
      match: async (url) => (store.has(url) ? new Response(store.get(url).slice()) : undefined),
      put: async (url, response) => void store.set(url, new Uint8Array(await response.arrayBuffer())),
      delete: async (url) => store.delete(url),
    };
  }
  // Every URL held by any cache.
  urls() {
    return [...this.stores.values()].flatMap((store) => [...store.keys()]);
  }
  bytes(name, url) {
    return this.stores.get(name)?.get(url);
  }
}

// A fetch that answers from a map of URL -> bytes (or a function of the request); records calls.
export function fakeFetch(files) {
  const calls = [];
  const fn = async (url, init) => {
    calls.push({ url, init });
    const entry = typeof files === "function" ? files(url) : files[url];
    if (entry === undefined || entry === null) return new Response("not found", { status: 404 });
    if (entry instanceof Error) throw entry;
    return new Response(typeof entry === "string" ? new TextEncoder().encode(entry) : entry.slice(), { status: 200 });
  };
  fn.calls = calls;
  return fn;
}

export async function sha256Of(bytes) {
  const data = typeof bytes === "string" ? new TextEncoder().encode(bytes) : bytes;
  return Array.from(new Uint8Array(await crypto.subtle.digest("SHA-256", data)), (b) => b.toString(16).padStart(2, "0")).join("");
}
