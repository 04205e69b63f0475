// @vitest-environment happy-dom
import { act, useState } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import timetableCatalog from "../../data/timetable-catalog.json" with { type: "json" };
import { SettingsForm } from "../keycaps/SettingsForm.jsx";
import { foldForSearch } from "./foldForSearch.js";
import { buildTabs } from "./inspectorTabs.js";
import { ParameterInspector } from "./ParameterInspector.jsx";
import { ClampedNumberInput, TemplateFields } from "./TemplateFields.jsx";

const native = vi.hoisted(() => ({ desktop: false }));
const INSTALLED = { id: `system:${"a".repeat(64)}`, family: "Máy", style: "Regular", label: "Máy Regular" };
vi.mock("../shell/native.js", () => ({
  isDesktop: () => native.desktop,
  invoke: (name) => (native.desktop && name === "list_installed_fonts" ? Promise.resolve([INSTALLED]) : Promise.reject("none")),
}));
globalThis.IS_REACT_ACT_ENVIRONMENT = true;

const SETTINGS = timetableCatalog.defaults;

describe("foldForSearch", () => {
  it.each([
    ["Viền", "vien"],
    ["Đường ngăn", "duong ngan"],
    ["đỘ DÀY", "do day"],
    ["Bảng nền", "bang nen"],
    ["ABC", "abc"],
  ])("%j folds to %j", (text, folded) => expect(foldForSearch(text)).toBe(folded));
});

describe("sorting the controls into tabs", () => {
  const panel = (model, extra = null) => (
    <>
      <p>Chọn sản phẩm</p>
      <details key="chars">
        <summary>Bộ ký tự & font</summary>
        <label>Bộ ký tự</label>
      </details>
      {extra}
      <>
        <details>
          <summary>Màu sắc</summary>
        </details>
        <details />
      </>
    </>
  );
  const names = (children, model) => buildTabs(children, model).tabs.map((t) => [t.id, t.name]);

  it.each([
    ["a product workspace has a general tab first", "keycap",
      [["general", "Nội dung & mẫu"], ["chars", "Bộ ký tự & font"], ["Màu sắc", "Màu sắc"], ["", "Tùy chọn"]]],
    ["the Maker studio names its general tab after the picture", "maker:keychain",
      [["general", "Ảnh & mẫu"], ["chars", "Bộ ký tự & font"], ["Màu sắc", "Màu sắc"], ["", "Tùy chọn"]]],
  ])("%s", (_, model, expected) => expect(names(panel(model), model)).toEqual(expected));

  it("a template page with no general content has no general tab", () => {
    const children = (
      <details>
        <summary>Kích thước</summary>
      </details>
    );
    expect(names(children, "studio")).toEqual([["Kích thước", "Kích thước"]]);
    expect(names(children, "text")[0]).toEqual(["general", "Nội dung & mẫu"]);
  });

  it("finds the workspace's own search label and keeps it out of the tabs", () => {
    const { searchLabel, tabs } = buildTabs([<label key="s">Tìm thông số <input /></label>, <p key="p">x</p>], "text");
    expect(searchLabel).not.toBeNull();
    expect(tabs).toHaveLength(1);
    expect(tabs[0].content).toHaveLength(1);
  });

  it("gives the timetable settings one tab per key, without version, header space, dividers and colours", () => {
    const form = <SettingsForm sectioned value={SETTINGS} onChange={() => {}} />;
    const { tabs } = buildTabs(form, "timetable");
    expect(tabs.slice(1).map((t) => t.name)).toEqual([
      "Bảng nền", "Tiêu đề", "Khung tên", "Nhãn buổi", "Ngày trong tuần", "Ô gắn thẻ", "Buổi học", "Thẻ môn học", "Ngàm gắn",
      "Lỗ treo", "Trang trí",
    ]);
    const bang = tabs.find((t) => t.id === "bang");
    expect(bang.content.filter((c) => c.folded).map((c) => c.folded)).toEqual(["Lề đầu bảng", "Đường ngăn", "Màu thành phần"]);
    const treo = tabs.find((t) => t.id === "treo");
    expect(treo.content.filter((c) => c.folded)).toEqual([]);
  });

  it("a sectioned tab writes its changes back into the whole value", () => {
    const changes = [];
    const { tabs } = buildTabs(<SettingsForm sectioned value={SETTINGS} onChange={(v) => changes.push(v)} />, "timetable");
    const tieuDe = tabs.find((t) => t.id === "tieuDe").content[0];
    tieuDe.props.onChange({ ...SETTINGS.tieuDe, caoChu: 12 });
    const colours = tabs.find((t) => t.id === "tieuDe").content[1].element;
    expect(Object.keys(colours.props.value)).toEqual(["chuTieuDe", "nenTieuDe"]);
    colours.props.onChange({ ...colours.props.value, chuTieuDe: "#000000" });
    expect(changes[0].tieuDe.caoChu).toBe(12);
    expect(changes[0].bang).toBe(SETTINGS.bang);
    expect(changes[1].mau).toEqual({ ...SETTINGS.mau, chuTieuDe: "#000000" });
  });
});

describe("the inspector on the page", () => {
  let host, root;
  const render = (node) => act(async () => root.render(node));
  const $$ = (selector) => [...host.querySelectorAll(selector)];
  const tabNames = () => $$('[role="tab"]').map((t) => t.textContent);
  const activeTab = () => host.querySelector('[role="tab"][aria-selected="true"]').textContent;
  const type = async (input, text) => {
    const setter = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(input), "value").set;
    await act(async () => {
      setter.call(input, text);
      input.dispatchEvent(new Event("input", { bubbles: true }));
    });
  };
  const searchFor = (text) => type(host.querySelector('input[aria-label="Tìm thông số"]'), text);

  beforeEach(() => {
    host = document.createElement("div");
    document.body.append(host);
    root = createRoot(host);
  });
  afterEach(async () => {
    await act(async () => root.unmount());
    host.remove();
  });

  const workspacePanel = (
    <ParameterInspector model="keycap">
      <p>Chung</p>
      <details>
        <summary>Kích thước chữ</summary>
        <label>
          <span>Cỡ chữ</span>
          <input type="number" />
        </label>
      </details>
      <details>
        <summary>Thân</summary>
        <details className="inner">
          <summary>Khung</summary>
          <label>
            <span>Viền</span>
            <input type="number" />
          </label>
        </details>
      </details>
    </ParameterInspector>
  );

  it("a search for a label without diacritics keeps only matching tabs and opens the group around it", async () => {
    await render(workspacePanel);
    expect(tabNames()).toEqual(["Nội dung & mẫu", "Kích thước chữ", "Thân"]);
    expect(activeTab()).toBe("Nội dung & mẫu");
    const inner = host.querySelector("details.inner");
    expect(inner.open).toBe(false);

    await searchFor("vien");
    expect(tabNames()).toEqual(["Thân"]);
    expect(activeTab()).toBe("Thân");
    expect(inner.open).toBe(true);
    expect($$("[data-search-hit]").map((l) => l.textContent)).toEqual(["Viền"]);

    await searchFor("");
    expect(tabNames()).toEqual(["Nội dung & mẫu", "Kích thước chữ", "Thân"]);
    expect(inner.open).toBe(false);
    expect($$("[data-search-hit]")).toEqual([]);
  });

  it("a tab whose name matches counts, and a search with no match says so", async () => {
    await render(workspacePanel);
    await searchFor("kich thuoc");
    expect(tabNames()).toEqual(["Kích thước chữ"]);
    await searchFor("zzz");
    expect(tabNames()).toEqual([]);
    expect(host.querySelector('[role="status"]').textContent).toBe("Không tìm thấy thông số phù hợp với mẫu này.");
  });

  it("moves between tabs with the arrow keys, wrapping, and Home and End", async () => {
    await render(workspacePanel);
    const key = (k) => act(async () => host.querySelector('[role="tab"][aria-selected="true"]').dispatchEvent(new KeyboardEvent("keydown", { key: k, bubbles: true })));
    await key("ArrowUp");
    expect(activeTab()).toBe("Thân");
    expect(document.activeElement.textContent).toBe("Thân");
    await key("ArrowDown");
    expect(activeTab()).toBe("Nội dung & mẫu");
    await key("End");
    expect(activeTab()).toBe("Thân");
    await key("Home");
    expect(activeTab()).toBe("Nội dung & mẫu");
  });

  it("a template configuration keeps only the marked controls and adds the template's groups", async () => {
    const changes = [];
    const configuration = {
      schema: { groups: [{ label: "Kích thước mẫu", fields: [{ path: "characters.size", label: "Cỡ", type: "number", min: 3, max: 40 }] }] },
      document: { characters: { size: 8 } },
      onChange: (path, value) => changes.push([path, value]),
    };
    await render(
      <ParameterInspector model="keycap" configuration={configuration}>
        <details data-config-tool key="chars">
          <summary>Bộ ký tự & font</summary>
        </details>
        <details>
          <summary>Màu sắc</summary>
        </details>
      </ParameterInspector>,
    );
    expect(tabNames()).toEqual(["Nội dung & mẫu", "Bộ ký tự & font", "Kích thước mẫu"]);
    const input = host.querySelector('input[aria-label="Cỡ"]');
    await type(input, "12");
    expect(changes).toEqual([["characters.size", 12]]);
  });
});

describe("ClampedNumberInput", () => {
  let host, root, changes;
  function Harness({ initial }) {
    const [value, setValue] = useState(initial);
    return <ClampedNumberInput field={{ label: "Rộng", min: 10, max: 300 }} value={value} onChange={(v) => (changes.push(v), setValue(v))} />;
  }
  beforeEach(async () => {
    changes = [];
    host = document.createElement("div");
    document.body.append(host);
    root = createRoot(host);
    await act(async () => root.render(<Harness initial={100} />));
  });
  afterEach(async () => {
    await act(async () => root.unmount());
    host.remove();
  });
  const input = () => host.querySelector("input");
  const typeAndLeave = async (text) => {
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
    await act(async () => {
      setter.call(input(), text);
      input().dispatchEvent(new Event("input", { bubbles: true }));
    });
    const whileTyping = [...changes];
    await act(async () => input().dispatchEvent(new FocusEvent("focusout", { bubbles: true })));
    return whileTyping;
  };

  it.each([
    ["a number within the bounds passes at once", "120", [120], [120], "120"],
    ["a number over the bound passes nothing while typing and the bound on leaving", "500", [], [300], "300"],
    ["a number under the bound is raised on leaving", "2", [], [10], "10"],
    ["letters restore the current value", "abc", [], [], "100"],
    ["a blank restores the current value", "", [], [], "100"],
  ])("%s", async (_, text, typing, afterLeaving, shown) => {
    expect(await typeAndLeave(text)).toEqual(typing);
    expect(changes).toEqual(afterLeaving);
    expect(input().value).toBe(shown);
  });
});

describe("a template's font field in the desktop shell", () => {
  let host, root;
  beforeEach(() => {
    native.desktop = true;
    host = document.createElement("div");
    document.body.append(host);
    root = createRoot(host);
  });
  afterEach(async () => {
    await act(async () => root.unmount());
    host.remove();
    native.desktop = false;
  });

  it.each([
    ["with its own options offers only them", [{ value: "Anton", label: "Anton" }], false],
    ["without options offers the catalog's fonts and the machine's", undefined, true],
  ])("%s", async (_, options, installedToo) => {
    const field = { path: "characters.font", label: "Font mẫu", type: "font", options };
    await act(async () => root.render(<TemplateFields fields={[field]} document={{ characters: { font: "Anton" } }} onChange={() => {}} />));
    await act(async () => {});
    const offered = [...host.querySelectorAll("select.font-native-select option")].map((o) => o.value);
    expect(offered).toContain("Anton");
    expect(offered.includes(INSTALLED.id)).toBe(installedToo);
  });
});
