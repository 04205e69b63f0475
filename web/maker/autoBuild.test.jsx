// @vitest-environment happy-dom
import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useAutoBuild } from "./autoBuild.js";

globalThis.IS_REACT_ACT_ENVIRONMENT = true;

function Probe({ state, run }) {
  useAutoBuild(state.key, state.enabled, state.busy, run, state.delay);
  return null;
}

describe("the automatic build", () => {
  let host, root, run;
  const show = (state) => act(async () => root.render(<Probe state={{ enabled: true, busy: false, delay: 250, ...state }} run={run} />));
  const wait = (ms) => act(async () => vi.advanceTimersByTimeAsync(ms));

  beforeEach(() => {
    vi.useFakeTimers();
    run = vi.fn();
    host = document.createElement("div");
    root = createRoot(host);
  });
  afterEach(async () => {
    await act(async () => root.unmount());
    vi.useRealTimers();
  });

  it("runs once per key, the delay after the key's first appearance", async () => {
    await show({ key: "d:1" });
    await wait(249);
    expect(run).not.toHaveBeenCalled();
    await show({ key: "d:1", delay: 700 }); // a later render keeps the due time
    await wait(1);
    expect(run).toHaveBeenCalledTimes(1);
    await show({ key: "d:1" });
    await wait(1000);
    expect(run).toHaveBeenCalledTimes(1);
  });

  it("starts afresh for every new key, so only the last of quick edits builds", async () => {
    for (const key of ["d:1", "d:2", "d:3"]) {
      await show({ key, delay: 700 });
      await wait(300);
    }
    expect(run).not.toHaveBeenCalled();
    await wait(400);
    expect(run).toHaveBeenCalledTimes(1);
  });

  it("waits while busy and runs as soon as the workspace is free and the time has come", async () => {
    await show({ key: "d:1", busy: true });
    await wait(1000);
    expect(run).not.toHaveBeenCalled();
    await show({ key: "d:1", busy: false });
    await wait(0);
    expect(run).toHaveBeenCalledTimes(1);
  });

  it("keeps a key's due time when busy turns on and off again", async () => {
    await show({ key: "d:1" });
    await wait(100);
    await show({ key: "d:1", busy: true });
    await wait(100);
    await show({ key: "d:1", busy: false });
    await wait(49);
    expect(run).not.toHaveBeenCalled();
    await wait(1);
    expect(run).toHaveBeenCalledTimes(1);
  });

  it("forgets the key when switched off, so the same key can build again later", async () => {
    await show({ key: "d:1" });
    await wait(100);
    await show({ key: "d:1", enabled: false });
    await wait(1000);
    expect(run).not.toHaveBeenCalled();
    await show({ key: "d:1" });
    await wait(249);
    expect(run).not.toHaveBeenCalled(); // the delay starts again
    await wait(1);
    expect(run).toHaveBeenCalledTimes(1);
    await show({ key: "d:1", enabled: false });
    await show({ key: "d:1" });
    await wait(250);
    expect(run).toHaveBeenCalledTimes(2);
  });

  it("tries a key again while the run finds the workspace busy, though the drawn state says free", async () => {
    // The work claimed between the drawing and the timer: the first two attempts are refused.
    run.mockReturnValueOnce(false).mockReturnValueOnce(false);
    await show({ key: "d:1" });
    await wait(250);
    expect(run).toHaveBeenCalledTimes(1);
    for (const calls of [2, 3]) {
      await wait(50); // looked at again with the state drawn by then
      await wait(0);
      expect(run).toHaveBeenCalledTimes(calls);
    }
    await wait(1000);
    expect(run).toHaveBeenCalledTimes(3); // started on the third: built once
  });

  it("stops trying a refused key once it is no longer due", async () => {
    run.mockReturnValue(false);
    await show({ key: "d:1" });
    await wait(250);
    await wait(50);
    await wait(0);
    expect(run).toHaveBeenCalledTimes(2);
    await show({ key: "d:1", enabled: false });
    const tries = run.mock.calls.length;
    await wait(1000);
    expect(run).toHaveBeenCalledTimes(tries);
  });
});
