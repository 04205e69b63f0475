// Builds the emoji library of the Maker studio from the data it is made of, at build time: the
// order and groups of Unicode's emoji test file (Debian's unicode-data), the Vietnamese names and
// words of CLDR (its base and derived annotations), the Twemoji images and the Noto images.
// Nothing of it is kept in the repository.
//
//   buildEmojiCatalog() → {catalog: {nhom, emoji}, twemoji: Map(tep → svg file), noto: Map(id → svg text)}
//   writeEmojiAssets(outDir) writes /emoji/svg, /emoji/noto and the two licence files.
import { readFileSync, readdirSync } from "node:fs";
import { mkdir, readFile, writeFile } from "node:fs/promises";
import path from "node:path";
import { fileURLToPath } from "node:url";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const modules = path.join(root, "node_modules");
const EMOJI_TEST = "/usr/share/unicode/emoji/emoji-test.txt";
const TWEMOJI_DIR = path.join(modules, "@twemoji", "svg");
const NOTO_JSON = path.join(modules, "@iconify-json", "noto");
const CLDR_VI = path.join(modules, "cldr-annotations-full", "annotations", "vi", "annotations.json");
// Sequences (flags, keycaps, people with a profession or a skin tone) are named in the derived set.
const CLDR_VI_DERIVED = path.join(modules, "cldr-annotations-derived-full", "annotationsDerived", "vi", "annotations.json");

// Unicode's groups in the picker's order; "Component" (skin tones and hair alone) is no emoji to print.
const GROUPS = [
  ["Smileys & Emotion", "Mặt cười & cảm xúc"],
  ["People & Body", "Người & cơ thể"],
  ["Animals & Nature", "Động vật & thiên nhiên"],
  ["Food & Drink", "Đồ ăn & thức uống"],
  ["Travel & Places", "Đi lại & địa điểm"],
  ["Activities", "Hoạt động"],
  ["Objects", "Đồ vật"],
  ["Symbols", "Ký hiệu"],
  ["Flags", "Cờ"],
];
const SKIN_TONE = /-1f3f[b-f]/;

// The studio never enlarges a picture, and an SVG with only a viewBox decodes at the viewBox's
// size (36 px for Twemoji), which traces blocky: every image written gets the size of the
// finest processing resolution, so that an emoji is traced at the resolution asked for.
const catalogOf = () => JSON.parse(readFileSync(path.join(root, "data", "maker-catalog.json"), "utf8"));
export const EMOJI_SIDE = Math.max(...catalogOf().SPEC.find((f) => f.id === "res").opts.map(([v]) => Number(v)));

export function withIntrinsicSize(svg, side = EMOJI_SIDE) {
  return svg.replace(/<svg\b[^>]*>/, (tag) => {
    const box = /\bviewBox\s*=\s*"([^"]*)"/.exec(tag)?.[1].trim().split(/[\s,]+/).map(Number) ?? [];
    const [w, h] = box.length === 4 && box[2] > 0 && box[3] > 0 ? [box[2], box[3]] : [1, 1];
    const scale = side / Math.max(w, h);
    const bare = tag.replace(/\s(?:width|height)\s*=\s*"[^"]*"/g, "");
    return bare.replace(/^<svg\b/, `<svg width="${Math.round(w * scale)}" height="${Math.round(h * scale)}"`);
  });
}

// Printability: every distinct colour of the picture is a filament (and a colour change) of its
// own, and a printer's feeder holds four. So `hang` is 0 for a Twemoji picture of at most four
// distinct fill and stroke colours, 1 for five or six (the user merges colours first), 2 above.
export function printabilityGrade(svg) {
  const colours = new Set();
  for (const m of svg.matchAll(/(?:fill|stroke)\s*[=:]\s*"?\s*(#[0-9a-fA-F]{3,8}|[a-zA-Z]+)/g)) {
    const c = m[1].toLowerCase();
    if (c === "none" || c === "transparent" || c === "currentcolor") continue;
    colours.add(expandColour(c));
  }
  // A shape without its own fill is drawn black.
  if (/<(path|circle|ellipse|rect|polygon)\b(?![^>]*\bfill=)/.test(svg) && !/<g[^>]*\bfill=/.test(svg)) colours.add("#000000");
  return colours.size <= 4 ? 0 : colours.size <= 6 ? 1 : 2;
}

function expandColour(c) {
  if (/^#[0-9a-f]{3}$/.test(c)) return `#${c[1]}${c[1]}${c[2]}${c[2]}${c[3]}${c[3]}`;
  if (c === "#fff" || c === "white") return "#ffffff";
  if (c === "black") return "#000000";
  return c;
}

const hexOf = (text) => [...text].map((c) => c.codePointAt(0).toString(16)).join("-");

// The Twemoji file of an emoji: its own name, else without the variation selectors, else without
// leading zeros too ("0023-fe0f-20e3" is "23-20e3").
function twemojiName(id, has) {
  const bare = id.split("-").filter((g) => g !== "fe0f").join("-");
  const trimmed = (s) => s.split("-").map((g) => g.replace(/^0+(?=.)/, "")).join("-");
  return [id, bare, trimmed(id), trimmed(bare)].find(has) ?? null;
}

function notoSvg(icons, name) {
  let icon = icons.icons[name];
  let alias = icons.aliases?.[name];
  while (!icon && alias) {
    icon = icons.icons[alias.parent];
    alias = icons.aliases?.[alias.parent];
  }
  if (!icon) return null;
  const width = icon.width ?? icons.width ?? 16;
  const height = icon.height ?? icons.height ?? 16;
  return `<svg xmlns="http://www.w3.org/2000/svg" width="${width}" height="${height}" viewBox="${icon.left ?? 0} ${icon.top ?? 0} ${width} ${height}">${icon.body}</svg>\n`;
}

export function buildEmojiCatalog() {
  const names = {
    ...JSON.parse(readFileSync(CLDR_VI_DERIVED, "utf8")).annotationsDerived.annotations,
    ...JSON.parse(readFileSync(CLDR_VI, "utf8")).annotations.annotations,
  };
  const twemojiFiles = new Set(readdirSync(TWEMOJI_DIR).filter((f) => f.endsWith(".svg")).map((f) => f.slice(0, -4)));
  const icons = JSON.parse(readFileSync(path.join(NOTO_JSON, "icons.json"), "utf8"));
  const chars = JSON.parse(readFileSync(path.join(NOTO_JSON, "chars.json"), "utf8"));

  const emoji = [];
  const twemoji = new Map();
  const noto = new Map();
  let group = -1;
  for (const line of readFileSync(EMOJI_TEST, "utf8").split("\n")) {
    const g = /^# group: (.+)$/.exec(line);
    if (g) {
      group = GROUPS.findIndex(([en]) => en === g[1]);
      continue;
    }
    const m = /^([0-9A-F ]+?)\s*; fully-qualified\s*# (\S+)/.exec(line);
    if (!m || group < 0) continue;
    const id = m[1].toLowerCase().split(" ").join("-");
    if (SKIN_TONE.test(id)) continue;
    const text = m[2];
    const cldr = names[text] ?? names[text.replace(/\uFE0F/g, "")];
    const ten = cldr?.tts?.[0];
    if (!ten) continue; // no Vietnamese name to search by
    const tep = twemojiName(id, (n) => twemojiFiles.has(n));
    if (!tep) continue;
    const svg = readFileSync(path.join(TWEMOJI_DIR, `${tep}.svg`), "utf8");
    const tu = [...new Set((cldr.default ?? []).flatMap((w) => w.split(/\s+/)).filter(Boolean))].join(" ");
    emoji.push({ id, tep, ten, tu, nhom: group, hang: printabilityGrade(svg) });
    twemoji.set(tep, path.join(TWEMOJI_DIR, `${tep}.svg`));
    const notoName = chars[id] ?? chars[id.split("-").filter((p) => p !== "fe0f").join("-")];
    const notoText = notoName ? notoSvg(icons, notoName) : null;
    if (notoText) noto.set(id, notoText);
  }
  return { catalog: { nhom: GROUPS.map(([, vi]) => vi), emoji }, twemoji, noto };
}

function packageVersion(dir) {
  return JSON.parse(readFileSync(path.join(dir, "package.json"), "utf8")).version;
}

export async function writeEmojiAssets(outDir, built = buildEmojiCatalog()) {
  const emojiDir = path.join(outDir, "emoji");
  await mkdir(path.join(emojiDir, "svg"), { recursive: true });
  await mkdir(path.join(emojiDir, "noto"), { recursive: true });
  for (const [tep, file] of built.twemoji) await writeFile(path.join(emojiDir, "svg", `${tep}.svg`), withIntrinsicSize(await readFile(file, "utf8")));
  for (const [id, svg] of built.noto) await writeFile(path.join(emojiDir, "noto", `${id}.svg`), withIntrinsicSize(svg));
  await writeFile(
    path.join(emojiDir, "LICENSE-twemoji.txt"),
    [
      "Twemoji images",
      "Copyright 2019 Twitter, Inc and other contributors; the images are licensed under CC-BY 4.0:",
      "https://creativecommons.org/licenses/by/4.0/",
      `Taken from the npm package @twemoji/svg ${packageVersion(TWEMOJI_DIR)}, whose own licence follows.`,
      "",
      readFileSync(path.join(TWEMOJI_DIR, "license"), "utf8"),
    ].join("\n"),
  );
  await writeFile(
    path.join(emojiDir, "LICENSE-noto.txt"),
    [
      "Noto Emoji images",
      "Copyright Google Inc.; licensed under the Apache License, Version 2.0, whose text follows.",
      `Taken from the npm package @iconify-json/noto ${packageVersion(NOTO_JSON)}.`,
      "",
      readFileSync("/usr/share/common-licenses/Apache-2.0", "utf8"),
    ].join("\n"),
  );
  return built;
}
