import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { describe, expect, it } from "vitest";
import { EMOJI_SIDE, buildEmojiCatalog, printabilityGrade, writeEmojiAssets } from "../../tools/emoji-catalog.mjs";
import { EMOJI_CATALOG, PAGE_SIZE, checkEmojiFavorites, emojiImageUrl, foldVietnamese, searchEmoji } from "./emojiSearch.js";

const built = buildEmojiCatalog();
const entries = EMOJI_CATALOG.emoji;
const grinning = entries.find((e) => e.id === "1f600");
const ids = (list) => list.map((e) => e.id);

describe("the emoji catalogue made from Unicode, CLDR and the image sets", () => {
  it("holds every group's entries once, each with its Twemoji image and, where Noto has one, its Noto image", () => {
    expect(EMOJI_CATALOG.nhom).toHaveLength(9);
    expect(new Set(ids(entries)).size).toBe(entries.length);
    for (const e of entries) {
      expect(existsSync(built.twemoji.get(e.tep)), e.id).toBe(true);
      expect(emojiImageUrl(e, "twemoji")).toBe(`/emoji/svg/${e.tep}.svg`);
      expect(e.nhom >= 0 && e.nhom < 9 && [0, 1, 2].includes(e.hang) && e.ten !== "", e.id).toBe(true);
    }
    for (const i of EMOJI_CATALOG.nhom.keys()) expect(entries.some((e) => e.nhom === i)).toBe(true);
    expect(built.noto.size).toBeGreaterThan(0);
    for (const id of built.noto.keys()) expect(ids(entries)).toContain(id);
    // Entries whose Twemoji name leaves out the variation selector are there, and keep their id.
    expect(entries.find((e) => e.id === "263a-fe0f")?.tep).toBe("263a");
  });

  it("has images rsvg-convert draws", () => {
    // Every 20th entry of each set, drawn by one process into one document.
    const dir = mkdtempSync(path.join(tmpdir(), "emoji-"));
    try {
      const files = [];
      entries.forEach((e, i) => {
        if (i % 20 !== 0) return;
        files.push(built.twemoji.get(e.tep));
        if (built.noto.has(e.id)) {
          files.push(path.join(dir, `${e.id}.svg`));
          writeFileSync(files.at(-1), built.noto.get(e.id));
        }
      });
      expect(() => execFileSync("rsvg-convert", ["-f", "pdf", "-o", path.join(dir, "all.pdf"), ...files], { stdio: "pipe" })).not.toThrow();
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });

  // Flags are named only in CLDR's derived annotations; every flag Unicode's test file lists is in.
  it("names the flags and the sequences from CLDR's derived annotations", () => {
    const flags = entries.filter((e) => e.nhom === 8);
    expect(flags.length).toBeGreaterThanOrEqual(269);
    expect(entries.find((e) => e.id === "1f1fb-1f1f3")?.ten).toBe("cờ: Việt Nam");
    expect(entries.find((e) => e.id === "1f468-200d-1f373")?.ten).toBeTruthy();
  });

  // The studio never enlarges a picture: an image without a size of its own would be traced at its
  // viewBox's 36 pixels.
  it("writes each image at the finest processing resolution, drawn at that size", async () => {
    const dir = mkdtempSync(path.join(tmpdir(), "emoji-"));
    try {
      const some = (map) => new Map([...map].slice(0, 3));
      await writeEmojiAssets(dir, { ...built, twemoji: some(built.twemoji), noto: some(built.noto) });
      expect(EMOJI_SIDE).toBe(1280);
      for (const [folder, name] of [["svg", [...built.twemoji.keys()][0]], ["noto", [...built.noto.keys()][0]]]) {
        const file = path.join(dir, "emoji", folder, `${name}.svg`);
        expect(readFileSync(file, "utf8")).toMatch(/^<svg width="1280" height="1280"[^>]* viewBox="/);
        const png = execFileSync("rsvg-convert", [file]);
        expect([png.readUInt32BE(16), png.readUInt32BE(20)], file).toEqual([1280, 1280]);
      }
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });

  it.each([
    ["four colours", '<svg><path fill="#FFF"/><path fill="#ffffff"/><circle fill="#000"/><path fill="#123456"/><path fill="#abc"/></svg>', 0],
    ["five colours", '<svg><path fill="#111"/><path fill="#222"/><path fill="#333"/><path fill="#444"/><path stroke="#555" fill="none"/></svg>', 1],
    ["seven colours with a black default", '<svg><path d=""/><path fill="#a01"/><path fill="#a02"/><path fill="#a03"/><path fill="#a04"/><path fill="#a05"/><path fill="#a06"/></svg>', 2],
  ])("grades %s for printing", (_name, svg, grade) => {
    expect(printabilityGrade(svg)).toBe(grade);
  });
});

describe("emoji search", () => {
  it.each([
    ["a folded Vietnamese name", { query: "cuoi" }],
    ["an accented word", { query: "  Cười TOE " }],
    ["the id", { query: "1f600" }],
  ])("finds the grinning face by %s", (_name, state) => {
    expect(ids(searchEmoji(state))).toContain("1f600");
  });

  it.each([
    ["Đ", "d"],
    ["đ", "d"],
    ["Mặt Cười", "mat cuoi"],
  ])("folds %s to %s", (text, folded) => {
    expect(foldVietnamese(text)).toBe(folded);
  });

  it("hides emoji that need adjusting until all are asked for, and filters by group and favourites", () => {
    const hard = entries.find((e) => e.hang !== 0);
    expect(ids(searchEmoji({ query: hard.id }))).not.toContain(hard.id);
    expect(ids(searchEmoji({ query: hard.id, all: true }))).toContain(hard.id);
    expect(searchEmoji({ group: 8, all: true }).every((e) => e.nhom === 8)).toBe(true);
    expect(ids(searchEmoji({ favorites: ["1f600", hard.id], all: true }))).toEqual(ids(entries.filter((e) => ["1f600", hard.id].includes(e.id))));
    expect(searchEmoji({ favorites: [] })).toEqual([]);
  });

  it("answers pages of 72", () => {
    const everything = entries.filter((e) => e.hang === 0);
    expect(searchEmoji({})).toEqual(everything.slice(0, PAGE_SIZE));
    expect(searchEmoji({ offset: PAGE_SIZE })).toEqual(everything.slice(PAGE_SIZE, 2 * PAGE_SIZE));
    expect(searchEmoji({ offset: -5 })).toEqual(everything.slice(0, PAGE_SIZE));
  });
});

describe("emoji image addresses", () => {
  it("addresses Noto by id and Twemoji by its own file name", () => {
    const smiling = entries.find((e) => e.id === "263a-fe0f");
    expect(emojiImageUrl(smiling, "noto")).toBe("/emoji/noto/263a-fe0f.svg");
    expect(emojiImageUrl(smiling, "twemoji")).toBe("/emoji/svg/263a.svg");
  });

  it.each([
    ["another set", grinning, "apple"],
    ["a path in the name", { ...grinning, tep: "../x" }, "twemoji"],
    ["upper-case digits", { ...grinning, id: "1F600" }, "noto"],
    ["no entry", undefined, "noto"],
  ])("refuses %s", (_name, entry, set) => {
    expect(() => emojiImageUrl(entry, set)).toThrow("Emoji không hợp lệ");
  });
});

describe("favourites", () => {
  it("keep catalogue ids once each, first first", () => {
    expect(checkEmojiFavorites(["nope", 1, "1f600", null, "263a-fe0f", "1f600", { id: "1f600" }])).toEqual(["1f600", "263a-fe0f"]);
  });

  it("keep at most 200 of the first 2000 members", () => {
    const many = entries.slice(0, 300).map((e) => e.id);
    expect(checkEmojiFavorites(many)).toEqual(many.slice(0, 200));
    expect(checkEmojiFavorites([...Array(2000).fill("x"), "1f600"])).toEqual([]);
  });

  it.each([null, {}, "1f600"])("refuse %j", (value) => {
    expect(() => checkEmojiFavorites(value)).toThrow("Danh sách emoji yêu thích phải là mảng");
  });
});
