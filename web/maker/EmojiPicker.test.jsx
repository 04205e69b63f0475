// @vitest-environment happy-dom
import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { EmojiPicker } from "./EmojiPicker.jsx";
import { EMOJI_CATALOG, FAVORITES_KEY } from "./emojiSearch.js";

globalThis.IS_REACT_ACT_ENVIRONMENT = true;

const memoryStorage = (initial = {}) => {
  const data = new Map(Object.entries(initial));
  return { getItem: (k) => (data.has(k) ? data.get(k) : null), setItem: vi.fn((k, v) => data.set(k, String(v))), data };
};
const grinning = EMOJI_CATALOG.emoji.find((e) => e.id === "1f600");

describe("the emoji picker", () => {
  let host, root, storage, onSelect, saveJson, fetchImage;
  const show = (more = {}) =>
    act(async () => root.render(<EmojiPicker onSelect={onSelect} storage={storage} saveJson={saveJson} fetchImage={fetchImage} {...more} />));
  const byLabel = (label) => host.querySelector(`[aria-label="${label}"]`);
  const button = (text) => [...host.querySelectorAll("button")].find((b) => b.textContent === text);
  const alert = () => host.querySelector("[role=alert]")?.textContent;
  const type = (element, value) =>
    act(async () => {
      const proto = element.tagName === "SELECT" ? HTMLSelectElement.prototype : HTMLInputElement.prototype;
      Object.getOwnPropertyDescriptor(proto, "value").set.call(element, value);
      element.dispatchEvent(new Event(element.tagName === "SELECT" ? "change" : "input", { bubbles: true }));
    });
  const click = (element) => act(async () => element.click());
  const importFile = (text, size) =>
    act(async () => {
      const input = host.querySelector("input[type=file]");
      const file = new File([text], "fav.json", { type: "application/json" });
      if (size !== undefined) Object.defineProperty(file, "size", { value: size });
      Object.defineProperty(input, "files", { value: [file], configurable: true });
      input.dispatchEvent(new Event("change", { bubbles: true }));
      await new Promise((r) => setTimeout(r, 0));
    });

  beforeEach(() => {
    host = document.createElement("div");
    root = createRoot(host);
    storage = memoryStorage();
    onSelect = vi.fn();
    saveJson = vi.fn(async () => "/tmp/x");
    fetchImage = vi.fn(async () => ({ ok: true, text: async () => "<svg/>" }));
  });
  afterEach(async () => {
    await act(async () => root.unmount());
  });

  it("hands the chosen emoji over as an SVG file named by its id", async () => {
    await show();
    await type(byLabel("Tìm emoji tiếng Việt"), "cuoi toe");
    await click(byLabel(`Dùng emoji ${grinning.ten}`));
    expect(fetchImage).toHaveBeenCalledWith("/emoji/svg/1f600.svg");
    const file = onSelect.mock.calls[0][0];
    expect([file.name, file.type, await file.text()]).toEqual(["1f600.svg", "image/svg+xml", "<svg/>"]);
  });

  it("tells when the chosen set lacks the image", async () => {
    fetchImage = vi.fn(async () => ({ ok: false }));
    await show();
    await type(byLabel("Bộ nét emoji"), "noto");
    await type(byLabel("Tìm emoji tiếng Việt"), "1f600");
    await click(byLabel(`Dùng emoji ${grinning.ten}`));
    expect(fetchImage).toHaveBeenCalledWith("/emoji/noto/1f600.svg");
    expect(alert()).toBe("Bộ nét này chưa có emoji đã chọn");
    expect(onSelect).not.toHaveBeenCalled();
  });

  it("imports favourites before the current ones, keeping catalogue ids once each", async () => {
    storage = memoryStorage({ [FAVORITES_KEY]: JSON.stringify(["263a-fe0f"]) });
    await show();
    await importFile(JSON.stringify({ emoYeuThich: ["nope", 42, "1f600", "1f600", "263a-fe0f"] }));
    expect(JSON.parse(storage.data.get(FAVORITES_KEY))).toEqual(["1f600", "263a-fe0f"]);
    expect(host.textContent).toContain("Chỉ emoji yêu thích (2)");
    await click(button("Xuất emoji yêu thích"));
    expect(saveJson).toHaveBeenCalledWith(["1f600", "263a-fe0f"], "emoji-favorites.json");
  });

  it.each([
    ["a file over 256 KB", "[]", 262_145, "Danh sách vượt 256 KB"],
    ["a file that is no list", '{"a":1}', undefined, "Danh sách emoji yêu thích phải là mảng"],
  ])("refuses %s", async (_name, text, size, message) => {
    await show();
    await importFile(text, size);
    expect(alert()).toBe(message);
    expect(storage.setItem).not.toHaveBeenCalled();
  });

  it("stars and unstars, and keeps the favourites when the machine cannot store them", async () => {
    await show();
    await type(byLabel("Tìm emoji tiếng Việt"), "1f600");
    await click(byLabel(`Yêu thích ${grinning.ten}`));
    expect(byLabel(`Bỏ yêu thích ${grinning.ten}`).textContent).toBe("★");
    storage.setItem.mockImplementation(() => {
      throw new Error("full");
    });
    await click(byLabel(`Bỏ yêu thích ${grinning.ten}`));
    expect(alert()).toBe("Không lưu được emoji yêu thích trên máy.");
    expect(byLabel(`Bỏ yêu thích ${grinning.ten}`)).not.toBeNull();
  });

  it("pages by 72 and returns to the first page on a new search", async () => {
    await show();
    expect(button("Trang trước").disabled).toBe(true);
    await click(button("Trang sau"));
    expect(host.textContent).toContain("Trang 2");
    await type(byLabel("Tìm emoji tiếng Việt"), "mặt");
    expect(host.textContent).toContain("Trang 1");
    expect(host.textContent).toContain("Twemoji CC-BY 4.0 · Noto Apache 2.0.");
  });
});
