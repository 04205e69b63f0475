// The OpenSCAD runtime: its two files pinned by digest and largest size, fetched together once per
// page, and one short-lived worker per build.
import { createPinnedLoader, SCAD_MESSAGES, unlessAborted, abortError } from "./pinnedFetch.js";
import { RUNTIME_PATH, serviceOrigin } from "./serviceOrigin.js";
import { colourKeysOf } from "./palette.js";
import { checkScadTemplate } from "./templateDocuments.js";

export const SCAD_CACHE = "varnok-scad-runtime-v1";
export const SCAD_BUILD_TIMEOUT_MS = 60000;

// The build the page was made for; the worker carries the loader that matches this WebAssembly.
export const SCAD_FILES = {
  wasm: { name: "scad-20261008.wasm", size: 16777216, sha256: "3ffccf1932f0258435fa9eed4bf55762b1f74c5a11fbd7838ab71ae063bd26f7" },
  font: { name: "scad-font.ttf", size: 1048576, sha256: "2fe6c3f9dbb65f61554d530c16b2eb4ec32ca437dc8f9999a6ec0f6403b30bfe" },
};

const pinOf = (file) => ({ url: serviceOrigin() + RUNTIME_PATH + file.name, sha256: file.sha256, size: file.size, exact: false });

let loader = null;
let both = null;

// Both files, or the first failure (which lets the next call try both again).
export function fetchScadFiles(env) {
  if (!both) {
    loader ??= createPinnedLoader({ cacheName: SCAD_CACHE, messages: SCAD_MESSAGES, httpCache: true, env });
    both = Promise.all([loader(pinOf(SCAD_FILES.wasm)), loader(pinOf(SCAD_FILES.font))]).then(([wasm, font]) => ({ wasm, font }));
    both.catch(() => {
      both = null;
    });
  }
  return both;
}

// For tests: forget the loaded files and the loader.
export function resetScadRuntime() {
  loader = null;
  both = null;
}

export function scadWorkerUrl() {
  return new URL("./scad-worker.js", import.meta.url);
}

// Runs one build in its own worker. The document is checked here again: its file paths become
// paths in the worker's file system, and nothing else stands between them and the worker.
export async function buildScad(document, format, signal, { createWorker, env } = {}) {
  const { scad } = checkScadTemplate(document);
  if (signal?.aborted) throw abortError();
  const { wasm, font } = await unlessAborted(fetchScadFiles(env), signal);
  if (signal?.aborted) throw abortError();
  const message = {
    source: scad.source,
    values: scad.values,
    files: scad.files ?? {},
    wasm: wasm.slice(),
    font: font.slice(),
    format,
    colorKeys: colourKeysOf(scad.defaultValues),
  };
  const worker = createWorker ? createWorker() : new Worker(scadWorkerUrl(), { type: "module" });
  return new Promise((resolve, reject) => {
    let done = false;
    const finish = (fn, value) => {
      if (done) return;
      done = true;
      clearTimeout(timer);
      signal?.removeEventListener("abort", onAbort);
      worker.terminate();
      fn(value);
    };
    const onAbort = () => finish(reject, abortError());
    const timer = setTimeout(() => finish(reject, new Error("Mẫu vượt thời gian dựng 60 giây.")), SCAD_BUILD_TIMEOUT_MS);
    signal?.addEventListener("abort", onAbort, { once: true });
    worker.onmessage = (event) => {
      const data = event.data;
      if (data && typeof data.error === "string") finish(reject, new Error(data.error));
      else finish(resolve, data);
    };
    worker.onerror = (event) => {
      event?.preventDefault?.();
      finish(reject, new Error(event?.message || "Không dựng được mẫu."));
    };
    worker.postMessage(message, [message.wasm.buffer, message.font.buffer]);
  });
}
