// A small promise face over IndexedDB for the page's stores (designs, templates, packs): open
// with an upgrade step, run one transaction, close. `factory` lets tests pass their own IndexedDB;
// each store names its failures in its own words.
export function openDatabase(name, version, upgrade, factory = globalThis.indexedDB, unavailable = "IndexedDB không khả dụng") {
  if (!factory) return Promise.reject(new Error(unavailable));
  return new Promise((resolve, reject) => {
    const request = factory.open(name, version);
    request.onupgradeneeded = () => upgrade(request.result, request.transaction);
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
}

// work(store name -> object store) -> a request whose result is answered, or nothing.
export async function transaction(open, stores, mode, work, aborted = "IndexedDB đã hủy giao dịch") {
  const db = await open();
  try {
    return await new Promise((resolve, reject) => {
      const tx = db.transaction(stores, mode);
      let result;
      const request = work((name) => tx.objectStore(name));
      if (request) request.onsuccess = () => (result = request.result);
      tx.oncomplete = () => resolve(result);
      tx.onerror = () => reject(tx.error);
      tx.onabort = () => reject(tx.error ?? new Error(aborted));
    });
  } finally {
    db.close();
  }
}
