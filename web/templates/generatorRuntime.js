// The model-generator runtime: its files pinned by exact size and digest in a manifest, one
// adapter worker per page that hosts the generator, and builds answered by request id.
import { abortError, createPinnedLoader, GENERATOR_MESSAGES, unlessAborted } from "./pinnedFetch.js";
import { GENERATOR_PATH, serviceOrigin } from "./serviceOrigin.js";
import { colourKeysOf } from "./palette.js";
import { checkProductTemplate } from "./templateDocuments.js";
import { VEXLOR_MANIFEST } from "./vexlorManifest.js";

export const VEXLOR_CACHE = "varnok-vexlor-runtime-v1";
const START_TIMEOUT_MS = 60000;
const BUILD_TIMEOUT_MS = 60000;

export function createGeneratorRuntime({ manifest = VEXLOR_MANIFEST, env = globalThis, createWorker } = {}) {
  const load = createPinnedLoader({ cacheName: VEXLOR_CACHE, messages: GENERATOR_MESSAGES, env });
  const fetchFile = (file) => {
    if (!manifest || !file) return Promise.reject(new Error(GENERATOR_MESSAGES.mismatch));
    return load({ url: serviceOrigin() + GENERATOR_PATH + file.file, sha256: file.sha256, size: file.bytes, exact: true });
  };
  let catalogPromise = null;
  let adapter = null; // {worker, started: Promise, pending: Map}

  function stop(error) {
    if (!adapter) return;
    const { worker, pending } = adapter;
    adapter = null;
    worker.terminate();
    for (const { reject } of pending.values()) reject(error);
    pending.clear();
  }

  function ensureAdapter() {
    if (adapter) return adapter.started;
    const pending = new Map();
    const current = { pending };
    adapter = current;
    current.started = Promise.all([fetchFile(manifest?.worker), fetchFile(manifest?.dependency), fetchFile(manifest?.wasm)]).then(
      ([source, dependency, wasm]) =>
        new Promise((resolve, reject) => {
          if (adapter !== current) return reject(new Error("Bộ dựng đã khởi động lại."));
          const worker = createWorker ? createWorker() : new Worker(new URL("./vexlor-adapter-worker.js", import.meta.url), { type: "module" });
          current.worker = worker;
          const timer = setTimeout(() => fail(new Error("Bộ dựng vượt thời gian khởi động.")), START_TIMEOUT_MS);
          const fail = (error) => {
            clearTimeout(timer);
            reject(error);
            if (adapter === current) stop(error);
          };
          worker.onerror = (event) => {
            event?.preventDefault?.();
            fail(new Error(event?.message || "Bộ dựng đã dừng."));
          };
          worker.onmessage = (event) => {
            const data = event.data ?? {};
            if (data.ready === true) {
              clearTimeout(timer);
              resolve();
            } else if (typeof data.fatal === "string") fail(new Error(data.fatal));
            else {
              const entry = pending.get(data.requestId);
              if (!entry) return;
              pending.delete(data.requestId);
              if (typeof data.error === "string") entry.reject(new Error(data.error));
              else entry.resolve(data.result);
            }
          };
          const decoder = new TextDecoder();
          worker.postMessage({ type: "init", source: decoder.decode(source), dependency: decoder.decode(dependency), wasm: wasm.slice() });
        }),
    );
    current.started.catch((error) => {
      if (adapter === current) {
        adapter = null;
        for (const { reject } of pending.values()) reject(error);
      }
    });
    return current.started;
  }

  function catalog() {
    catalogPromise ??= fetchFile(manifest?.catalog).then((bytes) => JSON.parse(new TextDecoder().decode(bytes)));
    catalogPromise.catch(() => {
      catalogPromise = null;
    });
    return catalogPromise;
  }

  // The document is checked again before anything of it reaches the generator.
  async function build(document, format, signal) {
    const { parameters } = checkProductTemplate(document);
    if (signal?.aborted) throw abortError();
    const cat = await unlessAborted(catalog(), signal);
    const variant = (cat?.catalog?.[parameters.kind] ?? []).find((v) => v.id === parameters.variant);
    if (!variant) throw new Error("Mẫu không có trong bộ dựng này.");
    const params = { ...cat.defaults, ...variant.preset, ...parameters.values, kind: parameters.kind, variant: parameters.variant };
    const fonts = manifest?.fonts ?? [];
    const font = fonts.find((f) => f.id === params.font);
    if (!font) throw new Error("Font chưa được hỗ trợ.");
    const usesInfo = (parameters.kind === "qr" && parameters.variant.startsWith("sign-")) || (parameters.kind === "keychain" && parameters.variant === "monogram");
    const info = usesInfo ? fonts.find((f) => f.id === params.infoFont) : null;
    if (typeof params.socialLinks === "string" && params.socialLinks !== "") {
      try {
        const links = JSON.parse(params.socialLinks);
        links.forEach((link, i) => {
          if (typeof params[`social_url_${i}`] === "string") link.url = params[`social_url_${i}`];
        });
        params.socialLinks = JSON.stringify(links);
      } catch {
        // a broken list goes to the generator as it is
      }
    }
    const fileOf = (f) => ({ file: f.file, sha256: f.sha256, bytes: f.bytes });
    const [main, extra] = await unlessAborted(Promise.all([fetchFile(fileOf(font)), info ? fetchFile(fileOf(info)) : null]), signal);
    await unlessAborted(ensureAdapter(), signal);
    const current = adapter;
    const requestId = crypto.randomUUID();
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        current.pending.delete(requestId);
        current.worker.postMessage({ type: "cancel", requestId });
        reject(new Error("Mẫu vượt thời gian dựng 60 giây."));
        if (current.pending.size === 0 && adapter === current) stop(new Error("Bộ dựng đã khởi động lại."));
      }, BUILD_TIMEOUT_MS);
      const done = (fn) => (value) => {
        clearTimeout(timer);
        signal?.removeEventListener("abort", onAbort);
        fn(value);
      };
      const onAbort = () => {
        current.pending.delete(requestId);
        current.worker.postMessage({ type: "cancel", requestId });
        done(reject)(abortError());
      };
      signal?.addEventListener("abort", onAbort, { once: true });
      current.pending.set(requestId, { resolve: done(resolve), reject: done(reject) });
      current.worker.postMessage({
        type: "build",
        requestId,
        params,
        values: parameters.values,
        font: info ? { main, info: extra } : main,
        colorMap: parameters.colorMap ?? {},
        colorKeys: colourKeysOf(parameters.defaultValues),
      });
      void format;
    });
  }

  return { build, catalog };
}

let shared = null;
export function buildGenerator(document, format, signal) {
  shared ??= createGeneratorRuntime();
  return shared.build(document, format, signal);
}
