// The template editors' cache of build results, by cache key: at most 6 results and 64 MiB
// (STL bytes, 3MF bytes and 4 bytes per float of every part), the oldest dropped first but never
// the one just added.
export const CACHE_RESULTS = 6;
export const CACHE_BYTES = 64 * 1024 * 1024;

export function resultSize(result) {
  const floats = [...(result.parts ?? []), ...(result.printParts ?? [])].reduce((n, p) => n + (p.triangles?.length ?? 0), 0);
  return (result.bytes?.length ?? 0) + (result.raw3mf?.length ?? 0) + 4 * floats;
}

export function createBuildCache() {
  const entries = new Map();
  return {
    get: (key) => entries.get(key),
    has: (key) => entries.has(key),
    put(key, result) {
      entries.delete(key);
      entries.set(key, result);
      let total = [...entries.values()].reduce((n, r) => n + resultSize(r), 0);
      for (const [old, value] of entries) {
        if (entries.size <= 1 || (entries.size <= CACHE_RESULTS && total <= CACHE_BYTES)) break;
        if (old === key) continue;
        entries.delete(old);
        total -= resultSize(value);
      }
    },
    delete: (key) => entries.delete(key),
    clear: () => entries.clear(),
    keys: () => [...entries.keys()],
  };
}

// The cache key of a set of values: their JSON without the colour parameters, so that a colour
// change alone never rebuilds.
export function cacheKeyOf(values, colourKeys) {
  const skip = new Set(colourKeys);
  return JSON.stringify(Object.fromEntries(Object.entries(values).filter(([k]) => !skip.has(k))));
}
