// The client against a stub of the job service on 127.0.0.1: a node HTTP server whose replies
// each test sets, and which records what it was sent.
import { createHash } from "node:crypto";
import { createServer } from "node:http";
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { SERVICE_TIMED_OUT, SERVICE_UNREACHABLE, ServiceClient } from "./serviceClient.js";

const TOKEN = "tok-0123456789abcdef-0123";
let server;
let base;
let routes;
let seen;

beforeAll(async () => {
  server = createServer(async (req, res) => {
    let body = "";
    for await (const chunk of req) body += chunk;
    const path = req.url;
    seen.push({ method: req.method, path, headers: req.headers, body });
    const route = routes[`${req.method} ${path}`];
    if (!route) {
      res.writeHead(404, { "content-type": "application/json" }).end('{"error":"Không có đường này"}');
      return;
    }
    route(res, body);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  base = `http://127.0.0.1:${server.address().port}`;
});
afterAll(() => new Promise((resolve) => server.close(resolve)));
beforeEach(() => {
  routes = {};
  seen = [];
});

const json = (value, status = 200, headers = {}) => (res) =>
  res.writeHead(status, { "content-type": "application/json", ...headers }).end(JSON.stringify(value));
const bytes = (buffer, headers = {}) => (res) => res.writeHead(200, headers).end(buffer);
const client = (options) => new ServiceClient({ url: `${base}/`, token: TOKEN }, options);
const sha = (buffer) => createHash("sha256").update(buffer).digest("hex");

describe("ServiceClient", () => {
  it("checks the record on construction and keeps only url and token", () => {
    expect(() => new ServiceClient({ url: base, token: "short" })).toThrow("Thông tin kết nối hoặc token không hợp lệ");
    expect(client().connection).toEqual({ url: base, token: TOKEN });
  });

  it("signs every request, and sends JSON only with POST", async () => {
    routes["GET /v1/jobs/j1"] = json({ jobId: "j1", status: "running" });
    routes["POST /v1/jobs/j1/cancel"] = json({ jobId: "j1", status: "cancelled" });
    const c = client();
    await expect(c.poll("j1")).resolves.toEqual({ jobId: "j1", status: "running" });
    await expect(c.cancel("j1")).resolves.toMatchObject({ status: "cancelled" });
    const [get, post] = seen;
    expect(get.headers.authorization).toBe(`Bearer ${TOKEN}`);
    expect(get.headers["content-type"]).toBeUndefined();
    expect(get.body).toBe("");
    expect(post.headers.authorization).toBe(`Bearer ${TOKEN}`);
    expect(post.headers["content-type"]).toBe("application/json");
    expect(post.body).toBe("{}");
  });

  it("percent-encodes a job id in every path", async () => {
    const id = "a/b c?";
    const enc = "a%2Fb%20c%3F";
    routes[`GET /v1/jobs/${enc}`] = json({});
    routes[`POST /v1/jobs/${enc}/cancel`] = json({});
    routes[`GET /v1/jobs/${enc}/mesh`] = json({ parts: [] });
    routes[`GET /v1/jobs/${enc}/artifact?format=stl`] = bytes(Buffer.from("x"), { "X-Artifact-SHA256": sha("x") });
    const c = client();
    await c.poll(id);
    await c.cancel(id);
    await c.mesh(id);
    await c.artifact({ jobId: id }, "stl");
    expect(seen.map((r) => r.path)).toEqual([
      `/v1/jobs/${enc}`,
      `/v1/jobs/${enc}/cancel`,
      `/v1/jobs/${enc}/mesh`,
      `/v1/jobs/${enc}/artifact?format=stl`,
    ]);
  });

  it.each([
    ["a 404 with an error text", json({ error: "Không tìm thấy tác vụ" }, 404), "Không tìm thấy tác vụ"],
    ["a 502 with an HTML body", (res) => res.writeHead(502, { "content-type": "text/html" }).end("<h1>Bad</h1>"), "Máy chủ trả lỗi 502"],
    ["an empty error text", json({ error: "" }, 400), "Máy chủ trả lỗi 400"],
    ["an error that is not text", json({ error: { code: 1 } }, 409), "Máy chủ trả lỗi 409"],
    ["a 3xx status", (res) => res.writeHead(304).end(), "Máy chủ trả lỗi 304"],
  ])("fails on %s", async (_, route, message) => {
    routes["GET /v1/jobs/j"] = route;
    await expect(client().poll("j")).rejects.toThrow(new Error(message));
  });

  it("says in Vietnamese what to do when the service cannot be reached", async () => {
    const gone = new ServiceClient({ url: "http://127.0.0.1:1", token: TOKEN });
    await expect(gone.poll("j")).rejects.toThrow(SERVICE_UNREACHABLE);
  });

  it("bounds the whole exchange, body included, by the time-out", async () => {
    routes["GET /v1/jobs/slow"] = (res) => {
      res.writeHead(200, { "content-type": "application/json" });
      res.write('{"jobId":'); // and never the rest
    };
    await expect(client({ timeoutMs: 200 }).poll("slow")).rejects.toThrow(SERVICE_TIMED_OUT);
  });
});

describe("preview capability", () => {
  const submitRoute = (res, body) => json({ jobId: "j", status: "queued", sent: JSON.parse(body) })(res);

  it("submits the body in its fixed order, asking for a preview only when the service offers it", async () => {
    routes["GET /v1/catalog"] = json({ capabilities: { geometryPreview: true } });
    routes["POST /v1/jobs"] = submitRoute;
    const c = client();
    const job = await c.submit("p1", 3, { a: 1 }, "key-1", "keycap", true);
    expect(Object.keys(job.sent)).toEqual([
      "schemaVersion",
      "projectId",
      "revision",
      "operation",
      "parameters",
      "idempotencyKey",
      "previewOnly",
    ]);
    expect(job.sent).toEqual({
      schemaVersion: 1,
      projectId: "p1",
      revision: 3,
      operation: "keycap",
      parameters: { a: 1 },
      idempotencyKey: "key-1",
      previewOnly: true,
    });
  });

  it("fills the defaults and reads no catalog when no preview is asked", async () => {
    routes["POST /v1/jobs"] = submitRoute;
    const job = await client().submit("p1", 1, {});
    expect(job.sent.operation).toBe("text-keychain");
    expect(job.sent.idempotencyKey).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect("previewOnly" in job.sent).toBe(false);
    expect(seen.map((r) => r.path)).toEqual(["/v1/jobs"]);
  });

  it.each([
    ["reports no preview", json({ capabilities: { geometryPreview: "yes" } })],
    ["has no capabilities", json({})],
    ["cannot be read", json({ error: "down" }, 500)],
  ])("leaves previewOnly out when the catalog %s, and reads it once for any number of submits", async (_, catalog) => {
    routes["GET /v1/catalog"] = catalog;
    routes["POST /v1/jobs"] = submitRoute;
    const c = client();
    const jobs = await Promise.all([1, 2, 3].map((r) => c.submit("p", r, {}, undefined, "maker", true)));
    jobs.push(await c.submit("p", 4, {}, undefined, "maker", true));
    for (const job of jobs) expect("previewOnly" in job.sent).toBe(false);
    expect(seen.filter((r) => r.path === "/v1/catalog")).toHaveLength(1);
  });

  it("settles the capability from an explicit catalog() call", async () => {
    routes["GET /v1/catalog"] = json({ capabilities: { geometryPreview: true }, other: 1 });
    const c = client();
    await expect(c.catalog()).resolves.toEqual({ capabilities: { geometryPreview: true }, other: 1 });
    await expect(c.supportsPreview()).resolves.toBe(true);
    expect(seen).toHaveLength(1);
  });

  it("keeps the capability when a later catalog() fails", async () => {
    routes["GET /v1/catalog"] = json({ capabilities: { geometryPreview: true } });
    const c = client();
    await c.catalog();
    routes["GET /v1/catalog"] = json({ error: "Bảo trì" }, 503);
    await expect(c.catalog()).rejects.toThrow("Bảo trì");
    await expect(c.supportsPreview()).resolves.toBe(true);
  });
});

describe("artifact", () => {
  const file = Buffer.from("solid part\n");
  const right = sha(file);
  const route = "GET /v1/jobs/j/artifact?format=";

  it.each([
    ["a matching header", "stl", { "X-Artifact-SHA256": right }, {}, null],
    ["no header: an STL falls back to the job's hash", "stl", {}, { artifact: { sha256: right } }, null],
    ["an empty header: an STL falls back too", "stl", { "X-Artifact-SHA256": "" }, { artifact: { sha256: right } }, null],
    ["no header: a 3MF has no fallback", "3mf", {}, { artifact: { sha256: right } }, "Máy chủ không cung cấp hash bản in"],
    ["no hash anywhere", "stl", {}, {}, "Máy chủ không cung cấp hash bản in"],
    ["an upper-case header", "svg", { "X-Artifact-SHA256": right.toUpperCase() }, {}, "File tải về sai hash, hãy tải lại"],
    ["another file's hash", "stl", { "X-Artifact-SHA256": sha("other") }, {}, "File tải về sai hash, hãy tải lại"],
    ["the header wins over the job's hash", "stl", { "X-Artifact-SHA256": sha("other") }, { artifact: { sha256: right } }, "File tải về sai hash, hãy tải lại"],
  ])("%s", async (_, format, headers, job, message) => {
    routes[route + format] = bytes(file, headers);
    const result = client().artifact({ jobId: "j", ...job }, format);
    if (message) await expect(result).rejects.toThrow(new Error(message));
    else expect(Buffer.from(await result)).toEqual(file);
  });
});
