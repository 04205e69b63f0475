// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from "vitest";
import { normaliseProject } from "./projectFile.js";
import { createBrowserProjectStore, createNativeProjectStore } from "./projectStore.js";
import { ID, project } from "./testing/documents.js";

describe("the native project store", () => {
  it("checks projects both ways and passes native answers and rejections through", async () => {
    const calls = [];
    const answers = {
      open_project: project({ name: " Mở " }),
      save_project: { projectId: ID, revision: 4, path: "/tmp/a.kvrproj" },
      recover_projects: [project({ revision: 9 })],
    };
    const store = createNativeProjectStore(async (name, args) => {
      calls.push([name, args]);
      if (name === "checkpoint_project") throw { code: "WRITE_FAILED", message: "Disk full" };
      return answers[name] ?? null;
    });
    expect(store.kind).toBe("native");
    expect((await store.open()).name).toBe("Mở");
    await store.acceptOpened(project({ extra: 1 }));
    expect(calls.at(-1)).toEqual(["accept_open_project", { project: normaliseProject(project()) }]);
    expect(await store.save(project(), false)).toEqual(answers.save_project);
    expect(calls.at(-1)[1].saveAs).toBe(false);
    expect((await store.recover()).map((p) => p.revision)).toEqual([9]);
    await expect(store.checkpoint(project())).rejects.toEqual({ code: "WRITE_FAILED", message: "Disk full" });
    answers.open_project = null;
    expect(await store.open()).toBeNull();
    const before = calls.length;
    await expect(store.save(project({ revision: -1 }), true)).rejects.toMatchObject({ code: "INVALID_PROJECT" });
    expect(calls).toHaveLength(before);
  });
});

// A save-file picker and file handles that keep what is written.
function pickers({ opened } = {}) {
  const written = new Map();
  const handle = (name) => ({
    name,
    getFile: async () => ({ text: async () => opened }),
    createWritable: async () => {
      let text = "";
      return {
        write: async (t) => {
          text += t;
        },
        close: async () => written.set(name, text),
        abort: async () => {},
      };
    },
  });
  let count = 0;
  const win = {
    document,
    showSaveFilePicker: vi.fn(async ({ suggestedName }) => handle(`${++count}-${suggestedName}`)),
    showOpenFilePicker: vi.fn(async () => [handle("opened.kvrproj")]),
  };
  return { win, written };
}

describe("the browser project store", () => {
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it("saves again to the same file without asking, and asks again for save-as", async () => {
    const { win, written } = pickers();
    const store = createBrowserProjectStore(win);
    const first = await store.save(project(), false);
    const second = await store.save(project({ revision: 5 }), false);
    expect(win.showSaveFilePicker).toHaveBeenCalledTimes(1);
    expect(win.showSaveFilePicker.mock.calls[0][0].suggestedName).toBe("Móc khoá.kvrproj");
    expect(second).toEqual({ projectId: ID, revision: 5, path: first.path });
    expect(JSON.parse(written.get(first.path)).revision).toBe(5);
    await store.save(project(), true);
    expect(win.showSaveFilePicker).toHaveBeenCalledTimes(2);
  });

  it("uses an opened file's handle only once the project has been accepted", async () => {
    const { win } = pickers({ opened: JSON.stringify(project()) });
    const store = createBrowserProjectStore(win);
    const opened = await store.open();
    expect(opened.id).toBe(ID);
    expect((await store.save(opened, false)).path).toBe("1-Móc khoá.kvrproj");
    const other = createBrowserProjectStore(win);
    await other.open();
    await other.acceptOpened(opened);
    expect((await other.save(opened, false)).path).toBe("opened.kvrproj");
  });

  it("answers null when a picker is cancelled and throws other picker failures", async () => {
    const { win } = pickers();
    const store = createBrowserProjectStore(win);
    const abort = Object.assign(new Error("cancelled"), { name: "AbortError" });
    win.showSaveFilePicker.mockRejectedValueOnce(abort);
    win.showOpenFilePicker.mockRejectedValueOnce(abort).mockRejectedValueOnce(new TypeError("broken"));
    expect(await store.save(project(), false)).toBeNull();
    expect(await store.open()).toBeNull();
    await expect(store.open()).rejects.toThrow("broken");
    expect(await store.recover()).toEqual([]);
  });

  it("downloads the file without pickers, and opens through a file input that it removes again", async () => {
    vi.useFakeTimers();
    URL.createObjectURL = vi.fn(() => "blob:project");
    URL.revokeObjectURL = vi.fn();
    const store = createBrowserProjectStore({ document });
    const clicked = vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(() => {});
    const receipt = await store.save(project(), false);
    expect(receipt).toEqual({ projectId: ID, revision: 4, path: "Tải xuống: Móc khoá.kvrproj" });
    expect(clicked).toHaveBeenCalledTimes(1);
    expect(URL.createObjectURL.mock.calls[0][0].type).toBe("application/json;charset=utf-8");
    vi.advanceTimersByTime(999);
    expect(URL.revokeObjectURL).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(URL.revokeObjectURL).toHaveBeenCalledWith("blob:project");

    vi.spyOn(HTMLInputElement.prototype, "click").mockImplementation(() => {});
    const cancelled = store.open();
    const input = document.querySelector('input[type="file"]');
    expect(input.accept).toBe(".kvrproj,application/json");
    input.dispatchEvent(new Event("cancel"));
    expect(await cancelled).toBeNull();
    expect(document.querySelector('input[type="file"]')).toBeNull();

    const chosen = store.open();
    const next = document.querySelector('input[type="file"]');
    Object.defineProperty(next, "files", { value: [{ text: async () => "not json" }] });
    next.dispatchEvent(new Event("change"));
    await expect(chosen).rejects.toMatchObject({ code: "INVALID_PROJECT", message: "File dự án bị hỏng hoặc không phải JSON." });
    expect(document.querySelector('input[type="file"]')).toBeNull();
  });
});
