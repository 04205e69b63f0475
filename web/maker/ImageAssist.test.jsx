// @vitest-environment happy-dom
import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const native = vi.hoisted(() => ({ desktop: true, invoke: null }));
vi.mock("../shell/native.js", () => ({
  isDesktop: () => native.desktop,
  invoke: (...args) => native.invoke(...args),
}));

const { default: ImageAssist } = await import("./ImageAssist.jsx");

globalThis.IS_REACT_ACT_ENVIRONMENT = true;

const picture = (width, height) => ({ width, height, rgba: btoa("\0".repeat(width * height * 4)) });
const IMAGE = picture(8, 8);
const CONNECTION = { url: "http://127.0.0.1:5002", token: "t".repeat(24) };

// A promise with its resolve and reject at hand, for an answer that arrives when the test says.
function later() {
  let resolve;
  let reject;
  const promise = new Promise((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

let host;
let root;
let calls;
let progress; // the progress reads, kept apart from `calls`, and the count they answer
beforeEach(() => {
  host = document.createElement("div");
  document.body.append(host);
  root = createRoot(host);
  calls = [];
  progress = { reads: [], count: null };
  native.desktop = true;
});
afterEach(() => {
  act(() => root.unmount());
  host.remove();
});

const button = (text) => [...host.querySelectorAll("button")].find((b) => b.textContent === text);
const alertText = () => host.querySelector('[role="alert"]')?.textContent ?? "";

function show(props) {
  const onApply = vi.fn();
  const service = props?.service ?? { connection: CONNECTION };
  act(() => root.render(<ImageAssist image={IMAGE} previewUrl="blob:x" service={service} onApply={onApply} {...props} />));
  return onApply;
}

// Answers process_local_image with the next pending answer and a progress read with the count
// of the moment; records every call.
function nativeAnswers() {
  const pending = [];
  native.invoke = (name, args) => {
    if (name === "local_image_progress") {
      progress.reads.push(args);
      return Promise.resolve(progress.count);
    }
    calls.push([name, args]);
    if (name !== "process_local_image") return Promise.resolve(null);
    const answer = later();
    pending.push(answer);
    return answer.promise;
  };
  return pending;
}

describe("picture assist on the desktop", () => {
  it("enlarges through the image command and hands the result on", async () => {
    const pending = nativeAnswers();
    const onApply = show();
    act(() => button("Xử lý ảnh").click());
    expect(button("Đang xử lý ảnh…").disabled).toBe(true);
    const [name, args] = calls[0];
    expect(name).toBe("process_local_image");
    expect(args).toEqual({ connection: CONNECTION, action: "scale2x", image: IMAGE, jobId: expect.stringMatching(/^[0-9a-f-]{36}$/) });
    await act(async () => pending[0].resolve(picture(16, 16)));
    expect(onApply).toHaveBeenCalledWith(picture(16, 16));
    expect(button("Xử lý ảnh").disabled).toBe(false);
  });

  it("cancels the job it runs and drops the answer that still comes", async () => {
    const pending = nativeAnswers();
    const onApply = show();
    act(() => button("Xử lý ảnh").click());
    act(() => button("Hủy xử lý ảnh").click());
    expect(calls[1]).toEqual(["cancel_local_image", { jobId: calls[0][1].jobId }]);
    expect(button("Đang huỷ xử lý…")).toBeDefined();
    await act(async () => pending[0].resolve(picture(16, 16)));
    expect(onApply).not.toHaveBeenCalled();
    expect(button("Xử lý ảnh").disabled).toBe(false);
    expect(alertText()).toBe("");
  });

  it.each([
    ["a rejection record", { code: "LOCAL_IMAGE_FAILED", message: "Bộ xử lý ảnh trên máy đang bận" }, "Bộ xử lý ảnh trên máy đang bận"],
    ["a plain text", "invalid args", "Không xử lý được ảnh"],
  ])("shows %s as its sentence", async (_, rejection, shown) => {
    const pending = nativeAnswers();
    const onApply = show();
    act(() => button("Xử lý ảnh").click());
    await act(async () => pending[0].reject(rejection));
    expect(alertText()).toBe(shown);
    expect(onApply).not.toHaveBeenCalled();
  });

  it("refuses a result of 1281 × 100", async () => {
    const pending = nativeAnswers();
    const onApply = show();
    act(() => button("Xử lý ảnh").click());
    await act(async () => pending[0].resolve({ width: 1281, height: 100, rgba: "" }));
    expect(alertText()).toBe("Ảnh xử lý không hợp lệ");
    expect(onApply).not.toHaveBeenCalled();
  });

  it("cuts out by the clicked points, sent with the request", async () => {
    const pending = nativeAnswers();
    show();
    const select = host.querySelector("select");
    act(() => {
      select.value = "sam";
      select.dispatchEvent(new Event("change", { bubbles: true }));
    });
    expect(button("Xử lý ảnh").disabled).toBe(true);
    const img = host.querySelector("img");
    img.getBoundingClientRect = () => ({ left: 0, top: 0, width: 80, height: 80 });
    act(() => img.dispatchEvent(new MouseEvent("click", { bubbles: true, clientX: 40, clientY: 20 })));
    expect(host.textContent).toContain("1 / 32 điểm");
    act(() => button("Xử lý ảnh").click());
    expect(calls[0][1]).toMatchObject({ action: "sam", points: [{ x: 4, y: 2, label: 1 }] });
    await act(async () => pending[0].resolve(IMAGE));
  });

  it("lets a new picture cancel the running job and forget the points", async () => {
    const pending = nativeAnswers();
    const onApply = show();
    act(() => button("Xử lý ảnh").click());
    const next = picture(10, 10);
    act(() => root.render(<ImageAssist image={next} previewUrl="blob:y" service={{ connection: CONNECTION }} onApply={onApply} />));
    expect(calls[1][0]).toBe("cancel_local_image");
    await act(async () => pending[0].resolve(picture(16, 16)));
    expect(onApply).not.toHaveBeenCalled();
  });
});

describe("progress of the desktop job", () => {
  // The panel reads the count every 500 ms: the test moves the clock instead of waiting for it.
  beforeEach(() => vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date"] }));
  afterEach(() => vi.useRealTimers());

  const shownProgress = () => host.querySelector(".image-assist-progress")?.textContent ?? null;
  const wait = (ms) => act(() => vi.advanceTimersByTimeAsync(ms));

  it("shows the tiles done and the time left beside the buttons", async () => {
    nativeAnswers();
    show();
    act(() => button("Xử lý ảnh").click());
    await wait(500);
    expect(progress.reads).toEqual([{ jobId: calls[0][1].jobId }]);
    expect(shownProgress()).toBeNull(); // the job has not claimed the slot yet
    progress.count = { done: 0, total: 40 };
    await wait(500);
    expect(shownProgress()).toBe("0/40 ô");
    // Ten tiles in the 6 s since the count was first seen: 600 ms a tile, 30 tiles to go.
    await wait(5500);
    progress.count = { done: 10, total: 40 };
    await wait(500);
    expect(shownProgress()).toBe("10/40 ô · còn khoảng 18 giây");
    await wait(1000);
    expect(shownProgress()).toBe("10/40 ô · còn khoảng 17 giây");
    expect(button("Đang xử lý ảnh…")).toBeDefined();
    expect(button("Hủy xử lý ảnh")).toBeDefined();
    act(() => button("Hủy xử lý ảnh").click());
    expect(shownProgress()).toBeNull();
  });

  it.each([
    ["the job ends", (pending) => act(async () => pending[0].resolve(picture(16, 16)))],
    ["the panel unmounts", () => act(() => root.unmount())],
  ])("stops reading when %s", async (_, end) => {
    const pending = nativeAnswers();
    show();
    act(() => button("Xử lý ảnh").click());
    progress.count = { done: 1, total: 4 };
    await wait(1000);
    expect(progress.reads).toHaveLength(2);
    await end(pending);
    expect(shownProgress()).toBeNull();
    await wait(5000);
    expect(progress.reads).toHaveLength(2);
  });

  it("reads nothing for a job of the service", async () => {
    native.desktop = false;
    const service = { connection: CONNECTION, submit: vi.fn(() => new Promise(() => {})), cancel: vi.fn(async () => ({})) };
    nativeAnswers();
    show({ service });
    await act(async () => button("Xử lý ảnh").click());
    await wait(2000);
    expect(progress.reads).toEqual([]);
  });
});

describe("picture assist through the service", () => {
  // The job is polled every 300 ms: the test moves the clock instead of waiting for it.
  beforeEach(() => vi.useFakeTimers({ toFake: ["setTimeout"] }));
  afterEach(() => vi.useRealTimers());

  function client(final, preview) {
    const record = { jobId: "j1", status: "queued" };
    return {
      connection: CONNECTION,
      submit: vi.fn(async () => record),
      poll: vi.fn(async () => ({ ...record, ...final })),
      mesh: vi.fn(async () => ({ preview })),
      cancel: vi.fn(async () => ({})),
    };
  }

  it("runs an image-assist job and takes the picture from its mesh preview", async () => {
    native.desktop = false;
    const service = client({ status: "succeeded" }, picture(16, 16));
    const onApply = show({ service });
    await act(async () => button("Xử lý ảnh").click());
    await act(() => vi.advanceTimersByTimeAsync(300));
    expect(onApply).toHaveBeenCalledWith(picture(16, 16));
    const [projectId, revision, parameters, key, operation] = service.submit.mock.calls[0];
    expect(projectId).toMatch(/^[0-9a-f-]{36}$/);
    expect(key).toMatch(/^[0-9a-f-]{36}$/);
    expect([revision, parameters, operation]).toEqual([0, { action: "scale2x", image: IMAGE }, "image-assist"]);
  });

  it.each([
    ["its own error", { status: "failed", error: "Hết hạn mức" }, "Hết hạn mức"],
    ["a cancelled job", { status: "cancelled" }, "Đã hủy"],
  ])("fails a job that ended without success with %s", async (_, final, shown) => {
    native.desktop = false;
    const onApply = show({ service: client(final, picture(16, 16)) });
    await act(async () => button("Xử lý ảnh").click());
    await act(() => vi.advanceTimersByTimeAsync(300));
    expect(alertText()).toBe(shown);
    expect(onApply).not.toHaveBeenCalled();
  });

  it("cancels the service job on request", async () => {
    native.desktop = false;
    const service = client({ status: "running" }, picture(16, 16));
    show({ service });
    await act(async () => button("Xử lý ảnh").click());
    act(() => button("Hủy xử lý ảnh").click());
    expect(service.cancel).toHaveBeenCalledWith("j1");
    expect(button("Xử lý ảnh")).toBeDefined();
  });
});
