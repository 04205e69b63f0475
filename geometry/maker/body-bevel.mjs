// Which top edges of the script's own bodies are bevelled, and how, as the core's products have
// it: the body's top where nothing covers it whole (the underlay's when there is one), the hanging
// ring's, each colour by its own layer setting or the common one, the text and its plate only
// with their own switch. The clicky keycap's top is its face plate; the charm clicker's are the
// charm's and its keycaps' (their letters count as text).
import { fmt } from './picture-top.mjs';
import { bevelParts } from './bevel.mjs';

// The body's top, the first of these a product has: the layer a sunk picture lies in covers the
// body's own top at its edge.
const BODY = { clicky: ['Mat-tren'], strap: ['Mat-tren', 'Than-tren'], charmclick: ['Mat-tren', 'De'] };
const ALWAYS = { clicky: [], strap: [], charmclick: ['Keycap'] };
const TEXT = new Set(['Chu', 'Chu-de', 'Keycap-chu']);
const DEFAULT_BEVEL = { r: 0.6, shape: 'tron', seg: 3 };

const clamp = (x, lo, hi) => Math.min(Math.max(x, lo), hi);

// The common bevel of the controls.
function topBevelOf(v) {
  const shape = v.topBevelShape === 'vat' || v.topBevelShape === 'bac' ? v.topBevelShape : 'tron';
  return { r: clamp(Number(v.topBevelR) || 0, 0.2, 3), shape, seg: clamp(Math.round(Number(v.topBevelSeg) || 1), 1, 12) };
}

// A colour's own setting over the common one (or the default when there is none).
function colourBevel(own, fallback) {
  const b = { ...(fallback ?? DEFAULT_BEVEL) };
  for (const key of ['r', 'shape', 'seg']) if (own[key] !== undefined) b[key] = own[key];
  return b;
}

const layerHeight = (v) => {
  const h = Number(v.layerH);
  return Number.isFinite(h) ? clamp(h, 0.04, 0.4) : 0.2;
};

/// `ids`: the parts' ids, in the order of `parts` (triangles, named). `picture`: the core's
/// picture ({values, regions: [{index}], bevels}). Bevels the parts in place and answers the
/// warnings about what could not be bevelled as asked.
export function bevelBody(M, mode, ids, parts, picture) {
  const v = picture.values;
  const top = v.topBevel === true ? topBevelOf(v) : null;
  const text = v.bevelChu === true ? topBevelOf(v) : null;
  const own = picture.bevels ?? {};
  const regions = picture.regions ?? [];
  const underlay = ids.includes('Vien-ngoai');
  const bodyTop = (BODY[mode] ?? []).find((id) => ids.includes(id));
  const body = new Set([...(underlay ? ['Vien-ngoai'] : bodyTop ? [bodyTop] : []), ...(ALWAYS[mode] ?? []), 'Moc-treo']);
  const list = [];
  ids.forEach((id, part) => {
    let b = null;
    if (body.has(id)) b = top;
    else if (TEXT.has(id)) b = text;
    else if (v.layerBand !== true) {
      // A banded picture's tiers are not bevelled, as on the core's products.
      const colour = /^Mau-(\d+)$/.exec(id);
      if (colour) {
        const index = regions[Number(colour[1]) - 1]?.index;
        b = top;
        for (const key of [`c${index}`, `${index}`]) if (index !== undefined && own[key]) b = colourBevel(own[key], top);
      }
    }
    if (b && b.shape !== 'khong' && b.r > 0) list.push({ ...b, part });
  });
  if (list.length === 0) return [];
  const lowered = [];
  const left = bevelParts(M, parts, { parts: list, layerH: layerHeight(v), merge: v.bevelGop === true, flip: false }, lowered);
  const warnings = [];
  // One sentence for every height the radius came down to.
  const byHeight = new Map();
  for (const { name, r } of lowered) byHeight.set(fmt(r), [...(byHeight.get(fmt(r)) ?? []), name]);
  for (const [r, names] of byHeight)
    warnings.push(`Bán kính bo mép của ${names.map((n) => `“${n}”`).join(', ')} được hạ xuống ${r} mm, bằng lớp trên cùng của ${names.length > 1 ? 'chúng' : 'nó'}.`);
  if (left.length) warnings.push(`Mép trên của ${left.map((n) => `“${n}”`).join(', ')} không phẳng nên chưa bo được.`);
  return warnings;
}
