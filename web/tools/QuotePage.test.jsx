// @vitest-environment happy-dom
import "fake-indexeddb/auto";
import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ToolWorkspace } from "./ToolWorkspace.jsx";
import { KEYS } from "./quote-store.js";

globalThis.IS_REACT_ACT_ENVIRONMENT = true;

function memoryStorage(entries = {}, full = false) {
  const data = new Map(Object.entries(entries).map(([k, v]) => [k, JSON.stringify(v)]));
  return {
    data,
    getItem: (k) => data.get(k) ?? null,
    setItem: (k, v) => {
      if (full) throw new Error("quota");
      data.set(k, v);
    },
  };
}

let root;
let host;
afterEach(() => {
  act(() => root?.unmount());
  host?.remove();
});

function render(props) {
  host = document.createElement("div");
  document.body.appendChild(host);
  root = createRoot(host);
  act(() => root.render(<ToolWorkspace tool="quote" {...props} />));
  return host;
}

const panel = (el, n) => el.querySelectorAll("[role=tabpanel]")[n];
const field = (scope, label) => [...scope.querySelectorAll("label")].find((l) => l.querySelector("span")?.textContent === label).querySelector("input, select");
const button = (scope, text) => [...scope.querySelectorAll("button")].find((b) => b.textContent === text);
function type(input, value) {
  const setter = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(input), "value").set;
  setter.call(input, value);
  input.dispatchEvent(new Event("input", { bubbles: true }));
}
// Waits for the state a step needs (a QR picture drawn, the template store answered), however
// busy the machine is: a fixed pause would fail on a slow one.
async function until(check, timeout = 60_000) {
  const end = Date.now() + timeout;
  for (;;) {
    // Each short pause inside act lets React commit what the awaited work has set meanwhile.
    await act(() => new Promise((r) => setTimeout(r, 10)));
    try {
      return check();
    } catch (error) {
      if (Date.now() > end) throw error;
    }
  }
}
const bankField = (scope) => [...scope.querySelectorAll(".tool-field")].find((f) => f.querySelector(":scope > span")?.textContent === "Mã BIN ngân hàng");
function chooseBank(scope, query) {
  act(() => bankField(scope).querySelector(".bank-button").click());
  act(() => type(bankField(scope).querySelector(".bank-popover input"), query));
  act(() => bankField(scope).querySelector(".bank-popover input").dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true })));
}

describe("the quote page", () => {
  it("opens on the legacy formula with its defaults and refuses 60 minutes on the sheet", () => {
    const el = render({ storage: memoryStorage() });
    const legacy = panel(el, 0);
    expect(el.querySelector("[aria-selected=true]").textContent).toBe("Công thức bản cũ");
    expect(legacy.querySelector(".quote-total").textContent).toMatch(/Giá khách hàng391\.000/);
    act(() => type(field(legacy, "Phút in"), "60"));
    expect(legacy.querySelector(".quote-invalid p").textContent).toBe("Kiểm tra thông số; số phút từ 0 đến 59.");
    expect(legacy.querySelector(".quote-problems").textContent).toBe("“Phút in” cần từ 0 đến 59.");
  });

  it.each([
    ["a weight beyond the limit", "Khối lượng in (g)", "99999999999", "“Khối lượng in (g)” cần từ 0 đến 10.000.000.000."],
    ["negative hours", "Giờ in", "-1", "“Giờ in” cần từ 0 đến 10.000.000.000."],
    ["an empty price", "Đơn giá nhựa / kg", "", "“Đơn giá nhựa / kg” chưa có số."],
  ])("names the one legacy field at fault for %s and marks it", (_, label, text, message) => {
    const legacy = panel(render({ storage: memoryStorage() }), 0);
    act(() => type(field(legacy, label), text));
    expect([...legacy.querySelectorAll(".quote-problems li")].map((l) => l.textContent)).toEqual([message]);
    expect([...legacy.querySelectorAll("[aria-invalid=true]")]).toEqual([field(legacy, label)]);
  });

  it("lists every cost line of the custom sheet, so the lines add up to the total cost", () => {
    const custom = panel(render({ storage: memoryStorage() }), 1);
    act(() => type(field(custom, "Chi phí khác (đ)"), "400"));
    const rows = Object.fromEntries([...custom.querySelectorAll(".quote-sheet tr")].map((r) => [r.querySelector("th").textContent, r.querySelector("td").textContent]));
    const dong = (text) => Number(text.replace(/\D/g, ""));
    const lines = ["Chi phí nhựa", "Điện năng", "Khấu hao máy", "Công hoàn thiện", "Chi phí khác"].map((k) => dong(rows[k]));
    expect(lines).toEqual([22000, 600, 10000, 10000, 400]);
    expect(lines.reduce((a, b) => a + b)).toBe(dong(rows["Tổng chi phí"]));
  });

  it("draws the shop's QR code, drops it when the content changes, and saves history and file", async () => {
    const storage = memoryStorage({ [KEYS.shop]: { name: "Xưởng Lan", bin: "970436", account: "0123456789" } });
    const exporter = { saveJson: vi.fn(async () => "/tmp/x") };
    const el = render({ storage, exporter });
    const legacy = panel(el, 0);
    expect(legacy.querySelector(".bank-button").textContent).toBe("Vietcombank");
    await act(async () => button(legacy, "QR thanh toán báo giá").click());
    await until(() => expect(legacy.querySelector(".quote-qr")?.getAttribute("src")).toMatch(/^data:image\/png;base64,/));
    expect(legacy.querySelector(".quote-qr").getAttribute("src")).toMatch(/^data:image\/png;base64,/);
    act(() => type(field(legacy, "Nội dung"), "Móc khóa"));
    expect(legacy.querySelector(".quote-qr")).toBeNull();

    act(() => type(field(legacy, "Khách hàng"), "Chị Lan"));
    await act(async () => button(legacy, "Lưu vào lịch sử và xuất file").click());
    const [file, name] = exporter.saveJson.mock.calls[0];
    expect(name).toBe("bao-gia-cu.kvrquote");
    expect(file).toMatchObject({ schemaVersion: 1, customer: "Chị Lan", note: "Móc khóa", result: { customerTotal: 391000 } });
    const [entry] = JSON.parse(storage.data.get(KEYS.history));
    expect(entry).toMatchObject({ customer: "Chị Lan", note: "Móc khóa", input: file.input });
    expect(legacy.textContent).toContain("Lịch sử báo giá (1)");
  });

  it("says so when web storage refuses to keep the data", () => {
    const el = render({ storage: memoryStorage({}, true) });
    expect(panel(el, 0).querySelector("[role=alert]").textContent).toBe("Chưa lưu được dữ liệu trên máy. Hãy xuất file sao lưu.");
  });

  it("undoes a typed value with the edit history", () => {
    const el = render({ storage: memoryStorage() });
    const legacy = panel(el, 0);
    act(() => type(field(legacy, "Giờ in"), "3"));
    act(() => button(legacy, "Quay lại").click());
    expect(field(legacy, "Giờ in").value).toBe("10");
    act(() => button(legacy, "Tiến tới").click());
    expect(field(legacy, "Giờ in").value).toBe("3");
  });

  it("copies an in-stock material's price into the price per kilogram", () => {
    const materials = [{ id: "m1", name: "PETG", brand: "Hãng A", pricePerKg: 250000, category: "PETG", color: "Đen" }];
    const el = render({ storage: memoryStorage({ [KEYS.materials]: materials }) });
    const legacy = panel(el, 0);
    const select = field(legacy, "Vật liệu trong kho");
    expect([...select.options].map((o) => o.textContent)).toEqual(["Nhập đơn giá trực tiếp", "PETG · Hãng A · PETG · Đen"]);
    act(() => {
      select.value = "m1";
      select.dispatchEvent(new Event("change", { bubbles: true }));
    });
    expect(field(legacy, "Đơn giá nhựa / kg").value).toBe("250000");
    const price = field(legacy, "Giá / kg");
    act(() => type(price, "260000"));
    expect(field(legacy, "Đơn giá nhựa / kg").value).toBe("260000");
    // Out of stock it is no longer the chosen one: its price stays its own.
    act(() => [...legacy.querySelectorAll("label")].find((l) => l.textContent === "Còn hàng").querySelector("input").click());
    expect(select.value).toBe("");
    act(() => type(price, "270000"));
    expect(field(legacy, "Đơn giá nhựa / kg").value).toBe("260000");
  });

  // A stored list past the limit fails its check when read back and would be dropped whole.
  it("stops adding materials at the 2000 a stored list may hold", () => {
    const materials = Array.from({ length: 1999 }, (_, i) => ({ id: `m${i}`, name: "PLA", pricePerKg: 1 }));
    const storage = memoryStorage({ [KEYS.materials]: materials });
    const legacy = panel(render({ storage }), 0);
    act(() => button(legacy, "Thêm vật liệu").click());
    expect(JSON.parse(storage.data.get(KEYS.materials))).toHaveLength(2000);
    expect(button(legacy, "Thêm vật liệu").disabled).toBe(true);
  });

  it("computes the custom quote and asks for a BIN and an account before drawing its QR code", async () => {
    const storage = memoryStorage();
    const exporter = { saveJson: vi.fn(async () => "/tmp/x") };
    const el = render({ storage, exporter });
    const custom = panel(el, 1);
    expect(custom.querySelector(".quote-total").textContent).toMatch(/Tổng thanh toán55\.380/);
    await act(async () => button(custom, "Tạo QR chuyển khoản").click());
    expect(custom.querySelector("[role=alert]").textContent).toBe("BIN, tài khoản hoặc số tiền không hợp lệ");
    chooseBank(custom, "mb bank");
    expect(bankField(custom).querySelector(".bank-button").textContent).toBe("MBBank");
    act(() => type(field(custom, "Số tài khoản"), "1234"));
    await act(async () => button(custom, "Tạo QR chuyển khoản").click());
    await until(() => expect(custom.querySelector(".quote-qr")).not.toBeNull());
    expect(custom.querySelector(".quote-qr")).not.toBeNull();
    expect([...custom.querySelectorAll(".quote-qr-caption > *")].map((c) => c.textContent.replace(/\s/g, " "))).toEqual(["MBBank", "STK 1234", "55.380 ₫"]);
    act(() => type(field(custom, "Số sản phẩm trong mẻ"), "0"));
    expect(custom.querySelector(".quote-invalid p").textContent).toBe("Hãy nhập số hợp lệ, số lượng tối thiểu 1.");
    expect(custom.querySelector(".quote-problems").textContent).toBe("“Số sản phẩm trong mẻ” cần là số nguyên từ 1.");
    expect(field(custom, "Số sản phẩm trong mẻ").getAttribute("aria-invalid")).toBe("true");
    act(() => type(field(custom, "Số sản phẩm trong mẻ"), "2"));
    expect(JSON.parse(storage.data.get(KEYS.custom)).quantity).toBe(2);
    await act(async () => button(custom, "Lưu báo giá").click());
    expect(exporter.saveJson.mock.calls[0][1]).toBe("bao-gia.kvrquote");
    expect(exporter.saveJson.mock.calls[0][0]).toMatchObject({ schemaVersion: 1, product: "Móc khóa in 3D", result: { total: 55380, unitPrice: 27690 } });
  });
});

describe("the quote tools' template library", () => {
  // The maker's service cannot be reached here: only the user's own templates are listed.
  beforeEach(() => vi.stubGlobal("fetch", vi.fn(async () => Promise.reject(new TypeError("offline")))));
  afterEach(() => vi.unstubAllGlobals());

  const library = (scope) => scope.querySelector("[data-testid=template-library]");
  async function saveAsTemplate(scope, name) {
    await act(async () => button(scope, "Kho mẫu").click());
    await until(() => expect(idle(scope)).toBe(true));
    await act(async () => button(library(scope), "Lưu thiết kế thành mẫu").click());
    act(() => type(library(scope).querySelector('input[placeholder="Ví dụ: Móc khóa tên hai màu"]'), name));
    await act(async () => library(scope).querySelector("form").requestSubmit());
    await until(() => expect(idle(scope)).toBe(true));
  }
  // The library has answered: nothing in it is busy or still loading.
  const idle = (scope) => {
    const shown = library(scope);
    return shown !== null && !shown.querySelector("button[disabled]") && !shown.textContent.includes("Đang tải");
  };
  const card = (scope, name) => [...library(scope).querySelectorAll(".template-card__open")].find((b) => b.querySelector(".template-card__name").textContent === name);

  it("saves the custom quote as a template under its own app and opens it again, one undo away", async () => {
    const el = render({ storage: memoryStorage() });
    const custom = panel(el, 1);
    act(() => type(field(custom, "Khách hàng"), "Chị Lan"));
    act(() => type(field(custom, "Số sản phẩm trong mẻ"), "2"));
    chooseBank(custom, "970422");
    await saveAsTemplate(custom, "Mẻ hai cái");
    expect(library(custom).textContent).toContain("Mẫu của tôi (1)");
    await act(async () => button(library(custom), "Đóng").click());

    act(() => type(field(custom, "Khách hàng"), "Anh Minh"));
    act(() => type(field(custom, "Số sản phẩm trong mẻ"), "5"));
    // The other formula keeps its own templates.
    await act(async () => button(panel(el, 0), "Kho mẫu").click());
    await until(() => expect(idle(panel(el, 0))).toBe(true));
    await act(async () => [...library(panel(el, 0)).querySelectorAll("[role=tab]")][1].click());
    expect(library(panel(el, 0)).textContent).toContain("Chưa có mẫu riêng.");
    await act(async () => button(library(panel(el, 0)), "Đóng").click());

    await act(async () => button(custom, "Kho mẫu").click());
    await until(() => expect(idle(custom)).toBe(true));
    await act(async () => [...library(custom).querySelectorAll("[role=tab]")][1].click());
    await act(async () => card(custom, "Mẻ hai cái").click());
    await until(() => expect(library(custom)).toBeNull());
    expect(library(custom)).toBeNull();
    expect([field(custom, "Khách hàng").value, field(custom, "Số sản phẩm trong mẻ").value, bankField(custom).querySelector(".bank-button").textContent]).toEqual(["Chị Lan", "2", "MBBank"]);
    expect(custom.querySelector(".quote-total").textContent).toMatch(/Tổng thanh toán55\.380/);
    act(() => button(custom, "Quay lại").click());
    expect([field(custom, "Khách hàng").value, field(custom, "Số sản phẩm trong mẻ").value]).toEqual(["Anh Minh", "5"]);
  });

  it("refuses to save a legacy quote that does not compute, and a saved one brings its shop back", async () => {
    const storage = memoryStorage({ [KEYS.shop]: { name: "Xưởng Lan", bin: "970436", account: "0123456789" } });
    const el = render({ storage });
    const legacy = panel(el, 0);
    act(() => type(field(legacy, "Phút in"), "60"));
    await saveAsTemplate(legacy, "Sai");
    expect(library(legacy).querySelector("[role=alert]").textContent).toBe("Số phút phải nhỏ hơn 60");
    await act(async () => button(library(legacy), "Đóng").click());

    act(() => type(field(legacy, "Phút in"), "30"));
    act(() => type(field(legacy, "Nội dung"), "Bảng tên"));
    await saveAsTemplate(legacy, "Bảng tên cửa hàng");
    await act(async () => button(library(legacy), "Đóng").click());
    act(() => type(field(legacy, "Tên cửa hàng"), "Tiệm khác"));
    act(() => type(field(legacy, "Phút in"), "5"));

    await act(async () => button(legacy, "Kho mẫu").click());
    await until(() => expect(idle(legacy)).toBe(true));
    await act(async () => [...library(legacy).querySelectorAll("[role=tab]")][1].click());
    await act(async () => card(legacy, "Bảng tên cửa hàng").click());
    await until(() => expect(library(legacy)).toBeNull());
    expect([field(legacy, "Phút in").value, field(legacy, "Nội dung").value, field(legacy, "Tên cửa hàng").value]).toEqual(["30", "Bảng tên", "Xưởng Lan"]);
    expect(JSON.parse(storage.data.get(KEYS.shop)).name).toBe("Xưởng Lan");
  });
});
