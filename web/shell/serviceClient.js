// The client of the publisher's job service: one object per connection. Every request carries the
// token as a Bearer credential and is bounded by one time-out that covers the whole reply body;
// refused replies become the sentence the caller shows; downloads are checked against their hash.
import { checkConnection } from "./serviceAddress.js";

export const REQUEST_TIMEOUT_MS = 30000;

export async function sha256Hex(bytes) {
  const digest = new Uint8Array(await crypto.subtle.digest("SHA-256", bytes));
  return Array.from(digest, (b) => b.toString(16).padStart(2, "0")).join("");
}

async function refusal(response) {
  let message = `Máy chủ trả lỗi ${response.status}`;
  try {
    const body = JSON.parse(await response.text());
    if (typeof body?.error === "string" && body.error !== "") message = body.error;
  } catch {
    // not JSON (an HTML error page, a cut-off body): the status says enough
  }
  return new Error(message);
}

export const SERVICE_UNREACHABLE = "Không liên lạc được service. Kiểm tra kết nối mạng rồi thử lại.";
export const SERVICE_TIMED_OUT = "Service không trả lời sau 30 giây. Kiểm tra kết nối mạng rồi thử lại.";

// The web view words a failed request in English ("Load failed", "The operation timed out."):
// the user reads what happened and what to do instead. The service's own refusals pass unchanged.
function unreachable(error) {
  if (error?.name === "TimeoutError" || error?.name === "AbortError") return new Error(SERVICE_TIMED_OUT);
  if (error instanceof TypeError) return new Error(SERVICE_UNREACHABLE);
  return error;
}

const hasPreview = (catalog) => catalog?.capabilities?.geometryPreview === true;
const jobPath = (jobId) => `/v1/jobs/${encodeURIComponent(jobId)}`;

export class ServiceClient {
  // `timeoutMs` exists for tests; the page always uses the 30 s default.
  constructor(record, { timeoutMs = REQUEST_TIMEOUT_MS } = {}) {
    this.connection = checkConnection(record);
    this.previewCapability = undefined;
    this.timeoutMs = timeoutMs;
    Object.freeze(this.connection);
  }

  // One exchange; `read` consumes the body inside the time-out. Returns what `read` returns.
  async exchange(path, body, read) {
    const headers = { Authorization: `Bearer ${this.connection.token}` };
    const init = { method: body === undefined ? "GET" : "POST", headers, signal: AbortSignal.timeout(this.timeoutMs) };
    if (body !== undefined) {
      headers["Content-Type"] = "application/json";
      init.body = JSON.stringify(body);
    }
    try {
      const response = await fetch(this.connection.url + path, init);
      if (response.status < 200 || response.status > 299) throw await refusal(response);
      return await read(response);
    } catch (error) {
      throw unreachable(error);
    }
  }

  // GET without a body, POST with one; resolves with the parsed JSON reply.
  request(path, body) {
    return this.exchange(path, body, (response) => response.json());
  }

  async catalog() {
    const catalog = await this.request("/v1/catalog");
    this.previewCapability = Promise.resolve(hasPreview(catalog));
    return catalog;
  }

  // At most one catalog request per client; a failed probe answers false for good.
  supportsPreview() {
    if (!this.previewCapability) {
      this.previewCapability = this.request("/v1/catalog").then(hasPreview, () => false);
    }
    return this.previewCapability;
  }

  async submit(projectId, revision, parameters, idempotencyKey, operation, previewOnly = false) {
    const body = {
      schemaVersion: 1,
      projectId,
      revision,
      operation: operation ?? "text-keychain",
      parameters,
      idempotencyKey: idempotencyKey ?? crypto.randomUUID(),
    };
    if (previewOnly === true && (await this.supportsPreview())) body.previewOnly = true;
    return this.request("/v1/jobs", body);
  }

  poll(jobId) {
    return this.request(jobPath(jobId));
  }

  cancel(jobId) {
    return this.request(`${jobPath(jobId)}/cancel`, {});
  }

  mesh(jobId) {
    return this.request(`${jobPath(jobId)}/mesh`);
  }

  // The file's bytes, only once their SHA-256 matches what the service promised.
  async artifact(job, format) {
    const { bytes, header } = await this.exchange(`${jobPath(job.jobId)}/artifact?format=${format}`, undefined, async (r) => ({
      bytes: new Uint8Array(await r.arrayBuffer()),
      header: r.headers.get("X-Artifact-SHA256"),
    }));
    let expected = header;
    if (!expected && format === "stl") expected = job?.artifact?.sha256;
    if (typeof expected !== "string" || expected === "") throw new Error("Máy chủ không cung cấp hash bản in");
    if ((await sha256Hex(bytes)) !== expected) throw new Error("File tải về sai hash, hãy tải lại");
    return bytes;
  }
}
