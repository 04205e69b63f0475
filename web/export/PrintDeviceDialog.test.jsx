// @vitest-environment happy-dom
import { act } from "react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { PRESET_STORAGE_KEY, printerPresets } from "./presets.js";
import { openPrintDeviceDialog } from "./PrintDeviceDialog.jsx";
import { chooseModel, chooseNozzle, chooseVendor, initialChoice, offeredNozzles, typeSearch, canDownload } from "./print-device-state.js";

globalThis.IS_REACT_ACT_ENVIRONMENT = true;
const idOf = (model, nozzle) => printerPresets.find((p) => p.model === model && p.nozzle === nozzle).id;

describe("print-device choices", () => {
  it.each([
    ["nothing remembered", null],
    ["a remembered id that no longer exists", "ffffffffffffffff"],
  ])("open on Bambu Lab A1, 0.4 mm with %s", (_, remembered) => {
    expect(initialChoice(remembered)).toEqual({ vendor: "Bambu Lab", model: "Bambu Lab A1", nozzle: "0.4", search: "" });
  });

  it("open on the remembered preset", () => {
    expect(initialChoice(idOf("Prusa MK4S", "0.6"))).toMatchObject({ vendor: "Prusa", model: "Prusa MK4S", nozzle: "0.6" });
  });

  it.each([
    ["another printer remembered", idOf("Bambu Lab A1", "0.4"), "0.4"],
    ["nothing remembered", null, "0.4"],
    ["a U1 preset remembered", idOf("Snapmaker U1", "0.4+0.6"), "0.4+0.6"],
  ])("open on the printer a file was made for, with %s", (_, remembered, nozzle) => {
    expect(initialChoice(remembered, "Snapmaker U1")).toEqual({ vendor: "Snapmaker", model: "Snapmaker U1", nozzle, search: "" });
  });

  // A timetable names every printer of its machine's bed: a remembered one of them is kept, any
  // other remembered printer gives way to the first of the list.
  it.each([
    ["a 270 mm board with a Bambu printer remembered", ["Snapmaker U1"], idOf("Bambu Lab A1", "0.4"), "Snapmaker U1", "0.4"],
    ["a 256 mm board with the U1 remembered", ["Bambu Lab A1", "Bambu Lab P1S"], idOf("Snapmaker U1", "0.6"), "Bambu Lab A1", "0.4"],
    ["a 256 mm board with a P1S remembered", ["Bambu Lab A1", "Bambu Lab P1S"], idOf("Bambu Lab P1S", "0.6"), "Bambu Lab P1S", "0.6"],
  ])("open on a printer that fits %s", (_, printers, remembered, model, nozzle) => {
    expect(initialChoice(remembered, printers)).toMatchObject({ model, nozzle, search: "" });
  });

  it.each([
    ["keeps the nozzle the new model has", "Bambu Lab", "0.8", "Bambu Lab P1S", "0.8"],
    ["falls back to 0.4 mm from a 0.2 mm A1 to a K1", "Creality", "0.2", "Creality K1", "0.4"],
  ])("choosing a model %s", (_, vendor, nozzle, model, expected) => {
    expect(chooseModel({ vendor, model: "", nozzle, search: "" }, model).nozzle).toBe(expected);
  });

  it("changing the vendor clears the search and takes its first model", () => {
    const s = chooseVendor({ ...initialChoice(null), search: "a1" }, "Elegoo");
    expect(s).toEqual({ vendor: "Elegoo", model: "Elegoo Neptune 4 Max", nozzle: "0.4", search: "" });
  });

  it("typing picks the first matching model, and a miss disables the download", () => {
    const s = typeSearch(initialChoice(null), "MINI");
    expect(s.model).toBe("Bambu Lab A1 mini");
    expect(canDownload(s)).toBe(true);
    const miss = typeSearch(s, "zzz");
    expect(miss.model).toBe("Bambu Lab A1 mini");
    expect(canDownload(miss)).toBe(false);
  });

  it("offers the U1 five nozzles, one of them the mixed set", () => {
    const s = chooseModel(chooseVendor(initialChoice(null), "Snapmaker"), "Snapmaker U1");
    expect(offeredNozzles(s)).toEqual(["0.2", "0.4", "0.4+0.6", "0.6", "0.8"]);
    expect(canDownload(chooseNozzle(s, "0.4+0.6"))).toBe(true);
  });
});

describe("the print-device dialog", () => {
  let opener;
  beforeEach(() => {
    localStorage.clear();
    document.body.innerHTML = '<div id="root"><button id="opener">Xuất</button></div>';
    opener = document.getElementById("opener");
    opener.focus();
  });
  afterEach(() => {
    document.body.innerHTML = "";
  });

  const open = async (name = "mau.3mf") => {
    let answer;
    await act(async () => {
      answer = openPrintDeviceDialog(name);
    });
    return { answer };
  };
  const dialog = () => document.querySelector('[role="dialog"]');
  const button = (text) => [...dialog().querySelectorAll("button")].find((b) => b.textContent.trim() === text);
  const press = async (el) => act(async () => el.click());
  const settle = (p) => act(async () => p);

  it("shows the file, the default preset's software and layer, and makes the page behind it inert", async () => {
    const { answer } = await open("móc khóa.3mf");
    expect(dialog().textContent).toContain("Xuất file để in");
    expect(dialog().textContent).toContain("móc khóa.3mf");
    expect(dialog().textContent).toContain("Phần mềm: Bambu Studio / OrcaSlicer");
    expect(dialog().textContent).toContain("Lớp in mặc định: 0.2 mm · Vật liệu mặc định: PLA");
    expect(document.getElementById("root").hasAttribute("inert")).toBe(true);
    expect(dialog().contains(document.activeElement)).toBe(true);
    await press(button("Hủy"));
    expect(await settle(answer)).toBeNull();
  });

  it("answers the chosen id, remembers it, removes itself and gives the focus back", async () => {
    const { answer } = await open();
    const [vendor] = dialog().querySelectorAll("select");
    await act(async () => {
      vendor.value = "Prusa";
      vendor.dispatchEvent(new Event("change", { bubbles: true }));
    });
    await press(button("Tải file"));
    const id = await settle(answer);
    expect(id).toBe(idOf("Prusa MINI", "0.4"));
    expect(localStorage.getItem(PRESET_STORAGE_KEY)).toBe(id);
    expect(dialog()).toBeNull();
    expect(document.getElementById("root").hasAttribute("inert")).toBe(false);
    expect(document.activeElement).toBe(opener);
  });

  it("says when no model matches and keeps the download off", async () => {
    const { answer } = await open();
    const search = dialog().querySelector('input[type="search"]');
    expect(search.placeholder).toBe("Nhập tên máy…");
    await act(async () => {
      const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
      setter.call(search, "không có");
      search.dispatchEvent(new Event("input", { bubbles: true }));
    });
    expect(dialog().textContent).toContain("Không tìm thấy máy");
    expect(button("Tải file").disabled).toBe(true);
    await act(async () => dialog().dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true })));
    expect(await settle(answer)).toBeNull();
    expect(localStorage.getItem(PRESET_STORAGE_KEY)).toBeNull();
  });

  it("closes with the close button and keeps Tab inside", async () => {
    const { answer } = await open();
    const closer = dialog().querySelector('[aria-label="Đóng cấu hình xuất file"]');
    const last = button("Tải file");
    last.focus();
    await act(async () => dialog().dispatchEvent(new KeyboardEvent("keydown", { key: "Tab", bubbles: true })));
    expect(dialog().contains(document.activeElement)).toBe(true);
    expect(document.activeElement).not.toBe(last);
    await press(closer);
    expect(await settle(answer)).toBeNull();
  });
});
