// @vitest-environment happy-dom
// The workspace with the native bridge, the stores and the viewer standing in: when it builds,
// what it cancels, and what it refuses, on the clock of the page's timers.
import { strFromU8, unzipSync } from "fflate";
import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { bridge, resetStudioMocks, saved } from "../testing/studioMocks.jsx";

vi.mock("../shell/native.js", async () =>
  (await import("../testing/studioMocks.jsx")).nativeStandIn({ pending: { build_local_character_product: "builds" }, raw: () => new ArrayBuffer(84) }),
);
vi.mock("../shell/ServiceConnection.jsx", async (original) => (await import("../testing/studioMocks.jsx")).serviceConnectionStandIn(original));
vi.mock("../storage/designStore.js", async (original) => (await import("../testing/studioMocks.jsx")).designStoreStandIn(original));
vi.mock("../export/pipeline.js", async () => (await import("../testing/studioMocks.jsx")).pipelineStandIn());
vi.mock("../export/Viewer.jsx", async () => (await import("../testing/studioMocks.jsx")).viewerStandIn());
vi.mock("../fonts/FontPicker.jsx", async () => (await import("../testing/studioMocks.jsx")).fontPickerStandIn());

globalThis.IS_REACT_ACT_ENVIRONMENT = true;
// The saved connection's service is asked once at start; here it is never reached.
globalThis.fetch = () => Promise.reject(new TypeError("offline"));
const { CharacterWorkspace } = await import("./CharacterWorkspace.jsx");

// One 21 mm piece standing in the middle of the bed; the machine's measurements name the bed.
function output(name = "A") {
  const tri = [118, 118, 0, 139, 118, 6.8, 118, 139, 0];
  return { parts: [{ name: `Thân ${name}`, color: "#e8784c", triangles: tri }], objects: [{ name, plate: 0, parts: [{ name: `Thân ${name}`, color: "#e8784c", triangles: tri }] }], measurements: { rong: 256, cao: 256, day: 6.8 }, warnings: [] };
}

let host, root;
const wait = (ms) => act(async () => vi.advanceTimersByTimeAsync(ms));
const field = (label) =>
  [...host.querySelectorAll("label")].find((l) => l.querySelector("span")?.textContent === label)?.querySelector("input, textarea, select");
const setValue = async (element, value, event = "input") => {
  const setter = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(element), "value").set;
  await act(async () => {
    setter.call(element, String(value));
    element.dispatchEvent(new Event(event, { bubbles: true }));
  });
};
const button = (text) => [...host.querySelectorAll("button")].find((b) => b.textContent === text);
const lines = () => [...host.querySelectorAll(".build-console li")].map((l) => l.textContent);
const finish = async (build, value = output()) => {
  await act(async () => (value instanceof Error || typeof value === "string" ? build.reject(value) : build.resolve(value)));
  await wait(0);
};
const show = () => act(async () => root.render(<CharacterWorkspace requestedProduct="keycap" active />));

beforeEach(() => {
  vi.useFakeTimers();
  resetStudioMocks();
  host = document.createElement("div");
  document.body.append(host);
  root = createRoot(host);
});
afterEach(async () => {
  await act(async () => root.unmount());
  host.remove();
  vi.useRealTimers();
});

describe("the character workspace", () => {
  beforeEach(async () => {
    await show();
    await wait(60);
    expect(bridge.builds).toHaveLength(1); // the first build of a new design
    await finish(bridge.builds[0]);
  });

  it("sends the default set with the connection and shows the result", () => {
    const { args } = bridge.builds[0];
    expect(args.product).toBe("keycap");
    expect(args.connection).toEqual({ url: "https://studio.korvane.vn", token: "t".repeat(40) });
    expect(args.request.text).toBe("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    expect(host.querySelector("[data-testid=viewer]").dataset.parts).toBe("1");
    expect(button("3MF").disabled).toBe(false);
    // The size of a piece, not of the bed the set stands on.
    expect(lines()).toContain("Kích thước: 21.0 × 21.0 × 6.8 mm");
  });

  it.each([
    ["typing in the text area", 700, "Bộ ký tự", "ABC", "input"],
    ["a number input", 250, "Cỡ chữ", 9, "input"],
    ["a select", 50, "Kiểu chữ", "kham", "change"],
  ])("%s builds %i ms after the edit", async (_, delay, label, value, event) => {
    await setValue(field(label), value, event);
    await wait(delay - 1);
    expect(bridge.builds).toHaveLength(1);
    await wait(1);
    expect(bridge.builds).toHaveLength(2);
  });

  it("cancels a running build when the user edits, shows its cancel and builds again once it returned", async () => {
    await setValue(field("Cỡ chữ"), 9);
    await wait(250);
    const running = bridge.builds[1];
    await setValue(field("Cỡ chữ"), 10);
    const cancels = bridge.calls.filter((c) => c.name === "cancel_local_keycaps");
    expect(cancels.map((c) => c.args)).toEqual([{ jobId: running.args.jobId }]);
    await wait(1000);
    expect(bridge.builds).toHaveLength(2); // still busy with the cancelled one
    await finish(running, "Đã huỷ dựng Keycap.");
    expect(lines().slice(-3, -1)).toEqual(["Dựng thất bại", "Đã huỷ dựng Keycap."]); // the cancelled build failed, not the user's cancel
    expect(host.querySelector("[data-testid=viewer]").dataset.parts).toBe("0");
    expect(bridge.builds).toHaveLength(3);
    expect(bridge.builds[2].args.request.size).toBe(10);
  });

  it("holds a keycap's letter height at 1.2 once it turns to inlaid letters", async () => {
    await setValue(field("Độ cao chữ nổi"), 3);
    await setValue(field("Kiểu chữ"), "kham", "change");
    expect(field("Độ sâu chữ khảm").value).toBe("1.2");
  });

  it.each([
    [1048576, ""],
    [1048577, "Font vượt 1 MB"],
  ])("an uploaded font of %i bytes gives %j", async (size, error) => {
    const input = host.querySelector('input[type="file"][accept=".ttf,.otf"]');
    const file = new File([new Uint8Array(size)], "rieng.ttf");
    Object.defineProperty(input, "files", { value: [file], configurable: true });
    await act(async () => input.dispatchEvent(new Event("change", { bubbles: true })));
    await wait(0);
    await wait(0);
    expect(lines().includes("Font vượt 1 MB")).toBe(error !== "");
    expect(Boolean(button("Dùng font thư viện cho bộ ký tự"))).toBe(error === "");
  });

  it("refuses a design file over 12 MB before reading it", async () => {
    const input = host.querySelector('input[aria-label="Mở bộ sản phẩm"]');
    const file = new File(["{}"], "lon.kvrmanufacture");
    Object.defineProperty(file, "size", { value: 12582913 });
    const read = vi.spyOn(file, "text");
    Object.defineProperty(input, "files", { value: [file], configurable: true });
    await act(async () => input.dispatchEvent(new Event("change", { bubbles: true })));
    await wait(0);
    expect(lines().at(-1)).toBe("File vượt 12 MB");
    expect(read).not.toHaveBeenCalled();
  });

  it("resets every parameter but the text", async () => {
    await setValue(field("Bộ ký tự"), "XYZ");
    await setValue(field("Cỡ chữ"), 12);
    await act(async () => button("Khôi phục mặc định").click());
    expect(field("Bộ ký tự").value).toBe("XYZ");
    expect(field("Cỡ chữ").value).toBe("8");
  });

  it("exports a 3MF after an undo by building first and writing the new job's objects", async () => {
    await setValue(field("Cỡ chữ"), 9);
    await wait(250);
    await finish(bridge.builds[1], output("B"));
    await act(async () => button("Quay lại").click());
    expect(host.querySelector("[data-testid=viewer]").dataset.parts).toBe("1"); // the restored parts stay
    await wait(1000);
    expect(bridge.builds).toHaveLength(2); // no automatic rebuild of restored parts
    await act(async () => button("3MF").click());
    expect(bridge.builds).toHaveLength(3);
    expect(bridge.builds[2].args.request.size).toBe(8);
    await finish(bridge.builds[2], output("C"));
    await wait(0);
    expect(saved).toHaveLength(1);
    expect(saved[0].name).toMatch(/^keycap-r\d+\.3mf$/);
    const model = strFromU8(unzipSync(saved[0].bytes)["3D/3dmodel.model"]);
    expect(model).toMatch(/name="C"/);
    expect(model).not.toMatch(/name="B"/);
  });
});

describe("the character workspace with a service client of its own", () => {
  const client = () => ({
    connection: { url: "https://studio.korvane.vn", token: "t".repeat(40) },
    submit: vi.fn(async () => ({ jobId: "j1", status: "queued" })),
    poll: vi.fn(async (jobId) => ({ jobId, status: "running" })),
    cancel: vi.fn(async () => null),
    mesh: vi.fn(async () => ({ parts: [] })),
  });

  it.each([
    ["the cancel button", () => act(async () => button("Hủy").click())],
    ["a new connection", () => ((bridge.service = client()), show())],
  ])("%s stops a running build and frees the workspace", async (_, leave) => {
    bridge.desktop = false;
    const first = (bridge.service = client());
    await show();
    await wait(260);
    expect(first.submit).toHaveBeenCalledTimes(1);
    expect(button("Đang dựng…").disabled).toBe(true);
    await leave();
    await wait(700);
    expect(first.cancel).toHaveBeenCalledWith("j1");
    expect(host.querySelector(".character-workspace").dataset.busy).toBe("false");
    expect(button("Dựng sản phẩm").disabled).toBe(false);
  });

  it("a new connection cancels the native build, forgets its job record and drops its answer", async () => {
    bridge.service = client();
    await show();
    await wait(60);
    const running = bridge.builds[0];
    expect(button("Hủy")).toBeDefined();
    bridge.service = client();
    await show();
    expect(bridge.calls.filter((c) => c.name === "cancel_local_keycaps").map((c) => c.args)).toEqual([{ jobId: running.args.jobId }]);
    expect(button("Hủy")).toBeUndefined();
    await finish(running);
    expect(host.querySelector("[data-testid=viewer]").dataset.parts).toBe("0");
    expect(button("3MF").disabled).toBe(true);
  });
});
