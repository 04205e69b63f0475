// @vitest-environment happy-dom
import "fake-indexeddb/auto";
import { act } from "react";
import { createRoot } from "react-dom/client";
import { unzipSync } from "fflate";
import { afterEach, describe, expect, it, vi } from "vitest";
import { LabelPage } from "./LabelPage.jsx";

globalThis.IS_REACT_ACT_ENVIRONMENT = true;

let root;
let host;
afterEach(() => {
  act(() => root?.unmount());
  host?.remove();
  vi.unstubAllGlobals();
});

function picture() {
  const width = 120;
  const height = 40;
  const data = new Uint8Array(width * height * 4);
  for (const x0 of [10, 80]) for (let y = 10; y < 30; y += 1) for (let x = x0; x < x0 + 20; x += 1) data.set([200, 30, 30, 255], (y * width + x) * 4);
  return { width, height, data };
}

function mount(props) {
  host = document.createElement("div");
  document.body.appendChild(host);
  root = createRoot(host);
  act(() => root.render(<LabelPage {...props} />));
}
const settle = () => act(() => new Promise((r) => setTimeout(r, 20)));
function type(input, value) {
  const setter = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(input), "value").set;
  setter.call(input, value);
  input.dispatchEvent(new Event("input", { bubbles: true }));
}
const button = (scope, text) => [...scope.querySelectorAll("button")].find((b) => b.textContent === text);

describe("the label page", () => {
  it("splits a picked picture and saves the labels as one ZIP", async () => {
    const exporter = { save: vi.fn(async () => "/tmp/x") };
    const readImage = vi.fn(async () => picture());
    host = document.createElement("div");
    document.body.appendChild(host);
    root = createRoot(host);
    act(() => root.render(<LabelPage exporter={exporter} readImage={readImage} />));
    const file = host.querySelector("input[type=file]");
    Object.defineProperty(file, "files", { value: [new File([new Uint8Array(4)], "tem dán.png", { type: "image/png" })] });
    await act(async () => file.dispatchEvent(new Event("change", { bubbles: true })));
    expect(host.textContent).toContain("120 × 40 px");
    // The picture's file name becomes the prefix of its labels.
    expect([...host.querySelectorAll("label")].find((l) => l.textContent.startsWith("Tên tệp")).querySelector("input").value).toBe("tem-dán");
    act(() => button(host, "Tách nhãn").click());
    expect([...host.querySelectorAll(".label-list span")].map((s) => s.textContent)).toEqual(["tem-dán-001.png · 84 × 80", "tem-dán-002.png · 88 × 80"]);
    await act(async () => button(host, "Tải tất cả ZIP").click());
    const [bytes, name, type] = exporter.save.mock.calls[0];
    expect([name, type]).toEqual(["tem-dán-nhan.zip", "application/zip"]);
    expect(Object.keys(unzipSync(bytes))).toEqual(["tem-dán-001.png", "tem-dán-002.png"]);
  });

  it("keeps the picture and the options in a template and splits with them on a fresh page", async () => {
    vi.stubGlobal("fetch", vi.fn(async () => Promise.reject(new TypeError("offline"))));
    const exporter = { save: vi.fn(async () => "/tmp/x") };
    mount({ exporter, readImage: vi.fn(async () => picture()) });
    const file = host.querySelector("input[type=file]");
    Object.defineProperty(file, "files", { value: [new File([new Uint8Array(4)], "nhan.png", { type: "image/png" })] });
    await act(async () => file.dispatchEvent(new Event("change", { bubbles: true })));
    const prefix = [...host.querySelectorAll("label")].find((l) => l.textContent.startsWith("Tên tệp")).querySelector("input");
    act(() => type(prefix, "the"));
    const padding = [...host.querySelectorAll("label")].find((l) => l.textContent.startsWith("Viền chừa")).querySelector("input");
    act(() => type(padding, "4"));
    await act(async () => button(host, "Kho mẫu").click());
    await settle();
    const library = () => host.querySelector("[data-testid=template-library]");
    await act(async () => button(library(), "Lưu thiết kế thành mẫu").click());
    act(() => type(library().querySelector('input[placeholder="Ví dụ: Móc khóa tên hai màu"]'), "Hai nhãn đỏ"));
    await act(async () => library().querySelector("form").requestSubmit());
    await settle();
    act(() => root.unmount());
    host.remove();

    mount({ exporter, readImage: vi.fn() });
    expect(button(host, "Tách nhãn").disabled).toBe(true);
    await act(async () => button(host, "Kho mẫu").click());
    await settle();
    await act(async () => [...library().querySelectorAll("[role=tab]")][1].click());
    expect(library().querySelector(".template-card__preview").textContent).toBe("♥");
    await act(async () => library().querySelector(".template-card__open").click());
    await settle();
    expect(host.textContent).toContain("120 × 40 px");
    expect(host.querySelector(".label-preview").getAttribute("src")).toMatch(/^blob:/);
    act(() => button(host, "Tách nhãn").click());
    // 20 px labels with the saved padding of 4 px, drawn at 2×.
    expect([...host.querySelectorAll(".label-list span")].map((s) => s.textContent)).toEqual(["the-001.png · 56 × 56", "the-002.png · 56 × 56"]);
  });
});
