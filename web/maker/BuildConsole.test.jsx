// @vitest-environment happy-dom
import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { CONSOLE_VALUES, PANEL_LABELS } from "../keycaps/characterDocument.js";
import { BuildConsole } from "./BuildConsole.jsx";
import { createAssetVersions, flattenConfiguration, plainLine, settingLines } from "./consoleLines.js";

globalThis.IS_REACT_ACT_ENVIRONMENT = true;

const lines = (before, after, labels, values) => {
  const versions = createAssetVersions();
  return settingLines(flattenConfiguration(before, versions), flattenConfiguration(after, versions), labels, values);
};

describe("the build console's settings lines", () => {
  it.each([
    ["a body shape", { charm: { dang: "om" } }, { charm: { dang: "tron" } }, "Cập nhật Hình đế: Tròn"],
    ["a hole shape", { charm: { lo: { hinh: "tron" } } }, { charm: { lo: { hinh: "giot" } } }, "Cập nhật charm.lo.hinh: Giọt nước"],
    ["the letter mode", { mode: "noi" }, { mode: "kham" }, "Cập nhật Kiểu chữ: Chữ khảm"],
    ["a switch", { charm: { upMat: false } }, { charm: { upMat: true } }, "Cập nhật charm.upMat: Bật"],
    ["a number", { size: 8 }, { size: 12.5 }, "Cập nhật Cỡ chữ: 12.5"],
    ["a word without a label", { charm: { dang: "om" } }, { charm: { dang: "la" } }, "Cập nhật Hình đế: la"],
  ])("name %s by the label the form shows", (_, before, after, line) => {
    expect(lines(before, after, PANEL_LABELS, CONSOLE_VALUES)).toEqual([line]);
  });

  it.each([
    ["a fixed label by the last segment", { a: { baseColor: "#000000" } }, { a: { baseColor: "#ffffff" } }, ["Cập nhật Màu nền: #ffffff"]],
    ["a text studio option by its label", { nguonFont: "kem-san" }, { nguonFont: "google" }, ["Cập nhật Nguồn phông: Kho phông Việt — Google Fonts"]],
    ["a Maker catalog field", { k: 4 }, { k: 6 }, ["Cập nhật Số màu (số filament): 6"]],
    ["an emptied choice", { text: "A" }, { text: "" }, ["Cập nhật Nội dung chữ: Tự động / chưa chọn"]],
    ["a long text", { text: "a" }, { text: "x".repeat(160) }, ["Cập nhật Nội dung chữ: Đã cập nhật dữ liệu"]],
    ["a list", { layers: [1] }, { layers: [1, 2] }, ["Cập nhật layers: Đã cập nhật dữ liệu"]],
    ["a new upload", { svgData: "<svg/>" }, { svgData: "<svg id='2'/>" }, ["Cập nhật Hình SVG: Đã cập nhật dữ liệu"]],
    ["an upload removed", { fontData: "AAAA" }, { fontData: "" }, ["Cập nhật Font riêng: Tự động / chưa chọn"]],
    ["credentials in any letter case", { apiToken: "a", Password: "b", mySECRET: "c" }, { apiToken: "x", Password: "y", mySECRET: "z" }, []],
    ["nothing changed", { a: { b: 1 } }, { a: { b: 1 } }, []],
  ])("%s", (_, before, after, expected) => {
    expect(lines(before, after)).toEqual(expected);
  });
});

describe("a log line with emoji", () => {
  it.each([
    ["Font không hỗ trợ ký tự: 😀 中 🚀", "Font không hỗ trợ ký tự: U+1F600 中 U+1F680"],
    ["Cập nhật Bộ ký tự: A❤️B", "Cập nhật Bộ ký tự: A❤️B"],
    ["Cập nhật Bộ ký tự: A👍️", "Cập nhật Bộ ký tự: AU+1F44D"],
    ["Dựng mô hình hoàn tất", "Dựng mô hình hoàn tất"],
  ])("%s", (line, shown) => {
    expect(plainLine(line)).toBe(shown);
  });
});

describe("the build console panel", () => {
  let host, root;
  const show = (props) => act(async () => root.render(<BuildConsole revision={1} configuration={{}} {...props} />));
  const wait = (ms) => act(async () => vi.advanceTimersByTimeAsync(ms));
  const shown = () => [...host.querySelectorAll(".build-console li")].map((li) => [li.dataset.level, li.textContent]);

  beforeEach(() => {
    vi.useFakeTimers();
    host = document.createElement("div");
    root = createRoot(host);
  });
  afterEach(async () => {
    await act(async () => root.unmount());
    vi.useRealTimers();
  });

  it("logs changed settings 400 ms after the last change, with the newest values", async () => {
    await show({ configuration: { size: 10, text: "A", accessToken: "s1" } });
    await show({ configuration: { size: 12, text: "A", accessToken: "s2" } });
    await wait(300);
    await show({ configuration: { size: 14, text: "B", accessToken: "s3" } });
    await wait(399);
    expect(shown()).toHaveLength(1);
    await wait(1);
    expect(shown()).toEqual([
      ["INFO", "Sẵn sàng. Chỉnh thông số để cập nhật mô hình."],
      ["INFO", "Cập nhật Kích thước cạnh dài: 14"],
      ["INFO", "Cập nhật Nội dung chữ: B"],
    ]);
    expect(host.textContent).not.toMatch(/Token|s[123]/);
  });

  // A select builds 50 ms after its change, well inside the console's pause: the change still
  // comes first in the log, once, and the build's lines after it.
  it("writes a change before the lines of the build it caused", async () => {
    const job = { jobId: "j1", status: "succeeded", measurements: { rong: 20, cao: 10, day: 3 } };
    await show({ configuration: { mode: "noi" } });
    await show({ configuration: { mode: "kham" } });
    await wait(50);
    await show({ configuration: { mode: "kham" }, busy: true });
    await wait(100);
    await show({ configuration: { mode: "kham" }, job });
    await wait(1000);
    expect(shown().slice(1)).toEqual([
      ["INFO", "Cập nhật Kiểu dựng: kham"],
      ["INFO", "Đang dựng mô hình…"],
      ["DONE", "Dựng mô hình hoàn tất"],
      ["INFO", "Kích thước: 20.0 × 10.0 × 3.0 mm"],
    ]);
  });

  it("logs each replacement of a picture, though its value is never shown", async () => {
    await show({ configuration: { svgData: "<svg a/>" } });
    for (const svg of ["<svg b/>", "<svg c/>"]) {
      await show({ configuration: { svgData: svg } });
      await wait(400);
    }
    expect(shown().slice(1)).toEqual([
      ["INFO", "Cập nhật Hình SVG: Đã cập nhật dữ liệu"],
      ["INFO", "Cập nhật Hình SVG: Đã cập nhật dữ liệu"],
    ]);
  });

  it("logs a job's state, size, context, warnings and failure in order, and announces the failure", async () => {
    await show({ busy: true });
    await show({ job: { status: "succeeded", jobId: "j", measurements: { rong: 42.04, cao: 30, day: 3.6 }, warnings: ["Mỏng"] }, context: "Bản in 1" });
    await show({ job: { status: "failed", jobId: "k", error: "Hỏng" } });
    expect(shown().slice(1)).toEqual([
      ["INFO", "Đang dựng mô hình…"],
      ["DONE", "Dựng mô hình hoàn tất"],
      ["INFO", "Kích thước: 42.0 × 30.0 × 3.6 mm"],
      ["INFO", "Bản in 1"],
      ["WARN", "Mỏng"],
      ["ERROR", "Dựng thất bại"],
      ["ERROR", "Hỏng"],
    ]);
    expect(host.querySelector("[role=alert]").textContent).toBe("Hỏng");
    expect(host.querySelector(".build-console-head").textContent).toBe("Console8 dòng");
    expect(host.querySelector(".build-console li").dataset.n).toBe("01");
  });
});
