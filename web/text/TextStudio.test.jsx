// @vitest-environment happy-dom
// The text studio with the native bridge, the stores and the viewer standing in, on the clock of
// the page's timers: when it builds, what undo merges, and which answers it drops or refuses.
import { strFromU8, unzipSync } from "fflate";
import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { bridge, resetStudioMocks, saved } from "../testing/studioMocks.jsx";

vi.mock("../shell/native.js", async () =>
  (await import("../testing/studioMocks.jsx")).nativeStandIn({ pending: { build_local_text: "builds", export_local_text: "exports" } }),
);
vi.mock("../storage/designStore.js", async (original) => (await import("../testing/studioMocks.jsx")).designStoreStandIn(original));
vi.mock("../export/pipeline.js", async () => (await import("../testing/studioMocks.jsx")).pipelineStandIn());
vi.mock("../export/Viewer.jsx", async () => (await import("../testing/studioMocks.jsx")).viewerStandIn());
vi.mock("../fonts/FontPicker.jsx", async () => (await import("../testing/studioMocks.jsx")).fontPickerStandIn());

globalThis.IS_REACT_ACT_ENVIRONMENT = true;
globalThis.fetch = () => Promise.reject(new TypeError("offline"));
const { TextStudio } = await import("./TextStudio.jsx");

const tri = [0, 0, 0, 1, 0, 0, 0, 1, 0];
const answer = () => ({ parts: [{ name: "Chữ", color: "#ffd93b", triangles: tri }], warnings: [], measurements: { rong: 40, cao: 20, day: 3.6 } });

let host, root;
const wait = (ms) => act(async () => vi.advanceTimersByTimeAsync(ms));
const field = (label) =>
  [...host.querySelectorAll("label")].find((l) => l.querySelector("span")?.textContent === label)?.querySelector("input, textarea, select");
const setValue = async (element, value, event = "input") => {
  const setter = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(element), "value").set;
  await act(async () => {
    setter.call(element, String(value));
    element.dispatchEvent(new Event(event, { bubbles: true }));
  });
};
const button = (text) => [...host.querySelectorAll("button")].find((b) => b.textContent === text);
const click = (text) => act(async () => button(text).click());
const lines = () => [...host.querySelectorAll(".build-console li")].map((l) => l.textContent);
const finish = async (build, value = answer()) => {
  await act(async () => (value instanceof Error || typeof value === "string" ? build.reject(value) : build.resolve(value)));
  await wait(0);
};
const text = () => field("Chữ trên móc khóa");

beforeEach(async () => {
  vi.useFakeTimers();
  resetStudioMocks();
  host = document.createElement("div");
  document.body.append(host);
  root = createRoot(host);
  await act(async () => root.render(<TextStudio active />));
  await wait(250);
  expect(bridge.builds).toHaveLength(1); // a new document is built 250 ms after it is shown
  await finish(bridge.builds[0]);
});
afterEach(async () => {
  await act(async () => root.unmount());
  host.remove();
  vi.useRealTimers();
});

describe("the text studio", () => {
  it("sends the document's parameters and revision with its id and shows the parts", () => {
    const { args } = bridge.builds[0];
    expect(args.request.revision).toBe(0);
    expect(args.request.parameters.chu).toBe("TÊN CỦA BẠN");
    expect(args.projectId).toMatch(/^[0-9a-f-]{36}$/);
    expect(args.connection).toEqual({ url: "https://studio.korvane.vn", token: "t".repeat(40) });
    expect(host.querySelector("[data-testid=viewer]").dataset.parts).toBe("1");
    expect(button("SVG").disabled).toBe(false);
  });

  it.each([
    ["typing the text", 700, () => text(), ["A", "AN"]],
    ["a number", 250, () => field("Size chữ"), [30, 31]],
    ["renaming the design", 700, () => host.querySelector("[aria-label='Tên thiết kế đầy đủ']"), ["Quà", "Quà tặng"]],
    ["a check box", 250, () => field("Có tai treo"), null],
  ])("%s builds %i ms after the last edit, once", async (_, delay, element, values) => {
    if (values === null) await act(async () => element().click());
    else {
      await setValue(element(), values[0]);
      await wait(delay / 2);
      await setValue(element(), values[1]);
    }
    await wait(delay - 1);
    expect(bridge.builds).toHaveLength(1);
    await wait(1);
    expect(bridge.builds).toHaveLength(2);
    await finish(bridge.builds[1]);
    await wait(2000);
    expect(bridge.builds).toHaveLength(2);
  });

  it("builds nothing while an input method composes", async () => {
    await act(async () => text().dispatchEvent(new Event("compositionstart", { bubbles: true })));
    await setValue(text(), "Hà");
    await wait(2000);
    expect(bridge.builds).toHaveLength(1);
    await act(async () => text().dispatchEvent(new Event("compositionend", { bubbles: true })));
    await wait(700);
    expect(bridge.builds).toHaveLength(2);
  });

  it("merges quick typing in one field into one undo step, and keeps slower edits apart", async () => {
    for (const t of ["A", "AB", "ABC"]) {
      await setValue(text(), t);
      await wait(300);
    }
    await wait(1000);
    await finish(bridge.builds[1]);
    await setValue(text(), "ABCD");
    await click("Quay lại");
    expect(text().value).toBe("ABC");
    await click("Quay lại");
    expect(text().value).toBe("TÊN CỦA BẠN");
    expect(button("Quay lại").disabled).toBe(true);
    await click("Tiến tới");
    expect(text().value).toBe("ABC");
  });

  it("after an undo exports only from a new build", async () => {
    await setValue(field("Size chữ"), 30);
    await wait(250);
    await finish(bridge.builds[1]);
    await click("Quay lại");
    expect(host.querySelector("[data-testid=viewer]").dataset.parts).toBe("1"); // the restored parts
    await click("STL");
    expect(bridge.builds).toHaveLength(3);
    expect(bridge.builds[2].args.request.revision).toBe(2);
    await finish(bridge.builds[2]);
    expect(bridge.exports).toHaveLength(1);
    expect(bridge.exports[0].args.jobId).toBe(bridge.builds[2].args.jobId);
  });

  it("drops an export's bytes when the design changed meanwhile, and saves them otherwise", async () => {
    await click("STL");
    await setValue(field("Size chữ"), 30);
    await act(async () => bridge.exports[0].resolve([1, 2, 3]));
    await wait(0);
    expect(saved).toEqual([]);
    await wait(250);
    await finish(bridge.builds[1]);
    await click("3MF");
    await act(async () => bridge.exports[1].resolve([4, 5]));
    await wait(0);
    expect(saved.map((s) => [s.name, [...s.bytes]])).toEqual([["Móc khóa chữ-r1.3mf", [4, 5]]]);
  });

  it.each([
    ["de-ban", "Chữ để bàn", "Chữ để bàn"],
    ["logo-cong", "Chữ trên logo cong", "Logo cong"],
  ])("names the text, the design and its files after the product %s", async (product, label, name) => {
    await setValue(field("Loại sản phẩm chữ"), product, "change");
    expect(field("Chữ trên móc khóa")).toBeUndefined();
    expect(field(label).value).toBe("TÊN CỦA BẠN");
    expect(host.querySelector("[aria-label='Tên thiết kế đầy đủ']").value).toBe(name);
    await wait(250);
    await finish(bridge.builds[1]);
    await click("3MF");
    await act(async () => bridge.exports[0].resolve([4, 5]));
    await wait(0);
    expect(saved.map((s) => s.name)).toEqual([`${name}-r1.3mf`]);
    // Back to the key ring: its own words again; a name of the user's own stays.
    await setValue(field("Loại sản phẩm chữ"), "moc-khoa", "change");
    expect(text().value).toBe("TÊN CỦA BẠN");
    expect(host.querySelector("[aria-label='Tên thiết kế đầy đủ']").value).toBe("Móc khóa chữ");
    await setValue(host.querySelector("[aria-label='Tên thiết kế đầy đủ']"), "Quà của Lan");
    await setValue(field("Loại sản phẩm chữ"), product, "change");
    expect(host.querySelector("[aria-label='Tên thiết kế đầy đủ']").value).toBe("Quà của Lan");
  });

  it("says with the preview, and at the export, that the product is bigger than the printer's bed", async () => {
    const warning = () => host.querySelector(".text-size-warning")?.textContent ?? "";
    expect(warning()).toBe("");
    await setValue(text(), "Nguyễn Văn Đức");
    await wait(700);
    await finish(bridge.builds[1], { ...answer(), measurements: { rong: 340.5, cao: 59.1, day: 3.6 } });
    expect(warning()).toBe("Sản phẩm 340,5 × 59,1 × 3,6 mm lớn hơn khổ in 256 × 256 × 256 mm của Máy thử 256. Hãy thu nhỏ chữ hoặc chọn máy in lớn hơn trước khi xuất.");
    bridge.saveFailure = "Mô hình vượt kích thước máy in đã chọn. Hãy đổi máy hoặc chia bàn in trước khi xuất.";
    await click("STL");
    await act(async () => bridge.exports[0].resolve([1, 2]));
    await wait(0);
    expect(host.querySelector("[aria-label='Xuất file'] [role=alert]")?.textContent).toBe(bridge.saveFailure);
    expect(lines()).toContain(bridge.saveFailure);
    // A build that fits says nothing, and the export's failure goes with the build it was for.
    await setValue(text(), "AN");
    expect(host.querySelector("[aria-label='Xuất file'] [role=alert]")).toBeNull();
    await wait(700);
    await finish(bridge.builds[2]);
    expect(warning()).toBe("");
  });

  it.each([
    ["an empty part list", { ...answer(), parts: [] }, "Bản dựng mô hình không hợp lệ"],
    ["a broken mesh", { ...answer(), parts: [{ name: "x", color: "#fff", triangles: tri }] }, "Mesh mô hình không hợp lệ"],
    ["the builder's refusal", "Đã hủy dựng sản phẩm chữ.", "Đã hủy dựng sản phẩm chữ."],
  ])("shows %s in the console", async (_, reply, message) => {
    await click("Dựng mô hình");
    await finish(bridge.builds[1], reply);
    expect(lines()).toContain(message);
  });

  it("blocks build, save and batch while a number is out of range", async () => {
    await setValue(field("Size chữ"), 301);
    expect(host.textContent).toContain("Có thông số ngoài giới hạn. Chỉnh lại trước khi lưu hoặc dựng.");
    expect(lines()).toContain("Thông số ngoài giới hạn: Size chữ");
    for (const b of ["Dựng mô hình", "Lưu", "Dựng và tải ZIP STL + 3MF"]) expect(button(b).disabled).toBe(true);
    await wait(2000);
    expect(bridge.builds).toHaveLength(1);
  });

  it("refuses a batch of 101 names", async () => {
    await setValue(field("Hàng loạt: mỗi dòng một tên"), Array.from({ length: 101 }, (_, i) => `N${i}`).join("\n"));
    await click("Dựng và tải ZIP STL + 3MF");
    expect(lines()).toContain("Hàng loạt cần 1–100 tên, mỗi dòng một tên.");
    expect(bridge.builds).toHaveLength(1);
  });

  it("builds a batch name by name into one ZIP with its list", async () => {
    await setValue(field("Hàng loạt: mỗi dòng một tên"), "A/B\r\n\r\n  CĐ ");
    await click("Dựng và tải ZIP STL + 3MF");
    for (const [i, name] of ["A/B", "CĐ"].entries()) {
      const build = bridge.builds[1 + i];
      expect(build.args.request.parameters.chu).toBe(name);
      await finish(build);
      for (const format of ["stl", "3mf"]) {
        const out = bridge.exports.at(-1);
        expect(out.args).toMatchObject({ jobId: build.args.jobId, format });
        await act(async () => out.resolve([i, format.length]));
        await wait(0);
      }
    }
    const [{ bytes, name, type }] = saved;
    expect([name, type]).toEqual(["Móc khóa chữ-hang-loat.zip", "application/zip"]);
    const files = unzipSync(bytes);
    expect(Object.keys(files).sort()).toEqual(["001-A_B.3mf", "001-A_B.stl", "002-CĐ.3mf", "002-CĐ.stl", "bang-ke.json"]);
    expect(JSON.parse(strFromU8(files["bang-ke.json"]))).toEqual([
      { name: "A/B", jobId: bridge.builds[1].args.jobId, revision: 0 },
      { name: "CĐ", jobId: bridge.builds[2].args.jobId, revision: 0 },
    ]);
    expect(host.querySelector("[data-testid=viewer]").dataset.parts).toBe("0");
    await wait(2000);
    expect(bridge.builds).toHaveLength(3); // the revision was built once already
  });

  it("cancels the running job by its id and shows it cancelled", async () => {
    await click("Dựng mô hình");
    await click("Hủy job");
    const cancels = bridge.calls.filter((c) => c.name === "cancel_local_text");
    expect(cancels.map((c) => c.args)).toEqual([{ jobId: bridge.builds[1].args.jobId }]);
    await finish(bridge.builds[1], "Đã hủy dựng sản phẩm chữ.");
    expect(button("Dựng mô hình").disabled).toBe(false);
    expect(lines()).not.toContain("Đã hủy dựng sản phẩm chữ.");
  });
});
