// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { SERVICE_BASE_URL } from "./constants.js";

const KEY = "varnok-experience-policy-v1";

// Each test loads the module afresh, so that its start (stored copy or default) runs again.
async function load() {
  vi.resetModules();
  return import("./experiencePolicy.js");
}

const policy = (over = {}) => ({
  schemaVersion: 1,
  revision: 5,
  applications: { settings: "enabled", maker: "enabled" },
  products: ["keycap"],
  templates: {},
  ...over,
});

function serve(body, status = 200) {
  const fetch = vi.fn(async () => new Response(typeof body === "string" ? body : JSON.stringify(body), { status }));
  vi.stubGlobal("fetch", fetch);
  return fetch;
}

beforeEach(() => localStorage.clear());
afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe("validateExperiencePolicy", () => {
  const invalid = "Cấu hình trải nghiệm không hợp lệ";
  const badTemplates = "Giới hạn mẫu không hợp lệ";
  const cases = [
    ["the smallest valid document", policy(), null],
    ["revision 0", policy({ revision: 0 }), null],
    ["revision 2^53 - 1", policy({ revision: Number.MAX_SAFE_INTEGER }), null],
    ["a limit of 1000 and ids", policy({ templates: { maker: { ids: ["a"], limit: 1000, note: 1 } } }), null],
    ["an empty ids and a limit of 0", policy({ templates: { maker: { ids: [], limit: 0 } } }), null],
    ["not an object", [policy()], invalid],
    ["null", null, invalid],
    ["schemaVersion 2", policy({ schemaVersion: 2 }), invalid],
    ["schemaVersion as text", policy({ schemaVersion: "1" }), invalid],
    ["a negative revision", policy({ revision: -1 }), invalid],
    ["a fractional revision", policy({ revision: 1.5 }), invalid],
    ["a revision beyond 2^53 - 1", policy({ revision: 2 ** 53 }), invalid],
    ["applications as an array", policy({ applications: [] }), invalid],
    ["applications without settings", policy({ applications: { maker: "enabled" } }), invalid],
    ["settings hidden", policy({ applications: { settings: "hidden" } }), invalid],
    ["settings updating", policy({ applications: { settings: "updating" } }), invalid],
    ["another state word", policy({ applications: { settings: "enabled", maker: "on" } }), invalid],
    ["another product", policy({ products: ["keycap", "lamp"] }), invalid],
    ["products as an object", policy({ products: {} }), invalid],
    ["templates null", policy({ templates: null }), invalid],
    ["templates as an array", policy({ templates: [] }), invalid],
    ["a template entry that is null", policy({ templates: { maker: null } }), badTemplates],
    ["a template entry that is a number", policy({ templates: { maker: 3 } }), badTemplates],
    ["a limit of 1001", policy({ templates: { maker: { limit: 1001 } } }), badTemplates],
    ["a fractional limit", policy({ templates: { maker: { limit: 2.5 } } }), badTemplates],
    ["a negative limit", policy({ templates: { maker: { limit: -1 } } }), badTemplates],
    ["ids holding a number", policy({ templates: { maker: { ids: ["a", 1] } } }), badTemplates],
    ["ids that is not an array", policy({ templates: { maker: { ids: "a" } } }), badTemplates],
  ];
  it.each(cases)("%s", async (_, value, message) => {
    const { validateExperiencePolicy } = await load();
    if (message) expect(() => validateExperiencePolicy(value)).toThrow(new Error(message));
    else expect(validateExperiencePolicy(value)).toEqual(value);
  });

  it("returns a deep copy that keeps unknown members", async () => {
    const { validateExperiencePolicy } = await load();
    const value = policy({ extra: { nested: [1, 2] } });
    const copy = validateExperiencePolicy(value);
    value.extra.nested.push(3);
    expect(copy.extra).toEqual({ nested: [1, 2] });
  });
});

describe("start", () => {
  it("uses the built-in default when nothing is stored", async () => {
    const m = await load();
    expect(m.currentExperiencePolicy()).toBe(m.defaultExperiencePolicy);
    expect(m.defaultExperiencePolicy.templates.maker.ids).toEqual([
      "system:maker:0",
      "system:maker:1",
      "system:maker:2",
      "system:maker:3",
    ]);
  });

  it("takes a stored copy even with a lower revision than the default", async () => {
    localStorage.setItem(KEY, JSON.stringify(policy({ revision: 0 })));
    const m = await load();
    expect(m.currentExperiencePolicy().revision).toBe(0);
    expect(m.applicationState("production")).toBe("hidden");
  });

  it.each([
    ["bad JSON", "{"],
    ["an invalid document", JSON.stringify(policy({ applications: {} }))],
  ])("keeps the default over %s and leaves the stored entry alone", async (_, text) => {
    localStorage.setItem(KEY, text);
    const m = await load();
    expect(m.currentExperiencePolicy()).toBe(m.defaultExperiencePolicy);
    expect(localStorage.getItem(KEY)).toBe(text);
  });
});

describe("lookups", () => {
  it("answers application states, with home always enabled", async () => {
    const { applicationState } = await load();
    const p = policy({ applications: { settings: "enabled", quote: "updating" } });
    expect(applicationState("home", p)).toBe("enabled");
    expect(applicationState("quote", p)).toBe("updating");
    expect(applicationState("maker", p)).toBe("hidden");
    expect(applicationState("constructor", p)).toBe("hidden");
  });

  it.each([
    ["keycap", { manufacturing: "enabled" }, ["keycap"], true],
    ["charm", { manufacturing: "enabled" }, ["keycap"], false],
    ["keycap", { manufacturing: "updating" }, ["keycap"], false],
    ["timetable", { manufacturing: "enabled" }, ["timetable"], false],
    ["timetable", { timetable: "enabled" }, ["timetable"], true],
    ["lamp", { manufacturing: "enabled" }, ["keycap"], false],
  ])("product %s under %o offering %o: %s", async (product, apps, products, expected) => {
    const { isProductAvailable } = await load();
    const p = policy({ applications: { settings: "enabled", ...apps }, products });
    expect(isProductAvailable(product, p)).toBe(expected);
  });

  it.each([
    ["no entry keeps the list", {}, ["a", "b", "c"]],
    ["ids keep the list's own order", { g: { ids: ["c", "a"] } }, ["a", "c"]],
    ["a limit cuts after the ids", { g: { ids: ["c", "b", "a"], limit: 2 } }, ["a", "b"]],
    ["a limit alone", { g: { limit: 1 } }, ["a"]],
    ["an empty ids lists nothing", { g: { ids: [] } }, []],
    ["a limit of 0 lists nothing", { g: { limit: 0 } }, []],
  ])("filterSystemTemplates: %s", async (_, templates, ids) => {
    const { filterSystemTemplates } = await load();
    const list = ["a", "b", "c"].map((id) => ({ id }));
    expect(filterSystemTemplates(list, "g", policy({ templates })).map((t) => t.id)).toEqual(ids);
  });
});

describe("refreshExperiencePolicy", () => {
  it("asks the service once, without cache or credentials, and stores and announces the new policy", async () => {
    const fetch = serve(policy({ revision: 7 }));
    const m = await load();
    const calls = [];
    m.subscribeExperiencePolicy(() => calls.push("first"));
    const off = m.subscribeExperiencePolicy(() => calls.push("removed"));
    m.subscribeExperiencePolicy(() => calls.push("last"));
    off();
    await Promise.all([m.refreshExperiencePolicy(), m.refreshExperiencePolicy()]);
    expect(fetch).toHaveBeenCalledTimes(1);
    const [url, init] = fetch.mock.calls[0];
    expect(url).toBe(`${SERVICE_BASE_URL}/template-libraries/experience.json`);
    expect(init).toMatchObject({ method: "GET", cache: "no-store", credentials: "omit" });
    expect(init.headers).toBeUndefined();
    expect(m.currentExperiencePolicy().revision).toBe(7);
    expect(JSON.parse(localStorage.getItem(KEY)).revision).toBe(7);
    expect(calls).toEqual(["first", "last"]);
    await m.refreshExperiencePolicy();
    expect(fetch).toHaveBeenCalledTimes(2); // the marker is cleared once a refresh is over
  });

  it.each([
    ["stored 0, fetched 0: taken", 0, 0, true],
    ["nothing stored (default 1), fetched 0: ignored", null, 0, false],
    ["equal revision: taken", 5, 5, true],
    ["higher revision: taken", 5, 6, true],
    ["lower revision: ignored", 5, 4, false],
  ])("revisions, %s", async (_, stored, fetched, taken) => {
    if (stored !== null) localStorage.setItem(KEY, JSON.stringify(policy({ revision: stored, tag: "stored" })));
    serve(policy({ revision: fetched, tag: "fetched" }));
    const m = await load();
    const before = m.currentExperiencePolicy();
    const listener = vi.fn();
    m.subscribeExperiencePolicy(listener);
    await m.refreshExperiencePolicy();
    expect(listener).toHaveBeenCalledTimes(taken ? 1 : 0);
    if (taken) expect(m.currentExperiencePolicy()).toMatchObject({ revision: fetched, tag: "fetched" });
    else expect(m.currentExperiencePolicy()).toBe(before);
  });

  it("accepts a body of exactly 65,536 characters and refuses one more", async () => {
    const base = JSON.stringify(policy({ revision: 9, pad: "" }));
    const padded = (n) => base.replace('"pad":""', `"pad":"${"x".repeat(n - base.length)}"`);
    for (const [length, taken] of [
      [65537, false],
      [65536, true],
    ]) {
      const body = padded(length);
      expect(body.length).toBe(length);
      serve(body);
      const m = await load();
      await m.refreshExperiencePolicy();
      expect(m.currentExperiencePolicy().revision).toBe(taken ? 9 : 1);
    }
  });

  it.each([
    ["a failed status", () => serve(policy({ revision: 9 }), 503)],
    ["invalid JSON", () => serve("{not json")],
    ["an invalid document", () => serve(policy({ revision: 9, products: ["lamp"] }))],
    ["a network failure", () => vi.stubGlobal("fetch", vi.fn(async () => Promise.reject(new TypeError("offline"))))],
  ])("changes nothing after %s, and the next call tries again", async (_, setUp) => {
    setUp();
    const m = await load();
    const listener = vi.fn();
    m.subscribeExperiencePolicy(listener);
    await expect(m.refreshExperiencePolicy()).resolves.toBeUndefined();
    expect(m.currentExperiencePolicy()).toBe(m.defaultExperiencePolicy);
    expect(listener).not.toHaveBeenCalled();
    expect(localStorage.getItem(KEY)).toBeNull();
    serve(policy({ revision: 9 }));
    await m.refreshExperiencePolicy();
    expect(m.currentExperiencePolicy().revision).toBe(9);
  });

  it("gives up after 5 s without an answer", async () => {
    vi.useFakeTimers();
    const fetch = vi.fn(
      (_, init) => new Promise((_, reject) => init.signal.addEventListener("abort", () => reject(init.signal.reason))),
    );
    vi.stubGlobal("fetch", fetch);
    const m = await load();
    let done = false;
    m.refreshExperiencePolicy().then(() => (done = true));
    await vi.advanceTimersByTimeAsync(4999);
    expect(done).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(done).toBe(true);
    expect(m.currentExperiencePolicy()).toBe(m.defaultExperiencePolicy);
  });

  it("still takes the policy when storage refuses to write", async () => {
    serve(policy({ revision: 8 }));
    const m = await load();
    const setItem = vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("quota");
    });
    try {
      await m.refreshExperiencePolicy();
    } finally {
      setItem.mockRestore();
    }
    expect(m.currentExperiencePolicy().revision).toBe(8);
  });
});
