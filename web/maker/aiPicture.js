// The rules of the AI picture panel that hold without a screen: the prompt list kept on this
// machine, the request handed to the frame, which window messages count as the frame's answer,
// and how an answer becomes a picture file.
import { base64Length, cutCodeUnits, decodeBase64, isPlainObject } from "../storage/checks.js";

export const PROMPTS_KEY = "kvr:puter-prompts:v1";
export const MAX_PROMPTS = 200;
export const MAX_PROMPT = 4000;
export const MAX_MODEL = 120;
export const MAX_REFERENCE = 5600000;
export const MAX_PROMPT_FILE_BYTES = 2 * 1024 * 1024;
export const MAX_REFERENCE_FILE_BYTES = 4 * 1024 * 1024;
export const REFERENCE_TYPES = ["image/png", "image/jpeg", "image/webp"];
export const FRAME_PATH = "/v1/puter-frame";
export const FRAME_SANDBOX = "allow-scripts allow-same-origin allow-popups allow-popups-to-escape-sandbox allow-forms";
export const GENERATE_TYPE = "kvr:puter-generate";
export const RESULT_TYPE = "kvr:puter-result";
const MAX_ENTRIES_READ = 2000;
const MAX_IMAGE_TEXT = 28000000;
const MAX_IMAGE_BYTES = 20000000;
const EXTENSIONS = { png: ".png", jpeg: ".jpg", webp: ".webp" };
const DATA_ADDRESS = /^data:image\/(png|jpeg|webp);base64,/;

const fail = (message) => {
  throw new Error(message);
};

// {type, bytes} of a PNG, JPEG or WebP Base64 data address, or null.
function dataAddressType(text) {
  if (typeof text !== "string") return null;
  const match = DATA_ADDRESS.exec(text);
  if (!match) return null;
  const bytes = base64Length(text.slice(match[0].length));
  return bytes > 0 ? { type: match[1], bytes } : null;
}

export function normalizePrompts(list) {
  if (!Array.isArray(list)) fail("Danh sách prompt phải là mảng");
  const out = [];
  const seen = new Set();
  for (const entry of list.slice(0, MAX_ENTRIES_READ)) {
    if (typeof entry?.text !== "string") continue;
    const text = entry.text.trim();
    if (text === "" || text.length > MAX_PROMPT || seen.has(text)) continue;
    seen.add(text);
    const ts = typeof entry.ts === "number" && Number.isFinite(entry.ts) && entry.ts >= 0 ? entry.ts : 0;
    out.push({ text, ts });
    if (out.length === MAX_PROMPTS) break;
  }
  return out;
}

export function addPrompt(list, text, now = Date.now()) {
  const trimmed = typeof text === "string" ? text.trim() : "";
  if (trimmed === "" || trimmed.length > MAX_PROMPT) fail("Prompt cần 1–4000 ký tự");
  const rest = Array.isArray(list) ? list.filter((entry) => entry?.text !== trimmed) : [];
  return normalizePrompts([{ text: trimmed, ts: now }, ...rest]);
}

// The entries of an imported file: a list, or an object holding one under `prompts`.
export function importedPrompts(parsed) {
  return isPlainObject(parsed) && Object.hasOwn(parsed, "prompts") ? parsed.prompts : parsed;
}

export function loadPrompts(storage = globalThis.localStorage) {
  try {
    return normalizePrompts(JSON.parse(storage.getItem(PROMPTS_KEY)));
  } catch {
    return [];
  }
}

// Throws when the storage refuses the write, so that the caller keeps its old list.
export function storePrompts(list, storage = globalThis.localStorage) {
  try {
    storage.setItem(PROMPTS_KEY, JSON.stringify(list));
  } catch {
    fail("Không ghi được bộ nhớ prompt; danh sách chưa thay đổi.");
  }
}

export function checkAiRequest(request) {
  const bad = "Mô tả / ảnh tham chiếu không hợp lệ";
  if (!isPlainObject(request) || Object.getPrototypeOf(request) !== Object.prototype) fail(bad);
  if (Object.keys(request).some((key) => key !== "prompt" && key !== "model" && key !== "reference")) fail(bad);
  const { prompt, model, reference } = request;
  if (typeof prompt !== "string" || prompt.trim() === "" || prompt.length > MAX_PROMPT) fail(bad);
  if (model !== undefined && (typeof model !== "string" || model.length > MAX_MODEL)) fail(bad);
  if (reference !== undefined && reference !== null) {
    if (typeof reference !== "string" || reference.length > MAX_REFERENCE || !dataAddressType(reference)) fail(bad);
  }
  return { prompt: prompt.trim(), model: model ?? "", reference: reference ?? null };
}

// The frame's address for a service, refused when it would share the page's origin: the frame
// runs scripts of the outside service with same-origin rights inside its own origin only.
export function frameAddress(serviceUrl, pageOrigin) {
  const address = serviceUrl + FRAME_PATH;
  const origin = new URL(address).origin;
  if (origin === pageOrigin) fail("Puter cần service ở origin riêng với giao diện");
  return { address, origin };
}

export function generateMessage(pending) {
  const { prompt, model, reference, requestId } = pending;
  return { type: GENERATE_TYPE, prompt, model, reference, requestId };
}

// True only for the frame's answer to the pending request: its window, its origin, its id.
export function isFrameAnswer(event, { frameWindow, origin, requestId }) {
  const data = event?.data;
  return (
    frameWindow != null &&
    event.source === frameWindow &&
    event.origin === origin &&
    isPlainObject(data) &&
    data.type === RESULT_TYPE &&
    typeof requestId === "string" &&
    data.requestId === requestId
  );
}

// The answer as a picture file, or the failure the panel shows.
export function answerFile(data, now = Date.now()) {
  if (data.error !== undefined && data.error !== null) fail(cutCodeUnits(String(data.error), 300));
  const image = data.image;
  const found = typeof image === "string" && image.length <= MAX_IMAGE_TEXT ? dataAddressType(image) : null;
  if (!found) fail("Puter trả ảnh không hợp lệ");
  if (found.bytes > MAX_IMAGE_BYTES) fail("Ảnh Puter vượt 20 MB");
  const bytes = decodeBase64(image.slice(image.indexOf(",") + 1));
  const type = `image/${found.type}`;
  return new File([bytes], `puter-${now}${EXTENSIONS[found.type]}`, { type });
}

export function promptLabel(text) {
  return text.length > 110 ? `${cutCodeUnits(text, 110)}…` : text;
}
