// @vitest-environment happy-dom
import { act, useState } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createEditHistory, editGroupOf, useEditHistory } from "./editHistory.js";
import { HistoryButtons } from "./HistoryButtons.jsx";

globalThis.IS_REACT_ACT_ENVIRONMENT = true;

// Drives the history as a workspace does: one record per state, the clock in milliseconds.
function driver() {
  const history = createEditHistory();
  let revision = 0;
  let now = 0;
  history.record("design", 0, "v0", "", now);
  return {
    history,
    edit(value, group = "", after = 100) {
      now += after;
      revision += 1;
      history.record("design", revision, value, group, now);
    },
    undo() {
      const entry = history.step(-1);
      // The workspace applies the value and draws again, which records the restored state.
      history.record("design", entry.revision, entry.value, "", now);
      return entry.value;
    },
    undoAll() {
      const values = [];
      while (history.canUndo) values.push(this.undo());
      return values;
    },
  };
}

describe("the edit history", () => {
  it("merges quick typing into one field into one step, and starts another for another field", () => {
    const d = driver();
    for (const text of ["A", "AB", "ABC", "ABCD", "ABCDE"]) d.edit(text, "text:Tên", 600);
    d.edit("ABCDE!", "text:Ghi chú", 100);
    expect(d.undoAll()).toEqual(["ABCDE", "v0"]);
  });

  it("keeps typing apart that pauses for 700 ms or more, and never merges into the opened state", () => {
    const d = driver();
    d.edit("A", "text:Tên", 10);
    d.edit("AB", "text:Tên", 700);
    expect(d.undoAll()).toEqual(["A", "v0"]);
  });

  it("drops the redo branch on an edit after an undo", () => {
    const d = driver();
    d.edit("v1");
    d.edit("v2");
    expect(d.undo()).toBe("v1");
    expect(d.history.canRedo).toBe(true);
    d.edit("v3");
    expect(d.history.canRedo).toBe(false);
    expect(d.undoAll()).toEqual(["v1", "v0"]);
  });

  it("keeps 20 entries: after 25 saved edits undo is possible 19 times", () => {
    const d = driver();
    for (let i = 1; i <= 25; i += 1) d.edit(`v${i}`);
    const values = d.undoAll();
    expect(values).toHaveLength(19);
    expect(values.at(-1)).toBe("v6");
  });

  it("replaces the value of the same revision and starts afresh for another design", () => {
    const h = createEditHistory();
    h.record("a", 0, "first", "", 0);
    h.record("a", 1, "typed", "", 10);
    h.record("a", 1, "typed more", "", 20);
    expect(h.step(-1).value).toBe("first");
    expect(h.step(1).value).toBe("typed more");
    h.record("b", 7, "other", "", 30);
    expect([h.canUndo, h.canRedo, h.step(-1)]).toEqual([false, false, null]);
  });
});

describe("the history hook and its buttons", () => {
  let host;
  let root;
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ["Date"] });
    host = document.createElement("div");
    document.body.append(host);
    root = createRoot(host);
  });
  afterEach(async () => {
    await act(async () => root.unmount());
    host.remove();
    vi.useRealTimers();
  });

  function Workspace({ busy }) {
    const [state, setState] = useState({ revision: 0, text: "" });
    const history = useEditHistory("design", state.revision, state.text, (text) => setState((s) => ({ revision: s.revision + 1, text })));
    return (
      <>
        <input aria-label="Tên" value={state.text} onChange={(e) => setState((s) => ({ revision: s.revision + 1, text: e.target.value }))} />
        <output>{state.text}</output>
        <HistoryButtons history={history} busy={busy} />
      </>
    );
  }
  const button = (text) => [...host.querySelectorAll("button")].find((b) => b.textContent === text);
  const type = async (text) => {
    const input = host.querySelector("input");
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
    await act(async () => {
      setter.call(input, text);
      input.dispatchEvent(new Event("input", { bubbles: true }));
    });
  };

  it("undoes and redoes through the workspace's apply, with the buttons following", async () => {
    await act(async () => root.render(<Workspace />));
    expect(host.querySelector('[role="group"]').getAttribute("aria-label")).toBe("Lịch sử chỉnh sửa");
    expect([button("Quay lại").disabled, button("Tiến tới").disabled]).toEqual([true, true]);
    await type("a");
    vi.advanceTimersByTime(1000);
    await type("ab");
    expect(button("Quay lại").disabled).toBe(false);
    await act(async () => button("Quay lại").click());
    expect(host.querySelector("output").textContent).toBe("a");
    expect(button("Tiến tới").disabled).toBe(false);
    await act(async () => button("Tiến tới").click());
    expect(host.querySelector("output").textContent).toBe("ab");
    expect(button("Tiến tới").disabled).toBe(true);
    await act(async () => root.render(<Workspace busy />));
    expect(button("Quay lại").disabled).toBe(true);
  });
});

describe("the edit group of a form element", () => {
  const make = (html) => {
    const box = document.createElement("div");
    box.innerHTML = html;
    return box.querySelector("[data-edit]");
  };
  it.each([
    ['<input data-edit aria-label="Cỡ chữ" type="number">', "value:Cỡ chữ"],
    ['<label> Tên <svg></svg><button>x</button><input data-edit type="text"><select><option>a</option></select></label>', "text:Tên"],
    ['<label><input data-edit name="ghiChu"></label>', "text:ghiChu"],
    ['<textarea data-edit name="moTa"></textarea>', "text:moTa"],
    ['<input data-edit type="checkbox" aria-label="Bật">', ""],
    ['<select data-edit aria-label="Kiểu"></select>', ""],
  ])("%s gives %j", (html, group) => {
    expect(editGroupOf(make(html))).toBe(group);
  });
});
