// The page's side of the native Maker commands. The preview picture is the largest item of a
// build's answer and rarely changes, so the page keeps the last one and sends its hash: the native
// side then leaves it out of the next message.
import { invoke, invokeJson } from "../shell/native.js";
import catalog from "../../data/maker-catalog.json" with { type: "json" };
import { readMakerPreview } from "./makerPreview.js";

export const PREVIEW_NOT_READY = "Ảnh xem trước Studio ảnh chưa sẵn sàng";

// {connection: {url, token}, projectId, hash, preview} or null: the only preview kept on the page.
let lastPreview = null;

const sameOwner = (entry, connection, projectId) =>
  entry !== null &&
  entry.projectId === projectId &&
  entry.connection?.url === connection?.url &&
  entry.connection?.token === connection?.token;

export function isNativeMakerRequest(request) {
  const mode = request?.mode;
  return typeof mode === "string" && Object.hasOwn(catalog.MODENAME, mode);
}

// The picture's JSON text as UTF-8 bytes, written again only when one of its values changes: its Base64 runs to megabytes and the engine takes about 50 ms to write it at 1280 px,
// for a picture that an edit of any other value leaves as it is. The bytes are what the call
// sends: a body handed over as text is converted to UTF-8 by the web view at every call, which at
// 1280 px held the call back longer than the encoding of the picture once.
let keptPicture = null; // {entries, bytes}
const PICTURE_MARK = "\u0000picture\u0000";
const isPlainObject = (v) => v !== null && typeof v === "object" && Object.getPrototypeOf(v) === Object.prototype;
const encoder = new TextEncoder();

function kept(image) {
  const entries = Object.entries(image);
  // Nested values could change inside without the picture changing: such a picture is written whole.
  if (Object.hasOwn(image, "toJSON") || entries.some(([, v]) => v !== null && typeof v === "object")) return null;
  const same = (a) => a.length === entries.length && a.every(([k, v], i) => entries[i][0] === k && entries[i][1] === v);
  if (keptPicture === null || !same(keptPicture.entries)) keptPicture = { entries, bytes: encoder.encode(JSON.stringify(image)) };
  return keptPicture;
}

// The text JSON.stringify gives for the build's arguments split around the picture's part, which
// comes from the kept picture; null when the arguments are written whole.
function argumentsAround(args) {
  const image = args.request?.image;
  const picture = isPlainObject(args.request) && isPlainObject(image) ? kept(image) : null;
  if (picture === null) return null;
  const text = JSON.stringify({ ...args, request: { ...args.request, image: PICTURE_MARK } });
  const mark = JSON.stringify(PICTURE_MARK);
  const at = text.indexOf(mark);
  if (at < 0 || text.indexOf(mark, at + 1) >= 0) return null;
  return { head: text.slice(0, at), picture, tail: text.slice(at + mark.length) };
}

// The UTF-8 bytes of the text JSON.stringify gives for the build's arguments, the picture's part
// copied from the kept picture's bytes.
export function buildArgumentsBody(args) {
  const parts = argumentsAround(args);
  if (parts === null) return encoder.encode(JSON.stringify(args));
  const { picture } = parts;
  const head = encoder.encode(parts.head);
  const tail = encoder.encode(parts.tail);
  const body = new Uint8Array(head.length + picture.bytes.length + tail.length);
  body.set(head, 0);
  body.set(picture.bytes, head.length);
  body.set(tail, head.length + picture.bytes.length);
  return body;
}

export async function buildLocalMaker(connection, request, projectId, jobId) {
  const kept = sameOwner(lastPreview, connection, projectId) ? lastPreview : null;
  const args = { connection, request, projectId, jobId, knownPreview: kept ? kept.hash : null };
  const answer = await invokeJson("build_local_maker", buildArgumentsBody(args));
  if (!(answer instanceof ArrayBuffer)) return answer;
  const result = readMakerPreview(answer);
  if (result.previewHash !== undefined && result.preview === undefined) {
    if (!kept || kept.hash !== result.previewHash) throw new Error(PREVIEW_NOT_READY);
    result.preview = kept.preview;
  }
  if (result.preview !== undefined && result.previewHash !== undefined) {
    lastPreview = { connection: { url: connection?.url, token: connection?.token }, projectId, hash: result.previewHash, preview: result.preview };
  }
  return result;
}

export async function exportLocalMaker(connection, projectId, snapshotKey, jobId, format) {
  const answer = await invoke("export_local_maker", { connection, projectId, snapshotKey, jobId, format });
  // The command answers a JSON list of byte values; a raw answer is taken as it comes.
  return answer instanceof ArrayBuffer ? new Uint8Array(answer) : Uint8Array.from(answer);
}

export function cancelLocalMaker(jobId) {
  return invoke("cancel_local_maker", { jobId });
}

export function releaseLocalMaker(connection, projectId) {
  if (sameOwner(lastPreview, connection, projectId)) lastPreview = null;
  return invoke("release_local_maker", { connection, projectId });
}
