// @vitest-environment happy-dom
// The Maker studio with the native bridge, the picture decoder, the stores and the viewer
// standing in, on the clock of the page's timers: when it builds, what it cancels, and what an
// export after an undo does first.
import { strFromU8, unzipSync } from "fflate";
import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { bridge, resetStudioMocks, saved } from "../testing/studioMocks.jsx";

vi.mock("../shell/native.js", async () =>
  (await import("../testing/studioMocks.jsx")).nativeStandIn({
    pending: { build_local_maker: "builds" },
    answers: { export_local_maker: [1, 2, 3] },
    raw: () => new Uint8Array(84).buffer,
  }),
);
vi.mock("../storage/designStore.js", async (original) => (await import("../testing/studioMocks.jsx")).designStoreStandIn(original));
vi.mock("../export/pipeline.js", async () => (await import("../testing/studioMocks.jsx")).pipelineStandIn());
vi.mock("../export/Viewer.jsx", async () => (await import("../testing/studioMocks.jsx")).viewerStandIn());
vi.mock("../fonts/FontPicker.jsx", async () => (await import("../testing/studioMocks.jsx")).fontPickerStandIn());
vi.mock("./EmojiPicker.jsx", () => ({ EmojiPicker: () => null }));
// A picture of 16 pixels a side at the usual 520, 8 at 360.
const loads = vi.hoisted(() => []);
const downscales = vi.hoisted(() => []);
vi.mock("./makerPicture.js", () => ({
  loadImageFile: (file, longest) => {
    loads.push({ name: file.name, longest });
    const side = longest === 360 ? 8 : 16;
    return Promise.resolve({ width: side, height: side, rgba: btoa("\0".repeat(side * side * 4)) });
  },
  downscalePicture: (picture, longest) => (downscales.push([picture.width, longest]), picture),
}));
vi.mock("./previewImage.js", () => ({ previewDataUrl: () => Promise.resolve("data:image/png;base64,"), previewDataUrlSync: () => "data:image/png;base64," }));

globalThis.IS_REACT_ACT_ENVIRONMENT = true;
globalThis.fetch = () => Promise.reject(new TypeError("offline"));
const { MakerStudio } = await import("./MakerStudio.jsx");

const tri = [0, 0, 0, 1, 0, 0, 0, 1, 0];
const answer = () => ({
  parts: [{ name: "De", color: "#ffffff", triangles: new Float32Array(tri) }],
  palette: [
    { hex: "#ff0000", n: 40 },
    { hex: "#0000ff", n: 24 },
  ],
  warnings: [],
  measurements: { rong: 40, cao: 40, day: 3 },
});

let host, root;
const wait = (ms) => act(async () => vi.advanceTimersByTimeAsync(ms));
const field = (label) =>
  [...host.querySelectorAll("label")].find((l) => l.querySelector("span")?.textContent === label)?.querySelector("input, select");
const setValue = async (element, value, event = "input") => {
  const setter = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(element), "value").set;
  await act(async () => {
    setter.call(element, String(value));
    element.dispatchEvent(new Event(event, { bubbles: true }));
  });
};
const button = (text) => [...host.querySelectorAll("button")].find((b) => b.textContent.trim() === text);
const finish = async (build, value = answer()) => {
  await act(async () => (value instanceof Error ? build.reject(value) : build.resolve(value)));
  await wait(0);
};
const giveFiles = (input, files) => {
  Object.defineProperty(input, "files", { value: files, configurable: true });
  return act(async () => input.dispatchEvent(new Event("change", { bubbles: true })));
};
const cancels = () => bridge.calls.filter((c) => c.name === "cancel_local_maker").map((c) => c.args.jobId);

beforeEach(async () => {
  vi.useFakeTimers();
  resetStudioMocks();
  loads.length = 0;
  downscales.length = 0;
  host = document.createElement("div");
  document.body.append(host);
  root = createRoot(host);
  await act(async () => root.render(<MakerStudio active />));
  await wait(0);
  await giveFiles(field("Ảnh nguồn Maker"), [new File(["x"], "meo.png", { type: "image/png" })]);
  await wait(49);
  expect(bridge.builds).toHaveLength(0);
  await wait(1); // a new picture builds 50 ms after it is taken
  expect(bridge.builds).toHaveLength(1);
});
afterEach(async () => {
  await act(async () => root.unmount());
  host.remove();
  vi.useRealTimers();
});

describe("the automatic build", () => {
  it.each([
    ["Kích thước cạnh dài (mm)", 40, 250],
    ["Chữ Maker", "AB", 700],
    ["Sản phẩm Maker", "lego", 50],
  ])("builds once, %s after its delay", async (label, value, delay) => {
    await finish(bridge.builds[0]);
    await setValue(field(label), value, label === "Sản phẩm Maker" ? "change" : "input");
    await wait(delay - 1);
    expect(bridge.builds).toHaveLength(1);
    await wait(1);
    expect(bridge.builds).toHaveLength(2);
    await wait(2000);
    expect(bridge.builds).toHaveLength(2);
  });

  it("waits while an input method composes", async () => {
    await finish(bridge.builds[0]);
    const input = field("Chữ Maker");
    await act(async () => input.dispatchEvent(new Event("compositionstart", { bubbles: true })));
    await setValue(input, "Việ");
    await wait(2000);
    expect(bridge.builds).toHaveLength(1);
    await act(async () => input.dispatchEvent(new Event("compositionend", { bubbles: true })));
    await wait(699); // the typing delay counts from the end of the composition
    expect(bridge.builds).toHaveLength(1);
    await wait(1);
    expect(bridge.builds).toHaveLength(2);
  });

  it("cancels a build the design moved past and builds the new revision once it has ended", async () => {
    const first = bridge.builds[0];
    await setValue(field("Kích thước cạnh dài (mm)"), 40);
    expect(cancels()).toEqual([first.args.jobId]);
    await wait(1000);
    expect(bridge.builds).toHaveLength(1); // the builder is still busy with the cancelled job
    await finish(first, new Error("Đã hủy dựng Maker."));
    expect(bridge.builds).toHaveLength(2);
    expect(bridge.builds[1].args.request.values.size).toBe(40);
    expect(host.querySelector('[data-testid="viewer"]').dataset.parts).toBe("0");
  });
});

describe("the picture", () => {
  it("is read again at a new resolution, its edits moved with it, and built once", async () => {
    await finish(bridge.builds[0]);
    await act(async () => button("Xóa mảng").click());
    const img = host.querySelector(".maker-picture-image");
    img.getBoundingClientRect = () => ({ left: 0, top: 0, width: 100, height: 100 });
    await act(async () => img.dispatchEvent(new MouseEvent("click", { bubbles: true, clientX: 99, clientY: 50 })));
    await wait(50);
    expect(bridge.builds[1].args.request.edits).toEqual([{ cmd: "erase", x: 15, y: 8, ci: 0, cut: 1 }]);
    await finish(bridge.builds[1]);
    await setValue(field("Độ phân giải xử lý"), "360", "change");
    await wait(2000);
    expect(loads.map((l) => [l.name, l.longest])).toEqual([
      ["meo.png", 520],
      ["meo.png", 360],
    ]);
    expect(bridge.builds).toHaveLength(3);
    const { image, edits } = bridge.builds[2].args.request;
    expect([image.width, image.height]).toEqual([8, 8]);
    expect(edits).toEqual([{ cmd: "erase", x: 7, y: 4, ci: 0, cut: 1 }]);
    expect(host.querySelector(".maker-status").textContent).toMatch(/8 × 8 px$/);
  });
});

// A design opened (or restored at start) keeps its picture as it was kept, though it is larger
// than the processing resolution: a picture the assist enlarged stays enlarged.
it("opens a design with its picture as kept, without reading it again", async () => {
  await finish(bridge.builds[0]);
  const big = { width: 400, height: 10, rgba: btoa("\0".repeat(400 * 10 * 4)) };
  const document = {
    schemaVersion: 1, id: "1b2c3d4e-5f60-4a7b-8c9d-0e1f2a3b4c5d", revision: 4, mode: "keychain", values: { res: "360" },
    source: big, fileName: "ai-meo.png", edits: [],
  };
  await act(async () => window.dispatchEvent(new CustomEvent("kvr:open-design", { detail: { kind: "maker", document } })));
  await wait(2000);
  expect(downscales).toEqual([]);
  expect(host.querySelector(".maker-status").textContent).toMatch(/ai-meo\.png · 400 × 10 px$/);
});

describe("after a build", () => {
  it("offers four slots and a 270 mm bed for the U1", async () => {
    await finish(bridge.builds[0]);
    const slots = () => [...host.querySelectorAll(".maker-layer")][0].querySelectorAll("label")[2].querySelectorAll("option").length;
    expect(slots()).toBe(16);
    expect(host.querySelector('[data-testid="viewer"]').dataset.bed).toBe("256");
    await setValue(field("Máy in"), "u1", "change");
    expect(slots()).toBe(4);
    expect(host.querySelector('[data-testid="viewer"]').dataset.bed).toBe("270");
  });

  it("builds again before exporting parts brought back by an undo", async () => {
    await finish(bridge.builds[0]);
    await setValue(field("Kích thước cạnh dài (mm)"), 40);
    await wait(250);
    await finish(bridge.builds[1]);
    await act(async () => button("Quay lại").click());
    await wait(0);
    expect(bridge.builds).toHaveLength(2); // the restored parts are shown, not rebuilt
    await act(async () => button("STL").click());
    expect(bridge.builds).toHaveLength(3);
    expect(bridge.builds[2].args.request.values.size).toBe(45);
    expect(bridge.raw).toHaveLength(0);
    await finish(bridge.builds[2]);
    expect(bridge.raw.map((r) => r.name)).toEqual(["export_local_stl"]);
    expect(saved.map((s) => s.name)).toEqual([expect.stringMatching(/^maker-keychain-r\d+\.stl$/)]);
  });

  // The layer-band field's help sends the user to this button of the 3D frame.
  it("switches the banded print from the 3D frame while the art is raised", async () => {
    await finish(bridge.builds[0]);
    const band = () => host.querySelector('[data-testid="viewer"]').querySelector("button");
    expect(band().textContent).toBe("⇊ Tách tầng cao");
    expect(band().getAttribute("aria-pressed")).toBe("false");
    await act(async () => band().click());
    await wait(50);
    expect(bridge.builds).toHaveLength(2);
    expect(bridge.builds[1].args.request.values.layerBand).toBe(true);
    expect(band().getAttribute("aria-pressed")).toBe("true");
    expect(band().disabled).toBe(true); // not while that build runs
    await finish(bridge.builds[1]);
    expect(field("Tách màu theo tầng cao (in nhanh, đỡ tốn nhựa)").checked).toBe(true);
    await setValue(field("Kiểu hoạ tiết"), "chim", "change");
    expect(band()).toBeNull();
  });

  it.each([
    ["the builders' answer", "UNSUPPORTED_MAKER_GLYPH: ữ"],
    ["the studio's own form", "UNSUPPORTED_GLYPH:ữ"],
  ])("shows the missing letters of the font with the way out, from %s", async (_, refusal) => {
    await finish(bridge.builds[0]);
    await setValue(field("Chữ Maker"), "ữ");
    await wait(700);
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    await finish(bridge.builds[1], new Error(refusal));
    warn.mockRestore();
    expect(host.textContent).toContain("Font đang chọn không có ký tự “ữ”.");
    expect(host.textContent).not.toContain("GLYPH");
    await act(async () => button("Dùng Be Vietnam Pro").click());
    await wait(50);
    expect(bridge.builds).toHaveLength(3);
    expect(bridge.builds[2].args.request.text.font).toBe("BeVietnamProBold");
  });

  it("keeps the text's curve, offsets and plate rounding within the ranges the builders take", async () => {
    await finish(bridge.builds[0]);
    for (const [label, typed] of [["Độ cong chữ Maker", 150], ["Dịch chữ Maker X", -500], ["Dịch chữ Maker Y", 401], ["Bo viền đế chữ Maker", 9]]) {
      await setValue(field(label), typed);
    }
    await wait(50);
    const text = bridge.builds.at(-1).args.request.text;
    expect([text.curve, text.offX, text.offY, text.plateSmooth]).toEqual([100, -400, 400, 4]);
  });

  // The code goes to the developer's console; the studio and its build console show the sentence.
  it("shows a refusal's sentence, not its code", async () => {
    await finish(bridge.builds[0]);
    await setValue(field("Chữ Maker"), "A");
    await wait(700);
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    // The command's rejection is its plain text.
    await act(async () => bridge.builds[1].reject("INVALID_MAKER_FIELD: size"));
    await wait(0);
    const noted = [...warn.mock.calls];
    warn.mockRestore();
    expect(noted).toEqual([["Maker: INVALID_MAKER_FIELD: size"]]);
    expect(host.textContent).toContain("Thông số “Kích thước cạnh dài” có giá trị không hợp lệ hoặc ngoài khoảng cho phép.");
    expect(host.textContent).not.toContain("INVALID_MAKER");
  });
});

describe("the batch", () => {
  const files = (n) => Array.from({ length: n }, (_, i) => new File(["x"], `ảnh ${i + 1}.png`, { type: "image/png" }));

  it("builds every picture as its own design and zips the files with their manifest", async () => {
    await finish(bridge.builds[0]);
    await giveFiles(field("Ảnh của bộ"), files(3));
    expect(host.textContent).toContain("3 ảnh sẵn sàng");
    await act(async () => button("Dựng và xuất cả bộ ZIP").click());
    for (let i = 1; i <= 3; i++) {
      await wait(0);
      expect(bridge.builds).toHaveLength(i + 1);
      await finish(bridge.builds[i]);
    }
    await wait(0);
    const zip = saved.at(-1);
    expect(zip.name).toBe("maker-keychain-bo-anh.zip");
    const entries = unzipSync(zip.bytes);
    expect(Object.keys(entries).sort()).toEqual([
      "001-ảnh-1.3mf", "001-ảnh-1.stl", "001-ảnh-1.svg",
      "002-ảnh-2.3mf", "002-ảnh-2.stl", "002-ảnh-2.svg",
      "003-ảnh-3.3mf", "003-ảnh-3.stl", "003-ảnh-3.svg",
      "manifest.json",
    ]);
    const manifest = JSON.parse(strFromU8(entries["manifest.json"]));
    const ids = bridge.builds.slice(1).map((b) => b.args.projectId);
    expect(manifest.items.map((item) => [item.fileName, item.projectId, item.revision, item.mode])).toEqual(
      ids.map((id, i) => [`ảnh ${i + 1}.png`, id, 1, "keychain"]),
    );
    expect(new Set(ids).size).toBe(3);
    expect(host.textContent).toContain("Đã xuất 3 ảnh; thiết kế nằm trong thư viện sản xuất.");
  });

  it("takes at most 20 pictures", async () => {
    await giveFiles(field("Ảnh của bộ"), files(21));
    expect(host.textContent).toContain("Tối đa 20 ảnh trong một bộ");
    expect(button("Dựng và xuất cả bộ ZIP").disabled).toBe(true);
  });
});
