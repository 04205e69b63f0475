// @vitest-environment happy-dom
import { act } from "react";
import { createRoot } from "react-dom/client";
import { strFromU8, strToU8, unzipSync, zipSync } from "fflate";
import { afterEach, describe, expect, it, vi } from "vitest";
import { checkTemplateDocument } from "../storage/templateDocument.js";
import { U1Page, filamentCount, u1Name } from "./U1Page.jsx";
import { checkExportName } from "../export/export-name.js";
import { captureU1, u1FromTemplate } from "./tool-templates.js";

globalThis.IS_REACT_ACT_ENVIRONMENT = true;

let root;
let host;
afterEach(() => {
  act(() => root?.unmount());
  host?.remove();
});

const MODEL = `<?xml version="1.0" encoding="UTF-8"?>
<model unit="millimeter" xmlns="http://schemas.microsoft.com/3dmanufacturing/core/2015/02"><resources><object id="1" type="model"><mesh>
<vertices><vertex x="0" y="0" z="0"/><vertex x="10" y="0" z="0"/><vertex x="0" y="10" z="0"/></vertices>
<triangles><triangle v1="0" v2="1" v3="2" paint_color="8"/></triangles></mesh></object></resources>
<build><item objectid="1" transform="1 0 0 0 1 0 0 0 1 128 128 0"/></build></model>`;

const project = (colours) =>
  zipSync({
    "3D/3dmodel.model": strToU8(MODEL),
    "Metadata/project_settings.config": strToU8(JSON.stringify({ filament_colour: colours, filament_type: colours.map(() => "PLA"), printable_area: ["0x0", "256x0", "256x256", "0x256"] })),
  });

async function pick(input, name, bytes) {
  Object.defineProperty(input, "files", { value: [new File([bytes], name)], configurable: true });
  await act(async () => input.dispatchEvent(new Event("change", { bubbles: true })));
  await act(() => new Promise((r) => setTimeout(r, 20)));
}

describe("the U1 page", () => {
  it("counts the project's filaments, maps heads to them and saves the converted project", async () => {
    const exporter = { save: vi.fn(async () => "/tmp/x") };
    host = document.createElement("div");
    document.body.appendChild(host);
    root = createRoot(host);
    act(() => root.render(<U1Page exporter={exporter} />));
    const [projectInput, profileInput] = host.querySelectorAll("input[type=file]");
    await pick(projectInput, "vase.3mf", project(["#FF0000", "#00FF00"]));
    expect(host.querySelector(".u1-source").textContent).toBe("vase.3mf · 2 filament");
    const heads = [...host.querySelectorAll("select")].slice(0, 4);
    expect(heads.map((s) => s.value)).toEqual(["0", "1", "1", "1"]);
    expect([...heads[0].options].map((o) => o.textContent)).toEqual(["Filament 1", "Filament 2"]);
    // A step back to the options from before the project keeps the heads within its filaments.
    act(() => [...host.querySelectorAll("button")].find((b) => b.textContent === "Quay lại").click());

    await pick(profileInput, "u1.json", strToU8("[1]"));
    expect(host.querySelector("[role=alert]").textContent).toBe("Profile không hợp lệ");

    // Head 1 takes filament 2 and head 2 filament 1: the painted state 2 becomes head 1.
    for (const [i, v] of [[0, "1"], [1, "0"]]) {
      act(() => {
        heads[i].value = v;
        heads[i].dispatchEvent(new Event("change", { bubbles: true }));
      });
    }
    await act(async () => [...host.querySelectorAll("button")].find((b) => b.textContent === "Chuyển đổi và tải 3MF U1").click());
    const [bytes, name, type, options] = exporter.save.mock.calls[0];
    expect(options).toEqual({ printer: "Snapmaker U1" });
    expect([name, type]).toEqual(["vase-U1.3mf", "application/vnd.ms-package.3dmanufacturing-3dmodel+xml"]);
    const model = strFromU8(unzipSync(bytes)["3D/3dmodel.model"]);
    expect(model).toContain('paint_color="4"');
    expect(model).toContain('transform="1 0 0 0 1 0 0 0 1 135 135 0"');
    expect(JSON.parse(strFromU8(unzipSync(bytes)["Metadata/project_settings.config"])).filament_colour).toEqual(["#00FF00", "#FF0000", "#00FF00", "#00FF00"]);
    expect(host.textContent).toContain("Kết quả chuyển đổi");
    expect(host.textContent).toContain("Đã đặt máy U1, bàn in 270 × 270 mm và 4 đầu in.");
  });

  it.each([
    ["vase.3mf", "vase-U1.3mf"],
    ["Vase.3MF", "Vase-U1.3mf"],
    ["vase", "vase-U1.3mf"],
    // What a file may be called but a saved name may not hold.
    ["a:b\\c\u0007.3mf", "a-b-c--U1.3mf"],
    // 171 bytes of three-byte letters leave room for "-U1.3mf" within 180 bytes.
    [`${"ẩ".repeat(80)}.3mf`, `${"ẩ".repeat(57)}-U1.3mf`],
  ])("saves %j as %j", (source, saved) => {
    expect(checkExportName(u1Name(source))).toBe(saved);
  });

  it("lets a U1 template through only with a project that opens", () => {
    const o = { layerHeight: 0.2, support: "auto", slots: [0, 1, 2, 3] };
    expect(() => checkTemplateDocument("u1", { source: [1, 2], o })).toThrow("File ZIP/3MF không hợp lệ hoặc vượt 100 MB");
    expect(checkTemplateDocument("u1", { source: [...project(["#FFFFFF"])], filename: "a.3mf", count: 1, o }).filename).toBe("a.3mf");
  });

  it("keeps the project and options in a template and opens it within the project's own filaments", () => {
    const options = { layerHeight: "0.16", support: "tree", slots: [1, 0, 1, 1], carrySettings: false, recenter: true, stripGcode: false };
    const bytes = project(["#FF0000", "#00FF00"]);
    const doc = captureU1({ project: { bytes, name: "vase.3mf", count: 2 }, options });
    const checked = checkTemplateDocument("u1", doc);
    const back = u1FromTemplate(checked, null, filamentCount);
    expect(back.options).toEqual(options);
    expect([back.project.name, back.project.count, back.project.bytes]).toEqual(["vase.3mf", 2, bytes]);
    // The count written in a template is not trusted, nor heads beyond the project's filaments.
    const lying = u1FromTemplate({ ...checked, count: 9, o: { ...checked.o, slots: [3, 2, 1, 0] } }, null, filamentCount);
    expect([lying.project.count, lying.options.slots]).toEqual([2, [1, 1, 1, 0]]);
    // Options only: the project already open stays.
    const current = { bytes: new Uint8Array(1), name: "cup.3mf", count: 3 };
    expect(u1FromTemplate({ o: checked.o }, current, filamentCount).project).toBe(current);
    expect(() => checkTemplateDocument("u1", captureU1({ project: null, options: { ...options, layerHeight: "" } }))).toThrow("Thông số U1 không hợp lệ");
  });
});
