// @vitest-environment happy-dom
import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { PUBLISHER_WEBSITE, SERVICE_BASE_URL } from "../constants.js";
import { ServiceConnectionProvider, useServiceConnection } from "../ServiceConnection.jsx";
import { ServiceClient } from "../serviceClient.js";
import { SettingsPage } from "./SettingsPage.jsx";

const native = vi.hoisted(() => ({ desktop: true, commands: {} }));
vi.mock("../native.js", () => ({
  isDesktop: () => native.desktop,
  invoke: vi.fn((name, args) => {
    const answer = native.commands[name];
    if (!answer) return Promise.reject(`unexpected ${name}`);
    return answer(args);
  }),
}));
import { invoke } from "../native.js";

globalThis.IS_REACT_ACT_ENVIRONMENT = true;
const TOKEN = "k".repeat(32);
const OTHER = "z".repeat(30);

function deferred() {
  let resolve, reject;
  const promise = new Promise((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}

let host;
let root;
let context;
let saved;
function Probe() {
  context = useServiceConnection();
  return null;
}
async function render(props = {}) {
  await act(async () =>
    root.render(
      <ServiceConnectionProvider>
        <Probe />
        <SettingsPage {...props} />
      </ServiceConnectionProvider>,
    ),
  );
  await act(async () => {});
}

const $ = (s) => host.querySelector(s);
const $$ = (s) => [...host.querySelectorAll(s)];
const button = (label) => $$("button").find((b) => b.textContent === label);
const tab = (key) => $(`#settings-tab-${key}`);
const panel = (key) => $(`#settings-panel-${key}`);
const tokenInput = () => $('input[aria-label="Access token"]');
const connectionStatus = () => $('.connection-status [role="status"]').textContent;
// The saved connection's service answers (or not) a moment after the page mounts.
async function waitForStatus(text) {
  for (let i = 0; i < 50 && connectionStatus() !== text; i++) await act(async () => new Promise((r) => setTimeout(r, 10)));
  expect(connectionStatus()).toBe(text);
}
const savebar = () => $(".savebar-state").textContent;
const alerts = () => $$('[role="alert"]').map((a) => a.textContent);
const click = (el) => act(async () => el.click());
async function type(text) {
  await act(async () => {
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
    setter.call(tokenInput(), text);
    tokenInput().dispatchEvent(new Event("input", { bubbles: true }));
  });
}
async function key(el, k) {
  const event = new KeyboardEvent("keydown", { key: k, bubbles: true, cancelable: true });
  await act(async () => el.dispatchEvent(event));
  return event;
}
const catalogOk = () => new Response(JSON.stringify({ capabilities: {} }), { status: 200 });

beforeEach(() => {
  native.desktop = true;
  saved = [];
  native.commands = {
    load_service_connection: async () => null,
    save_service_connection: async ({ connection }) => {
      saved.push(connection);
      return null;
    },
    open_publisher_website: async () => null,
    "plugin:app|version": async () => "0.1.3",
    "plugin:updater|check": async () => null,
  };
  invoke.mockClear();
  vi.stubGlobal("fetch", vi.fn(async () => catalogOk()));
  host = document.createElement("div");
  document.body.append(host);
  root = createRoot(host);
});
afterEach(async () => {
  await act(async () => root.unmount());
  host.remove();
  vi.unstubAllGlobals();
});

describe("layout and tabs", () => {
  it("draws the heading, three tabs and their panels, only the selected one shown", async () => {
    await render();
    expect($("section").className).toBe("production-page settings-page");
    expect($(".settings-heading .section-eyebrow").textContent).toBe("THIẾT LẬP KHÔNG GIAN");
    expect($(".settings-heading h1").textContent).toBe("Cài đặt");
    const list = $('[role="tablist"]');
    expect(list.getAttribute("aria-label")).toBe("Nhóm cài đặt");
    expect(list.getAttribute("aria-orientation")).toBe("vertical");
    expect($$('[role="tab"]').map((t) => [t.id, t.textContent])).toEqual([
      ["settings-tab-connection", "Kết nối"],
      ["settings-tab-appearance", "Giao diện"],
      ["settings-tab-updates", "Cập nhật"],
    ]);
    expect(tab("connection").getAttribute("aria-selected")).toBe("true");
    expect(tab("connection").className).toBe("button selected");
    expect(tab("updates").getAttribute("aria-controls")).toBe("settings-panel-updates");
    expect(panel("updates").getAttribute("aria-labelledby")).toBe("settings-tab-updates");
    expect($$('[role="tabpanel"]').map((p) => p.hidden)).toEqual([false, true, true]);
    await click(tab("appearance"));
    expect($$('[role="tabpanel"]').map((p) => p.hidden)).toEqual([true, false, true]);
    expect(tab("appearance").className).toBe("button selected");
  });

  it.each([
    ["connection", "ArrowUp", "updates"],
    ["connection", "ArrowLeft", "updates"],
    ["updates", "ArrowDown", "connection"],
    ["updates", "ArrowRight", "connection"],
    ["appearance", "ArrowDown", "updates"],
    ["appearance", "ArrowUp", "connection"],
    ["updates", "Home", "connection"],
    ["connection", "End", "updates"],
  ])("on %s, %s selects and focuses %s", async (from, k, to) => {
    await render();
    await click(tab(from));
    const event = await key(tab(from), k);
    expect(event.defaultPrevented).toBe(true);
    expect(tab(to).getAttribute("aria-selected")).toBe("true");
    expect(document.activeElement).toBe(tab(to));
  });

  it("leaves other keys alone", async () => {
    await render();
    const event = await key(tab("connection"), "Enter");
    expect(event.defaultPrevented).toBe(false);
    expect(tab("connection").getAttribute("aria-selected")).toBe("true");
  });

  it("selects the connection tab on each new connection request only", async () => {
    await render({ connectionRequest: 0 });
    await click(tab("updates"));
    await render({ connectionRequest: 0, active: false });
    await render({ connectionRequest: 0, active: true });
    expect(tab("updates").getAttribute("aria-selected")).toBe("true");
    await render({ connectionRequest: 1 });
    expect(tab("connection").getAttribute("aria-selected")).toBe("true");
  });
});

describe("the connection form", () => {
  it("masks the token again after switching tabs or leaving the page", async () => {
    await render();
    await type(TOKEN);
    const toggle = $('button[aria-label="Hiện khóa truy cập"]');
    expect(toggle.textContent).toBe("Hiện");
    expect(tokenInput().type).toBe("password");
    expect(tokenInput().getAttribute("autocomplete")).toBe("off");
    await click(toggle);
    expect(tokenInput().type).toBe("text");
    expect($('button[aria-label="Ẩn khóa truy cập"]').textContent).toBe("Ẩn");
    await click(tab("appearance"));
    await click(tab("connection"));
    expect(tokenInput().type).toBe("password");
    await click($('button[aria-label="Hiện khóa truy cập"]'));
    await render({ active: false });
    expect(tokenInput().type).toBe("password");
  });

  it("keeps connect disabled for an empty or blank token", async () => {
    await render();
    expect(button("Kết nối service").disabled).toBe(true);
    await type("    ");
    expect(button("Kết nối service").disabled).toBe(true);
    expect(savebar()).toBe("Thiết lập kết nối dùng chung");
    expect(button("Ngắt kết nối").disabled).toBe(true);
  });

  it("connects with the trimmed token, remembers it, and shows the connection", async () => {
    await render();
    expect(connectionStatus()).toBe("Chưa kết nối · vẫn có thể thiết kế và lưu offline");
    await type(`  ${TOKEN} `);
    expect(savebar()).toBe("Token mới chưa được kết nối");
    await click(button("Kết nối service"));
    const [url, init] = fetch.mock.calls[0];
    expect(url).toBe(`${SERVICE_BASE_URL}/v1/catalog`);
    expect(init.headers.Authorization).toBe(`Bearer ${TOKEN}`);
    expect(saved).toEqual([{ url: SERVICE_BASE_URL, token: TOKEN }]);
    expect(context.service).toBeInstanceOf(ServiceClient);
    expect(context.service.connection.token).toBe(TOKEN);
    expect(connectionStatus()).toBe("Đã kết nối");
    expect($(".connection-indicator").className).toBe("connection-indicator connected");
    expect(tokenInput().value).toBe(TOKEN);
    expect(savebar()).toBe("Thiết lập kết nối dùng chung");
    expect(button("Ngắt kết nối").disabled).toBe(false);
  });

  it("forgets a remembered connection when connecting without remember", async () => {
    await render();
    await click($('.check-field input[type="checkbox"]'));
    await type(TOKEN);
    await click(button("Kết nối service"));
    expect(saved).toEqual([null]);
    expect(context.service.connection.token).toBe(TOKEN);
  });

  it.each([
    ["a short token", "kurz", null, "Thông tin kết nối hoặc token không hợp lệ", false],
    ["a refused token", TOKEN, () => new Response(JSON.stringify({ error: "Token đã hết hạn" }), { status: 401 }), "Token đã hết hạn", true],
    ["a server error page", TOKEN, () => new Response("<html>", { status: 502 }), "Máy chủ trả lỗi 502", true],
    ["a failing network", TOKEN, () => Promise.reject("offline"), "Không kết nối được service", true],
  ])("shows the error for %s and keeps the previous client", async (_, token, reply, message, requested) => {
    await render();
    const previous = new ServiceClient({ url: SERVICE_BASE_URL, token: OTHER });
    await act(async () => context.setService(previous));
    if (reply) fetch.mockImplementation(async () => reply());
    await type(token);
    await click(button("Kết nối service"));
    expect(alerts()[0]).toBe(message);
    expect(fetch.mock.calls.length > 0).toBe(requested);
    expect(context.service).toBe(previous);
    expect(tokenInput().value).toBe(token);
    expect(saved).toEqual([]);
    expect(button("Kết nối service").textContent).toBe("Kết nối service");
  });

  it("uses the connection for this session when it cannot be remembered, and says so", async () => {
    native.commands.save_service_connection = async () =>
      Promise.reject({ code: "WRITE_FAILED", message: "Máy này không có kho khóa (Secret Service) đang chạy." });
    await render();
    await type(TOKEN);
    await click(button("Kết nối service"));
    expect(alerts()[0]).toBe(
      "Đã kết nối cho phiên này nhưng không nhớ được kết nối trên máy. Máy này không có kho khóa (Secret Service) đang chạy.",
    );
    expect(context.service.connection).toEqual({ url: SERVICE_BASE_URL, token: TOKEN });
    expect(connectionStatus()).toBe("Đã kết nối");
  });

  it("does not adopt the client when forgetting the remembered one fails", async () => {
    native.commands.save_service_connection = async () => Promise.reject({ code: "WRITE_FAILED", message: "Không ghi được" });
    await render();
    await type(TOKEN);
    await click($(".check-field input"));
    await click(button("Kết nối service"));
    expect(alerts()[0]).toBe("Không kết nối được service");
    expect(context.service).toBeNull();
  });

  it("shows a typed token as not yet connected while the old client stays current", async () => {
    await render();
    await type(TOKEN);
    await click(button("Kết nối service"));
    const first = context.service;
    await type(OTHER);
    expect(savebar()).toBe("Token mới chưa được kết nối");
    expect(context.service).toBe(first);
    expect(connectionStatus()).toBe("Đã kết nối");
  });

  it("ends a running test at once on disconnect; its late result changes nothing", async () => {
    const reply = deferred();
    fetch.mockImplementation(() => reply.promise);
    await render();
    await type(TOKEN);
    await click(button("Kết nối service"));
    expect(button("Đang kết nối…").disabled).toBe(true);
    expect(savebar()).toBe("Đang kiểm tra kết nối…");
    expect(button("Ngắt kết nối").disabled).toBe(false);
    await click(button("Ngắt kết nối"));
    expect(button("Kết nối service")).toBeDefined();
    expect(tokenInput().value).toBe("");
    await act(async () => reply.resolve(catalogOk()));
    expect(context.service).toBeNull();
    expect(saved).toEqual([]);
    expect(button("Kết nối service").disabled).toBe(true);
  });

  it("disconnects without forgetting, and forgets on request", async () => {
    await render();
    await type(TOKEN);
    await click(button("Kết nối service"));
    await click(button("Ngắt kết nối"));
    expect(context.service).toBeNull();
    expect(saved).toEqual([{ url: SERVICE_BASE_URL, token: TOKEN }]);

    await type(TOKEN);
    await click(button("Kết nối service"));
    await click(button("Quên kết nối đã lưu"));
    expect(saved.at(-1)).toBeNull();
    expect(context.service).toBeNull();
    expect(tokenInput().value).toBe("");
  });

  it("keeps the client when forgetting fails", async () => {
    await render();
    await type(TOKEN);
    await click(button("Kết nối service"));
    native.commands.save_service_connection = async () => Promise.reject({ code: "WRITE_FAILED", message: "x" });
    await click(button("Quên kết nối đã lưu"));
    expect(alerts()[0]).toBe("Không xóa được kết nối đã lưu");
    expect(context.service.connection.token).toBe(TOKEN);
  });

  it("shows the token of a connection made current elsewhere", async () => {
    native.commands.load_service_connection = async () => ({ url: SERVICE_BASE_URL, token: TOKEN });
    await render();
    expect(tokenInput().value).toBe(TOKEN);
    expect(tokenInput().type).toBe("password");
    await waitForStatus("Đã kết nối");
  });

  it("says a saved connection's service cannot be reached instead of claiming a connection", async () => {
    native.commands.load_service_connection = async () => ({ url: SERVICE_BASE_URL, token: TOKEN });
    fetch.mockImplementation(async () => Promise.reject(new TypeError("Load failed")));
    await render();
    await waitForStatus("Đã lưu kết nối · chưa liên lạc được service");
  });

  it("in a plain browser offers neither remember nor forget, and saves nothing", async () => {
    native.desktop = false;
    await render();
    expect($(".check-field")).toBeNull();
    expect(button("Quên kết nối đã lưu")).toBeUndefined();
    await type(TOKEN);
    await click(button("Kết nối service"));
    expect(context.service.connection.token).toBe(TOKEN);
    expect(invoke).not.toHaveBeenCalled();
  });
});

describe("appearance", () => {
  it("shows the shell's theme and hands changes back", async () => {
    const onThemeChange = vi.fn();
    await render({ dark: true, onThemeChange });
    const select = $("#settings-panel-appearance select");
    expect(select.value).toBe("dark");
    expect([...select.options].map((o) => [o.value, o.textContent])).toEqual([["light", "Sáng"], ["dark", "Tối"]]);
    await act(async () => {
      select.value = "light";
      select.dispatchEvent(new Event("change", { bubbles: true }));
    });
    expect(onThemeChange).toHaveBeenCalledWith(false);
  });

  it("is disabled without a theme setter", async () => {
    await render();
    expect($("#settings-panel-appearance select").disabled).toBe(true);
    expect($("#settings-panel-appearance select").value).toBe("light");
  });
});

describe("the updates tab", () => {
  it("names the product and its publisher, and opens the site through the shell", async () => {
    await render();
    const info = $(".product-info");
    expect(info.querySelector("img").getAttribute("src")).toBe("/brand/varnok-logo.svg");
    expect(info.querySelector("img").getAttribute("alt")).toBe("Biểu tượng Varnok");
    expect(info.querySelector("h2").textContent).toBe("Varnok");
    expect(info.textContent).toContain("Nhà phát hành: brenvik");
    const link = info.querySelector("a");
    expect(link.textContent).toBe(new URL(PUBLISHER_WEBSITE).host);
    const event = new MouseEvent("click", { bubbles: true, cancelable: true });
    await act(async () => link.dispatchEvent(event));
    expect(event.defaultPrevented).toBe(true);
    expect(invoke).toHaveBeenCalledWith("open_publisher_website");
  });

  it("shows a failed opening in every tab until the token is typed again", async () => {
    native.commands.open_publisher_website = async () => Promise.reject("xdg-open failed");
    await render();
    await act(async () => $(".product-info a").click());
    expect(alerts()).toEqual(["Không mở được website.", "Không mở được website."]);
    await type("x");
    expect(alerts()).toEqual([]);
  });

  it("outside the desktop opens the site in a new browsing context", async () => {
    native.desktop = false;
    await render();
    const link = $(".product-info a");
    expect(link.getAttribute("href")).toBe(PUBLISHER_WEBSITE);
    expect(link.getAttribute("target")).toBe("_blank");
    expect(link.getAttribute("rel")).toBe("noopener noreferrer");
  });

  it("passes the banner callback to the update panel, which checks once at start", async () => {
    const onUpdateAvailable = vi.fn();
    native.commands["plugin:updater|check"] = async () => ({ rid: 1, version: "0.2.0", notes: "", currentVersion: "0.1.3" });
    await render({ onUpdateAvailable });
    expect(onUpdateAvailable).toHaveBeenCalledWith("0.2.0");
    await render({ onUpdateAvailable, connectionRequest: 1 });
    expect(invoke.mock.calls.filter(([n]) => n === "plugin:updater|check")).toHaveLength(1);
  });

  it("clears the update consent when another tab is selected", async () => {
    native.commands["plugin:updater|check"] = async () => ({ rid: 1, version: "0.2.0", notes: "", currentVersion: "0.1.3" });
    await render();
    await click(tab("updates"));
    const consent = () => $('#settings-panel-updates .check-field input[type="checkbox"]');
    await click(consent());
    expect(consent().checked).toBe(true);
    await click(tab("connection"));
    await click(tab("updates"));
    expect(consent().checked).toBe(false);
    expect(button("Tải và cập nhật").disabled).toBe(true);
  });
});
