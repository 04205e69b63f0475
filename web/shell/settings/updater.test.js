import { describe, expect, it, vi } from "vitest";
import { checkForUpdate, closeUpdate, downloadAndInstall, downloadPercent } from "./updater.js";

const native = vi.hoisted(() => ({ invoke: null }));
vi.mock("../native.js", () => ({ invoke: (...args) => native.invoke(...args), isDesktop: () => true }));

// A shell with one progress channel that answers like the native one: at once when something is
// queued or it is closed (or not open yet), otherwise when the next event arrives.
function fakeShell() {
  const s = { open: false, queue: [], closed: false, waiter: null, channel: null, fetches: 0, failFetches: false };
  let settle;
  const operation = new Promise((resolve, reject) => (settle = { resolve, reject }));
  const flush = () => {
    if (!s.waiter || (s.queue.length === 0 && !s.closed)) return;
    const answer = s.waiter;
    s.waiter = null;
    answer({ events: s.queue.splice(0), closed: s.closed });
  };
  native.invoke = vi.fn((name, args) => {
    if (name === "plugin:channel|fetch") {
      s.fetches += 1;
      if (s.failFetches) return Promise.reject("plugin:channel|fetch failed");
      if (args.channel !== s.channel || !s.open) return Promise.resolve({ events: [], closed: false });
      return new Promise((resolve) => {
        s.waiter = resolve;
        flush();
      });
    }
    s.channel = args.onEvent;
    return operation;
  });
  return {
    state: s,
    open: () => (s.open = true),
    emit: (event) => {
      s.queue.push(event);
      flush();
    },
    close: () => {
      s.closed = true;
      flush();
    },
    resolve: (v) => settle.resolve(v),
    reject: (e) => settle.reject(e),
  };
}

const tick = () => new Promise((r) => setTimeout(r, 0));

describe("the updater wrappers", () => {
  it("checks with the 15 s time-out and releases a handle by its resource number", async () => {
    native.invoke = vi.fn(async () => null);
    await checkForUpdate();
    await closeUpdate({ rid: 7, version: "0.2.0" });
    expect(native.invoke.mock.calls).toEqual([
      ["plugin:updater|check", { timeout: 15000 }],
      ["plugin:resources|close", { rid: 7 }],
    ]);
  });

  it("hands on every progress event in order, and settles only after the last one", async () => {
    const shell = fakeShell();
    const seen = [];
    const done = downloadAndInstall({ rid: 3 }, (e) => seen.push(e)).then((v) => seen.push(["resolved", v]));
    expect(native.invoke.mock.calls[0]).toEqual(["plugin:updater|download_and_install", { rid: 3, onEvent: shell.state.channel }]);
    await tick();
    // The first fetch may arrive before the shell opened the channel: the pump asks again.
    shell.open();
    shell.emit({ event: "started", contentLength: 10 });
    await vi.waitFor(() => expect(seen).toHaveLength(1), { timeout: 60000 });
    shell.emit({ event: "chunk", chunkLength: 4 });
    shell.emit({ event: "chunk", chunkLength: 6 });
    shell.emit({ event: "finished" });
    shell.close();
    shell.resolve(null);
    await done;
    expect(seen).toEqual([
      { event: "started", contentLength: 10 },
      { event: "chunk", chunkLength: 4 },
      { event: "chunk", chunkLength: 6 },
      { event: "finished" },
      ["resolved", null],
    ]);
    expect(shell.state.fetches).toBeGreaterThan(1);
  });

  it("rejects with the shell's own rejection once the channel has closed", async () => {
    const shell = fakeShell();
    shell.open();
    const done = downloadAndInstall({ rid: 3 }, () => {});
    shell.emit({ event: "started", contentLength: null });
    shell.close();
    shell.reject("the signature does not match the file");
    await expect(done).rejects.toBe("the signature does not match the file");
  });

  it("does not hang when the channel never opens or its fetches fail", async () => {
    const never = fakeShell();
    const first = downloadAndInstall({ rid: 1 }, () => {});
    await tick();
    never.resolve(null);
    await expect(first).resolves.toBeNull();

    const failing = fakeShell();
    failing.state.failFetches = true;
    const second = downloadAndInstall({ rid: 2 }, () => {});
    failing.reject("no update with resource number 2");
    await expect(second).rejects.toBe("no update with resource number 2");
  });
});

describe("downloadPercent", () => {
  it.each([
    [0, 200, 0],
    [1, 200, 1], // 0.5 % rounds half up
    [99, 200, 50], // 49.5 %
    [199, 200, 100],
    [200, 200, 100],
    [500, 200, 100], // more than announced stops at 100
    [1, 3, 33],
  ])("%i of %i bytes is %i %%", (received, total, percent) => {
    expect(downloadPercent(received, total)).toBe(percent);
  });
});
