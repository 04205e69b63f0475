// @vitest-environment happy-dom
import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import MakerProfiles from "./MakerProfiles.jsx";
import { PROFILES_KEY } from "./makerProfiles.js";

globalThis.IS_REACT_ACT_ENVIRONMENT = true;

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

function memoryStorage(initial) {
  const data = new Map(initial ? [[PROFILES_KEY, JSON.stringify(initial)]] : []);
  return { getItem: (k) => data.get(k) ?? null, setItem: (k, v) => data.set(k, String(v)), stored: () => JSON.parse(data.get(PROFILES_KEY)) };
}

const button = (text) => [...host.querySelectorAll("button")].find((b) => b.textContent === text);
const heading = () => host.querySelector("h3").textContent;
const alertText = () => host.querySelector('[role="alert"]')?.textContent ?? "";

function show(props) {
  const onApply = vi.fn();
  const exporter = { saveJson: vi.fn(async () => "saved") };
  const storage = props.storage ?? memoryStorage();
  act(() => root.render(<MakerProfiles mode="keychain" values={{ k: 6 }} onApply={onApply} exporter={exporter} {...props} storage={storage} />));
  return { onApply, exporter, storage };
}

async function pick(label, file) {
  const input = host.querySelector(`input[aria-label="${label}"]`);
  Object.defineProperty(input, "files", { value: [file], configurable: true });
  await act(async () => input.dispatchEvent(new Event("change", { bubbles: true })));
  await act(async () => {});
}

const jsonFile = (value, name = "a.json") => new File([JSON.stringify(value)], name, { type: "application/json" });

describe("the profile section", () => {
  it("saves the current design, applies it and removes it, storing each change", () => {
    const { onApply, storage } = show({ text: { s: "An" }, layers: {}, machine: "u1" });
    expect(heading()).toBe("Mẫu của bạn (0)");
    expect(button("Xuất mẫu cấu hình").disabled).toBe(true);
    act(() => button("Lưu cấu hình làm mẫu").click());
    expect(heading()).toBe("Mẫu của bạn (1)");
    expect(storage.stored().profiles[0]).toMatchObject({ name: "Mẫu của tôi", mode: "keychain", machine: "u1", text: { s: "An" } });
    act(() => button("Mẫu của tôi").click());
    const [values, mode, profile] = onApply.mock.calls[0];
    expect([values.k, mode, profile.machine]).toEqual([6, "keychain", "u1"]);
    act(() => host.querySelector('[aria-label="Bỏ mẫu Mẫu của tôi"]').click());
    expect(heading()).toBe("Mẫu của bạn (0)");
    expect(storage.stored().profiles).toEqual([]);
  });

  it("shows a refused save and keeps the list", () => {
    show({ values: { k: 20 } });
    act(() => button("Lưu cấu hình làm mẫu").click());
    expect(alertText()).toBe("Thông số ngoài miền: k");
    expect(heading()).toBe("Mẫu của bạn (0)");
  });

  it("imports a legacy file before the stored profiles and counts only the current mode", async () => {
    const storage = memoryStorage({ profiles: [{ name: "Cũ", mode: "keychain", values: {} }, { name: "Đĩa", mode: "dia", values: {} }] });
    show({ storage });
    expect(heading()).toBe("Mẫu của bạn (1)");
    await pick("Nhập mẫu / hồ sơ Maker cũ", jsonFile({ app: "tesmora", loai: "ho-so-cau-hinh", hoSo: [{ ten: "Mới", mode: "keychain", phan: { thongSo: { a: { k: 3 } } } }] }));
    expect(alertText()).toBe("");
    expect(heading()).toBe("Mẫu của bạn (2)");
    expect(storage.stored().profiles.map((p) => p.name)).toEqual(["Mới", "Cũ", "Đĩa"]);
  });

  it.each([
    ["a file over 2 MB", new File(["x".repeat(2 * 1024 * 1024 + 1)], "big.json"), "Hồ sơ vượt 2 MB"],
    ["a file that is not JSON", new File(["{"], "a.json"), "Gói mẫu không hợp lệ"],
    ["a profile with an unknown value", jsonFile({ profiles: [{ name: "x", mode: "keychain", values: { zoom: 1 } }] }), "Thông số không hỗ trợ: zoom"],
  ])("refuses %s", async (_, file, message) => {
    const { storage } = show({ storage: memoryStorage({ profiles: [{ name: "Cũ", mode: "keychain", values: {} }] }) });
    await pick("Nhập mẫu / hồ sơ Maker cũ", file);
    expect(alertText()).toBe(message);
    expect(storage.stored().profiles.map((p) => p.name)).toEqual(["Cũ"]);
  });

  it("exports its own file format", async () => {
    const { exporter } = show({ storage: memoryStorage({ profiles: [{ name: "Cũ", mode: "lego", values: {} }] }) });
    await act(async () => button("Xuất mẫu cấu hình").click());
    const [file, name] = exporter.saveJson.mock.calls[0];
    expect(name).toBe("maker-profiles.json");
    expect(file.schemaVersion).toBe(1);
    expect(file.profiles.map((p) => Object.keys(p).sort())).toEqual([["layers", "machine", "mode", "name", "text", "values"]]);
  });
});
