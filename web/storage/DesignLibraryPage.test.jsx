// @vitest-environment happy-dom
import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ID, makerDocument, manufacturingDocument } from "./testing/documents.js";

globalThis.IS_REACT_ACT_ENVIRONMENT = true;

const native = vi.hoisted(() => ({ answers: {}, calls: [] }));
vi.mock("../shell/native.js", () => ({
  isDesktop: () => true,
  invoke: async (name, args) => {
    native.calls.push([name, args]);
    const answer = native.answers[name];
    if (answer instanceof Promise || typeof answer !== "function") return answer;
    return answer(args);
  },
}));
const { DesignLibraryPage } = await import("./DesignLibraryPage.jsx");

const OTHER = "1b9c6a52-61a6-4e5c-9d62-1f8b2b3c4d5e";
const summaries = [
  { kind: "manufacturing", id: OTHER, name: "keycap", revision: 5, updatedAt: "2025-05-02T08:30:00.000Z" },
  { kind: "maker", id: ID, name: "Mèo", revision: 3, updatedAt: "2025-05-01T08:30:00.000Z" },
];

let host;
let root;
let onOpen;
let events;
const listener = (e) => events.push(e.detail);
const items = () => [...host.querySelectorAll(".design-library-item")];
const alertText = () => host.querySelector('[role="alert"]')?.textContent ?? "";

async function mount() {
  await act(async () => root.render(<DesignLibraryPage onOpen={onOpen} />));
}

beforeEach(() => {
  native.calls = [];
  native.answers = {
    list_designs: summaries,
    load_design: ({ id }) => (id === ID ? { document: makerDocument() } : { document: manufacturingDocument({ id: OTHER, revision: 5 }) }),
  };
  onOpen = vi.fn();
  events = [];
  window.addEventListener("kvr:open-design", listener);
  host = document.createElement("div");
  document.body.append(host);
  root = createRoot(host);
});
afterEach(async () => {
  await act(async () => root.unmount());
  host.remove();
  window.removeEventListener("kvr:open-design", listener);
  vi.restoreAllMocks();
});

describe("the production library page", () => {
  it("lists the stored designs in the listing's order with studio, revision and local time", async () => {
    await mount();
    expect(host.querySelector("h1").textContent).toBe("Thư viện sản xuất");
    expect(host.querySelector(".eyebrow").textContent).toBe("THIẾT KẾ ĐẦY ĐỦ / DỮ LIỆU TRÊN MÁY");
    // A production design goes by its product's name, every design by its studio's name.
    expect(items().map((b) => b.querySelector(".design-library-name").textContent)).toEqual(["Keycap", "Mèo"]);
    const when = (i) => new Date(summaries[i].updatedAt).toLocaleString("vi-VN");
    expect(items().map((b) => b.querySelector("small").textContent)).toEqual([
      `Sản xuất · revision 5 · ${when(0)}`,
      `Maker · Studio ảnh · revision 3 · ${when(1)}`,
    ]);
  });

  it("says how designs get there when there are none, and lists again on request", async () => {
    native.answers.list_designs = [];
    await mount();
    expect(host.textContent).toContain("Thiết kế được lưu tự động sau khi chỉnh sửa. Với Maker, chọn ảnh nguồn để tạo bản phục hồi.");
    native.answers.list_designs = summaries;
    const refresh = [...host.querySelectorAll("button")].find((b) => b.textContent === "Làm mới thư viện");
    await act(async () => refresh.click());
    expect(items()).toHaveLength(2);
    expect(native.calls.filter(([name]) => name === "list_designs")).toHaveLength(2);
  });

  it("shows a native listing failure as its own sentence", async () => {
    native.answers.list_designs = Promise.reject({ code: "READ_FAILED", message: "Permission denied" });
    await mount();
    expect(alertText()).toBe("Không đọc được thư viện");
    expect(host.textContent).not.toContain("Thiết kế được lưu tự động");
  });

  it("opens a design after confirmation: loads it, announces it, then hands over kind and product", async () => {
    const confirm = (window.confirm = vi.fn(() => true));
    onOpen.mockImplementation(() => expect(events).toHaveLength(1));
    await mount();
    await act(async () => items()[0].click());
    expect(confirm).toHaveBeenCalledWith("Mở bản này sẽ thay thế thiết kế đang chỉnh cùng loại. Tiếp tục?");
    expect(native.calls.at(-1)).toEqual(["load_design", { kind: "manufacturing", id: OTHER }]);
    expect(events[0].kind).toBe("manufacturing");
    expect(events[0].document).toMatchObject({ id: OTHER, product: "keycap", machine: "bambu" });
    expect(onOpen).toHaveBeenCalledWith("manufacturing", "keycap");
    await act(async () => items()[1].click());
    expect(onOpen).toHaveBeenLastCalledWith("maker", undefined);
  });

  it("neither loads nor announces anything when the confirmation is cancelled", async () => {
    window.confirm = vi.fn(() => false);
    await mount();
    await act(async () => items()[1].click());
    expect(native.calls.map(([name]) => name)).toEqual(["list_designs"]);
    expect(events).toEqual([]);
    expect(onOpen).not.toHaveBeenCalled();
  });

  it.each([
    ["a record that no longer passes shows the check's sentence", () => ({ document: makerDocument({ mode: "lamp" }) }), "Thiết kế Maker không hợp lệ"],
    ["a native rejection shows the page's sentence", () => Promise.reject({ code: "READ_FAILED", message: "x" }), "Không mở được thiết kế"],
  ])("%s, and the design is not opened", async (_, answer, message) => {
    window.confirm = vi.fn(() => true);
    native.answers.load_design = answer;
    await mount();
    await act(async () => items()[1].click());
    expect(alertText()).toBe(message);
    expect(events).toEqual([]);
    expect(onOpen).not.toHaveBeenCalled();
  });
});
