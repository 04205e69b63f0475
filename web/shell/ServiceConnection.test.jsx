// @vitest-environment happy-dom
import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { SERVICE_BASE_URL } from "./constants.js";
import { ServiceClient } from "./serviceClient.js";
import { ServiceConnectionProvider, useServiceConnection } from "./ServiceConnection.jsx";

const native = vi.hoisted(() => ({ desktop: true, invoke: null }));
vi.mock("./native.js", () => ({
  isDesktop: () => native.desktop,
  invoke: (...args) => native.invoke(...args),
}));

globalThis.IS_REACT_ACT_ENVIRONMENT = true;
const TOKEN = "t".repeat(30);

let host;
let root;
let seen;
function Probe() {
  seen = useServiceConnection();
  return null;
}
async function mount(element) {
  await act(async () => root.render(element));
}

beforeEach(() => {
  host = document.createElement("div");
  document.body.append(host);
  root = createRoot(host);
  seen = null;
  native.desktop = true;
  vi.stubGlobal("fetch", vi.fn());
});
afterEach(async () => {
  await act(async () => root.unmount());
  host.remove();
  vi.unstubAllGlobals();
});

describe("the mount-time load", () => {
  it.each([
    ["nothing is saved", async () => null],
    ["the saved token is 20 characters", async () => ({ url: SERVICE_BASE_URL, token: "t".repeat(20) })],
    ["the command rejects", async () => Promise.reject({ code: "READ_FAILED", message: "Không đọc được" })],
    ["the record is not an object", async () => "text"],
  ])("leaves the page without a service when %s", async (_, answer) => {
    native.invoke = vi.fn(answer);
    await mount(<ServiceConnectionProvider><Probe /></ServiceConnectionProvider>);
    expect(native.invoke).toHaveBeenCalledWith("load_service_connection");
    expect(seen.service).toBeNull();
    expect(fetch).not.toHaveBeenCalled();
  });

  it.each([
    ["answers", async () => new Response("{}", { status: 200 }), "reachable"],
    ["cannot be reached", async () => Promise.reject(new TypeError("Load failed")), "unreachable"],
  ])("makes a saved connection current at the service's own address, and tells when the service %s", async (_, reply, reach) => {
    native.invoke = vi.fn(async () => ({ url: "http://127.0.0.1:4318/", token: TOKEN }));
    let answer;
    fetch.mockImplementation(() => new Promise((resolve) => (answer = resolve)));
    await mount(<ServiceConnectionProvider><Probe /></ServiceConnectionProvider>);
    expect(seen.service).toBeInstanceOf(ServiceClient);
    expect(seen.service.connection).toEqual({ url: SERVICE_BASE_URL, token: TOKEN });
    expect(seen.reach).toBe("checking");
    expect(fetch).toHaveBeenCalledOnce();
    expect(fetch.mock.calls[0][0]).toBe(`${SERVICE_BASE_URL}/v1/catalog`);
    await act(async () => answer(reply()));
    await act(async () => new Promise((r) => setTimeout(r, 0)));
    expect(seen.reach).toBe(reach);
  });

  it("calls no command outside desktop mode", async () => {
    native.desktop = false;
    native.invoke = vi.fn();
    await mount(<ServiceConnectionProvider><Probe /></ServiceConnectionProvider>);
    expect(native.invoke).not.toHaveBeenCalled();
    expect(seen.service).toBeNull();
  });

  it("drops its result when setService came first", async () => {
    let answer;
    native.invoke = vi.fn(() => new Promise((resolve) => (answer = resolve)));
    await mount(<ServiceConnectionProvider><Probe /></ServiceConnectionProvider>);
    const chosen = new ServiceClient({ url: SERVICE_BASE_URL, token: "c".repeat(24) });
    await act(async () => seen.setService(chosen));
    await act(async () => answer({ url: SERVICE_BASE_URL, token: TOKEN }));
    expect(seen.service).toBe(chosen);
    await act(async () => seen.setService(null));
    expect(seen.service).toBeNull();
  });
});

describe("the local service of a build that serves itself", () => {
  const LOCAL = "a".repeat(48);
  afterEach(() => {
    delete globalThis.__VARNOK_DESKTOP__;
    delete globalThis.__VARNOK_SERVICE__;
  });

  it.each([
    ["connects to it with its token when nothing is remembered", null, { local: true, token: LOCAL }, LOCAL],
    ["keeps a remembered connection first", { url: SERVICE_BASE_URL, token: TOKEN }, { local: true, token: LOCAL }, TOKEN],
    ["stays without a service when the local service did not start", null, { local: true, error: "Cổng bận" }, null],
    ["stays without a service in a build for the maker's service", null, { local: false, token: LOCAL }, null],
    ["ignores a token too short to be one", null, { local: true, token: "short" }, null],
  ])("%s", async (_, remembered, shell, token) => {
    globalThis.__VARNOK_DESKTOP__ = true;
    globalThis.__VARNOK_SERVICE__ = { url: SERVICE_BASE_URL, ...shell };
    native.invoke = vi.fn(async () => remembered);
    fetch.mockImplementation(async () => new Response('{"capabilities":{}}', { status: 200 }));
    await mount(<ServiceConnectionProvider><Probe /></ServiceConnectionProvider>);
    await act(async () => new Promise((r) => setTimeout(r, 0)));
    expect(seen.service?.connection ?? null).toEqual(token ? { url: SERVICE_BASE_URL, token } : null);
    if (token) expect(seen.reach).toBe("reachable");
  });
});

describe("useServiceConnection", () => {
  it("shares the provider's state, or keeps a private one outside any provider", async () => {
    native.invoke = vi.fn(async () => null);
    const values = [];
    function Both() {
      values.push(useServiceConnection());
      return null;
    }
    await mount(
      <>
        <ServiceConnectionProvider>
          <Both />
          <Both />
        </ServiceConnectionProvider>
        <Both />
      </>,
    );
    const [a, b, outside] = values.slice(-3);
    expect(a).toBe(b);
    expect(outside).not.toBe(a);
    expect(native.invoke).toHaveBeenCalledTimes(2); // the provider's load and the private one's
  });
});
