// @vitest-environment happy-dom
import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import timetableCatalog from "../../data/timetable-catalog.json" with { type: "json" };
import { CHARACTER_DEFAULTS } from "../storage/manufacturingDocument.js";
import { SettingsForm } from "./SettingsForm.jsx";
import { arrayEntries, numberFromInput, objectFields } from "./settingsModel.js";

vi.mock("../shell/native.js", () => ({ isDesktop: () => false, invoke: () => Promise.reject("none") }));
globalThis.IS_REACT_ACT_ENVIRONMENT = true;

const SETTINGS = timetableCatalog.defaults;
const labels = (value, path) => objectFields(value, path).map((f) => f.label);
const deepFreeze = (v) => {
  if (typeof v === "object" && v !== null) {
    Object.values(v).forEach(deepFreeze);
    Object.freeze(v);
  }
  return v;
};

describe("fields of an object: order, labels and omissions", () => {
  it.each([
    ["a session keeps its listed key first, the rest in stored order, and no code", SETTINGS.buoi[0], "buoi.0", ["Số tiết", "Tên", "Bật"]],
    ["a sticker placement shows only its placement numbers", { ma: "star", x: 1, y: 2, xoay: 0, tyLe: 100 }, "sticker.ds.0",
      ["Dịch X (mm)", "Dịch Y (mm)", "Góc xoay (độ)", "Tỷ lệ (%)"]],
    ["a charm hole without a slot has no slot direction, and no diameter", CHARACTER_DEFAULTS.charm.lo, "charm.lo",
      ["Dáng lỗ", "Góc lỗ (độ)", "Lệch lỗ ngang (mm)", "Lệch lỗ theo chiều cao (mm)", "Chiều dài slot (mm)", "Vát miệng lỗ (mm)"]],
    ["a charm hole with a slot shows the slot direction after the slot", { ...CHARACTER_DEFAULTS.charm.lo, slot: 2 }, "charm.lo",
      ["Dáng lỗ", "Góc lỗ (độ)", "Lệch lỗ ngang (mm)", "Lệch lỗ theo chiều cao (mm)", "Chiều dài slot (mm)", "Hướng slot", "Vát miệng lỗ (mm)"]],
    ["the charm body in its own order, path labels first, shape and height left out",
      { dang: "om", cao: 3, le: 1.6, han: 0.8, boGoc: 2, day: 8, upMat: false, R: 0 }, "charm",
      ["Lật mặt chữ xuống bàn in", "Độ dày thân Charm (mm)", "Bo góc thân Charm (mm)", "Viền quanh chữ (mm)", "Nối mảnh rời (mm)", "Bán kính thân (mm, 0 = tự động)"]],
    ["the title with its listed keys first and a path label for its text", SETTINGS.tieuDe, "tieuDe",
      ["Bật", "Nội dung tiêu đề", "Font chữ", "Chiều cao chữ", "Độ nổi chữ", "Độ chìm", "Kiểu", "Khe hở", "Dịch ngang (mm)", "Dịch dọc (mm)", "Cho chữ tràn ra ngoài", "Nền"]],
    ["the whole settings: stored order, no version", SETTINGS, "",
      ["Bảng nền", "Khoảng đầu bảng", "Tiêu đề", "Khung tên", "Nhãn buổi", "Ngày trong tuần", "Ô gắn thẻ", "Buổi học", "Thẻ môn học", "Ngàm gắn", "Lỗ treo", "Trang trí", "Đường ngăn", "Màu sắc"]],
    ["an unknown key shows as itself", { zz: 1 }, "", ["zz"]],
  ])("%s", (_, value, path, expected) => {
    expect(labels(value, path)).toEqual(expected);
  });

  it.each([
    ["a boolean", SETTINGS.tieuDe, "tieuDe", "bat", { kind: "checkbox" }],
    ["a font key, whatever its word list", SETTINGS.tieuDe, "tieuDe", "font", { kind: "font" }],
    ["a word list with its option labels and an unlabelled word as itself", SETTINGS.ngay, "ngay", "kieu",
      { kind: "select", numeric: false, options: [{ value: "en", label: "Tiếng Anh" }, { value: "vi", label: "Tiếng Việt" }, { value: "tu-go", label: "tu-go" }] }],
    ["a word list over a number stores numbers", SETTINGS.ngam.lego, "ngam.lego", "soNut",
      { kind: "select", numeric: true, options: [{ value: "1", label: "1" }, { value: "2", label: "2" }] }],
    ["a colour", SETTINGS.mau, "mau", "nen", { kind: "color" }],
    ["a number with the rules' limits", SETTINGS.ngan, "ngan", "khoang", { kind: "number", min: expect.any(Number), max: 40, step: expect.anything() }],
    ["a number with the charm limits", CHARACTER_DEFAULTS.charm.lo, "charm.lo", "goc", { kind: "number", min: -360, max: 360, step: 1 }],
    ["a number without limits", { vong: 4 }, "xyz", "vong", { kind: "number", min: 0, step: "any" }],
    ["a nested object", SETTINGS.tieuDe, "tieuDe", "nen", { kind: "section", label: "Nền" }],
    ["text", SETTINGS.tieuDe, "tieuDe", "chu", { kind: "text" }],
  ])("input for %s", (_, value, path, key, expected) => {
    const field = objectFields(value, path).find((f) => f.key === key);
    expect(field).toMatchObject(expected);
  });
});

describe("entries of a list", () => {
  it.each([
    ["session colours", SETTINGS.mau.buoi, "mau.buoi", ["Màu buổi 1", "Màu buổi 2", "Màu buổi 3"], "color"],
    ["typed day names", SETTINGS.ngay.tuGo, "ngay.tuGo", ["Mục 1", "Mục 2", "Mục 3", "Mục 4", "Mục 5", "Mục 6", "Mục 7"], "text"],
    ["sessions", SETTINGS.buoi, "buoi", ["Buổi học 1", "Buổi học 2", "Buổi học 3"], "section"],
  ])("%s", (_, list, path, expected, kind) => {
    const entries = arrayEntries(list, path);
    expect(entries.map((e) => e.label)).toEqual(expected);
    expect(new Set(entries.map((e) => e.kind))).toEqual(new Set([kind]));
  });

  it("only subjects and sticker placements can be removed", () => {
    expect(arrayEntries([{ ten: "A", so: 1 }], "monHoc.ds")[0].removable).toBe(true);
    expect(arrayEntries([{ x: 0 }], "sticker.ds")[0].removable).toBe(true);
    expect(arrayEntries(SETTINGS.buoi, "buoi")[0].removable).toBe(false);
  });

  it.each([["", 0], ["500", 500], ["-1.5", -1.5], ["0.25", 0.25]])("a number input reading %j stores %j", (text, n) => {
    expect(numberFromInput(text)).toBe(n);
  });
});

describe("the form on the page", () => {
  let host, root, changes;
  const render = async (value, path = "") => {
    changes = [];
    await act(async () => root.render(<SettingsForm value={deepFreeze(value)} path={path} onChange={(v) => changes.push(v)} />));
  };
  const fieldNamed = (label) =>
    [...host.querySelectorAll("label.settings-field")].find((l) => l.querySelector("span").textContent === label);
  const type = async (input, text) => {
    const setter = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(input), "value").set;
    await act(async () => {
      setter.call(input, text);
      input.dispatchEvent(new Event("input", { bubbles: true }));
    });
  };

  beforeEach(() => {
    host = document.createElement("div");
    document.body.append(host);
    root = createRoot(host);
  });
  afterEach(async () => {
    await act(async () => root.unmount());
    host.remove();
  });

  it("stores a number outside its limits as typed, in a copy of the frozen value", async () => {
    const settings = structuredClone(SETTINGS);
    await render(settings);
    const input = fieldNamed("Khoảng cách").querySelector("input");
    expect(input.max).toBe("40");
    await type(input, "500");
    expect(changes).toHaveLength(1);
    expect(changes[0].ngan.khoang).toBe(500);
    expect(settings.ngan.khoang).toBe(SETTINGS.ngan.khoang);
    expect(changes[0].bang).toBe(settings.bang); // untouched branches are shared, not copied
  });

  it("keeps an emptied number field empty while it stores 0, so a typed 5 reads 5", async () => {
    // The form is controlled by its caller: each change comes back as the new value.
    let value = deepFreeze({ le: 1.6 });
    const update = async () => act(async () => root.render(<SettingsForm value={value} path="charm" onChange={(v) => { changes.push(v); value = v; }} />));
    changes = [];
    await update();
    const input = fieldNamed("Viền quanh chữ (mm)").querySelector("input");
    await type(input, "");
    await update();
    expect(changes.at(-1).le).toBe(0);
    expect(input.value).toBe("");
    await type(input, "5");
    await update();
    expect(changes.at(-1).le).toBe(5);
    expect(input.value).toBe("5");
    await act(async () => input.dispatchEvent(new Event("blur", { bubbles: false })));
    expect(input.value).toBe("5");
  });

  it("marks a field with a problem and says what it must hold", async () => {
    await act(async () => root.render(<SettingsForm value={{ le: 12 }} path="charm" problems={{ "charm.le": "cần từ 0 đến 10" }} onChange={() => {}} />));
    const field = fieldNamed("Viền quanh chữ (mm)");
    expect(field.querySelector("input").getAttribute("aria-invalid")).toBe("true");
    expect(field.querySelector("[role=alert]").textContent).toBe("cần từ 0 đến 10");
  });

  it("stores the chosen word of a numeric list as a number", async () => {
    await render(structuredClone(SETTINGS.ngam), "ngam");
    const select = fieldNamed("Số nút").querySelector("select");
    expect([...select.options].map((o) => o.textContent)).toEqual(["1", "2"]);
    select.value = "1";
    await act(async () => select.dispatchEvent(new Event("change", { bubbles: true })));
    expect(changes.at(-1).lego.soNut).toBe(1);
  });

  it("removes and appends subjects without touching the input", async () => {
    const monHoc = structuredClone(SETTINGS.monHoc);
    await render(monHoc, "monHoc");
    const buttons = () => [...host.querySelectorAll("button")];
    const removes = buttons().filter((b) => b.textContent === "Xóa mục");
    expect(removes).toHaveLength(monHoc.ds.length);
    await act(async () => removes[0].click());
    expect(changes.at(-1).ds.map((s) => s.ten)).toEqual(monHoc.ds.slice(1).map((s) => s.ten));
    await act(async () => buttons().find((b) => b.textContent === "Thêm môn học").click());
    expect(changes.at(-1).ds.at(-1)).toEqual({ ten: "Môn mới", so: 1 });
    expect(monHoc.ds).toHaveLength(SETTINGS.monHoc.ds.length);
  });

  it("shows a primitive root as one text input labelled by its path", async () => {
    await render("abc", "ngay.tuGo.0");
    const input = host.querySelector("input");
    expect(input.getAttribute("aria-label")).toBe("ngay.tuGo.0");
    await type(input, "Thứ hai");
    expect(changes).toEqual(["Thứ hai"]);
  });
});
