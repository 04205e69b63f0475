// The page's side of the maker's service, against the stand-in service the end-to-end tests use:
// runtime files and packs fetched without credentials and checked, and the bearer job API.
import { IDBFactory } from "fake-indexeddb";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { startTemplateService } from "../../tests/support/template-service.mjs";
import { ServiceClient } from "../shell/serviceClient.js";
import { waitForJob } from "../shell/serviceJobs.js";
import { SCAD_MESSAGES } from "./pinnedFetch.js";
import { fetchScadFiles, resetScadRuntime, SCAD_CACHE, SCAD_FILES } from "./scadRuntime.js";
import { serviceOrigin } from "./serviceOrigin.js";
import { createSystemPacks } from "./systemPacks.js";
import { FakeCaches, sha256Of } from "./testing/fakeService.js";

const services = [];
async function service(options) {
  const s = await startTemplateService({ port: 0, ...options });
  services.push(s);
  globalThis.__VARNOK_AUTOMATION__ = true;
  globalThis.__VARNOK_SERVICE_ORIGIN__ = s.origin;
  return s;
}

beforeAll(() => resetScadRuntime());
afterEach(() => resetScadRuntime());
afterAll(async () => {
  delete globalThis.__VARNOK_AUTOMATION__;
  delete globalThis.__VARNOK_SERVICE_ORIGIN__;
  await Promise.all(services.map((s) => s.close()));
});

describe("the maker's service, page side", () => {
  it("serves the very OpenSCAD runtime the page pins, and the page caches it", async () => {
    const s = await service();
    expect(serviceOrigin()).toBe(s.origin);
    const caches = new FakeCaches();
    const { wasm, font } = await fetchScadFiles({ fetch: globalThis.fetch, caches });
    expect(await sha256Of(wasm)).toBe(SCAD_FILES.wasm.sha256);
    expect(await sha256Of(font)).toBe(SCAD_FILES.font.sha256);
    expect(caches.urls().sort()).toEqual([`${s.origin}/template-runtime/scad-20261008.wasm`, `${s.origin}/template-runtime/scad-font.ttf`]);
    expect(s.requests.every((r) => !r.credentials)).toBe(true);
  });

  it("refuses a runtime or a pack that differs from its pin or index, and caches or stores neither", async () => {
    await service({ tamper: "runtime" });
    const caches = new FakeCaches();
    await expect(fetchScadFiles({ fetch: globalThis.fetch, caches })).rejects.toThrow(SCAD_MESSAGES.mismatch);
    expect(caches.bytes(SCAD_CACHE, `${serviceOrigin()}/template-runtime/scad-20261008.wasm`)).toBeUndefined();

    await service({ tamper: "pack" });
    const packs = createSystemPacks({ fetch: globalThis.fetch, indexedDB: new IDBFactory() });
    await expect(packs.load("maker", false)).rejects.toThrow("Gói mẫu tải về chưa đầy đủ. Hãy thử lại.");
    expect(await packs.readStored("maker")).toBeUndefined();
  });

  it("lists the pack's template and runs a job through the bearer job API to a hash-checked artifact", async () => {
    const s = await service();
    const packs = createSystemPacks({ fetch: globalThis.fetch, indexedDB: new IDBFactory() });
    expect((await packs.load("maker", false)).map((t) => t.name)).toEqual(["Bảng tên SCAD"]);

    const client = new ServiceClient({ url: s.origin, token: s.token });
    const job = await client.submit("3c7d9a10-2b4e-4f6a-9c8d-1e2f3a4b5c6d", 1, { mode: "keychain" }, undefined, "maker", true);
    const done = await waitForJob(client, job, { wait: () => Promise.resolve() });
    expect(done.status).toBe("succeeded");
    expect((await client.mesh(done.jobId)).measurements).toEqual({ rong: 1, cao: 1, day: 1 });
    expect((await client.artifact(done, "stl")).length).toBe(84);
    const submitted = s.requests.find((r) => r.url === "/v1/jobs");
    expect(submitted.credentials).toBe(true);
    await expect(new ServiceClient({ url: s.origin, token: "x".repeat(30) }).poll(done.jobId)).rejects.toThrow("Token không hợp lệ");
  });
});
