// @vitest-environment happy-dom
import { act, useState } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { APP_TILES } from "./appTiles.js";
import { App, PageShell } from "./App.jsx";
import { refreshExperiencePolicy } from "./experiencePolicy.js";

globalThis.IS_REACT_ACT_ENVIRONMENT = true;

// Stateful stand-ins for the workspaces, to see what the shell hands them and what it keeps.
const seen = vi.hoisted(() => ({ props: {}, mounts: {} }));
vi.mock("./workspaces.jsx", async (importOriginal) => {
  const real = await importOriginal();
  const { useState: useLocal, useEffect } = await import("react");
  const stand = (name, Real) =>
    function StandIn(props) {
      const [count, setCount] = useLocal(0);
      seen.props[name] = props;
      useEffect(() => {
        seen.mounts[name] = (seen.mounts[name] ?? 0) + 1;
      }, []);
      return (
        <div data-workspace={name}>
          <Real {...props} />
          <button type="button" className="count" onClick={() => setCount((c) => c + 1)}>
            {count}
          </button>
        </div>
      );
    };
  return {
    ...real,
    MakerWorkspace: stand("maker", real.MakerWorkspace),
    GeneratorWorkspace: stand("generator", real.GeneratorWorkspace),
    SettingsPage: stand("settings", real.SettingsPage),
    ManufacturingWorkspace: stand("manufacturing", real.ManufacturingWorkspace),
  };
});
vi.mock("./native.js", () => ({ isDesktop: () => false, invoke: vi.fn(), invokeRaw: vi.fn() }));

let revision = 100;
let served;
// Makes `applications` and `products` the current policy, as a refresh from the service would.
async function usePolicy(applications, products = ["keycap"]) {
  revision += 1;
  served = { schemaVersion: 1, revision, applications: { settings: "enabled", ...applications }, products, templates: {} };
  await act(async () => refreshExperiencePolicy());
}
const builtIn = { maker: "enabled", production: "enabled", manufacturing: "enabled" };
const everything = Object.fromEntries([...APP_TILES.map((t) => [t.id, "enabled"]), ["timetable", "enabled"]]);

let host;
let root;
const $ = (selector) => host.querySelector(selector);
const $$ = (selector) => [...host.querySelectorAll(selector)];
const byLabel = (label) => document.querySelector(`[aria-label="${label}"]`);
const click = (el) => act(async () => el.click());
const key = (el, k, shiftKey = false) =>
  act(async () => el.dispatchEvent(new KeyboardEvent("keydown", { key: k, shiftKey, bubbles: true, cancelable: true })));
async function type(input, text) {
  await act(async () => {
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
    setter.call(input, text);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });
}
const tileNames = () => $$(".launcher-page .app-tile").map((t) => t.getAttribute("aria-label"));
const visiblePane = () => $$(".workspace-pane").filter((p) => !p.hidden);

beforeEach(async () => {
  seen.props = {};
  seen.mounts = {};
  vi.stubGlobal(
    "fetch",
    vi.fn(async () => new Response(JSON.stringify(served))),
  );
  await usePolicy(builtIn);
  host = document.createElement("div");
  document.body.append(host);
  root = createRoot(host);
});
afterEach(async () => {
  await act(async () => root.unmount());
  host.remove();
  vi.unstubAllGlobals();
});
// The shell asks for its workspaces once its first frame is drawn, from a chunk of their own.
const workspacesShown = () =>
  vi.waitFor(
    async () => {
      await act(async () => {});
      if (!$(".workspace-content")) throw new Error("the workspaces have not come");
    },
    { timeout: 10000 },
  );
async function render(element = <App />) {
  await act(async () => root.render(element));
  await workspacesShown();
}

describe("the launcher", () => {
  it("shows the four tiles of the built-in policy, the manufacturing one as Keycap", async () => {
    await render();
    expect(tileNames()).toEqual(["Maker · Studio ảnh", "Studio chữ", "Keycap", "Cài đặt"]);
    expect($(".launcher-count").textContent).toBe("4 ứng dụng");
    expect($(".studio-shell").className).toBe("studio-shell");
    expect($(".workspace-content").hidden).toBe(true);
    await click(byLabel("Keycap"));
    expect($(".header-section").textContent).toBe("Keycap");
    expect($(".launcher-page")).toBeNull();
  });

  it("keeps the count while a search finds nothing, and loses the search text when left", async () => {
    await render();
    await type(byLabel("Tìm ứng dụng"), "không có");
    expect($(".app-grid").textContent).toBe("Không tìm thấy ứng dụng. Thử tên khác.");
    expect($(".launcher-count").textContent).toBe("4 ứng dụng");
    await type(byLabel("Tìm ứng dụng"), "studio");
    expect(tileNames()).toEqual(["Maker · Studio ảnh", "Studio chữ"]);
    await click(byLabel("Studio chữ"));
    await click(byLabel("Trang chủ"));
    expect(byLabel("Tìm ứng dụng").value).toBe("");
    expect(tileNames()).toHaveLength(4);
  });

  it("shows an updating tile disabled and leaves its section when it stops being enabled", async () => {
    await usePolicy({ quote: "enabled" });
    await render();
    await click(byLabel("Báo giá in 3D"));
    expect($(".header-section").textContent).toBe("Báo giá in 3D");
    await usePolicy({ quote: "updating" });
    expect($(".launcher-page")).not.toBeNull();
    const tile = byLabel("Báo giá in 3D");
    expect(tile.disabled).toBe(true);
    expect(tile.textContent).toContain("Đang cập nhật");
  });
});

describe("sections", () => {
  it("creates workspaces once, hands them `active`, and keeps their state while hidden", async () => {
    await usePolicy(everything);
    await render();
    expect(seen.props.maker.active).toBe(false);
    expect(seen.props.generator).toBeUndefined();
    await click(byLabel("Maker · Studio ảnh"));
    expect(seen.props.maker.active).toBe(true);
    const counter = $('[data-workspace="maker"] .count');
    await click(counter);
    await click(counter);
    await click(byLabel("Varnok — về trang chủ"));
    expect(seen.props.maker.active).toBe(false);
    expect($('[data-workspace="maker"]').closest(".workspace-pane").hidden).toBe(true);
    await click(byLabel("Bình hoa"));
    expect(seen.props.generator).toMatchObject({ kind: "vase", active: true });
    expect(visiblePane()).toHaveLength(1);
    await click(byLabel("Trang chủ"));
    await click(byLabel("Maker · Studio ảnh"));
    expect($('[data-workspace="maker"] .count').textContent).toBe("2");
    expect(seen.mounts).toEqual({ maker: 1, generator: 1, settings: 1, manufacturing: 1 });
  });

  it("draws the launcher first and opens a section chosen before the workspaces have come", async () => {
    // A shell of a page that has not loaded them yet, whose first frame never comes.
    vi.resetModules();
    vi.stubGlobal("requestAnimationFrame", () => 0);
    const { App: FreshApp } = await import("./App.jsx");
    await act(async () => root.render(<FreshApp />));
    expect(tileNames()).toHaveLength(4);
    expect($(".workspace-content")).toBeNull();
    await click(byLabel("Keycap"));
    expect($(".header-section").textContent).toBe("Keycap");
    await workspacesShown();
    expect(visiblePane()[0].querySelector('[data-workspace="manufacturing"]')).not.toBeNull();
    expect(seen.props.manufacturing.active).toBe(true);
    expect(seen.mounts).toEqual({ maker: 1, settings: 1, manufacturing: 1 });
  });

  it("creates the library page only while the library or the projects are shown", async () => {
    await usePolicy(everything);
    await render();
    const libraryPanes = () => $$(".workspace-pane").filter((p) => p.textContent.includes("Thư viện sản xuất"));
    expect(libraryPanes()).toHaveLength(0);
    await click(byLabel("Thư viện sản xuất"));
    expect(visiblePane()).toEqual(libraryPanes());
    const page = libraryPanes()[0].firstChild;
    await click(byLabel("Ứng dụng"));
    await click(document.querySelector('.app-switcher [aria-label="Dự án"]'));
    expect($(".header-section").textContent).toBe("Dự án");
    expect(libraryPanes()[0].firstChild).toBe(page);
    await click(byLabel("Trang chủ"));
    expect(libraryPanes()).toHaveLength(0);
  });

  it("follows a product change to timetable only while the timetable application is enabled", async () => {
    await usePolicy({ ...builtIn, timetable: "enabled" }, ["keycap", "timetable"]);
    await render(<PageShell initialSection="manufacturing" />);
    await act(async () => seen.props.manufacturing.onProductChange("timetable"));
    expect(seen.props.manufacturing).toMatchObject({ active: true, requestedProduct: "timetable" });
    expect($(".header-section").textContent).toBe("Trang chủ");
    expect(visiblePane()[0].textContent).toContain("Thời khóa biểu");
    await usePolicy(builtIn);
    expect($(".launcher-page")).not.toBeNull();
  });

  it("opens Settings from the header with a new connection request, and from the banner without one", async () => {
    await render();
    await click(byLabel("Cài đặt"));
    expect(seen.props.settings).toMatchObject({ active: true, connectionRequest: 1 });
    await act(async () => seen.props.settings.onUpdateAvailable("1.4.0"));
    await click(byLabel("Trang chủ"));
    await click(byLabel("Studio chữ"));
    const banner = $(".update-banner");
    expect(banner.textContent).toBe("Có bản mới 1.4.0");
    await click(banner);
    expect(seen.props.settings).toMatchObject({ active: true, connectionRequest: 1 });
  });

  it("switches the theme from the header and from the settings page", async () => {
    await render();
    await click(byLabel("Dùng giao diện tối"));
    expect($(".studio-shell").classList.contains("dark")).toBe(true);
    expect(seen.props.settings.dark).toBe(true);
    await act(async () => seen.props.settings.onThemeChange(false));
    expect(byLabel("Dùng giao diện tối")).not.toBeNull();
  });

  it("refreshes the policy when first shown and on every window focus", async () => {
    await render();
    const before = fetch.mock.calls.length;
    await act(async () => window.dispatchEvent(new Event("focus")));
    expect(fetch.mock.calls.length).toBe(before + 1);
  });
});

describe("the app switcher", () => {
  async function openSwitcher() {
    await click(byLabel("Ứng dụng"));
    return byLabel("Chuyển ứng dụng");
  }

  it("focuses its search, makes the main area inert and keeps Tab inside", async () => {
    await render();
    const apps = byLabel("Ứng dụng");
    const dialog = await openSwitcher();
    expect(apps.getAttribute("aria-expanded")).toBe("true");
    const search = byLabel("Tìm trong danh sách ứng dụng");
    expect(document.activeElement).toBe(search);
    expect($(".main-content").hasAttribute("inert")).toBe(true);
    const controls = [...dialog.querySelectorAll("button, input")];
    const first = controls[0];
    const last = controls[controls.length - 1];
    expect(first.getAttribute("aria-label")).toBe("Đóng danh sách ứng dụng");
    await act(async () => last.focus());
    await key(last, "Tab");
    expect(document.activeElement).toBe(first);
    await key(first, "Tab", true);
    expect(document.activeElement).toBe(last);
    await key(last, "Escape");
    expect(byLabel("Chuyển ứng dụng")).toBeNull();
    expect($(".main-content").hasAttribute("inert")).toBe(false);
    expect(document.activeElement).toBe(apps);
  });

  it("closes on a click on the backdrop, not on its content, and opens a tile after closing", async () => {
    await render();
    const dialog = await openSwitcher();
    await click(dialog);
    expect(byLabel("Chuyển ứng dụng")).not.toBeNull();
    await click($(".app-switcher-backdrop"));
    expect(byLabel("Chuyển ứng dụng")).toBeNull();
    await openSwitcher();
    await type(byLabel("Tìm trong danh sách ứng dụng"), "studio chu");
    const tiles = [...document.querySelectorAll(".app-switcher .app-tile")];
    expect(tiles.map((t) => t.getAttribute("aria-label"))).toEqual(["Studio chữ"]);
    await click(tiles[0]);
    expect(byLabel("Chuyển ứng dụng")).toBeNull();
    expect($(".header-section").textContent).toBe("Studio chữ");
  });

  it("starts with an empty search each time it opens", async () => {
    await render();
    await openSwitcher();
    await type(byLabel("Tìm trong danh sách ứng dụng"), "maker");
    await click(byLabel("Đóng danh sách ứng dụng"));
    await openSwitcher();
    expect(byLabel("Tìm trong danh sách ứng dụng").value).toBe("");
  });
});
