// @vitest-environment happy-dom
import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { HelpDialog } from "./HelpDialog.jsx";

globalThis.IS_REACT_ACT_ENVIRONMENT = true;

let host;
let root;
let onSelect;
const dialog = () => document.querySelector('[role="dialog"]');
const button = (text) => [...document.querySelectorAll("button")].find((b) => b.textContent === text);
const click = (el) => act(async () => el.click());
const key = (el, k, shiftKey = false) =>
  act(async () => el.dispatchEvent(new KeyboardEvent("keydown", { key: k, shiftKey, bubbles: true, cancelable: true })));
async function type(input, text) {
  await act(async () => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, text);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });
}
const openHelp = () => click(document.querySelector('[aria-label="Hỗ trợ người mới"].icon-button'));
const articles = () => [...document.querySelectorAll(".beginner-articles h3")].map((h) => h.textContent);
const fitField = (name) => document.querySelector(`input[name="${name}"]`);
const fitText = () => document.querySelector('.beginner-help [role="status"], .beginner-help [role="alert"]');

beforeEach(async () => {
  host = document.createElement("div");
  document.body.append(host);
  root = createRoot(host);
  onSelect = vi.fn();
  await act(async () => root.render(<HelpDialog section="maker" onSelect={onSelect} />));
});
afterEach(async () => {
  await act(async () => root.unmount());
  host.remove();
});

describe("the help dialog", () => {
  it("opens as a modal dialog on the body, with the hint of the section", async () => {
    const trigger = document.querySelector(".icon-button");
    expect(trigger.title).toBe("Hỗ trợ người mới");
    expect(dialog()).toBeNull();
    await act(async () => trigger.focus());
    await openHelp();
    const d = dialog();
    expect(d.parentElement.className).toBe("template-backdrop");
    expect(d.parentElement.parentElement).toBe(document.body);
    expect(d.getAttribute("aria-modal")).toBe("true");
    expect(d.className).toBe("print-workflow-dialog beginner-help");
    expect(document.activeElement).toBe(d);
    expect(d.querySelector(".beginner-context").textContent).toBe(
      "Studio ảnh: chọn ảnh rõ, bắt đầu ít màu và chỉnh kích thước trước khi dựng.",
    );
    expect(d.querySelectorAll(".beginner-steps li")).toHaveLength(5);
    await click(d.parentElement); // the backdrop does nothing
    expect(dialog()).not.toBeNull();
    await key(d, "Escape");
    expect(dialog()).toBeNull();
    expect(document.activeElement).toBe(trigger);
  });

  it("cycles Tab inside the dialog and stops Escape from reaching the page", async () => {
    const pageKeys = vi.fn();
    document.addEventListener("keydown", pageKeys);
    try {
      await openHelp();
      const d = dialog();
      const first = button("Đóng");
      const last = [...d.querySelectorAll(".beginner-footer a")].pop();
      await key(d, "Tab", true);
      expect(document.activeElement).toBe(last);
      await key(last, "Tab");
      expect(document.activeElement).toBe(first);
      await key(first, "Tab", true);
      expect(document.activeElement).toBe(last);
      await key(d, "Tab");
      expect(document.activeElement).toBe(first);
      await key(first, "Escape");
      expect(pageKeys).not.toHaveBeenCalledWith(expect.objectContaining({ key: "Escape" }));
    } finally {
      document.removeEventListener("keydown", pageKeys);
    }
  });

  it("searches the glossary and the problems, clearing the search on a tab change", async () => {
    await openHelp();
    await click(button("Thuật ngữ"));
    expect(button("Thuật ngữ").getAttribute("aria-pressed")).toBe("true");
    expect(button("Thuật ngữ").className).toBe("button primary");
    expect(articles()).toHaveLength(9);
    const search = document.querySelector('input[type="search"]');
    expect(search.placeholder).toBe("Ví dụ: dấu, ngàm, bám bàn…");
    await type(search, "dau phun");
    expect(articles()).toEqual(["Đầu phun / nozzle"]);
    await type(search, "xyz");
    expect(document.querySelector(".beginner-articles").textContent).toBe("Không tìm thấy. Thử từ khóa ngắn hơn.");
    await click(button("Gỡ lỗi in"));
    expect(document.querySelector('input[type="search"]').value).toBe("");
    expect(articles()).toHaveLength(6);
  });

  it("counts the ticks, and keeps them and the fit inputs across closing, while the tab and the search reset", async () => {
    await openHelp();
    await click(button("Kiểm tra trước khi in"));
    const count = () => dialog().querySelector("p").textContent;
    expect(count()).toBe("Đã kiểm tra 0/6. Danh sách do bạn đánh dấu, không tự xác nhận mẫu in được.");
    const boxes = () => [...dialog().querySelectorAll(".print-rotate.beginner-check input")];
    await click(boxes()[4]);
    await click(boxes()[1]);
    expect(count()).toMatch(/^Đã kiểm tra 2\/6\./);
    await click(boxes()[4]);
    expect(count()).toMatch(/^Đã kiểm tra 1\/6\./);
    await click(button("Kiểm tra kích thước"));
    await type(fitField("width"), "300");
    await type(fitField("height"), "200");
    await click(button("Thuật ngữ"));
    await type(document.querySelector('input[type="search"]'), "slicer");
    await click(button("Đóng"));
    await openHelp();
    expect(button("Bắt đầu").getAttribute("aria-pressed")).toBe("true");
    await click(button("Thuật ngữ"));
    expect(document.querySelector('input[type="search"]').value).toBe("");
    await click(button("Trước khi in"));
    expect(count()).toMatch(/^Đã kiểm tra 1\/6\./);
    await click(button("Bắt đầu lần in mới"));
    expect(count()).toMatch(/^Đã kiểm tra 0\/6\./);
    await click(button("Kiểm tra kích thước"));
    expect(fitText().textContent).toBe("Khung mẫu vượt vùng in. Tỷ lệ thu nhỏ tối đa gợi ý: 82%. Vùng còn lại: 246 × 246 mm.");
  });

  it("checks the bed size on every change and shows a bad input as an alert, keeping what was typed", async () => {
    await openHelp();
    await click(button("Kiểm tra kích thước"));
    expect([...dialog().querySelectorAll(".print-workflow-fields input")].map((i) => [i.name, i.min])).toEqual([
      ["width", "1"],
      ["height", "1"],
      ["bed", "1"],
      ["margin", "0"],
    ]);
    expect(fitText().getAttribute("role")).toBe("status");
    expect(fitText().textContent).toBe("Khung mẫu vừa vùng in. Vùng còn lại: 246 × 246 mm.");
    await type(fitField("width"), "247");
    expect(fitText().textContent).toContain("Tỷ lệ thu nhỏ tối đa gợi ý: 99.5%.");
    await type(fitField("width"), "");
    expect(fitText().getAttribute("role")).toBe("alert");
    expect(fitText().textContent).toBe("Nhập kích thước dương, bàn 80–500 mm và lề nhỏ hơn nửa bàn.");
    expect(fitField("width").value).toBe("");
    await type(fitField("width"), "100");
    await type(fitField("margin"), "127.5");
    expect(fitText().textContent).toBe("Khung mẫu vượt vùng in. Tỷ lệ thu nhỏ tối đa gợi ý: 1%. Vùng còn lại: 1 × 1 mm.");
  });

  it("leads to the launcher and to the checklist from the first tab", async () => {
    await openHelp();
    await click(button("Kiểm tra trước khi in"));
    expect(button("Trước khi in").getAttribute("aria-pressed")).toBe("true");
    await click(button("Bắt đầu"));
    await click(button("Chọn ứng dụng & mẫu"));
    expect(dialog()).toBeNull();
    expect(onSelect).toHaveBeenCalledWith("home");
    await openHelp();
    const links = [...dialog().querySelectorAll(".beginner-footer a")];
    expect(links.map((a) => [a.textContent, new URL(a.href).pathname, a.target, a.rel])).toEqual([
      ["Hướng dẫn lớp đầu", "/article/first-layer-issues_1804", "_blank", "noreferrer"],
      ["Bảo quản nhựa", "/article/drying-filament_332086", "_blank", "noreferrer"],
    ]);
  });
});
