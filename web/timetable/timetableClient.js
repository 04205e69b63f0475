// The page's four calls of the timetable commands. A build's preview message is read here, so
// callers get the board's parts; an export's byte values become the file's bytes.
import { invoke } from "../shell/native.js";
import { readTimetablePreview } from "./previewReader.js";

export async function buildTimetable({ connection, request, projectId, jobId }) {
  const answer = await invoke("build_local_timetable", { connection, request, projectId, jobId });
  return answer instanceof ArrayBuffer ? readTimetablePreview(answer) : answer;
}

export function cancelTimetable(jobId) {
  return invoke("cancel_local_timetable", { jobId });
}

export function releaseTimetable({ connection, projectId }) {
  return invoke("release_local_timetable", { connection, projectId });
}

export async function exportTimetable({ connection, projectId, jobId }) {
  const values = await invoke("export_local_timetable", { connection, projectId, jobId });
  return Uint8Array.from(values);
}
