import { describe, expect, it } from "vitest";
import { APP_TILES } from "./appTiles.js";
import { defaultExperiencePolicy } from "./experiencePolicy.js";
import { initialShellState, shellReducer } from "./shellState.js";

const all = {
  schemaVersion: 1,
  revision: 1,
  applications: Object.fromEntries([...APP_TILES.map((t) => [t.id, "enabled"]), ["timetable", "enabled"]]),
  products: ["keycap", "charm", "timetable"],
  templates: {},
};
const without = (changes) => ({ ...all, ...changes, applications: { ...all.applications, ...changes.applications } });

// Runs a list of actions from a state and returns the final state.
function run(state, ...actions) {
  return actions.reduce((s, [type, fields, policy = all]) => shellReducer(s, { type, ...fields, policy }), state);
}
const start = (section, policy = all) => initialShellState(section, policy);

describe("initial section", () => {
  it.each([
    [undefined, all, "home", []],
    ["maker", all, "maker", []],
    ["vexlor:qr", all, "vexlor:qr", ["vexlor:qr"]],
    ["timetable", all, "home", []],
    ["quote", defaultExperiencePolicy, "home", []],
    ["nowhere", all, "home", []],
  ])("%s under its policy opens %s", (initial, policy, section, opened) => {
    const state = initialShellState(initial, policy);
    expect(state).toMatchObject({ section, openedKinds: opened, dark: false, lastProduct: "keycap" });
  });
});

describe("selectSection", () => {
  it("opens enabled sections, records generator kinds once, and refuses timetable and disabled ones", () => {
    const policy = without({ applications: { quote: "updating", labels: "hidden" } });
    let s = start("home", policy);
    s = run(s, ["select", { id: "vexlor:lamp" }, policy], ["select", { id: "vexlor:qr" }, policy], ["select", { id: "vexlor:lamp" }, policy]);
    expect(s.openedKinds).toEqual(["vexlor:lamp", "vexlor:qr"]);
    for (const id of ["quote", "labels", "timetable", "unknown"]) {
      expect(run(s, ["select", { id }, policy])).toBe(s);
    }
    expect(run(s, ["select", { id: "home" }, policy]).section).toBe("home");
  });

  it("asks the manufacturing workspace for the last product, reset to keycap once charm is gone", () => {
    let s = run(start("manufacturing"), ["product-change", { product: "charm" }]);
    s = run(s, ["select", { id: "home" }], ["select", { id: "manufacturing" }]);
    expect(s).toMatchObject({ section: "manufacturing", requestedProduct: "charm", lastProduct: "charm" });
    const noCharm = without({ products: ["keycap"] });
    s = run(s, ["select", { id: "home" }, noCharm], ["select", { id: "manufacturing" }, noCharm]);
    expect(s).toMatchObject({ requestedProduct: "keycap", lastProduct: "keycap" });
  });
});

describe("policy watch", () => {
  it("returns to the launcher when the open section stops being enabled, keeping the opened kinds", () => {
    let s = run(start("home"), ["select", { id: "vexlor:vase" }]);
    s = run(s, ["policy", {}, without({ applications: { "vexlor:vase": "updating" } })]);
    expect(s).toMatchObject({ section: "home", openedKinds: ["vexlor:vase"] });
  });

  it("leaves the state as it is when nothing changes", () => {
    const s = start("maker");
    expect(run(s, ["policy", {}])).toBe(s);
  });
});

describe("product change from the manufacturing workspace", () => {
  it.each([
    ["charm", all, { section: "manufacturing", lastProduct: "charm", requestedProduct: "charm" }],
    ["timetable", all, { section: "timetable", lastProduct: "keycap", requestedProduct: "timetable" }],
    [
      "timetable",
      without({ applications: { timetable: "hidden" } }),
      { section: "home", lastProduct: "keycap", requestedProduct: "timetable" },
    ],
  ])("%s", (product, policy, expected) => {
    expect(run(start("manufacturing"), ["product-change", { product }, policy])).toMatchObject(expected);
  });
});

describe("a design opened from the library", () => {
  it.each([
    ["text", undefined, { section: "production" }],
    ["text", "keycap", { section: "production", requestedProduct: "keycap" }],
    ["maker", undefined, { section: "maker" }],
    ["manufacturing", "keycap", { section: "manufacturing", requestedProduct: "keycap", lastProduct: "keycap" }],
    ["manufacturing", "charm", { section: "manufacturing", requestedProduct: "charm", lastProduct: "charm" }],
    ["manufacturing", "timetable", { section: "library", requestedProduct: "timetable", lastProduct: "keycap" }],
    ["manufacturing", undefined, { section: "manufacturing", requestedProduct: "keycap" }],
  ])("kind %s, product %s", (kind, product, expected) => {
    const s = run(start("library"), ["open-design", { kind, product }]);
    expect(s).toMatchObject(expected);
  });
});

describe("header, banner and theme", () => {
  it("raises the connection request only from the header's settings button", () => {
    const s = run(start("maker"), ["settings", {}], ["select", { id: "home" }], ["settings", {}], ["update-banner", {}]);
    expect(s).toMatchObject({ section: "settings", connectionRequest: 2 });
  });

  it("toggles and sets the theme, and records the update version", () => {
    const s = run(start("home"), ["toggle-theme", {}], ["update-available", { version: "1.4.0" }]);
    expect(s).toMatchObject({ dark: true, updateVersion: "1.4.0" });
    expect(run(s, ["set-theme", { dark: false }]).dark).toBe(false);
  });
});
