// @vitest-environment happy-dom
import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { TemplateLibraryDialog } from "./TemplateLibrary.jsx";
import { scadTemplate } from "./testing/templates.js";

globalThis.IS_REACT_ACT_ENVIRONMENT = true;

let host, root;
beforeEach(() => {
  host = document.createElement("div");
  document.body.appendChild(host);
  root = createRoot(host);
});
afterEach(async () => {
  await act(async () => root.unmount());
  document.body.innerHTML = "";
});

const pack = [{ id: "system:maker:0", app: "maker", name: "Bảng tên SCAD", description: "", category: "Bảng tên", printProfiles: [], document: scadTemplate() }];
const noOwn = { list: async () => [], get: async () => undefined };
const button = (text) => [...host.querySelectorAll("button")].find((b) => b.textContent.trim() === text);
const names = () => [...host.querySelectorAll(".template-card__name")].map((n) => n.textContent);

describe("the template library", () => {
  it("keeps the templates it listed when a refresh cannot reach the service, and says so", async () => {
    const systemLoader = vi.fn(async (app, force) => {
      if (force) throw new Error("Chưa tải được kho mẫu. Kiểm tra kết nối rồi thử lại.");
      return pack;
    });
    await act(async () => root.render(<TemplateLibraryDialog app="maker" systemLoader={systemLoader} own={noOwn} apply={() => {}} onClose={() => {}} />));
    expect(names()).toEqual(["Bảng tên SCAD"]);
    await act(async () => button("Cập nhật kho mẫu").click());
    expect(systemLoader).toHaveBeenLastCalledWith("maker", true, undefined);
    expect(host.textContent).toContain("Chưa tải được kho mẫu. Kiểm tra kết nối rồi thử lại.");
    expect(names()).toEqual(["Bảng tên SCAD"]);
  });
});
