// The long-lived host of the downloaded model generator. It links the generator's dependency
// module and WebAssembly (both already checked by their digests on the page) into the generator's
// code, runs that code as a nested module worker, queues builds until it is ready, and turns the
// generator's meshes into page parts, a preview without hidden faces and an STL of the print parts.
import { pageStl } from "../export/stl.js";
import { convertMeshes, generatorRequest, removeHiddenFaces } from "../templates/vexlorConvert.js";

// How the generator's code names its two companions; a generator built otherwise is refused.
const DEPENDENCY_IMPORT = "./vexlor-deps.js";
const WASM_TOKEN = "__VEXLOR_WASM_URL__";

let generator = null;
let ready = false;
const queue = [];
const live = new Map(); // requestId -> palette, for builds not cancelled

const blobUrl = (parts, type) => URL.createObjectURL(new Blob(parts, { type }));

function fatal(text) {
  self.postMessage({ fatal: text });
}

function start({ source, dependency, wasm }) {
  if (typeof source !== "string" || !source.includes(`"${DEPENDENCY_IMPORT}"`)) return fatal("Phụ thuộc bộ dựng không phù hợp.");
  if (!source.includes(WASM_TOKEN)) return fatal("Bộ dựng không phù hợp với phiên bản ứng dụng.");
  const depUrl = blobUrl([dependency], "text/javascript");
  const wasmUrl = blobUrl([wasm], "application/wasm");
  const linked = source.replaceAll(`"${DEPENDENCY_IMPORT}"`, JSON.stringify(depUrl)).replaceAll(WASM_TOKEN, wasmUrl);
  generator = new Worker(blobUrl([linked], "text/javascript"), { type: "module" });
  generator.onerror = (event) => {
    event.preventDefault?.();
    fatal(event.message || "Bộ dựng đã dừng.");
  };
  generator.onmessage = (event) => answer(event.data);
}

function post(build) {
  const { message, palette } = generatorRequest(build);
  live.set(build.requestId, palette);
  generator.postMessage(message);
}

function answer(data) {
  if (data?.ready === true && !ready) {
    ready = true;
    self.postMessage({ ready: true });
    while (queue.length) post(queue.shift());
    return;
  }
  const { requestId } = data ?? {};
  const palette = live.get(requestId);
  if (!palette) return; // cancelled meanwhile
  live.delete(requestId);
  if (typeof data.error === "string") return self.postMessage({ requestId, error: data.error });
  try {
    if (data.previewOnly) throw new Error("Mẫu cần ảnh hoặc nội dung để dựng.");
    const print = convertMeshes(data.meshes, palette, false);
    const preview = convertMeshes(data.meshes, palette, true);
    const parts = removeHiddenFaces(preview.parts);
    const bytes = pageStl(print.parts);
    self.postMessage({ requestId, result: { parts, measurements: preview.measurements, printParts: print.parts, bytes } });
  } catch (error) {
    self.postMessage({ requestId, error: error.message });
  }
}

self.onmessage = (event) => {
  const message = event.data ?? {};
  if (message.type === "init") return start(message);
  if (message.type === "cancel") {
    live.delete(message.requestId);
    const i = queue.findIndex((b) => b.requestId === message.requestId);
    if (i >= 0) queue.splice(i, 1);
    return;
  }
  if (message.type === "build") {
    if (ready) post(message);
    else queue.push(message);
  }
};
