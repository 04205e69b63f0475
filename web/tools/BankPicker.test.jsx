// @vitest-environment happy-dom
import { act, useRef, useState } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, describe, expect, it } from "vitest";
import { useModalDialog } from "../shell/modal.js";
import { BankPicker } from "./BankPicker.jsx";
import { BANKS, BANK_DIRECTORY_DATE, bankButtonText, placeBankList, searchBanks } from "./banks.js";

globalThis.IS_REACT_ACT_ENVIRONMENT = true;

describe("the bank directory", () => {
  it("holds the 61 banks of its dated directory, each with a six-digit BIN of its own", () => {
    expect(BANK_DIRECTORY_DATE).toBe("2026-10-11");
    expect(BANKS).toHaveLength(61);
    expect(new Set(BANKS.map((b) => b.bin)).size).toBe(61);
    expect(BANKS.every((b) => /^\d{6}$/.test(b.bin) && b.code && b.shortName && b.name)).toBe(true);
    expect(BANKS.find((b) => b.bin === "970456")).toEqual({
      bin: "970456", code: "IBK - HCM", shortName: "IBKHCM", name: "Ngân hàng Công nghiệp Hàn Quốc - Chi nhánh TP. Hồ Chí Minh",
    });
  });

  it.each([
    ["ngoai thuong", ["Vietcombank"]],
    ["NGOẠI THƯƠNG", ["Vietcombank"]],
    ["970418", ["BIDV"]],
    ["ibk - hcm", ["IBKHCM"]],
    ["cong nghiep han quoc", ["IBKHCM", "IBKHN"]],
    ["dau tu va phat trien", ["BIDV"]],
    ["no such bank", []],
    ["mb bank", ["MBBank"]],
    ["vietcom bank", ["Vietcombank"]],
    ["VIETCOMBANK", ["Vietcombank"]],
    ["thuong ngoai", ["Vietcombank"]],
    ["vcb", ["Vietcombank"]],
  ])("finds %s", (query, names) => {
    expect(searchBanks(query).map((b) => b.shortName)).toEqual(names);
  });

  it.each([
    ["mb", ["MBBank", "MBV"], "CIMB"],
    ["bidv", ["BIDV"], null],
    ["viet", ["VietABank", "VietBank", "VietCapitalBank", "Vietcombank", "VietinBank", "BaoVietBank"], "Agribank"],
  ])("lists the banks whose short name begins with %j first", (query, first, later) => {
    const names = searchBanks(query).map((b) => b.shortName);
    expect(names.slice(0, first.length)).toEqual(first);
    if (later) expect(names.slice(first.length)).toContain(later);
  });

  it.each([
    ["", "Chọn ngân hàng"],
    ["970436", "Vietcombank"],
    ["970999", "Ngân hàng đã lưu (970999)"],
  ])("names the button for %j", (bin, text) => {
    expect(bankButtonText(bin)).toBe(text);
  });

  it.each([
    ["below when there is room", { left: 10, top: 100, bottom: 136, width: 200 }, { width: 1000, height: 800 }, { left: 10, top: 140, width: 290, height: 340 }],
    ["above when below is short", { left: 10, top: 700, bottom: 736, width: 200 }, { width: 1000, height: 800 }, { left: 10, top: 356, width: 290, height: 340 }],
    ["inside a narrow window", { left: 250, top: 100, bottom: 136, width: 200 }, { width: 300, height: 800 }, { left: 8, top: 140, width: 284, height: 340 }],
    ["at least 100 px tall", { left: 10, top: 40, bottom: 76, width: 200 }, { width: 1000, height: 150 }, { left: 10, top: 42, width: 290, height: 100 }],
  ])("places the list %s", (_, button, viewport, box) => {
    expect(placeBankList(button, viewport)).toEqual(box);
  });
});

describe("the bank picker", () => {
  let root;
  let host;
  afterEach(() => {
    act(() => root?.unmount());
    host?.remove();
  });

  function Harness() {
    const [bin, setBin] = useState("");
    return <BankPicker value={bin} onChange={setBin} />;
  }
  const key = (el, k) => act(() => el.dispatchEvent(new KeyboardEvent("keydown", { key: k, bubbles: true })));
  function type(input, value) {
    const setter = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(input), "value").set;
    setter.call(input, value);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  }

  it("is searched, moved through with the arrow keys and chosen with Enter; Escape closes it", () => {
    host = document.createElement("div");
    document.body.appendChild(host);
    root = createRoot(host);
    act(() => root.render(<Harness />));
    const button = host.querySelector(".bank-button");
    expect(button.textContent).toBe("Chọn ngân hàng");
    act(() => button.click());
    const search = host.querySelector(".bank-popover input");
    expect(search.placeholder).toBe("Tìm tên ngân hàng…");
    act(() => type(search, "kookmin"));
    expect([...host.querySelectorAll("[role=option] strong")].map((s) => s.textContent)).toEqual(["KookminHCM", "KookminHN"]);
    key(search, "ArrowDown");
    key(search, "Enter");
    expect(host.querySelector(".bank-popover")).toBeNull();
    expect(button.textContent).toBe("KookminHN");
    act(() => button.click());
    act(() => type(host.querySelector(".bank-popover input"), "zzz"));
    expect(host.querySelector(".bank-empty").textContent).toBe("Không tìm thấy ngân hàng.");
    key(host.querySelector(".bank-popover input"), "Escape");
    expect(host.querySelector(".bank-popover")).toBeNull();
  });

  it("inside a modal dialog, Escape closes the open list first and the dialog only after", () => {
    host = document.createElement("div");
    document.body.appendChild(host);
    root = createRoot(host);
    let closed = 0;
    function Dialog() {
      const ref = useRef(null);
      const [bin, setBin] = useState("");
      useModalDialog(true, ref, () => closed++);
      return (
        <div ref={ref} tabIndex={-1}>
          <BankPicker value={bin} onChange={setBin} />
        </div>
      );
    }
    act(() => root.render(<Dialog />));
    act(() => host.querySelector(".bank-button").click());
    key(host.querySelector(".bank-popover input"), "Escape");
    expect(host.querySelector(".bank-popover")).toBeNull();
    expect(closed).toBe(0);
    key(host.querySelector(".bank-button"), "Escape");
    expect(closed).toBe(1);
  });
});
