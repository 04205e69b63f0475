// @vitest-environment happy-dom
import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { matchesSearch } from "./librarySearch.js";
import { TemplateLibraryDialog } from "./TemplateLibrary.jsx";
import { makerDocument, picture } from "../storage/testing/documents.js";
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

  // A card shows the pack's picture, else the document's own picture, else a sign of its app.
  it.each([
    ["a pack picture", { previewUrl: "data:image/png;base64,iVBORw0KGgo=" }, "img"],
    ["a Maker design's source picture", { document: makerDocument({ source: picture(6, 4) }) }, "canvas[width='6'][height='4']"],
    ["a Maker design without a whole picture", { document: makerDocument({ source: { width: 6, height: 4, rgba: "AAAA" } }) }, ".template-card__heart"],
    ["a timetable", { app: "timetable", document: {} }, ".template-card__sheet"],
  ])("preview %s", async (_, extra, selector) => {
    const template = { ...pack[0], document: undefined, ...extra };
    const systemLoader = async () => [template];
    const app = template.app;
    await act(async () => root.render(<TemplateLibraryDialog app={app} systemLoader={systemLoader} own={noOwn} apply={() => {}} onClose={() => {}} />));
    const preview = host.querySelector(".template-card__preview");
    expect(preview.querySelector(selector)).not.toBeNull();
  });
});

describe("library search", () => {
  const note = "Bảng tên hai màu. Nguồn được cấp phép CC BY";
  it.each([
    ["den ngu", { name: "Đèn ngủ" }, true],
    ["đen", { name: "ĐÈN" }, true],
    ["hai mau", { description: note }, true],
    ["cc by", { description: note }, false],
    ["cc by", { description: note.normalize("NFD") }, false],
    ["cc by", { description: "Bảng tên. NGUỒN  ĐƯỢC   CẤP PHÉP: CC BY" }, false],
    ["cc by", { description: "Bảng tên. Nguồnđược cấp phép CC BY" }, false],
    ["moc khoa", { category: "Móc khóa" }, true],
  ])("%j in %j: %s", (search, fields, found) => {
    expect(matchesSearch({ name: "", description: "", category: "", ...fields }, search)).toBe(found);
  });
});
