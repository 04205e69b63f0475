// @vitest-environment happy-dom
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
});

function picture() {
  const width = 120;
  const height = 40;
  const data = new Uint8Array(width * height * 4);
  for (const x0 of [10, 80]) for (let y = 10; y < 30; y += 1) for (let x = x0; x < x0 + 20; x += 1) data.set([200, 30, 30, 255], (y * width + x) * 4);
  return { width, height, data };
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
    Object.defineProperty(file, "files", { value: [new File([new Uint8Array(4)], "nhan.png", { type: "image/png" })] });
    await act(async () => file.dispatchEvent(new Event("change", { bubbles: true })));
    expect(host.textContent).toContain("120 × 40 px");
    act(() => button(host, "Tách nhãn").click());
    expect([...host.querySelectorAll(".label-list span")].map((s) => s.textContent)).toEqual(["nhan-001.png · 84 × 80", "nhan-002.png · 88 × 80"]);
    await act(async () => button(host, "Tải tất cả ZIP").click());
    const [bytes, name, type] = exporter.save.mock.calls[0];
    expect([name, type]).toEqual(["nhan-nhan.zip", "application/zip"]);
    expect(Object.keys(unzipSync(bytes))).toEqual(["nhan-001.png", "nhan-002.png"]);
  });
});
