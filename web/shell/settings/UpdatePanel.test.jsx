// @vitest-environment happy-dom
import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { UpdatePanel } from "./UpdatePanel.jsx";

const native = vi.hoisted(() => ({ desktop: true, invoke: null }));
vi.mock("../native.js", () => ({ isDesktop: () => native.desktop, invoke: (...args) => native.invoke(...args) }));

globalThis.IS_REACT_ACT_ENVIRONMENT = true;

const CHECK_FAILED = "Không kiểm tra được cập nhật. Kiểm tra kết nối mạng rồi thử lại.";
const INSTALL_FAILED = "Không hoàn tất cập nhật. Gói tải phải có chữ ký hợp lệ; bạn có thể kiểm tra và thử lại.";

function deferred() {
  let resolve, reject;
  const promise = new Promise((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}

const handle = (rid, version = "0.2.0", notes = "Sửa lỗi\nThêm mẫu") => ({
  rid, version, currentVersion: "0.1.3", date: "2025-02-01", notes, rawJson: {},
});

// The shell as the panel sees it. `checks` answers the checks in turn (a value, an Error to
// reject, or a deferred); the install and its progress channel are driven by the test.
let shell;
function makeShell() {
  shell = {
    version: async () => "0.1.3",
    checks: [],
    checkCalls: 0,
    released: [],
    restarts: 0,
    restart: async () => null,
    install: null,
    queue: [],
    closed: false,
    waiter: null,
    flush() {
      if (!this.waiter || (this.queue.length === 0 && !this.closed)) return;
      const answer = this.waiter;
      this.waiter = null;
      answer({ events: this.queue.splice(0), closed: this.closed });
    },
  };
  native.invoke = vi.fn(async (name, args) => {
    switch (name) {
      case "plugin:app|version":
        return shell.version();
      case "plugin:updater|check": {
        shell.checkCalls += 1;
        const next = shell.checks.shift() ?? null;
        if (next instanceof Error) throw next;
        return next && next.promise ? next.promise : next;
      }
      case "plugin:resources|close":
        shell.released.push(args.rid);
        return null;
      case "plugin:updater|download_and_install":
        shell.queue = [];
        shell.closed = false;
        shell.install = deferred();
        return shell.install.promise;
      case "plugin:channel|fetch":
        return new Promise((resolve) => {
          shell.waiter = resolve;
          shell.flush();
        });
      case "plugin:process|restart":
        shell.restarts += 1;
        return shell.restart();
      default:
        throw new Error(`unexpected ${name}`);
    }
  });
}

let host;
let root;
let available;
const $ = (s) => host.querySelector(s);
const text = () => host.textContent;
const status = () => $(".update-status").textContent;
const alertText = () => $('[role="alert"]')?.textContent ?? "";
const button = (label) => [...host.querySelectorAll("button")].find((b) => b.textContent === label);
const consentBox = () => host.querySelector('.check-field input[type="checkbox"]');
const dialog = () => document.body.querySelector('dialog[aria-label="Đang cài bản cập nhật"]');
const flush = () => act(async () => {});

async function mount(props = {}) {
  await act(async () => root.render(<UpdatePanel onAvailable={available} {...props} />));
  await flush();
}
const click = (el) => act(async () => el.click());
async function emit(...events) {
  await act(async () => {
    shell.queue.push(...events);
    shell.flush();
  });
}
async function finishInstall(outcome) {
  await act(async () => {
    shell.closed = true;
    shell.flush();
    if (outcome instanceof Error) shell.install.reject("the signature does not match the file");
    else shell.install.resolve(null);
  });
  await flush();
}

beforeEach(() => {
  native.desktop = true;
  makeShell();
  available = vi.fn();
  host = document.createElement("div");
  document.body.append(host);
  root = createRoot(host);
});
afterEach(async () => {
  await act(async () => root.unmount());
  host.remove();
});

describe("outside the desktop shell", () => {
  it("shows the fixed sentence and never calls the updater", async () => {
    native.desktop = false;
    await mount();
    expect(native.invoke).not.toHaveBeenCalled();
    expect(text()).toContain("Phiên bản hiện tại: bản xem trước");
    expect(text()).toContain("Kiểm tra cập nhật trong ứng dụng đã cài trên máy.");
    expect(button("Kiểm tra cập nhật")).toBeUndefined();
    expect(text()).toContain("Ứng dụng chỉ cài gói cập nhật đã xác minh chữ ký. Dự án và cấu hình được lưu trên máy.");
    expect(dialog()).toBeNull();
  });
});

describe("the check", () => {
  it("runs once at mount, shows the version and a found update with its notes", async () => {
    const pending = deferred();
    shell.checks.push(pending);
    await mount();
    expect(text()).toContain("Phiên bản hiện tại: 0.1.3");
    expect(native.invoke).toHaveBeenCalledWith("plugin:updater|check", { timeout: 15000 });
    expect(status()).toBe("Đang kiểm tra phiên bản…");
    expect(button("Kiểm tra cập nhật").disabled).toBe(true);
    await act(async () => pending.resolve(handle(1)));
    expect(status()).toBe("Có bản mới: 0.2.0");
    expect(available).toHaveBeenLastCalledWith("0.2.0");
    const notes = $(".update-notes");
    expect(notes.textContent).toBe("Sửa lỗi\nThêm mẫu");
    expect(notes.style.whiteSpace).toBe("pre-wrap");
    expect(consentBox().checked).toBe(false);
    expect(button("Tải và cập nhật").disabled).toBe(true);
    await click(consentBox());
    expect(button("Tải và cập nhật").disabled).toBe(false);
    expect(shell.checkCalls).toBe(1);
  });

  // The shell answers null for a 204, and for a release that is not newer.
  it("reports the latest version when nothing newer is offered", async () => {
    shell.checks.push(null);
    await mount();
    expect(status()).toBe("Bạn đang dùng phiên bản mới nhất.");
    expect(available).toHaveBeenLastCalledWith("");
    expect(button("Tải và cập nhật")).toBeUndefined();
    expect(consentBox()).toBeNull();
  });

  it("shows the fallback text for empty notes", async () => {
    shell.checks.push(handle(1, "0.2.0", ""));
    await mount();
    expect($(".update-notes").textContent).toBe("Bản nâng cấp Varnok.");
  });

  it("keeps the version line's fallback when the version query fails", async () => {
    shell.version = async () => Promise.reject("no version");
    await mount();
    expect(text()).toContain("Phiên bản hiện tại: bản xem trước");
  });

  it("drops the found update before a new check; a failed check leaves the banner as it was", async () => {
    shell.checks.push(handle(4), new Error("time-out"));
    await mount();
    expect(available).toHaveBeenCalledTimes(1);
    await click(consentBox());
    await click(button("Kiểm tra cập nhật"));
    expect(shell.released).toEqual([4]);
    expect(alertText()).toBe(CHECK_FAILED);
    expect(status()).toBe("");
    expect(button("Tải và cập nhật")).toBeUndefined();
    expect(available).toHaveBeenCalledTimes(1); // the banner keeps "0.2.0"
    expect(button("Kiểm tra cập nhật").disabled).toBe(false);
  });

  it("ignores a second click while a check runs", async () => {
    const pending = deferred();
    shell.checks.push(pending);
    await mount();
    await act(async () => {
      button("Kiểm tra cập nhật").disabled = false; // even before the disabled state is drawn
      button("Kiểm tra cập nhật").click();
    });
    expect(shell.checkCalls).toBe(1);
    await act(async () => pending.resolve(null));
  });

  it("releases a handle that arrives after the panel is gone, and the one it holds when it goes", async () => {
    const pending = deferred();
    shell.checks.push(pending);
    await mount();
    await act(async () => root.unmount());
    await act(async () => pending.resolve(handle(9)));
    expect(shell.released).toEqual([9]);
    expect(available).not.toHaveBeenCalled();

    root = createRoot(host);
    shell.checks.push(handle(10));
    await mount();
    await act(async () => root.unmount());
    expect(shell.released).toEqual([9, 10]);
    root = createRoot(host);
  });

  it("clears the consent when the panel is no longer shown, and keeps the update", async () => {
    shell.checks.push(handle(2));
    await mount();
    await click(consentBox());
    await mount({ active: false });
    await mount({ active: true });
    expect(consentBox().checked).toBe(false);
    expect(button("Tải và cập nhật").disabled).toBe(true);
    expect(status()).toBe("Có bản mới: 0.2.0");
  });
});

describe("the install", () => {
  async function ready() {
    shell.checks.push(handle(5));
    await mount();
    await click(consentBox());
    await click(button("Tải và cập nhật"));
  }

  it("shows the download's progress, verifies, installs and restarts", async () => {
    await ready();
    expect(native.invoke).toHaveBeenCalledWith("plugin:updater|download_and_install", expect.objectContaining({ rid: 5 }));
    expect(status()).toBe("Đang tải bản cập nhật…");
    expect(dialog().open).toBe(true);
    expect(dialog().getAttribute("aria-modal")).toBe("true");
    expect(dialog().querySelector('[role="status"]').textContent).toBe("Đang tải bản cập nhật…");
    expect(button("Kiểm tra cập nhật").disabled).toBe(true);
    expect(button("Tải và cập nhật").disabled).toBe(true);
    expect(consentBox().disabled).toBe(true);

    await emit({ event: "started", contentLength: 200 });
    await emit({ event: "chunk", chunkLength: 1 });
    expect(status()).toBe("Đang tải: 1%"); // 0.5 % rounds half up
    await emit({ event: "chunk", chunkLength: 149 });
    expect(status()).toBe("Đang tải: 75%");
    await emit({ event: "chunk", chunkLength: 150 }); // more than announced
    expect(status()).toBe("Đang tải: 100%");
    await emit({ event: "finished" });
    expect(status()).toBe("Đang xác minh và cài bản cập nhật…");
    expect(dialog().querySelector('[role="status"]').textContent).toBe("Đang xác minh và cài bản cập nhật…");
    expect(shell.restarts).toBe(0);
    await finishInstall();
    expect(shell.restarts).toBe(1);
    expect(status()).toBe("Đã cập nhật. Đang mở lại ứng dụng…");
  });

  it("keeps the plain downloading text when no length is announced", async () => {
    await ready();
    await emit({ event: "started", contentLength: null });
    await emit({ event: "chunk", chunkLength: 4096 }, { event: "chunk", chunkLength: 4096 });
    expect(status()).toBe("Đang tải bản cập nhật…");
  });

  it.each([
    ["the install fails", async () => finishInstall(new Error("refused"))],
    [
      "the restart fails",
      async () => {
        shell.restart = async () => Promise.reject("the running executable cannot be found");
        await finishInstall();
      },
    ],
  ])("shows the install error when %s, and keeps the update and the consent", async (_, fail) => {
    await ready();
    await fail();
    expect(alertText()).toBe(INSTALL_FAILED);
    expect(status()).toBe("");
    expect(dialog().open).toBe(false);
    expect(consentBox().checked).toBe(true);
    expect(button("Tải và cập nhật").disabled).toBe(false);
    expect(text()).not.toContain("signature");
  });

  it("starts once however often it is pressed, and blocks a check meanwhile", async () => {
    await ready();
    await act(async () => {
      for (const label of ["Tải và cập nhật", "Kiểm tra cập nhật"]) {
        button(label).disabled = false;
        button(label).click();
      }
    });
    const calls = native.invoke.mock.calls.map(([name]) => name);
    expect(calls.filter((n) => n === "plugin:updater|download_and_install")).toHaveLength(1);
    expect(shell.checkCalls).toBe(1);
    await finishInstall();
  });

  it("cannot be dismissed with Escape", async () => {
    await ready();
    const cancel = new Event("cancel", { cancelable: true });
    await act(async () => dialog().dispatchEvent(cancel));
    expect(cancel.defaultPrevented).toBe(true);
    await finishInstall();
  });
});
