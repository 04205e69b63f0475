// @vitest-environment happy-dom
import { execFileSync, spawnSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { strFromU8, strToU8, unzipSync, zipSync } from "fflate";
import { afterAll, describe, expect, it } from "vitest";
import { scenes } from "./fixture-scenes.js";
import { groupParts } from "./grouping.js";
import { multiPlate3mfEntries } from "./threemf-multi.js";
import { remapPaintTree } from "./paint-tree.js";
import { zipCheck } from "./zip-check.js";
import { convertToU1, U1_DEFAULTS } from "./u1-convert.js";

const swap12 = (s) => [0, 2, 1, 3, 4][s];

describe("paint tree remapping", () => {
  it.each([
    ["a leaf", "4", swap12, "8"],
    ["a split node keeps its shape", "841", swap12, "481"],
    ["an extended leaf re-encoded short", "1C", (s) => (s === 4 ? 1 : s), "4"],
    ["a short leaf encoded extended", "4", () => 4, "1C"],
    ["unchanged data as given", "0c842", (s) => s, "0c842"],
    ["empty data", "", swap12, ""],
  ])("maps %s", (_, input, mapping, expected) => {
    expect(remapPaintTree(input, mapping)).toBe(expected);
  });

  it.each([
    ["a non-hex digit", "4G", "Dữ liệu tô màu từng mặt không hợp lệ"],
    ["a missing child", "1", "Cây tô màu từng mặt bị cắt"],
    ["a bad split edge", "D", "Cạnh chia vùng tô không hợp lệ"],
    ["a state above 32", "0FFC", "Filament tô màu vượt giới hạn 32"],
    ["digits left over", "44", "Cây tô màu từng mặt có dữ liệu thừa"],
  ])("refuses %s", (_, input, message) => {
    expect(() => remapPaintTree(input, (s) => s)).toThrow(message);
  });

  it("refuses a state with no U1 head", () => {
    expect(() => remapPaintTree("4", () => 5)).toThrow("Filament vùng tô chưa gán vào đầu U1");
  });
});

describe("ZIP check", () => {
  const good = zipSync({ "3D/a.model": strToU8("x") });
  const withName = (name) => zipSync({ [name]: strToU8("x") });
  it.each([
    ["a too short file", new Uint8Array(10), "File ZIP/3MF không hợp lệ hoặc vượt 100 MB"],
    ["no directory", new Uint8Array(100), "Không tìm thấy ZIP directory"],
    ["a parent segment", withName("a/../../b"), "Đường dẫn ZIP không an toàn"],
    ["a drive letter", withName("C:x"), "Đường dẫn ZIP không an toàn"],
    ["an absolute path", withName("/etc/x"), "Đường dẫn ZIP không an toàn"],
  ])("refuses %s", (_, bytes, message) => {
    expect(() => zipCheck(bytes)).toThrow(message);
  });

  it("refuses an encrypted entry and accepts a plain one", () => {
    expect(() => zipCheck(good)).not.toThrow();
    const bad = good.slice();
    const dir = new DataView(bad.buffer).getUint32(bad.length - 22 + 16, true);
    bad[dir + 8] |= 1;
    expect(() => zipCheck(bad)).toThrow("ZIP mã hóa hoặc phương thức nén không hỗ trợ");
  });
});

// A two-colour project in the slicer's own form, on a 256 mm bed, with painted faces.
function project({ segmentation = false } = {}) {
  const entries = multiPlate3mfEntries(groupParts(scenes.multiPart.parts), "u1");
  let painted = 0;
  entries["3D/3dmodel.model"] = entries["3D/3dmodel.model"]
    .replace(/<triangle ([^>]*)\/>/g, (tag, attrs) => (painted++ % 2 ? `<triangle ${attrs} paint_color="8"/>` : `<triangle ${attrs} paint_color="4"/>`))
    .replace("<model ", segmentation ? '<model xmlns:s="x" s:segmentation="1" ' : "<model ");
  entries["Metadata/project_settings.config"] = JSON.stringify({
    filament_type: ["PLA", "PETG"], filament_colour: ["#2563EB", "#FACC15"], nozzle_temperature: ["220", "250"],
    printable_area: ["0x0", "256x0", "256x256", "0x256"], enable_support: "1", support_type: "tree(auto)",
  });
  entries["Metadata/plate_1.gcode"] = "G1";
  entries["Metadata/plate_1.json"] = "{}";
  const files = Object.fromEntries(Object.entries(entries).map(([k, v]) => [k, strToU8(v)]));
  return zipSync(files);
}
const options = (over = {}) => ({ ...U1_DEFAULTS, slots: [0, 1, 0, 1], ...over });

describe("U1 conversion", () => {
  it("sets the U1 bed, printer model and heads, and carries per-slot settings", () => {
    const { bytes, config, log } = convertToU1(project(), options());
    expect(config).toMatchObject({
      printer_model: "Snapmaker U1",
      printable_area: ["0x0", "270x0", "270x270", "0x270"],
      filament_type: ["PLA", "PETG", "PLA", "PETG"],
      filament_settings_id: ["Generic PLA", "Generic PETG", "Generic PLA", "Generic PETG"],
      nozzle_temperature: ["220", "250", "220", "250"],
      layer_height: "0.2",
      enable_support: "1",
      support_type: "tree(auto)",
    });
    const files = unzipSync(bytes);
    expect(JSON.parse(strFromU8(files["Metadata/project_settings.config"]))).toEqual(config);
    expect(files).not.toHaveProperty("Metadata/plate_1.gcode");
    expect(files).not.toHaveProperty("Metadata/plate_1.json");
    expect(log).toContain("Dịch tâm bàn in 7 / 7 mm.");
    expect(log).toContain("Đã gỡ 2 file slice; cần slice lại trên Snapmaker Orca.");
    expect(log.at(-1)).toMatch(/^Chưa nhập profile máy chuẩn/);
  });

  it("swaps paint states 1 and 2 for slots 1, 0, 2, 3", () => {
    const { bytes, log } = convertToU1(project(), options({ slots: [1, 0, 2, 3] }));
    const model = strFromU8(unzipSync(bytes)["3D/3dmodel.model"]);
    const states = [...model.matchAll(/paint_color="(\w+)"/g)].map((m) => m[1]);
    expect(states.slice(0, 2)).toEqual(["8", "4"]);
    expect(log).toContain(`Đã ánh xạ ${states.length} vùng tô màu, giữ cây chia tam giác và vị trí vùng tô.`);
  });

  it.each([
    ["a segmentation attribute with a changed mapping", project({ segmentation: true }), options({ slots: [1, 0, 2, 3] }),
      "Định dạng segmentation chưa được xác định; chưa thể đổi mapping an toàn."],
    ["a used filament with no head", project(), options({ slots: [0, 0, 0, 0] }), "Filament 2 đang được dùng nhưng chưa gán vào đầu U1"],
    ["a layer height out of range", project(), options({ layerHeight: 0.5 }), "Thông số U1 không hợp lệ"],
    ["three slots", project(), options({ slots: [0, 1, 2] }), "Thông số U1 không hợp lệ"],
    ["a project without a model", zipSync({ "a.txt": strToU8("x") }), options(), "Thiếu mô hình 3MF, hãy chọn project chưa slice"],
  ])("refuses %s", (_, bytes, opts, message) => {
    expect(() => convertToU1(bytes, opts)).toThrow(message);
  });

  const prusa = spawnSync("sh", ["-c", "command -v prusa-slicer"]).status === 0;
  it.skipIf(!prusa)("keeps the facet count, in PrusaSlicer", () => {
    const dir = mkdtempSync(path.join(tmpdir(), "varnok-u1-"));
    afterAll(() => rmSync(dir, { recursive: true, force: true }));
    const facets = (name, bytes) => {
      const file = path.join(dir, name);
      writeFileSync(file, bytes);
      const out = execFileSync("prusa-slicer", ["--info", file], { encoding: "utf8", timeout: 60_000, stdio: ["ignore", "pipe", "ignore"] });
      return [...out.matchAll(/^number_of_facets = +(\d+)/gm)].reduce((sum, m) => sum + Number(m[1]), 0);
    };
    expect(facets("source.3mf", project())).toBe(36);
    expect(facets("u1.3mf", convertToU1(project(), options()).bytes)).toBe(36);
  });
});
