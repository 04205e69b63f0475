// @vitest-environment happy-dom
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { checkMakerText } from "../storage/makerDocument.js";
import { TextPrintCheck, glyphLine } from "./TextPrintCheck.jsx";
import { NOZZLE_ERROR, strengthenTextParameters, textPrintWarnings, withBundledFont } from "./textPrintCheck.js";

globalThis.IS_REACT_ACT_ENVIRONMENT = true;

const FONT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../node_modules/@expo-google-fonts/be-vietnam-pro/700Bold/BeVietnamPro_700Bold.ttf");
const codes = (parameters, nozzle) => textPrintWarnings(parameters, nozzle).map((w) => w.code);

describe("text print warnings", () => {
  it.each([
    ["a plain text of the default size", { chu: "Xin chào" }, 0.4, []],
    ["a decomposed accent", { chu: "Xin cha\u0300o" }, 0.4, ["normalize"]],
    ["a hidden character", { s: "A\u200BB" }, 0.4, ["normalize"]],
    ["a blank text", { text: "  " }, 0.4, ["empty"]],
    ["no text at all", {}, 0.4, ["empty"]],
    ["a Maker text of size 3", { s: "A", size: 3 }, 0.4, ["small"]],
    ["caoChu before size", { chu: "A", caoChu: 12, size: 3 }, 0.4, []],
    ["size 8 with a 1.0 nozzle", { chu: "A", h: 8 }, 1.0, ["small"]],
    ["letters apart from the base", { chu: "A", tachRoi: true }, 0.4, ["islands"]],
    ["bridges off", { chu: "A", noiManh: false }, 0.4, ["bridge"]],
    ["a thin bridge", { chu: "A", noiManh: true, beRongCau: 0.7 }, 0.4, ["thin-bridge"]],
    ["a bridge of two nozzles", { chu: "A", noiManh: true, beRongCau: 0.8 }, 0.4, []],
    ["a thin ring wall", { chu: "A", coVong: true, banKinhTai: 3, banKinhLo: 2 }, 0.4, ["ring"]],
    ["every warning in order", { chu: " e\u0301 ", caoChu: 1, tachRoi: true, noiManh: false, coVong: true, banKinhTai: 1, banKinhLo: 1 }, 0.4,
      ["normalize", "small", "islands", "bridge", "ring"]],
  ])("%s", (_name, parameters, nozzle, expected) => {
    expect(codes(parameters, nozzle)).toEqual(expected);
  });

  it.each([1.3, 0.05, NaN, Infinity, "0.4"])("refuses the nozzle %s", (nozzle) => {
    expect(() => textPrintWarnings({ chu: "A" }, nozzle)).toThrow(NOZZLE_ERROR);
  });
});

describe("strengthening", () => {
  it("composes accents, joins the pieces and thickens bridges and ring walls", () => {
    const before = { chu: "Vie\u0323\u0302t", s: 1, noiManh: false, beRongCau: 0.5, tachRoi: true, coVong: true, banKinhTai: 3, banKinhLo: 2.5 };
    expect(strengthenTextParameters(before, 0.4)).toEqual({
      chu: "Việt", s: 1, noiManh: true, beRongCau: 0.8, tachRoi: false, coVong: true, banKinhTai: 2.5 + 1.2000000000000002, banKinhLo: 2.5,
    });
    expect(codes(strengthenTextParameters(before, 0.4))).toEqual([]);
  });

  it("adds no setting the parameters did not have", () => {
    expect(strengthenTextParameters({ s: "A", size: 8 })).toEqual({ s: "A", size: 8 });
  });
});

describe("the bundled font in place of the chosen one", () => {
  it("keeps a Maker text within the Maker's own text options", () => {
    const maker = checkMakerText({ s: "中文", font: "Other" });
    const switched = withBundledFont(maker);
    expect(switched.font).toBe("BeVietnamProBold");
    expect(checkMakerText(switched)).toEqual(switched);
  });

  it("clears a text studio's font source", () => {
    expect(withBundledFont({ chu: "A", font: "X", fontData: "AAAA", nguonFont: "google", googleHo: "Inter", googleTep: "a.ttf" })).toEqual({
      chu: "A", font: "BeVietnamProBold", fontData: "", nguonFont: "kem-san", googleHo: "", googleTep: "",
    });
  });
});

describe("the glyph check", () => {
  it("misses exactly what the font's best character map lacks", () => {
    const text = "Xin chào 中文 😀";
    const script = [
      "import sys",
      "from fontTools.ttLib import TTFont",
      "cmap = TTFont(sys.argv[1]).getBestCmap()",
      "seen = []",
      "for c in sys.argv[2]:",
      "    if not c.isspace() and ord(c) not in cmap and c not in seen: seen.append(c)",
      "print(' '.join(seen))",
    ].join("\n");
    const expected = execFileSync("/usr/bin/python3", ["-c", script, FONT, text], { encoding: "utf8" }).trim();
    expect(expected).not.toBe("");
    expect(glyphLine(readFileSync(FONT), text)).toBe(`Font thiếu ký tự: ${expected}`);
    expect(glyphLine(readFileSync(FONT), "Xin chào")).toBe("Font có các ký tự trong nội dung chính.");
  });
});

describe("the print check panel", () => {
  let host, root;
  const show = (props) => act(async () => root.render(<TextPrintCheck {...props} />));
  const button = (text) => [...host.querySelectorAll("button")].find((b) => b.textContent === text);
  const click = (text) => act(async () => button(text).click());
  const fontFile = () => {
    const bytes = readFileSync(FONT);
    return async () => ({ ok: true, arrayBuffer: async () => bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length) });
  };

  beforeEach(() => {
    host = document.createElement("div");
    root = createRoot(host);
  });
  afterEach(async () => {
    await act(async () => root.unmount());
  });

  it("offers the bundled font when characters are missing, and applies it as a Maker text", async () => {
    const onApply = vi.fn();
    const parameters = checkMakerText({ s: "中", font: "BeVietnamProBold", size: 8 });
    await show({ parameters: { ...parameters, font: "BeVietnamProBold" }, onApply, fetchFont: fontFile() });
    await click("Kiểm tra chữ");
    expect(host.querySelector(".print-check-glyphs").textContent).toBe("Font thiếu ký tự: 中");
    expect(host.textContent).toContain("Không thấy cảnh báo từ thông số.");
    await click("Đổi sang Be Vietnam Pro hỗ trợ tiếng Việt");
    expect(() => checkMakerText(onApply.mock.calls[0][0])).not.toThrow();
  });

  it.each([
    ["a failed fetch", { font: "BeVietnamProBold" }, async () => ({ ok: false }), "Chưa đọc được font."],
    ["a font over 8 MB", { fontData: btoa("a".repeat(3)).repeat(2_796_203) }, null, "Font vượt 8 MB."],
  ])("shows %s as an alert", async (_name, more, fetchFont, message) => {
    await show({ parameters: { chu: "A", ...more }, onApply: vi.fn(), fetchFont });
    await click("Kiểm tra chữ");
    expect(host.querySelector("[role=alert]").textContent).toBe(message);
  });

  it("tells a font it cannot read, and forgets the answer when the parameters change", async () => {
    await show({ parameters: { chu: "A", font: "Roboto" }, onApply: vi.fn() });
    await click("Kiểm tra chữ");
    expect(host.querySelector(".print-check-glyphs").textContent).toBe("Chưa kiểm tra glyph của font này. Bộ dựng sẽ kiểm tra khi dựng.");
    await show({ parameters: { chu: "B", font: "Roboto" }, onApply: vi.fn() });
    expect(host.querySelector(".print-check-glyphs")).toBeNull();
  });

  it("strengthens in one step, and refuses a nozzle out of range", async () => {
    const onApply = vi.fn();
    await show({ parameters: { chu: "e\u0301", noiManh: false }, onApply, onSmooth: vi.fn() });
    await click("Chuẩn hóa & tăng độ chắc");
    expect(onApply).toHaveBeenCalledWith({ chu: "é", noiManh: true });
    const input = host.querySelector("input[type=number]");
    await act(async () => {
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, "1.3");
      input.dispatchEvent(new Event("input", { bubbles: true }));
    });
    await click("Chuẩn hóa & tăng độ chắc");
    expect(host.querySelector("[role=alert]").textContent).toBe(NOZZLE_ERROR);
    expect(onApply).toHaveBeenCalledTimes(1);
    expect(button("Làm mịn đường viền")).toBeTruthy();
  });
});
