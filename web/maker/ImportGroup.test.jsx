// @vitest-environment happy-dom
import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import catalog from "../../data/maker-catalog.json" with { type: "json" };
import { MAX_MESH_BYTES, readImportedMesh } from "./ImportGroup.jsx";
import { catalogGroups } from "./MakerSections.jsx";
import { makerGroups } from "./studioState.js";

globalThis.IS_REACT_ACT_ENVIRONMENT = true;

describe("the imported mesh file", () => {
  const cases = [
    ["a file just over 2 MiB", new File([new Uint8Array(MAX_MESH_BYTES + 1)], "a.stl"), "Mô hình nhập vượt 2 MB"],
    ["another kind of file", new File(["solid"], "a.step"), "Mô hình nhập không hợp lệ"],
    ["an empty file", new File([], "a.stl"), "Mô hình nhập không hợp lệ"],
    ["a name over 180 characters", new File(["v 0 0 0"], `${"x".repeat(177)}.obj`), "Mô hình nhập không hợp lệ"],
  ];
  it.each(cases)("refuses %s", async (_, file, message) => {
    await expect(readImportedMesh(file)).rejects.toThrow(message);
  });

  it("keeps a file of exactly 2 MiB and an upper-case name as {name, data}", async () => {
    const big = await readImportedMesh(new File([new Uint8Array(MAX_MESH_BYTES)], "a.stl"));
    expect(big.data.length).toBe(Math.ceil(MAX_MESH_BYTES / 3) * 4);
    expect(await readImportedMesh(new File(["v 0 0 0"], "KHOI.OBJ"))).toEqual({ name: "KHOI.OBJ", data: btoa("v 0 0 0") });
  });
});

describe("the imported mesh group", () => {
  let host;
  let root;
  beforeEach(() => {
    host = document.createElement("div");
    document.body.append(host);
    root = createRoot(host);
  });
  afterEach(() => {
    act(() => root.unmount());
    host.remove();
  });

  function show(values = { ...catalog.V, impOn: true }) {
    const onValue = vi.fn();
    const onApply = vi.fn();
    const groups = makerGroups("keychain", values).filter((g) => g.name === "Khối nhập thêm");
    act(() => root.render(<>{catalogGroups(groups, values, false, onValue, { mode: "keychain", mesh: null, onApply })}</>));
    return { onValue, onApply };
  }
  const field = (label) => [...host.querySelectorAll("label")].find((l) => l.textContent.startsWith(label)).querySelector("input, select");
  const applyButtons = () => [...host.querySelectorAll("button")].filter((b) => b.textContent === "✓ Áp dụng thay đổi");
  const type = (input, value) =>
    act(() => {
      Object.getOwnPropertyDescriptor(Object.getPrototypeOf(input), "value").set.call(input, value);
      input.dispatchEvent(new Event(input.tagName === "SELECT" ? "change" : "input", { bubbles: true }));
    });
  async function pick(file) {
    const input = host.querySelector('input[type="file"]');
    expect(input.accept).toBe(".stl,.obj");
    Object.defineProperty(input, "files", { value: [file], configurable: true });
    await act(async () => input.dispatchEvent(new Event("change", { bubbles: true })));
    await act(async () => {});
  }

  it("holds changes and the picked file until an apply button, then hands them over at once", async () => {
    const { onApply } = show();
    expect(applyButtons().length).toBe(2);
    expect(applyButtons().every((b) => b.disabled)).toBe(true);
    type(field("Cách ghép"), "tru");
    type(field("Dời ngang X"), "12");
    await pick(new File(["v 0 0 0"], "khoi.obj"));
    expect(onApply).not.toHaveBeenCalled();
    expect(field("Dời ngang X").value).toBe("12");
    act(() => applyButtons()[1].click());
    expect(onApply).toHaveBeenCalledTimes(1);
    expect(onApply.mock.calls[0][0]).toEqual({ values: { impOp: "tru", impX: 12 }, mesh: { name: "khoi.obj", data: btoa("v 0 0 0") } });
    expect(applyButtons()[0].disabled).toBe(true);
  });

  it("applies on Enter in a number field", () => {
    const { onApply } = show();
    const scale = field("Tỉ lệ");
    type(scale, "50");
    act(() => scale.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true })));
    expect(onApply).toHaveBeenCalledWith({ values: { impScale: 50 } });
  });

  it("turns the switch at once, and shows a refused file's message without keeping it", async () => {
    const { onValue, onApply } = show();
    act(() => field("Nhập một khối").click());
    expect(onValue.mock.calls[0][0].id).toBe("impOn");
    expect(onValue.mock.calls[0][1]).toBe(false);
    await pick(new File(["solid"], "khoi.step"));
    expect(host.querySelector('[role="alert"]').textContent).toBe("Mô hình nhập không hợp lệ");
    expect(applyButtons()[0].disabled).toBe(true);
    expect(onApply).not.toHaveBeenCalled();
  });

  it("shows no picker or apply button while the switch is off", () => {
    show({ ...catalog.V });
    expect(host.querySelector('input[type="file"]')).toBeNull();
    expect(applyButtons()).toEqual([]);
  });
});
