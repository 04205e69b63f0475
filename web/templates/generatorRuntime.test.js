import { afterEach, describe, expect, it, vi } from "vitest";
import { createGeneratorRuntime } from "./generatorRuntime.js";
import { FakeCaches, fakeFetch, sha256Of } from "./testing/fakeService.js";
import { productTemplate } from "./testing/templates.js";
import { SERVICE_BASE_URL } from "../shell/constants.js";

const BASE = SERVICE_BASE_URL + "/template-runtime/vexlor/";

// A manifest and the files it pins; the catalog knows the keychain variant of the test template.
async function deployment() {
  const files = {
    "gen.js": 'import "./vexlor-deps.js"; const wasm = "__VEXLOR_WASM_URL__";',
    "deps.js": "export {};",
    "solid.wasm": "\0asm",
    "catalog.json": JSON.stringify({ defaults: { font: "noto" }, catalog: { keychain: [{ id: "name-tag", preset: { size: 30 } }] } }),
    "noto.ttf": "font",
  };
  const entry = async (file) => ({ file, bytes: new TextEncoder().encode(files[file]).length, sha256: await sha256Of(files[file]) });
  const manifest = {
    worker: await entry("gen.js"),
    dependency: await entry("deps.js"),
    wasm: await entry("solid.wasm"),
    catalog: await entry("catalog.json"),
    fonts: [{ id: "noto", name: "Noto Sans", family: "Noto Sans", style: "Hiện đại", ...(await entry("noto.ttf")) }],
  };
  const served = Object.fromEntries(Object.entries(files).map(([k, v]) => [BASE + k, v]));
  return { manifest, fetch: fakeFetch(served) };
}

// An adapter worker that answers ready at once and keeps builds until told to answer.
function fakeAdapters() {
  const workers = [];
  const create = () => {
    const w = {
      posted: [],
      terminated: false,
      postMessage(m) {
        this.posted.push(m);
        if (m.type === "init") queueMicrotask(() => this.onmessage({ data: { ready: true } }));
      },
      terminate() {
        this.terminated = true;
      },
      answer(requestId, result) {
        this.onmessage({ data: { requestId, result } });
      },
    };
    workers.push(w);
    return w;
  };
  return { workers, create };
}

// Waits for downloads, digests and messages (only the timers are fake) until `ready()` holds.
// Lets real asynchronous work (hashing, cache reads) run while the fake timers hold still; bounded
// by the wall clock, not by a number of turns, so a loaded machine only makes it slower.
const settle = async (ready) => {
  const end = Date.now() + 10000;
  while (!ready() && Date.now() < end) await new Promise((r) => setImmediate(r));
};
const buildsOf = (adapters) => adapters.workers[0]?.posted.filter((m) => m.type === "build") ?? [];

afterEach(() => vi.useRealTimers());

describe("generator builds", () => {
  it("send the catalog's parameters with placeholder colours and answer by request id", async () => {
    const { manifest, fetch } = await deployment();
    const adapters = fakeAdapters();
    const runtime = createGeneratorRuntime({ manifest, env: { fetch, caches: new FakeCaches() }, createWorker: adapters.create });
    const build = runtime.build(productTemplate(), "stl");
    await vi.waitFor(() => expect(adapters.workers[0]?.posted.some((m) => m.type === "build")).toBe(true), { timeout: 60000 });
    const [worker] = adapters.workers;
    expect(worker.posted[0]).toMatchObject({ type: "init", source: expect.stringContaining("__VEXLOR_WASM_URL__") });
    const request = worker.posted.find((m) => m.type === "build");
    expect(request.params).toMatchObject({ font: "noto", size: 40, kind: "keychain", variant: "name-tag", chu: "AN" });
    expect(request.colorKeys).toEqual(["base_color"]);
    worker.answer(request.requestId, { parts: [], measurements: { rong: 1, cao: 1, day: 1 } });
    expect(await build).toEqual({ parts: [], measurements: { rong: 1, cao: 1, day: 1 } });
  });

  it("refuse an unknown variant, a build without a pinned deployment and an unchecked document", async () => {
    const { manifest, fetch } = await deployment();
    const runtime = createGeneratorRuntime({ manifest, env: { fetch, caches: new FakeCaches() }, createWorker: fakeAdapters().create });
    const other = productTemplate();
    other.parameters.variant = "heart";
    await expect(runtime.build(other, "stl")).rejects.toThrow("Mẫu không có trong bộ dựng này.");
    const unpinned = createGeneratorRuntime({ manifest: null, env: { fetch, caches: new FakeCaches() } });
    await expect(unpinned.build(productTemplate(), "stl")).rejects.toThrow("Tài nguyên mẫu chưa tải đúng.");
    // A document that fails its check reaches neither the service nor the generator.
    const calls = fetch.calls.length;
    const painted = productTemplate();
    painted.parameters.colorMap = { part_color_1: "#ffffff" };
    await expect(runtime.build(painted, "stl")).rejects.toThrow("Bảng màu mẫu không hợp lệ.");
    expect(fetch.calls).toHaveLength(calls);
  });

  it("end a build after 60 s and restart the adapter only when no other build is pending", async () => {
    const { manifest, fetch } = await deployment();
    const adapters = fakeAdapters();
    const runtime = createGeneratorRuntime({ manifest, env: { fetch, caches: new FakeCaches() }, createWorker: adapters.create });
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const first = runtime.build(productTemplate(), "stl");
    await settle(() => buildsOf(adapters).length === 1);
    vi.advanceTimersByTime(1000);
    const second = runtime.build(productTemplate(), "stl");
    await settle(() => buildsOf(adapters).length === 2);
    const [worker] = adapters.workers;
    const builds = worker.posted.filter((m) => m.type === "build");
    expect(builds).toHaveLength(2);
    // The second build started later: the first one times out while the second is pending.
    const firstFailed = expect(first).rejects.toThrow("Mẫu vượt thời gian dựng 60 giây.");
    await vi.advanceTimersByTimeAsync(59000);
    await firstFailed;
    expect(worker.terminated).toBe(false);
    worker.answer(builds[1].requestId, { parts: [] });
    expect(await second).toEqual({ parts: [] });
    // Alone, a build that times out restarts the adapter.
    const third = runtime.build(productTemplate(), "stl");
    const thirdFailed = expect(third).rejects.toThrow("Mẫu vượt thời gian dựng 60 giây.");
    await settle(() => buildsOf(adapters).length === 3);
    await vi.advanceTimersByTimeAsync(60000);
    await thirdFailed;
    expect(worker.terminated).toBe(true);
  });
});
