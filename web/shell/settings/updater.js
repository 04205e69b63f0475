// The page's wrappers over the shell's version query, updater and process facilities. An update
// handle is the record the check answers, {rid, version, currentVersion, date, notes, rawJson};
// its `rid` keeps the update's native state alive until closeUpdate releases it.
import { invoke } from "../native.js";

export const CHECK_TIMEOUT_MS = 15000;
// How long to wait before asking an empty channel again (it was not open yet, or a fetch was
// answered early); a channel with nothing new holds the fetch open by itself.
const CHANNEL_RETRY_MS = 50;

export function appVersion() {
  return invoke("plugin:app|version");
}

// Resolves to null when no newer release is offered, else to the update handle.
export function checkForUpdate({ timeout = CHECK_TIMEOUT_MS } = {}) {
  return invoke("plugin:updater|check", { timeout });
}

export function closeUpdate(update) {
  return invoke("plugin:resources|close", { rid: update.rid });
}

export function relaunch() {
  return invoke("plugin:process|restart");
}

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Hands every event of `channel` to `onEvent` in order until the shell closes it, or until
// `settled()` says the operation is over and nothing more is queued. Progress is advisory: a
// failing fetch ends the pump quietly and leaves the outcome to the operation itself.
async function pumpChannel(channel, onEvent, settled) {
  for (;;) {
    let batch;
    try {
      batch = await invoke("plugin:channel|fetch", { channel });
    } catch {
      return;
    }
    for (const event of batch.events) onEvent?.(event);
    if (batch.closed || (batch.events.length === 0 && settled())) return;
    if (batch.events.length === 0) await pause(CHANNEL_RETRY_MS);
  }
}

// Runs `operation` on `update` with a fresh progress channel; resolves or rejects as the shell's
// operation does, only once every progress event has been handed on.
async function withProgress(operation, update, onEvent) {
  const channel = globalThis.crypto.randomUUID();
  let done = false;
  const running = invoke(operation, { rid: update.rid, onEvent: channel });
  const pump = pumpChannel(channel, onEvent, () => done);
  try {
    return await running;
  } finally {
    done = true;
    await pump;
  }
}

// Events, in order: {event: "started", contentLength} (null when not announced), {event: "chunk",
// chunkLength} for the bytes received, {event: "finished"} once all are in.
export function downloadAndInstall(update, onEvent) {
  return withProgress("plugin:updater|download_and_install", update, onEvent);
}

export function download(update, onEvent) {
  return withProgress("plugin:updater|download", update, onEvent);
}

export function install(update) {
  return invoke("plugin:updater|install", { rid: update.rid });
}

// The percentage the panel shows for `received` of `total` bytes: rounded half up, at most 100.
export function downloadPercent(received, total) {
  return Math.min(100, Math.round((received / total) * 100));
}
