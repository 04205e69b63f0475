import { describe, expect, it } from "vitest";
import { settingLines } from "./consoleLines.js";
import { makerConsoleVocabulary } from "./makerConsoleLabels.js";

// Each change line names the control the user touched and the choice as the control shows it.
describe("the Maker console's words", () => {
  const layers = { colors: { 0: "#2a9d8f" }, heights: { c1: 2 }, bevels: { c0: { shape: "vat", r: 0.6, seg: 3 } }, baseColor: 1, bgSel: -1 };
  const { labels, values } = makerConsoleVocabulary(layers, { chuPhu: "Dòng phụ mẫu" });
  it.each([
    ["layers.colors.0", '"#2a9d8f"', "Cập nhật Màu tầng 1: #2a9d8f"],
    ["layers.heights.c1", "2", "Cập nhật Độ cao tầng 2: 2"],
    ["layers.bevels.c0.shape", '"vat"', "Cập nhật Bo cạnh tầng 1: Vát"],
    ["layers.baseColor", "1", "Cập nhật Màu đế: Màu 2"],
    ["layers.bgSel", "-1", "Cập nhật Màu loại khỏi nền: Không loại màu"],
    ["text.s", '"Mèo Ú"', "Cập nhật Chữ Maker: Mèo Ú"],
    ["text.side", '"top"', "Cập nhật Vị trí chữ Maker: Phía trên"],
    ["text.size", "9", "Cập nhật Cỡ chữ Maker (mm): 9"],
    ["product", '"lego"', "Cập nhật Loại sản phẩm: Ngàm Lego"],
    ["values.artMode", '"phang"', "Cập nhật Kiểu hoạ tiết: Phẳng 1 mặt — nhiều màu, cùng một mặt phẳng"],
    ["values.chuPhu", '"B"', "Cập nhật Dòng phụ mẫu: B"],
  ])("%s", (path, text, line) => {
    expect(settingLines(new Map(), new Map([[path, text]]), labels, values)).toEqual([line]);
  });
});
