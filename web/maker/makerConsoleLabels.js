// What the Maker studio's build console calls each part of the design, and the words it shows for
// stored choices: the labels and option labels of the studio's own controls, so that a change
// line reads "Cập nhật Màu tầng 1: #2a9d8f" rather than the stored path and word.
import makerCatalog from "../../data/maker-catalog.json" with { type: "json" };
import { TEXT_CATALOG } from "../storage/catalogs.js";
import { BEVEL_SHAPES, SIDES, TEXT_NUMBERS } from "./MakerSections.jsx";

const TEXT_LABELS = {
  "text.s": "Chữ Maker",
  "text.font": "Font chữ Maker",
  "text.side": "Vị trí chữ Maker",
  "text.plateOn": "Đế chữ Maker",
  ...Object.fromEntries(TEXT_NUMBERS.map(([key, label]) => [`text.${key}`, label])),
};

// The choices of every catalog control that offers a list, by its path in the console's
// configuration ("values." and the control's id).
const SPEC_CHOICES = (() => {
  const out = {};
  const walk = (v) => {
    if (Array.isArray(v)) v.forEach(walk);
    else if (v && typeof v === "object") {
      if (typeof v.id === "string" && Array.isArray(v.opts)) {
        out[`values.${v.id}`] = Object.fromEntries(v.opts.filter(Array.isArray).map(([word, label]) => [String(word), String(label)]));
      }
      Object.values(v).forEach(walk);
    }
  };
  walk(makerCatalog.SPEC);
  return out;
})();

// A palette entry goes by its number in the layers panel, from 1.
const paletteWords = (count, extra = {}) => ({ ...extra, ...Object.fromEntries(Array.from({ length: count }, (_, i) => [String(i), `Màu ${i + 1}`])) });

const FIXED_CHOICES = {
  product: { ...makerCatalog.MODENAME },
  "text.side": Object.fromEntries(SIDES),
  "text.font": Object.fromEntries(TEXT_CATALOG.fonts.map((f) => [f.value, f.label])),
  ...SPEC_CHOICES,
};

// A layer entry's key: its palette index ("3") or "c" and the index ("c3").
const layerNumber = (key) => {
  const m = /^c?(\d+)$/.exec(key);
  return m ? Number(m[1]) + 1 : null;
};

// `layers` of the design, `templateLabels` the applied template's labels by last path segment.
export function makerConsoleVocabulary(layers, templateLabels = {}, paletteSize = 32) {
  const labels = { ...TEXT_LABELS, "layers.baseColor": "Màu đế", "layers.bgSel": "Màu loại khỏi nền", "layers.flip": "Lật mô hình" };
  const values = {
    ...FIXED_CHOICES,
    "layers.baseColor": paletteWords(paletteSize),
    "layers.bgSel": paletteWords(paletteSize, { "-1": "Không loại màu" }),
  };
  const each = (member, label) => {
    for (const key of Object.keys(layers?.[member] ?? {})) {
      const n = layerNumber(key);
      if (n !== null) label(key, n);
    }
  };
  each("colors", (key, n) => (labels[`layers.colors.${key}`] = `Màu tầng ${n}`));
  each("heights", (key, n) => (labels[`layers.heights.${key}`] = `Độ cao tầng ${n}`));
  each("slots", (key, n) => (labels[`layers.slots.${key}`] = `Đầu / slot in tầng ${n}`));
  each("bevels", (key, n) => {
    labels[`layers.bevels.${key}.shape`] = `Bo cạnh tầng ${n}`;
    labels[`layers.bevels.${key}.r`] = `Bán kính bo tầng ${n}`;
    labels[`layers.bevels.${key}.seg`] = `Số đoạn bo tầng ${n}`;
    values[`layers.bevels.${key}.shape`] = Object.fromEntries(BEVEL_SHAPES);
  });
  return { labels: { ...labels, ...templateLabels }, values };
}
