// @vitest-environment happy-dom
// @vitest-environment-options {"settings": {"enableIframePageLoading": true}}
import { act } from "react";
import { createRoot } from "react-dom/client";
import { createServer } from "node:http";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import AiPicturePanel from "./AiPicturePanel.jsx";

globalThis.IS_REACT_ACT_ENVIRONMENT = true;

// The frame's page comes from a loopback stub service on its own port; a second loopback origin
// plays a stranger. The page itself sits on happy-dom's own origin.
let SERVICE;
const STRANGER = "http://127.0.0.1:1";
const PNG = "data:image/png;base64,iVBORw0KGgo=";
let stub;

beforeAll(async () => {
  stub = createServer((_, response) => {
    response.writeHead(200, { "content-type": "text/html; charset=utf-8" });
    response.end("<!doctype html><title>frame</title>");
  });
  await new Promise((resolve) => stub.listen(0, "127.0.0.1", resolve));
  SERVICE = `http://127.0.0.1:${stub.address().port}`;
});
afterAll(() => new Promise((resolve) => stub.close(resolve)));

let host;
let root;
beforeEach(() => {
  host = document.createElement("div");
  document.body.append(host);
  root = createRoot(host);
});
afterEach(() => {
  act(() => root.unmount());
  host.remove();
});

function memoryStorage() {
  const data = new Map();
  return { getItem: (k) => data.get(k) ?? null, setItem: (k, v) => data.set(k, String(v)) };
}

const button = (text) => [...host.querySelectorAll("button")].find((b) => b.textContent === text);
const status = () => host.querySelector('[role="status"]')?.textContent ?? "";

function type(element, value) {
  const setter = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(element), "value").set;
  setter.call(element, value);
  element.dispatchEvent(new Event("input", { bubbles: true }));
}

// Renders the panel and asks for a picture. The frame's window is replaced by a fake one that
// records what the page posts; the post itself waits for the frame's real load.
async function ask(service = { connection: { url: SERVICE } }) {
  const onImage = vi.fn();
  act(() => root.render(<AiPicturePanel service={service} documentKey="d1" onImage={onImage} storage={memoryStorage()} />));
  act(() => type(host.querySelector("textarea"), "  một con mèo  "));
  act(() => button("Chuẩn bị tạo ảnh Puter").click());
  const frame = host.querySelector("iframe");
  const frameWindow = { postMessage: vi.fn() };
  const sent = frameWindow.postMessage.mock.calls;
  if (frame) {
    Object.defineProperty(frame, "contentWindow", { value: frameWindow });
    await vi.waitFor(() => expect(sent).toHaveLength(1), { timeout: 60000 });
  }
  return { onImage, frame, frameWindow, sent };
}

function reply(source, origin, data) {
  act(() => window.dispatchEvent(new MessageEvent("message", { source, origin, data })));
}

describe("the AI picture frame", () => {
  it("opens the sandboxed frame and speaks to the service's origin only", async () => {
    const { frame, sent } = await ask();
    expect(frame.getAttribute("src")).toBe(`${SERVICE}/v1/puter-frame`);
    expect(frame.getAttribute("sandbox")).toBe("allow-scripts allow-same-origin allow-popups allow-popups-to-escape-sandbox allow-forms");
    expect(sent).toHaveLength(1);
    const [message, origin] = sent[0];
    expect(origin).toBe(SERVICE);
    expect(message).toMatchObject({ type: "kvr:puter-generate", prompt: "một con mèo", model: "", reference: null });
    expect(message.requestId).toMatch(/^[0-9a-f-]{36}$/);
    expect(status()).toBe("Bấm Tiếp tục với Puter ở khung bên dưới để đăng nhập/tạo ảnh.");
  });

  it("takes the picture only from the frame's window, origin and request", async () => {
    const { onImage, frameWindow, sent } = await ask();
    const requestId = sent[0][0].requestId;
    const answer = { type: "kvr:puter-result", requestId, image: PNG };
    reply({ postMessage() {} }, SERVICE, answer);
    reply(frameWindow, STRANGER, answer);
    reply(frameWindow, SERVICE, { ...answer, requestId: crypto.randomUUID() });
    expect(onImage).not.toHaveBeenCalled();
    expect(host.querySelector("iframe")).not.toBeNull();

    reply(frameWindow, SERVICE, answer);
    expect(onImage).toHaveBeenCalledTimes(1);
    const file = onImage.mock.calls[0][0];
    expect(file.name).toMatch(/^puter-\d+\.png$/);
    expect(file.type).toBe("image/png");
    expect(status()).toBe("Puter đã trả ảnh về Maker.");
    expect(host.querySelector("iframe")).toBeNull();
  });

  it("shows the frame's error and closes the frame", async () => {
    const { onImage, frameWindow, sent } = await ask();
    reply(frameWindow, SERVICE, { type: "kvr:puter-result", requestId: sent[0][0].requestId, error: "Hết lượt" });
    expect(onImage).not.toHaveBeenCalled();
    expect(status()).toBe("Hết lượt");
    expect(host.querySelector("iframe")).toBeNull();
  });

  it("drops the request on a new design, so its late answer changes nothing", async () => {
    const service = { connection: { url: SERVICE } };
    const { onImage, frameWindow, sent } = await ask(service);
    act(() => root.render(<AiPicturePanel service={service} documentKey="d2" onImage={onImage} storage={memoryStorage()} />));
    expect(host.querySelector("iframe")).toBeNull();
    reply(frameWindow, SERVICE, { type: "kvr:puter-result", requestId: sent[0][0].requestId, image: PNG });
    expect(onImage).not.toHaveBeenCalled();
  });

  it("does not open a frame for a service on the page's own origin", async () => {
    const { frame } = await ask({ connection: { url: window.location.origin } });
    expect(frame).toBeNull();
    expect(status()).toBe("Puter cần service ở origin riêng với giao diện");
  });

  it("stops waiting on request", async () => {
    await ask();
    act(() => button("Dừng nhận ảnh").click());
    expect(host.querySelector("iframe")).toBeNull();
    expect(status()).toBe("Đã dừng nhận ảnh.");
  });
});

describe("the saved prompts", () => {
  const summary = () => host.querySelector("summary").textContent;

  async function pick(file) {
    const input = host.querySelector('input[aria-label="Nhập prompt"]');
    Object.defineProperty(input, "files", { value: [file], configurable: true });
    await act(async () => input.dispatchEvent(new Event("change", { bubbles: true })));
    await act(async () => {});
  }

  it("imports a file before the saved list, keeping 200", async () => {
    const storage = memoryStorage();
    storage.setItem("kvr:puter-prompts:v1", JSON.stringify([{ text: "cũ", ts: 1 }]));
    act(() => root.render(<AiPicturePanel service={null} documentKey="d1" storage={storage} />));
    expect(summary()).toBe("Prompt đã lưu (1)");
    const prompts = Array.from({ length: 300 }, (_, i) => ({ text: `p${i}`, ts: i }));
    await pick(new File([JSON.stringify({ prompts })], "p.json"));
    expect(summary()).toBe("Prompt đã lưu (200)");
    expect(status()).toBe("Đã lưu prompt trên máy.");
    expect(JSON.parse(storage.getItem("kvr:puter-prompts:v1"))[0].text).toBe("p0");
  });

  it.each([
    ["a file over 2 MB", new File(["x".repeat(2 * 1024 * 1024 + 1)], "p.json"), "Danh sách vượt 2 MB"],
    ["an object without a list", new File(['{"prompt": "a"}'], "p.json"), "Danh sách prompt phải là mảng"],
  ])("refuses %s", async (_, file, message) => {
    act(() => root.render(<AiPicturePanel service={null} documentKey="d1" storage={memoryStorage()} />));
    await pick(file);
    expect(status()).toBe(message);
    expect(summary()).toBe("Prompt đã lưu (0)");
  });

  it("keeps the list when the storage refuses to write", () => {
    const storage = {
      getItem: () => null,
      setItem: () => {
        throw new Error("QuotaExceededError");
      },
    };
    act(() => root.render(<AiPicturePanel service={null} documentKey="d1" storage={storage} />));
    act(() => type(host.querySelector("textarea"), "mèo"));
    act(() => button("Lưu prompt").click());
    expect(status()).toBe("Không ghi được bộ nhớ prompt; danh sách chưa thay đổi.");
    expect(summary()).toBe("Prompt đã lưu (0)");
  });
});
