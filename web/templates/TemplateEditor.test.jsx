// @vitest-environment happy-dom
import { strFromU8, unzipSync } from "fflate";
import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { singlePlate3mfEntries } from "../export/threemf-single.js";
import { bankByBin } from "../tools/banks.js";
import { zipLevel5 } from "./scad3mf.js";
import { ProductPage } from "./ProductPage.jsx";
import { TemplateEditor, templateJob } from "./TemplateEditor.jsx";
import { productTemplate, scadTemplate } from "./testing/templates.js";

globalThis.IS_REACT_ACT_ENVIRONMENT = true;

let host, root;
beforeEach(() => {
  host = document.createElement("div");
  document.body.appendChild(host);
  root = createRoot(host);
});
afterEach(async () => {
  await act(async () => root.unmount());
  document.body.innerHTML = "";
});

const tri = () => new Float32Array([0, 0, 0, 1, 0, 0, 0, 1, 0]);
function builtResult(width) {
  const coded = [{ name: "base_color", color: "#010001", triangles: tri(), assembly: "scad" }];
  return {
    parts: [{ name: "base_color", color: "#ff8800", triangles: tri(), assembly: "scad" }],
    measurements: { rong: width, cao: 16, day: 4 },
    bytes: new Uint8Array(84),
    raw3mf: zipLevel5(singlePlate3mfEntries(coded, "SCAD")),
  };
}

const wait = (ms) => act(() => new Promise((r) => setTimeout(r, ms)));
const field = (label) => host.querySelector(`[aria-label="${label}"]`);
const button = (text) => [...host.querySelectorAll("button")].find((b) => b.textContent.trim() === text);
const status = () => host.querySelector("[data-testid=template-status]").textContent;
async function change(input, value) {
  await act(async () => {
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
    setter.call(input, value);
    input.dispatchEvent(new Event("input", { bubbles: true }));
    input.dispatchEvent(new Event("change", { bubbles: true }));
  });
}

describe("the SCAD template editor", () => {
  it("builds after a pause, recolours without a build, rebuilds for a new size and exports the recoloured 3MF", async () => {
    const build = vi.fn(async (doc) => builtResult(doc.scad.values.width));
    const exporter = { saveWithLayout: vi.fn(async () => "/saved"), saveJson: vi.fn(async () => "/saved") };
    const changes = [];
    await act(async () => root.render(<TemplateEditor initialDocument={scadTemplate()} embedded build={build} exporter={exporter} onChange={(d) => changes.push(d)} />));
    await wait(450);
    expect(build).toHaveBeenCalledTimes(1);
    expect(status()).toBe("30 × 16 × 4 mm");

    await change(field("Màu đế"), "#123456");
    await wait(450);
    expect(build).toHaveBeenCalledTimes(1);
    expect(changes.at(-1)).toMatchObject({ revision: 1, scad: { values: { base_color: "#123456" } } });

    await act(async () => button("3MF").click());
    await wait(10);
    const [bytes, name] = exporter.saveWithLayout.mock.calls[0];
    expect(name).toBe("Bảng tên SCAD.3mf");
    expect(strFromU8(unzipSync(bytes)["3D/3dmodel.model"])).toContain('displaycolor="#123456FF"');

    await change(field("Chiều rộng"), "45");
    await wait(450);
    expect(build).toHaveBeenCalledTimes(2);
    expect(status()).toBe("45 × 16 × 4 mm");

    await act(async () => button("Quay lại").click());
    await wait(450);
    expect(changes.at(-1).scad.values.width).toBe(30);
    expect(build).toHaveBeenCalledTimes(2); // the earlier size is still cached
  });

  it("tells the status panel of each built revision and of the fields changed, by their labels", async () => {
    const build = vi.fn(async (doc) => builtResult(doc.scad.values.width));
    await act(async () => root.render(<TemplateEditor initialDocument={scadTemplate()} embedded build={build} />));
    await wait(450);
    await change(field("Chiều rộng"), "45");
    await wait(450);
    const [ready, ...lines] = [...host.querySelectorAll(".build-console li")].map((li) => li.textContent);
    expect(ready).toBe("Sẵn sàng. Chỉnh thông số để cập nhật mô hình.");
    expect(lines.slice(0, 3)).toEqual(["Đang dựng mô hình…", "Dựng mô hình hoàn tất", "Kích thước: 30.0 × 16.0 × 4.0 mm"]);
    // The changed field is listed once the editing pauses, which may fall before or after the build ends.
    expect(lines.slice(3).sort()).toEqual(
      ["Cập nhật Chiều rộng: 45", "Đang dựng mô hình…", "Dựng mô hình hoàn tất", "Kích thước: 45.0 × 16.0 × 4.0 mm"].sort(),
    );
    expect(lines[lines.lastIndexOf("Dựng mô hình hoàn tất") + 1]).toBe("Kích thước: 45.0 × 16.0 × 4.0 mm");
    expect(host.querySelector(".build-console").dataset.revision).toBe("1");
  });

  it.each([
    ["current", true, 3],
    ["stale", false, 2],
  ])("reports a %s result under its revision", (_, current, revision) => {
    expect(templateJob({ id: "d1", revision: 3 }, { measurements: { rong: 1, cao: 2, day: 3 } }, current)).toEqual({
      jobId: "d1", projectId: "d1", revision, status: "succeeded", formats: ["stl", "3mf"], measurements: { rong: 1, cao: 2, day: 3 },
    });
    expect(templateJob({ id: "d1", revision: 0 }, { measurements: {} }, false).revision).toBe(0);
    expect(templateJob({ id: "d1", revision: 3 }, null, true)).toBeNull();
  });

  it("shows a build error and keeps the document", async () => {
    const build = vi.fn(async () => {
      throw new Error("Mẫu vượt thời gian dựng 60 giây.");
    });
    await act(async () => root.render(<TemplateEditor initialDocument={scadTemplate()} embedded build={build} />));
    await wait(450);
    expect(host.querySelector(".template-editor__stage > .kv-alert").textContent).toBe("Mẫu vượt thời gian dựng 60 giây.");
    expect(button("3MF").disabled).toBe(true);
  });
});

describe("the template form's bank fields", () => {
  const withBanks = () => {
    const doc = scadTemplate({ scad: { values: { width: 30, qrBank: "", bank: "970436", qr2Bank: "" }, defaultValues: { width: 30, qrBank: "", bank: "970436", qr2Bank: "" } } });
    doc.templateConfig.groups = [{ label: "Thanh toán", fields: [
      { label: "Mã ngân hàng QR", path: "scad.values.qrBank", type: "text" },
      { label: "Ngân hàng 1", path: "scad.values.bank", type: "text" },
      { label: "Ngân hàng 2", path: "scad.values.qr2Bank", type: "text" },
      { label: "Chiều rộng", path: "scad.values.width", type: "number", min: 20, max: 80 },
    ] }];
    return doc;
  };

  it("show the tools' bank picker under \"Ngân hàng\" and commit the chosen bank's BIN", async () => {
    const changes = [];
    const build = vi.fn(async () => builtResult(30));
    await act(async () => root.render(<TemplateEditor initialDocument={withBanks()} embedded build={build} onChange={(d) => changes.push(d)} />));
    const rows = [...host.querySelectorAll(".template-field")];
    const bankRows = rows.filter((r) => /Bank$/i.test(r.dataset.path));
    expect(bankRows.map((r) => [r.querySelector("label").textContent, r.querySelector(".bank-button")?.textContent, r.querySelector("input[type=text]")])).toEqual([
      ["Ngân hàng", "Chọn ngân hàng", null],
      ["Ngân hàng", "Vietcombank", null],
      ["Ngân hàng", "Chọn ngân hàng", null],
    ]);
    const picker = bankRows[0].querySelector(".bank-button");
    expect(host.querySelector(`label[for="${picker.id}"]`).textContent).toBe("Ngân hàng");

    await act(async () => picker.click());
    await change(bankRows[0].querySelector('[aria-label="Tìm ngân hàng"]'), "970422");
    await act(async () => bankRows[0].querySelector("[role=option]").click());
    expect(changes.at(-1)).toMatchObject({ revision: 1, scad: { values: { qrBank: "970422", bank: "970436" } } });
    expect(picker.textContent).toBe(bankByBin("970422").shortName);
    expect(rows.find((r) => r.dataset.path === "scad.values.width").querySelector("input[type=number]")).not.toBeNull();
  });
});

describe("a product page's \"Mở thiết kế\"", () => {
  const other = productTemplate();
  other.parameters = { ...other.parameters, kind: "vase" };
  it.each([
    ["a SCAD template", scadTemplate(), "Mẫu thuộc ứng dụng khác."],
    ["a product template of another kind", other, "Mẫu thuộc ứng dụng khác."],
    ["a broken product template of this kind", productTemplate({ name: " " }), "Mẫu tham số không hợp lệ."],
    ["a product template of this kind", productTemplate(), null],
  ])("takes %s as it should", async (_, doc, message) => {
    await act(async () => root.render(<ProductPage kind="keychain" active={false} />));
    const input = host.querySelector("input[type=file]");
    const file = new File([JSON.stringify(doc)], "mau.kvrlume", { type: "application/json" });
    Object.defineProperty(input, "files", { value: [file], configurable: true });
    await act(async () => input.dispatchEvent(new Event("change", { bubbles: true })));
    await wait(20);
    const alert = host.querySelector("[role=alert]");
    if (message) expect(alert?.textContent).toBe(message);
    else expect(host.querySelector("[data-testid=template-editor]")).not.toBeNull();
  });
});
