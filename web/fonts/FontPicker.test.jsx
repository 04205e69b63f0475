// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const native = vi.hoisted(() => ({ desktop: true, invoke: null }));
vi.mock("../shell/native.js", () => ({
  isDesktop: () => native.desktop,
  invoke: (...args) => native.invoke(...args),
}));

globalThis.IS_REACT_ACT_ENVIRONMENT = true;

const hex = (c) => "system:" + c.repeat(64);
const INSTALLED = [
  { id: hex("a"), family: "Noto Sans", style: "Regular", label: "Noto Sans — Regular" },
  { id: hex("b"), family: "Tiếng Việt Đậm", style: "Bold", label: "Tiếng Việt Đậm — Bold" },
];
const BUILT_IN = [
  { value: "BeVietnamProBold", label: "Be Vietnam Pro" },
  { value: "Anton", label: "Anton", previewUrl: "/fonts/previews/vexlor-anton.svg" },
  { value: "Dancing Script", label: "Dancing Script" },
];

// Intersection observers that fire when a test says so.
class FakeObserver {
  static all = [];
  constructor(callback, options) {
    this.callback = callback;
    this.options = options;
    this.targets = [];
    this.disconnected = false;
    FakeObserver.all.push(this);
  }
  observe(target) {
    this.targets.push(target);
  }
  disconnect() {
    this.disconnected = true;
  }
  fire() {
    this.callback(this.targets.map((target) => ({ target, isIntersecting: true })));
  }
}

// Fresh page-wide caches for every test: the module graph is loaded anew, React with it.
let React, act, FontPicker, host, root, shell;
async function load() {
  vi.resetModules();
  ({ act } = await import("react"));
  React = await import("react");
  const { createRoot } = await import("react-dom/client");
  ({ FontPicker } = await import("./FontPicker.jsx"));
  shell = document.createElement("div");
  shell.className = "studio-shell";
  host = document.createElement("div");
  shell.append(host);
  document.body.append(shell);
  root = createRoot(host);
}

// A picker whose value follows its own changes, as a workspace would keep it.
let changes;
async function mount(props = {}) {
  changes = [];
  function Harness() {
    const [value, setValue] = React.useState(props.value ?? "BeVietnamProBold");
    return (
      <FontPicker
        fonts={BUILT_IN}
        {...props}
        value={value}
        onValueChange={(v) => {
          changes.push(v);
          setValue(v);
        }}
      />
    );
  }
  await act(async () => root.render(<Harness />));
  await act(async () => {}); // the installed list settles
}

const $ = (selector) => document.querySelector(selector);
const $$ = (selector) => [...document.querySelectorAll(selector)];
const trigger = () => $(".font-picker-trigger");
const optionLabels = () => $$(".font-sample-option").map((o) => o.getAttribute("aria-label"));
const activeLabel = () => $(".font-option-active")?.getAttribute("aria-label");
const press = (el, key) =>
  act(async () => el.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true })));
const click = (el) => act(async () => el.click());
async function type(text) {
  const field = $(".font-search");
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
  await act(async () => {
    setter.call(field, text);
    field.dispatchEvent(new Event("input", { bubbles: true }));
  });
}

beforeEach(async () => {
  native.desktop = true;
  native.invoke = vi.fn(async (name, args) => {
    if (name === "list_installed_fonts") return INSTALLED;
    if (name === "installed_font_sample") return `<svg id="${args.id}"/>`;
    throw new Error(`unexpected ${name}`);
  });
  FakeObserver.all = [];
  vi.stubGlobal("IntersectionObserver", FakeObserver);
  await load();
});
afterEach(async () => {
  await act(async () => root.unmount());
  shell.remove();
  vi.unstubAllGlobals();
});

describe("what the picker shows", () => {
  it.each([
    ["a built-in font", "Anton", "Anton"],
    ["an installed font", hex("b"), "Tiếng Việt Đậm — Bold"],
    ["a system font no longer installed", hex("c"), "Font không có trên máy này"],
    ["a value of neither kind", "Comic", "Chọn font"],
  ])("labels %s", async (_, value, label) => {
    await mount({ value });
    expect($(".font-picker-label").textContent).toBe(label);
  });

  it("keeps a missing system font as the value, with an option of its own in the native select", async () => {
    await mount({ value: hex("c"), name: "font", "aria-label": "Font bộ ký tự" });
    const select = $("select.font-native-select");
    expect(select.value).toBe(hex("c"));
    expect(select.getAttribute("name")).toBe("font");
    expect(select.getAttribute("aria-hidden")).toBe("true");
    expect(select.tabIndex).toBe(-1);
    expect([...select.querySelectorAll("optgroup")].map((g) => g.label)).toEqual(["Font Varnok", "Font trên máy"]);
    expect([...select.options].map((o) => [o.value, o.textContent])).toEqual([
      ["BeVietnamProBold", "Be Vietnam Pro"],
      ["Anton", "Anton"],
      ["Dancing Script", "Dancing Script"],
      [hex("a"), "Noto Sans — Regular"],
      [hex("b"), "Tiếng Việt Đậm — Bold"],
      [hex("c"), "Font không có trên máy này"],
    ]);
    expect(trigger().getAttribute("aria-label")).toBe("Chọn Font bộ ký tự");
  });

  it("outside the desktop offers only the built-in fonts and never asks the native half", async () => {
    native.desktop = false;
    await mount({ value: hex("a") });
    expect($(".font-picker-label").textContent).toBe("Đang kiểm tra font…");
    expect($$("select optgroup").map((g) => g.label)).toEqual(["Font Varnok"]);
    await click(trigger());
    expect(optionLabels()).toEqual(["Be Vietnam Pro", "Anton", "Dancing Script"]);
    expect(native.invoke).not.toHaveBeenCalled();
  });

  it("shows no installed fonts when the list fails, and asks again in the next picker", async () => {
    native.invoke = vi.fn().mockRejectedValueOnce("Font máy tính không còn khả dụng. Hãy tải lại danh sách font.");
    await mount({ value: hex("a") });
    expect($(".font-picker-label").textContent).toBe("Font không có trên máy này");
    expect($$("select optgroup").length).toBe(1);
    native.invoke.mockResolvedValue(INSTALLED);
    await act(async () => root.render(null));
    await mount({ value: hex("a") });
    expect($(".font-picker-label").textContent).toBe("Noto Sans — Regular");
    expect(native.invoke).toHaveBeenCalledTimes(2);
  });

  it("does not load installed fonts when they are not allowed", async () => {
    await mount({ allowInstalled: false });
    await click(trigger());
    expect(optionLabels()).toEqual(["Be Vietnam Pro", "Anton", "Dancing Script"]);
    expect(native.invoke).not.toHaveBeenCalled();
  });

  it("passes a change of the native select on", async () => {
    await mount();
    const select = $("select.font-native-select");
    await act(async () => {
      select.value = "Anton";
      select.dispatchEvent(new Event("change", { bubbles: true }));
    });
    expect(changes).toEqual(["Anton"]);
  });
});

describe("the list", () => {
  it("opens in the shell with the built-in fonts, then the installed ones, and the search focused", async () => {
    await mount({ value: "Anton" });
    expect(trigger().getAttribute("aria-expanded")).toBe("false");
    expect($(".font-popover")).toBeNull();
    await click(trigger());
    expect(trigger().getAttribute("aria-expanded")).toBe("true");
    expect($(".font-popover").parentElement).toBe(shell);
    expect(document.activeElement).toBe($(".font-search"));
    expect($(".font-search").getAttribute("placeholder")).toBe("Tìm tên font…");
    expect($(".font-sample-list").getAttribute("aria-label")).toBe("Danh sách font");
    expect(optionLabels()).toEqual(["Be Vietnam Pro", "Anton", "Dancing Script", "Noto Sans — Regular", "Tiếng Việt Đậm — Bold"]);
    expect(activeLabel()).toBe("Anton");
    expect($$('[role="option"][aria-selected="true"]').map((o) => o.getAttribute("aria-label"))).toEqual(["Anton"]);
    expect($$(".font-option-mark").map((m) => m.textContent)).toEqual(["Trên máy", "Trên máy"]);
    const previews = $$(".font-sample-option > .font-sample > img.font-sample-image").map((i) => [i.getAttribute("src"), i.alt]);
    expect(previews).toEqual([
      ["/fonts/previews/bevietnamprobold.svg", "Mẫu font Be Vietnam Pro"],
      ["/fonts/previews/vexlor-anton.svg", "Mẫu font Anton"],
      ["/fonts/previews/dancing%20script.svg", "Mẫu font Dancing Script"],
    ]);
    await click(trigger());
    expect($(".font-popover")).toBeNull();
  });

  it("opens in the document body outside the shell", async () => {
    shell.className = "";
    await mount();
    await click(trigger());
    expect($(".font-popover").parentElement).toBe(document.body);
  });

  it("finds labels with diacritics by a search without them, and says when nothing matches", async () => {
    await mount();
    await click(trigger());
    await press($(".font-search"), "ArrowDown");
    await type("tieng viet dam");
    expect(optionLabels()).toEqual(["Tiếng Việt Đậm — Bold"]);
    expect(activeLabel()).toBe("Tiếng Việt Đậm — Bold");
    await type("zzz");
    expect(optionLabels()).toEqual([]);
    expect($('[role="status"]').textContent).toBe("Không tìm thấy font.");
    await click(trigger());
    await click(trigger());
    expect($(".font-search").value).toBe(""); // opening clears the search
  });

  it("moves with the arrow, Home and End keys within the filtered options and chooses with Enter", async () => {
    await mount({ value: "Comic" });
    await press(trigger(), "ArrowDown"); // opens, at the first option when the value is not listed
    const field = $(".font-search");
    expect(activeLabel()).toBe("Be Vietnam Pro");
    await press(field, "ArrowUp");
    expect(activeLabel()).toBe("Be Vietnam Pro");
    await press(field, "End");
    expect(activeLabel()).toBe("Tiếng Việt Đậm — Bold");
    await press(field, "ArrowDown");
    expect(activeLabel()).toBe("Tiếng Việt Đậm — Bold");
    await press(field, "Home");
    await press(field, "ArrowDown");
    expect(activeLabel()).toBe("Anton");
    expect(field.getAttribute("aria-activedescendant")).toBe($(".font-option-active").id);
    await press(field, "Enter");
    expect(changes).toEqual(["Anton"]);
    expect($(".font-popover")).toBeNull();
    expect(document.activeElement).toBe(trigger());
    expect($(".font-picker-label").textContent).toBe("Anton");
  });

  it("chooses a clicked option and closes on Escape or a press outside, not inside", async () => {
    await mount();
    await click(trigger());
    await click($$(".font-sample-option")[3]);
    expect(changes).toEqual([hex("a")]);
    expect($(".font-popover")).toBeNull();

    await click(trigger());
    await press($(".font-search"), "Escape");
    expect($(".font-popover")).toBeNull();
    expect(document.activeElement).toBe(trigger());

    await click(trigger());
    await act(async () => $(".font-search").dispatchEvent(new Event("pointerdown", { bubbles: true })));
    expect($(".font-popover")).not.toBeNull();
    await act(async () => document.body.dispatchEvent(new Event("pointerdown", { bubbles: true })));
    expect($(".font-popover")).toBeNull();
    expect(changes).toEqual([hex("a")]);
  });

  it("is placed by the trigger and the window, again on resize and scroll", async () => {
    await mount();
    let rect = { left: 40, top: 600, width: 200, height: 36, bottom: 636, right: 240 };
    trigger().getBoundingClientRect = () => rect;
    vi.stubGlobal("innerWidth", 1000);
    vi.stubGlobal("innerHeight", 800);
    await click(trigger());
    const style = () => {
      const s = $(".font-popover").style;
      return [s.left, s.top, s.width, s.maxHeight];
    };
    // room below 152, above 588: above, 360 high, at 600 - 360 - 5
    expect(style()).toEqual(["40px", "235px", "270px", "360px"]);
    rect = { left: 40, top: 100, width: 300, height: 36, bottom: 136, right: 340 };
    await act(async () => window.dispatchEvent(new Event("resize")));
    expect(style()).toEqual(["40px", "141px", "300px", "360px"]);
    rect = { left: 900, top: 100, width: 300, height: 36, bottom: 136, right: 1200 };
    await act(async () => $(".font-sample-list").dispatchEvent(new Event("scroll")));
    expect(style()).toEqual(["692px", "141px", "300px", "360px"]);
  });

  it("is disabled with its control", async () => {
    await mount({ disabled: true });
    expect(trigger().disabled).toBe(true);
    expect($("select.font-native-select").disabled).toBe(true);
  });
});

describe("samples of installed fonts", () => {
  const samples = () => $$(".font-sample-option .font-sample").slice(3);

  it("are asked for only when their option comes near the visible list, once per font", async () => {
    await mount();
    await click(trigger());
    expect(samples().map((s) => s.textContent)).toEqual(["Đang tải mẫu chữ…", "Đang tải mẫu chữ…"]);
    expect(native.invoke).toHaveBeenCalledTimes(1);
    const [first] = FakeObserver.all;
    expect(first.options).toEqual({ root: $(".font-sample-list"), rootMargin: "100px" });
    await act(async () => first.fire());
    const image = samples()[0].querySelector("img.font-sample-image");
    expect(image.getAttribute("src")).toBe("data:image/svg+xml;charset=utf-8," + encodeURIComponent(`<svg id="${hex("a")}"/>`));
    expect(image.alt).toBe("Mẫu font Noto Sans — Regular");
    expect(first.disconnected).toBe(true);
    expect(samples()[1].textContent).toBe("Đang tải mẫu chữ…");

    // Shown again: answered from the page's cache.
    await click(trigger());
    await click(trigger());
    await act(async () => FakeObserver.all.at(-2).fire());
    expect(native.invoke.mock.calls.filter(([name]) => name === "installed_font_sample")).toEqual([
      ["installed_font_sample", { id: hex("a") }],
    ]);
  });

  it("keep the loading text after a failure and ask again the next time they are shown", async () => {
    native.invoke = vi.fn(async (name) => (name === "list_installed_fonts" ? INSTALLED : Promise.reject("Mẫu font vượt giới hạn.")));
    await mount();
    await click(trigger());
    await act(async () => FakeObserver.all[0].fire());
    expect(samples()[0].textContent).toBe("Đang tải mẫu chữ…");
    await click(trigger());
    await click(trigger());
    await act(async () => FakeObserver.all.at(-2).fire());
    expect(native.invoke.mock.calls.filter(([name]) => name === "installed_font_sample").length).toBe(2);
  });

  it("load at once where there is no intersection observer", async () => {
    vi.stubGlobal("IntersectionObserver", undefined);
    await mount();
    await click(trigger());
    await act(async () => {});
    expect(samples().map((s) => s.querySelector("img")?.alt)).toEqual([
      "Mẫu font Noto Sans — Regular",
      "Mẫu font Tiếng Việt Đậm — Bold",
    ]);
  });
});
