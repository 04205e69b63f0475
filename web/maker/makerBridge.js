// The page's side of the native Maker commands. The preview picture is the largest item of a
// build's answer and rarely changes, so the page keeps the last one and sends its hash: the native
// side then leaves it out of the next message.
import { invoke } from "../shell/native.js";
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

export async function buildLocalMaker(connection, request, projectId, jobId) {
  const kept = sameOwner(lastPreview, connection, projectId) ? lastPreview : null;
  const answer = await invoke("build_local_maker", {
    connection,
    request,
    projectId,
    jobId,
    knownPreview: kept ? kept.hash : null,
  });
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
