// The text studio's calls to the native text builder. A build answer is checked before the viewer
// sees it: a malformed mesh would otherwise fail somewhere inside the viewer or the export.
import { invoke } from "../shell/native.js";

const MAX_NUMBERS = 9000000;
const COLOR = /^#[0-9a-fA-F]{6}$/;
const plainConnection = (connection) => ({ url: connection.url, token: connection.token });

export function checkTextBuild(answer) {
  const m = answer?.measurements;
  const shaped =
    answer !== null &&
    typeof answer === "object" &&
    Array.isArray(answer.parts) &&
    answer.parts.length > 0 &&
    Array.isArray(answer.warnings) &&
    m !== null &&
    typeof m === "object" &&
    ["rong", "cao", "day"].every((k) => Number.isFinite(m[k]));
  if (!shaped) throw new Error("Bản dựng mô hình không hợp lệ");
  let numbers = 0;
  for (const part of answer.parts) {
    const t = part?.triangles;
    const good =
      typeof part?.name === "string" &&
      typeof part.color === "string" &&
      COLOR.test(part.color) &&
      Array.isArray(t) &&
      t.length > 0 &&
      t.length % 9 === 0 &&
      t.every(Number.isFinite);
    if (!good) throw new Error("Mesh mô hình không hợp lệ");
    numbers += t.length;
  }
  if (numbers > MAX_NUMBERS) throw new Error("Mesh vượt giới hạn");
  return answer;
}

export async function buildLocalText(connection, request, projectId, jobId) {
  const answer = await invoke("build_local_text", { connection: plainConnection(connection), request, projectId, jobId });
  return checkTextBuild(answer);
}

export const cancelLocalText = (jobId) => invoke("cancel_local_text", { jobId });

export const releaseLocalText = (connection, projectId) => invoke("release_local_text", { connection: plainConnection(connection), projectId });

export async function exportLocalText(connection, projectId, jobId, format) {
  const answer = await invoke("export_local_text", { connection: plainConnection(connection), projectId, jobId, format });
  return Uint8Array.from(answer);
}
