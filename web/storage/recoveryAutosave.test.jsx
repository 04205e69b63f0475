// @vitest-environment happy-dom
import { act, useState } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ID, makerDocument, manufacturingDocument } from "./testing/documents.js";

globalThis.IS_REACT_ACT_ENVIRONMENT = true;

const store = vi.hoisted(() => ({ saves: [], latest: null, checkpoint: null }));
vi.mock("./designStore.js", async (importOriginal) => ({
  ...(await importOriginal()),
  loadLatestDesign: vi.fn(() => store.latest),
  checkpointDesign: vi.fn((kind, document) => {
    store.saves.push([kind, document]);
    return store.checkpoint ? store.checkpoint(kind, document) : Promise.resolve();
  }),
}));
const { useRecoveryAutosave } = await import("./recoveryAutosave.js");

let host;
let root;
let setDocument;
let applied;

function Workspace({ kind = "maker", initial, enabled = true }) {
  const [document, setDoc] = useState(initial);
  setDocument = setDoc;
  const apply = (next) => {
    applied.push(next);
    setDoc(next);
  };
  const status = useRecoveryAutosave(kind, document, apply, enabled, `${document.id}:${document.revision}`);
  return <p className="status">{status}</p>;
}

const status = () => host.querySelector(".status").textContent;
const settle = () => act(async () => {});
const wait = (ms) => act(async () => vi.advanceTimersByTime(ms));
// The 3 s delay, then the idle wait: a 0 ms timer, which the fake clock runs 1 ms later.
const untilSaved = () => wait(3001);
const edit = (change) => act(async () => setDocument((d) => ({ ...d, revision: d.revision + 1, ...change })));
const mount = (props) => act(async () => root.render(<Workspace initial={makerDocument({ revision: 0 })} {...props} />));

const pageIdle = globalThis.requestIdleCallback;
beforeEach(() => {
  vi.useFakeTimers();
  // Without idle callbacks the autosave waits on a 0 ms timer, which the fake clock drives.
  globalThis.requestIdleCallback = undefined;
  store.saves = [];
  store.latest = Promise.resolve(null);
  store.checkpoint = null;
  applied = [];
  host = document.createElement("div");
  document.body.append(host);
  root = createRoot(host);
});
afterEach(async () => {
  await act(async () => root.unmount());
  host.remove();
  vi.useRealTimers();
  globalThis.requestIdleCallback = pageIdle;
});

describe("the recovery autosave", () => {
  it("saves once, 3 s after the last of two quick changes, with the later document", async () => {
    await mount();
    await edit({ fileName: "một" });
    await wait(1000);
    await edit({ fileName: "hai" });
    await wait(2999);
    expect(store.saves).toHaveLength(0);
    await wait(2);
    expect(store.saves.map(([kind, d]) => [kind, d.fileName, d.revision])).toEqual([["maker", "hai", 2]]);
    expect(status()).toBe("Đã lưu bản phục hồi trên máy");
    await wait(10000);
    expect(store.saves).toHaveLength(1);
  });

  it("restores the newest stored design and saves it again 3 s later", async () => {
    store.latest = Promise.resolve(makerDocument({ revision: 8, fileName: "Đã lưu" }));
    await mount();
    expect(applied.map((d) => d.fileName)).toEqual(["Đã lưu"]);
    expect(status()).toBe("Đã phục hồi thiết kế trên máy");
    await untilSaved();
    expect(store.saves.map(([, d]) => d.revision)).toEqual([8]);
  });

  it("does not overwrite a document edited before the stored design arrived", async () => {
    let arrive;
    store.latest = new Promise((resolve) => (arrive = resolve));
    await mount();
    await edit({ fileName: "mới sửa" });
    await act(async () => arrive(makerDocument({ revision: 8 })));
    expect(applied).toEqual([]);
    expect(status()).toBe("");
    await untilSaved();
    expect(store.saves.map(([, d]) => d.fileName)).toEqual(["mới sửa"]);
  });

  it.each([
    ["a native rejection", () => Promise.reject({ code: "WRITE_FAILED", message: "x" }), "Chưa lưu bản phục hồi: Lỗi lưu trữ"],
    ["a check failure", () => Promise.reject(new Error("Thiết kế Maker không hợp lệ")), "Chưa lưu bản phục hồi: Thiết kế Maker không hợp lệ"],
  ])("reports %s in its status and tries again after the next change", async (_, failure, message) => {
    store.checkpoint = failure;
    await mount();
    await untilSaved();
    expect(status()).toBe(message);
    store.checkpoint = null;
    await edit({});
    await untilSaved();
    expect(status()).toBe("Đã lưu bản phục hồi trên máy");
  });

  it("saves nothing while disabled, and a closed workspace drops its pending save", async () => {
    await mount({ enabled: false });
    await wait(5000);
    expect(store.saves).toHaveLength(0);
    await act(async () => root.render(<Workspace initial={makerDocument()} enabled />));
    await wait(2000);
    await act(async () => root.unmount());
    await wait(5000);
    expect(store.saves).toHaveLength(0);
    root = createRoot(host);
    await mount();
  });

  it("waits for an idle moment where the page offers one", async () => {
    const idle = [];
    globalThis.requestIdleCallback = vi.fn((callback, options) => idle.push([callback, options]));
    globalThis.cancelIdleCallback = vi.fn();
    try {
      await mount();
      await wait(3000);
      expect(idle.map(([, options]) => options)).toEqual([{ timeout: 2000 }]);
      expect(store.saves).toHaveLength(0);
      await act(async () => idle[0][0]());
      expect(store.saves).toHaveLength(1);
    } finally {
      globalThis.cancelIdleCallback = undefined;
    }
  });

  it("keeps the saves of one workspace in order, one after another", async () => {
    let release;
    store.checkpoint = () => new Promise((resolve) => (release = resolve));
    await mount();
    await untilSaved();
    await edit({ fileName: "hai" });
    await untilSaved();
    expect(store.saves).toHaveLength(1);
    await act(async () => release());
    expect(store.saves.map(([, d]) => d.fileName)).toEqual(["Mèo", "hai"]);
  });
});

describe("designs handed over by the library", () => {
  const announce = (detail) => act(async () => window.dispatchEvent(new CustomEvent("kvr:open-design", { detail })));

  it("are checked and applied by the workspace of their kind only", async () => {
    await mount();
    await announce({ kind: "manufacturing", document: manufacturingDocument() });
    expect(applied).toEqual([]);
    await announce({ kind: "maker", document: makerDocument({ revision: 12, machine: undefined }) });
    expect(applied).toHaveLength(1);
    expect(applied[0]).toMatchObject({ id: ID, revision: 12, machine: "bambu" });
    expect(status()).toBe("Đã mở thiết kế từ thư viện");
  });

  it("leave the workspace as it was when they fail the check", async () => {
    await mount();
    await announce({ kind: "maker", document: makerDocument({ mode: "lamp" }) });
    expect(applied).toEqual([]);
    expect(status()).toBe("Thiết kế Maker không hợp lệ");
  });
});
