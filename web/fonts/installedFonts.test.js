import { beforeEach, describe, expect, it, vi } from "vitest";

const native = vi.hoisted(() => ({ invoke: vi.fn() }));
vi.mock("../shell/native.js", () => ({ isDesktop: () => true, invoke: (...args) => native.invoke(...args) }));

const ID = "system:" + "ab".repeat(32);
const OTHER = "system:" + "0".repeat(64);

// Each test gets fresh page-wide caches.
async function freshModule() {
  vi.resetModules();
  return import("./installedFonts.js");
}

beforeEach(() => {
  native.invoke = vi.fn();
});

describe("isSystemFontId", () => {
  it.each([
    [ID, true],
    ["system:" + "AB".repeat(32), false],
    ["system:" + "a".repeat(63), false],
    ["system:" + "a".repeat(65), false],
    ["System:" + "a".repeat(64), false],
    [" " + ID, false],
    [ID + "\n", false],
    [42, false],
    [null, false],
  ])("%s → %s", async (value, expected) => {
    const { isSystemFontId } = await freshModule();
    expect(isSystemFontId(value)).toBe(expected);
  });
});

describe("loadInstalledFonts", () => {
  it("asks once per page and keeps only well-formed entries, in the order given", async () => {
    const { loadInstalledFonts } = await freshModule();
    native.invoke.mockResolvedValue([
      { id: OTHER, family: "Zeta", style: "Bold", label: "Zeta — Bold" },
      { id: "system:" + "AB".repeat(32), family: "Upper", style: "Regular", label: "Upper — Regular" },
      { id: ID, family: "Alpha", style: "Regular", label: "Alpha — Regular" },
      { id: ID, label: 7 },
      null,
      "system:nothing",
    ]);
    const first = await loadInstalledFonts();
    expect(first.map((f) => f.label)).toEqual(["Zeta — Bold", "Alpha — Regular"]);
    expect(await loadInstalledFonts()).toBe(first);
    expect(native.invoke).toHaveBeenCalledTimes(1);
    expect(native.invoke).toHaveBeenCalledWith("list_installed_fonts");
  });

  it.each([
    ["is not an array", async () => ({ fonts: [] })],
    ["is null", async () => null],
  ])("answers an empty list when the answer %s, and keeps it", async (_, answer) => {
    const { loadInstalledFonts } = await freshModule();
    native.invoke.mockImplementation(answer);
    expect(await loadInstalledFonts()).toEqual([]);
    await loadInstalledFonts();
    expect(native.invoke).toHaveBeenCalledTimes(1);
  });

  it("forgets a failed request, so that the next use asks again", async () => {
    const { loadInstalledFonts } = await freshModule();
    native.invoke.mockRejectedValueOnce("Font máy tính không còn khả dụng. Hãy tải lại danh sách font.");
    expect(await loadInstalledFonts()).toEqual([]);
    native.invoke.mockResolvedValueOnce([{ id: ID, family: "A", style: "B", label: "A — B" }]);
    expect((await loadInstalledFonts()).map((f) => f.id)).toEqual([ID]);
    expect(native.invoke).toHaveBeenCalledTimes(2);
  });
});

describe("loadInstalledFontSample", () => {
  it("asks once per font and again only after a failure", async () => {
    const { loadInstalledFontSample } = await freshModule();
    native.invoke.mockImplementation(async (_, { id }) => (id === ID ? "<svg/>" : Promise.reject("Mẫu font vượt giới hạn.")));
    expect(await loadInstalledFontSample(ID)).toBe("<svg/>");
    expect(await loadInstalledFontSample(ID)).toBe("<svg/>");
    await expect(loadInstalledFontSample(OTHER)).rejects.toBe("Mẫu font vượt giới hạn.");
    await expect(loadInstalledFontSample(OTHER)).rejects.toBe("Mẫu font vượt giới hạn.");
    expect(native.invoke.mock.calls).toEqual([
      ["installed_font_sample", { id: ID }],
      ["installed_font_sample", { id: OTHER }],
      ["installed_font_sample", { id: OTHER }],
    ]);
  });
});
