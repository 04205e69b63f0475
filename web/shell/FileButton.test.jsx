// @vitest-environment happy-dom
import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { FileButton } from "./FileButton.jsx";

globalThis.IS_REACT_ACT_ENVIRONMENT = true;

// The field says which file is in use in Vietnamese, whatever the browser's own control would say.
describe("the file field", () => {
  let host, root;
  const show = (props) => act(async () => root.render(<FileButton {...props} />));
  const name = () => host.querySelector(".file-name")?.textContent;
  const choose = (...names) =>
    act(async () => {
      const input = host.querySelector("input[type=file]");
      Object.defineProperty(input, "files", { configurable: true, value: names.map((n) => new File(["x"], n)) });
      input.dispatchEvent(new Event("change", { bubbles: true }));
    });
  beforeEach(() => {
    host = document.createElement("div");
    document.body.append(host);
    root = createRoot(host);
  });
  afterEach(async () => {
    await act(async () => root.unmount());
    host.remove();
  });

  it.each([
    ["nothing chosen", {}, [], "Chưa chọn tệp"],
    ["one file chosen", {}, ["meo.png"], "meo.png"],
    ["several files chosen", { multiple: true }, ["a.png", "b.png"], "2 tệp: a.png, b.png"],
    ["the file the page holds, however it came", { fileName: "ai-meo.png" }, ["meo.png"], "ai-meo.png"],
    ["a file in use that has no name", { placeholder: "Font riêng đã tải" }, [], "Font riêng đã tải"],
  ])("names %s", async (_, props, files, expected) => {
    await show({ label: "Chọn ảnh", ...props });
    if (files.length) await choose(...files);
    expect(name()).toBe(expected);
    expect(host.querySelector(".file-button").firstChild.textContent).toBe("Chọn ảnh");
  });

  it("forgets the chosen file once it is no longer in use", async () => {
    await show({ label: "Chọn font" });
    await choose("rieng.ttf");
    await show({ label: "Chọn font", empty: true });
    expect(name()).toBe("Chưa chọn tệp");
  });

  it("draws no label of its own inside a field's label", async () => {
    await show({ label: "Chọn ảnh", bare: true });
    expect(host.querySelector("label")).toBeNull();
    expect(host.querySelector("span.file-button input[type=file]")).not.toBeNull();
  });
});
