// @vitest-environment happy-dom
import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { box, part } from "./fixture-scenes.js";
import { PRESET_STORAGE_KEY, printerModels } from "./presets.js";
import { Viewer } from "./Viewer.jsx";
import { moveToPlate } from "./BedLayoutDialog.jsx";
import { loadViewerScene } from "./viewer-scene-loader.js";
import { fakeRenderer } from "./viewer-test-renderer.js";

globalThis.IS_REACT_ACT_ENVIRONMENT = true;

let host, root, scene, renderer;
const sceneOptions = {
  createRenderer: () => (renderer = fakeRenderer()),
  onReady: (s) => (scene = s),
};

// Most cases drive a viewer whose scene module is already here, as every viewer after the first
// finds it; "making its scene" holds the module back.
beforeAll(() => loadViewerScene());

beforeEach(() => {
  localStorage.clear();
  document.body.innerHTML = '<header id="outside"><button>Trang</button></header>';
  host = document.createElement("div");
  document.body.appendChild(host);
  root = createRoot(host);
  scene = renderer = null;
});
afterEach(async () => {
  await act(async () => root.unmount());
  document.body.innerHTML = "";
});

const render = (props) => act(async () => root.render(<Viewer sceneOptions={sceneOptions} {...props} />));
const button = (text) => [...host.querySelectorAll("button")].find((b) => b.textContent.trim() === text);
const click = (text) => act(async () => button(text).click());
const help = () => host.querySelector(".kv-viewer__help").textContent;
const select = (el, value) =>
  act(async () => {
    el.value = String(value);
    el.dispatchEvent(new Event("change", { bubbles: true }));
  });

const big = (i) => ({ name: `O${i}`, plate: 0, parts: [part(`p${i}`, "#112233", box([0, 0, 0], [200, 200, 5]))] });

describe("the viewer", () => {
  it("shows its failure panel and a disabled toolbar without WebGL", async () => {
    await act(async () => root.render(<Viewer parts={[part("a", "#112233", box([0, 0, 0], [1, 1, 1]))]} />));
    expect(host.textContent).toContain("Không mở được vùng xem 3D.");
    expect(host.textContent).toContain("Thiết kế vẫn được giữ. Thử mở lại ứng dụng để khôi phục vùng xem.");
    expect([...host.querySelectorAll(".kv-viewer__toolbar button")].every((b) => b.disabled)).toBe(true);
  });

  it("says when there is nothing to show", async () => {
    await render({ parts: [] });
    expect(host.textContent).toContain("Chưa có mô hình xem trước.");
    expect(host.textContent).toContain("Chỉnh thông số để tự cập nhật mô hình.");
    expect(help()).toBe("Kéo để xoay · Chuột phải: di chuyển · Cuộn/pinch: thu phóng · Nhấp đúp: vừa khung");
  });

  it("lays three objects on three plates, hides auxiliary parts and ignores offsets", async () => {
    const onPrintLayout = vi.fn();
    const parts = [part("a", "#112233", box([0, 0, 0], [10, 10, 10]))];
    const aux = [part("stand", "#445566", box([0, 0, -5], [10, 10, 5]))];
    await render({ parts, auxiliaryParts: aux, offsets: [7], printObjects: [big(1), big(2), big(3)], onPrintLayout });
    expect(scene.parts.children).toHaveLength(2);
    expect(scene.parts.children[0].position.z).toBe(7);
    expect(onPrintLayout).toHaveBeenLastCalledWith(null);

    await click("Bàn in");
    expect(host.querySelector('[data-testid="layout-summary"]').textContent).toBe("3 bàn · lề 5 mm · cách 3 mm");
    expect(help().startsWith("Các bàn từ trái sang phải · Kéo để xoay")).toBe(true);
    expect(scene.parts.children).toHaveLength(3);
    expect(scene.parts.children.every((m) => m.position.z === 0)).toBe(true);
    expect(scene.bed.children.filter((c) => c.isMesh).map((m) => m.position.x)).toEqual([0, 276, 552]);
    const report = onPrintLayout.mock.lastCall[0];
    expect(report).toMatchObject({ plates: 3, bed: 256, bedDepth: 256 });
    expect(report.objects.map((o) => o.plate)).toEqual([0, 1, 2]);

    await select(host.querySelector('[aria-label="Bàn in đang xem"]'), 1);
    expect(scene.parts.children).toHaveLength(1);
    expect(scene.bed.children.filter((c) => c.isMesh)).toHaveLength(1);
    expect(help().startsWith("Kéo để xoay")).toBe(true);
  });

  it("takes the bed of a chosen printer model and remembers its preset", async () => {
    const onPrintLayout = vi.fn();
    await render({ parts: [part("a", "#112233", box([0, 0, 0], [10, 10, 10]))], onPrintLayout });
    await click("Bàn in");
    await select(host.querySelector(".kv-viewer__bedbar select"), "Prusa MK4S");
    expect(host.querySelector('[data-testid="bed-size"]').textContent).toBe("250 × 210 mm");
    expect(localStorage.getItem(PRESET_STORAGE_KEY)).toBe(printerModels.find((m) => m.model === "Prusa MK4S").preset);
    expect(onPrintLayout.mock.lastCall[0]).toMatchObject({ bed: 250, bedDepth: 210, plates: 1 });
  });

  it("starts on the printer whose bed matches the host's width", async () => {
    await render({ parts: [part("a", "#112233", box([0, 0, 0], [10, 10, 10]))], bedSize: 180 });
    await click("Bàn in");
    expect(host.querySelector(".kv-viewer__bedbar select").value).toBe("Bambu Lab A1 mini");
  });

  it("follows a new host bed width with a printer of that width", async () => {
    const parts = [part("a", "#112233", box([0, 0, 0], [10, 10, 10]))];
    await render({ parts, bedSize: 256 });
    await click("Bàn in");
    await render({ parts, bedSize: 270 });
    expect(host.querySelector('[data-testid="bed-size"]').textContent).toBe("270 × 270 mm");
    await render({ parts, bedSize: 256 });
    expect(host.querySelector('[data-testid="bed-size"]').textContent).toBe("256 × 256 mm");
  });

  it("reports a layout error and no layout", async () => {
    const onPrintLayout = vi.fn();
    await render({ parts: [part("a", "#112233", box([0, 0, 0], [300, 10, 10]))], onPrintLayout });
    await click("Bàn in");
    expect(host.querySelector('[role="status"]').textContent).toBe(
      "Một khối liền vượt kích thước bàn in. Cần xoay, giảm kích thước hoặc cắt nhỏ. Chi tiết liền khối không được tự cắt.",
    );
    expect(onPrintLayout).toHaveBeenLastCalledWith(null);
  });

  it("expands into a modal region that Escape leaves", async () => {
    await render({ parts: [part("a", "#112233", box([0, 0, 0], [10, 10, 10]))] });
    await click("Toàn màn hình");
    expect(button("Thu gọn")).toBeTruthy();
    expect(document.getElementById("outside").hasAttribute("inert")).toBe(true);
    expect(help().endsWith(" · Esc: thu gọn")).toBe(true);
    const viewer = host.querySelector('[data-testid="viewer"]');
    await act(async () => viewer.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true })));
    expect(button("Toàn màn hình")).toBeTruthy();
    expect(document.getElementById("outside").hasAttribute("inert")).toBe(false);
  });

  it("switches to pan mode from the view menu and back with Reset", async () => {
    await render({ parts: [part("a", "#112233", box([0, 0, 0], [10, 10, 10]))] });
    await click("Góc nhìn 3D");
    await click("Di chuyển");
    expect(help().startsWith("Kéo để di chuyển")).toBe(true);
    expect(scene.controls.mouseButtons.LEFT).toBe(2); // MOUSE.PAN
    await click("Reset");
    expect(help().startsWith("Kéo để xoay")).toBe(true);
    expect(scene.controls.mouseButtons.LEFT).toBe(0); // MOUSE.ROTATE
  });

  it("lays copies out by hand in the bed-layout dialog and shows them on the bed", async () => {
    const onPrintLayout = vi.fn();
    await render({ parts: [part("a", "#112233", box([0, 0, 0], [40, 30, 5]))], onPrintLayout });
    await click("Chuẩn bị bàn in");
    const copies = [...host.querySelectorAll(".kv-modal input")][0];
    await act(async () => {
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(copies, "10");
      copies.dispatchEvent(new Event("input", { bubbles: true }));
    });
    await click("Xếp bàn");
    expect(host.querySelector(".kv-bedmap").textContent).toContain("10 cụm · 1 bàn in");
    expect(onPrintLayout.mock.lastCall[0]).toMatchObject({ plates: 1, bed: 256 });
    expect(onPrintLayout.mock.lastCall[0].objects).toHaveLength(10);
    await click("Thêm bàn in");
    expect(onPrintLayout.mock.lastCall[0].plates).toBe(2);
    const plateOf = (i) => host.querySelectorAll(".kv-bedmap__list select")[i];
    await select(plateOf(0), 1);
    expect(onPrintLayout.mock.lastCall[0].objects[0].plate).toBe(1);
  });

  it("releases the renderer when it goes", async () => {
    await render({ parts: [part("a", "#112233", box([0, 0, 0], [10, 10, 10]))] });
    await act(async () => root.unmount());
    expect(renderer.disposed).toBe(true);
    root = createRoot(host);
  });
});

describe("moving an object to another plate", () => {
  const result = (placements) => ({
    layout: { placements, objects: placements.map((p, i) => ({ name: `M${i}`, plate: p.plate, parts: [] })), plates: 2, gap: 3 },
  });
  const at = (plate, x, y) => ({ plate, x, y, width: 40, height: 30, rotated: false });

  it.each([
    ["onto an empty plate", [at(0, 5, 5), at(0, 48, 5)], true],
    ["beside a footprint exactly one gap away", [at(0, 5, 5), at(1, 48, 5)], true],
    ["onto a footprint", [at(0, 5, 5), at(1, 20, 10)], false],
    ["within the gap of a footprint", [at(0, 5, 5), at(1, 47, 5)], false],
  ])("%s", (_, placements, allowed) => {
    const move = () => moveToPlate(result(placements), 0, 1, 3);
    if (allowed) expect(move().layout.objects[0].plate).toBe(1);
    else expect(move).toThrow("Vị trí này trùng cụm khác trên bàn đích. Chọn bàn trống hoặc xếp lại.");
  });
});

describe("a host that stores each reported layout", () => {
  it("settles when it passes the same parts in a fresh array on every render", async () => {
    const { useState } = await import("react");
    const a = part("a", "#112233", box([0, 0, 0], [10, 10, 10]));
    const reports = [];
    function Host() {
      const [, setLayout] = useState(null);
      return <Viewer sceneOptions={sceneOptions} parts={[a]} onPrintLayout={(l) => reports.push(l) < 5 && setLayout(l)} />;
    }
    await act(async () => root.render(<Host />));
    await click("Bàn in");
    expect(reports.filter(Boolean)).toHaveLength(1);
  });
});

describe("a host that renders again while nothing shown changed", () => {
  // Every update draws the whole view anew, which with WebGL on the CPU holds the page up.
  it("hands the scene nothing when the offsets and auxiliary parts come in fresh arrays of the same values", async () => {
    const a = part("a", "#112233", box([0, 0, 0], [10, 10, 10]));
    const b = part("b", "#445566", box([0, 0, 10], [10, 10, 12]));
    const props = (more = {}) => ({ parts: [a], offsets: [0], auxiliaryParts: [b], auxiliaryOffsets: [1], ...more });
    await render(props());
    const update = vi.spyOn(scene, "update");
    await render(props({ stale: true }));
    expect(update).not.toHaveBeenCalled();
    await render(props({ stale: true, offsets: [2] }));
    expect(update).toHaveBeenCalledTimes(1);
    expect(update.mock.calls[0][0].map(({ part: p, offset }) => [p.name, offset])).toEqual([["a", 2], ["b", 1]]);
  });
});

describe("the viewer making its scene", () => {
  const a = part("a", "#112233", box([0, 0, 0], [10, 10, 10]));
  const stageCanvas = () => host.querySelector(".kv-viewer__stage canvas");
  // A scene module that comes when the test says, as the first fetch of three.js does.
  const heldBack = () => {
    let give;
    const promise = new Promise((resolve) => (give = resolve));
    return { load: () => promise, give: (module) => act(async () => give(module)) };
  };

  it("makes none while hidden, one when first shown, and keeps it when hidden again", async () => {
    await render({ parts: [a], active: false });
    expect([scene, renderer, stageCanvas()]).toEqual([null, null, null]);

    await render({ parts: [a], active: true });
    const made = scene;
    expect(made.parts.children).toHaveLength(1);
    expect(made.running).toBe(true);
    expect(stageCanvas()).toBe(renderer.domElement);

    await render({ parts: [a], active: false });
    expect(scene).toBe(made);
    expect([made.running, renderer.disposed]).toEqual([false, false]);
  });

  it("hands a scene that comes late the parts, grid and bed chosen meanwhile", async () => {
    const held = heldBack();
    await act(async () => root.render(<Viewer sceneOptions={{ ...sceneOptions, loadScene: held.load }} parts={[a]} />));
    await click("Lưới");
    await click("Bàn in");
    expect(scene).toBe(null);

    await held.give(await loadViewerScene());
    expect(scene.parts.children).toHaveLength(1);
    expect(scene.grid.visible).toBe(false);
    expect(scene.bed.children.filter((c) => c.isMesh)).toHaveLength(1);
    expect(scene.running).toBe(true);
  });

  it("makes no scene when it goes before the module comes", async () => {
    const held = heldBack();
    await act(async () => root.render(<Viewer sceneOptions={{ ...sceneOptions, loadScene: held.load }} parts={[a]} />));
    await act(async () => root.unmount());
    await held.give(await loadViewerScene());
    expect([scene, renderer]).toEqual([null, null]);
    root = createRoot(host);
  });

  it("shows its failure panel when the module cannot be fetched", async () => {
    const loadScene = () => Promise.reject(new TypeError("Importing a module script failed."));
    await act(async () => root.render(<Viewer sceneOptions={{ ...sceneOptions, loadScene }} parts={[a]} />));
    expect(host.querySelector("[role=alert]").textContent).toContain("Không mở được vùng xem 3D.");
    expect([...host.querySelectorAll(".kv-viewer__toolbar button")].every((b) => b.disabled)).toBe(true);
  });
});
