// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from "vitest";
import { invoke, invokeRaw, isDesktop } from "./invoke.js";

function answer(kind, body, contentType = "application/json") {
  const headers = { "content-type": contentType };
  if (kind) headers["x-varnok-result"] = kind;
  return new Response(body, { status: 200, headers });
}

function mockFetch(response) {
  const fetch = vi.fn(async () => response);
  vi.stubGlobal("fetch", fetch);
  return fetch;
}

afterEach(() => {
  vi.unstubAllGlobals();
  delete globalThis.__VARNOK_DESKTOP__;
});

describe("invoke", () => {
  it("posts the arguments as JSON to the command's address", async () => {
    const fetch = mockFetch(answer("json", '{"b":1,"a":[true]}'));
    await expect(invoke("load_design", { kind: "maker", id: "x" })).resolves.toEqual({ a: [true], b: 1 });
    const [url, init] = fetch.mock.calls[0];
    expect(url).toBe("varnok-ipc://localhost/load_design");
    expect(init.method).toBe("POST");
    expect(init.headers["content-type"]).toBe("application/json");
    expect(JSON.parse(init.body)).toEqual({ kind: "maker", id: "x" });
  });

  it("sends an empty object when no arguments are given", async () => {
    const fetch = mockFetch(answer("json", "true"));
    await expect(invoke("local_timetable_available")).resolves.toBe(true);
    expect(fetch.mock.calls[0][1].body).toBe("{}");
  });

  it("encodes facility operation names", async () => {
    const fetch = mockFetch(answer("json", '"0.1.3"'));
    await expect(invoke("plugin:app|version")).resolves.toBe("0.1.3");
    expect(fetch.mock.calls[0][0]).toBe("varnok-ipc://localhost/plugin%3Aapp%7Cversion");
  });

  it.each([
    ["null answer", "json", "null", null],
    ["empty body as null", "json", "", null],
    ["array of bytes", "json", "[0,255]", [0, 255]],
  ])("resolves a %s", async (_label, kind, body, value) => {
    mockFetch(answer(kind, body));
    await expect(invoke("checkpoint_design", {})).resolves.toEqual(value);
  });

  it.each([
    ["a plain string", '"Command load_designs not found"', "Command load_designs not found"],
    ["an error record", '{"code":"READ_FAILED","message":"Không đọc được."}', { code: "READ_FAILED", message: "Không đọc được." }],
  ])("rejects with %s exactly as sent", async (_label, body, value) => {
    mockFetch(answer("error", body));
    await expect(invoke("load_designs")).rejects.toEqual(value);
  });

  it("rejects when the answer did not come from the bridge", async () => {
    mockFetch(answer(null, "<html>", "text/html"));
    await expect(invoke("list_designs")).rejects.toBe("Lệnh list_designs không nhận được kết quả.");
  });
});

describe("invokeRaw", () => {
  it("sends the bytes as the body with the command's headers and answers an ArrayBuffer", async () => {
    const fetch = mockFetch(answer("bytes", new Uint8Array([75, 86, 82, 84]), "application/octet-stream"));
    const body = new Uint8Array([1, 2, 3]);
    const result = await invokeRaw("write_resource_cache", body, { "x-resource-hash": "ab" });
    expect(result).toBeInstanceOf(ArrayBuffer);
    expect([...new Uint8Array(result)]).toEqual([75, 86, 82, 84]);
    const [url, init] = fetch.mock.calls[0];
    expect(url).toBe("varnok-ipc://localhost/write_resource_cache");
    expect(init.body).toBe(body);
    expect(init.headers).toEqual({ "x-resource-hash": "ab", "content-type": "application/octet-stream" });
  });

  it("cannot be turned into a JSON call by its headers", async () => {
    const fetch = mockFetch(answer("json", "null"));
    await invokeRaw("save_artifact_binary", new Uint8Array([1]), { "content-type": "application/json" });
    expect(fetch.mock.calls[0][1].headers["content-type"]).toBe("application/octet-stream");
  });
});

describe("isDesktop", () => {
  it("is true only when the shell has set its flag", () => {
    expect(isDesktop()).toBe(false);
    globalThis.__VARNOK_DESKTOP__ = "yes";
    expect(isDesktop()).toBe(false);
    globalThis.__VARNOK_DESKTOP__ = true;
    expect(isDesktop()).toBe(true);
  });
});
