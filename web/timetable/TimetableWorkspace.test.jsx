// @vitest-environment happy-dom
// The production workspace as a timetable, with the native bridge, the stores and the viewer
// standing in: what it asks the machine, what it shows, and how a loaded board template builds
// and exports without the machine.
import { strFromU8, unzipSync } from "fflate";
import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { TIMETABLE_DEFAULTS } from "../storage/catalogs.js";
import { CHARACTER_DEFAULTS } from "../storage/manufacturingDocument.js";
import { boardTemplate } from "./boardTemplate.fixture.js";

const bridge = vi.hoisted(() => ({ calls: [], builds: [] }));
vi.mock("../shell/native.js", () => ({
  isDesktop: () => true,
  invoke: (name, args) => {
    bridge.calls.push({ name, args });
    if (name === "load_service_connection") return Promise.resolve({ url: "https://studio.korvane.vn", token: "t".repeat(40) });
    if (name === "list_installed_fonts") return Promise.resolve([]);
    if (name === "build_local_timetable") return new Promise((resolve, reject) => bridge.builds.push({ args, resolve, reject }));
    return Promise.resolve(null);
  },
  invokeRaw: () => Promise.resolve(new ArrayBuffer(84)),
}));
vi.mock("../storage/designStore.js", async (original) => ({
  ...(await original()),
  loadLatestDesign: () => Promise.resolve(null),
  checkpointDesign: () => Promise.resolve(),
}));
const saved = vi.hoisted(() => []);
vi.mock("../export/pipeline.js", () => ({
  exporter: {
    save: (bytes, name) => (saved.push({ bytes, name }), Promise.resolve(name)),
    saveWithLayout: (bytes, name, layout) => (saved.push({ bytes, name, layout }), Promise.resolve(name)),
    saveJson: (object, name) => (saved.push({ object, name }), Promise.resolve(name)),
  },
}));
vi.mock("../export/Viewer.jsx", () => ({
  Viewer: ({ parts, bedSize }) => (
    <div data-testid="viewer" data-bed={bedSize} data-parts={JSON.stringify(parts.map((p) => [p.name, p.color]))} />
  ),
}));

globalThis.IS_REACT_ACT_ENVIRONMENT = true;
globalThis.fetch = () => Promise.reject(new TypeError("offline"));
localStorage.setItem(
  "varnok-experience-policy-v1",
  JSON.stringify({
    schemaVersion: 1, revision: 2, products: ["keycap", "timetable"], templates: {},
    applications: { manufacturing: "enabled", timetable: "enabled", settings: "enabled" },
  }),
);
const { CharacterWorkspace } = await import("../keycaps/CharacterWorkspace.jsx");

let host, root;
const wait = (ms) => act(async () => vi.advanceTimersByTimeAsync(ms));
const viewer = () => host.querySelector('[data-testid="viewer"]');
const shown = () => JSON.parse(viewer().dataset.parts);
const button = (text) => [...host.querySelectorAll(".character-export button")].find((b) => b.textContent === text);
const setValue = async (element, value, event = "change") => {
  const setter = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(element), "value").set;
  await act(async () => {
    setter.call(element, String(value));
    element.dispatchEvent(new Event(event, { bubbles: true }));
  });
};
const parts = (names) => ({ parts: names.map(([name, color]) => ({ name, color, triangles: new Float32Array(9) })), measurements: { rong: 252, cao: 210, day: 7.2 }, warnings: [] });
const openDesign = (document) =>
  act(async () => window.dispatchEvent(new CustomEvent("kvr:open-design", { detail: { kind: "manufacturing", document } })));
const timetableDocument = (over = {}) => ({
  schemaVersion: 1, id: crypto.randomUUID(), revision: 4, product: "timetable",
  characters: { ...structuredClone(CHARACTER_DEFAULTS), text: "A" }, settings: structuredClone(TIMETABLE_DEFAULTS), machine: "bambu", stickers: {},
  ...over,
});

beforeEach(async () => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "Date"] });
  bridge.calls.length = 0;
  bridge.builds.length = 0;
  saved.length = 0;
  host = document.createElement("div");
  document.body.appendChild(host);
  root = createRoot(host);
  await act(async () => root.render(<CharacterWorkspace requestedProduct="timetable" active />));
  await wait(0);
});
afterEach(async () => {
  await act(async () => root.unmount());
  host.remove();
  vi.useRealTimers();
});

describe("the timetable product", () => {
  it("builds the request as held and shows the board recoloured, on the machine's bed", async () => {
    await openDesign(timetableDocument({ machine: "u1" }));
    await wait(100);
    expect(bridge.builds).toHaveLength(1);
    const { args } = bridge.builds[0];
    expect(args.request).toEqual({ settings: TIMETABLE_DEFAULTS, machine: "u1", stickers: {} });
    await act(async () => bridge.builds[0].resolve(parts([["Bảng nền", "#000000"], ["Sticker A", "#123456"]])));
    await wait(0);
    expect(viewer().dataset.bed).toBe("270");
    expect(shown()).toEqual([["Bảng nền", TIMETABLE_DEFAULTS.mau.nen], ["Sticker A", "#123456"]]);
    expect(button("3MF").disabled).toBe(false);
    // A colour edit shows before the rebuild it starts has answered.
    const nen = host.querySelector('[data-tab-id="bang"] input[aria-label="Nền"]');
    await setValue(nen, "#aa00bb", "input");
    expect(shown()[0]).toEqual(["Bảng nền", "#aa00bb"]);
    await setValue(host.querySelector('[data-tab-id="general"] select'), "bambu");
    expect(viewer().dataset.bed).toBe("256");
  });

  it("shows a refused sticker hand-over as the error and keeps the stickers", async () => {
    await act(async () => window.dispatchEvent(new CustomEvent("kvr:maker-sticker", { detail: { "A B": [] } })));
    expect(host.textContent).toContain("Sticker không hợp lệ");
    expect(host.textContent).toContain("0 sticker từ Maker.");
  });
});

describe("a loaded board template", () => {
  // The name's typeface is made and parsed once, before any clock of the test runs.
  beforeAll(async () => {
    const { nameMesh } = await import("./nameMesh.js");
    await nameMesh("A", 5);
  });

  it("builds without the machine, offers only 3MF and saves the rewritten package as robot-r{revision}", async () => {
    await openDesign(timetableDocument({ revision: 7, importedTimetable: boardTemplate({ text: "Bảo & Anh" }) }));
    await wait(100);
    await vi.waitFor(() => expect(shown().map(([n]) => n)).toEqual(["Thân", "Mắt", "Tên học sinh"]), { timeout: 60000 });
    expect(bridge.builds).toHaveLength(0);
    expect(button("STL")).toBeUndefined();
    await act(async () => button("3MF").click());
    await vi.waitFor(() => expect(saved).toHaveLength(1), { timeout: 60000 });
    expect(saved[0].name).toBe("robot-r7.3mf");
    const settings = strFromU8(unzipSync(saved[0].bytes)["Metadata/model_settings.config"]);
    expect(settings).toContain('text="Bảo &amp; Anh"');
  });
});
