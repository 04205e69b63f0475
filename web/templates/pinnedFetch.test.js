import { describe, expect, it } from "vitest";
import { createPinnedLoader, GENERATOR_MESSAGES, SCAD_MESSAGES } from "./pinnedFetch.js";
import { FakeCaches, fakeFetch, sha256Of } from "./testing/fakeService.js";

const URL_A = "https://service.test/template-runtime/vexlor/generator.js";
const good = new TextEncoder().encode("self.onmessage = () => {};");

async function setup({ served = good, exact = true, size = good.length, messages = GENERATOR_MESSAGES, cached } = {}) {
  const caches = new FakeCaches();
  if (cached) await (await caches.open("rt")).put(URL_A, new Response(cached));
  const fetch = fakeFetch({ [URL_A]: served });
  const load = createPinnedLoader({ cacheName: "rt", messages, env: { fetch, caches } });
  const pin = { url: URL_A, sha256: await sha256Of(good), size, exact };
  return { caches, fetch, load, pin };
}

describe("pinned runtime files", () => {
  it("are answered and cached only when size and digest match, fetched without credentials or HTTP cache", async () => {
    const { caches, fetch, load, pin } = await setup();
    expect(await load(pin)).toEqual(good);
    expect(fetch.calls[0].init).toMatchObject({ credentials: "omit", cache: "no-store" });
    expect(caches.bytes("rt", URL_A)).toEqual(good);
    // The next page (a new loader) takes the cached copy without a download.
    const again = createPinnedLoader({ cacheName: "rt", messages: GENERATOR_MESSAGES, env: { fetch, caches } });
    expect(await again(pin)).toEqual(good);
    expect(fetch.calls).toHaveLength(1);
  });

  it.each([
    ["other bytes of the same size", { served: new TextEncoder().encode("self.onmessage = () => {1};").slice(0, good.length) }, GENERATOR_MESSAGES.mismatch],
    ["a shorter file", { served: good.slice(0, 10) }, GENERATOR_MESSAGES.mismatch],
    ["a longer file", { served: new Uint8Array(good.length + 1) }, GENERATOR_MESSAGES.tooLarge],
    ["a refused request", { served: null }, GENERATOR_MESSAGES.unreachable],
    ["no connection", { served: new TypeError("offline") }, GENERATOR_MESSAGES.unreachable],
    ["a tampered SCAD runtime", { served: good.map((b) => b ^ 1), exact: false, size: 1 << 20, messages: SCAD_MESSAGES }, SCAD_MESSAGES.mismatch],
  ])("are refused and kept out of every cache: %s", async (_, options, message) => {
    const { caches, load, pin } = await setup(options);
    await expect(load(pin)).rejects.toThrow(message);
    expect(caches.urls()).toEqual([]);
  });

  it("replace a cached copy whose digest no longer matches, and drop it when the download is bad too", async () => {
    const corrupt = good.map((b, i) => (i === 3 ? b + 1 : b));
    const healed = await setup({ cached: corrupt });
    expect(await healed.load(healed.pin)).toEqual(good);
    expect(healed.caches.bytes("rt", URL_A)).toEqual(good);
    expect(healed.fetch.calls).toHaveLength(1);

    const broken = await setup({ cached: corrupt, served: corrupt });
    await expect(broken.load(broken.pin)).rejects.toThrow(GENERATOR_MESSAGES.mismatch);
    expect(broken.caches.urls()).toEqual([]);
  });

  it("share one download between callers and try again after a failure", async () => {
    const { fetch, load, pin } = await setup({ served: null });
    const both = [load(pin), load(pin)];
    await Promise.allSettled(both);
    expect(fetch.calls).toHaveLength(1);
    await expect(load(pin)).rejects.toThrow();
    expect(fetch.calls).toHaveLength(2);
  });
});
