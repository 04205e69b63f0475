// The products the script makes solids of itself (clicky keycaps, straps, charm clickers), from
// the picture the Maker core traced: their solids become the parts of a build result, each part
// as nine floats per triangle, in millimetres, with its display name and colour.
import { bevelBody } from './body-bevel.mjs';
import { textParts } from './body-text.mjs';
import { buildCharmClick } from './charmclick.mjs';
import { buildClicky } from './clicky.mjs';
import { buildStrap } from './strap.mjs';
import { fitSwitch } from './switch-fit.mjs';
import { moveTriangles, tryCharmClick } from './trial-fit.mjs';
import { trianglesOf } from './triangles.mjs';

const BUILDERS = {
  clicky: (M, v, picture) => buildClicky(M, v, picture),
  strap: (M, v, picture) => buildStrap(M, v, picture),
  charmclick: (M, v, picture, glyphs) => buildCharmClick(M, v, picture, glyphs),
};

export const SCRIPT_MODES = new Set(Object.keys(BUILDERS));
// The text plate's width when the request leaves it out, as the core takes it.
const DEFAULT_PLATE_W = 1.2;

// The parts that carry the picture's top, which a text on the picture stands over.
const CARRIERS = {
  clicky: (id) => !id.startsWith('Khay'),
  strap: () => true,
  charmclick: (id) => id === 'De' || id === 'De-ngam' || id === 'Vien-ngoai' || id === 'Mat-tren' || id.startsWith('Mau-'),
};

// A shade of the colour `hex` the share `k` of the way to black, or to white for a dark colour.
function shade(hex, k) {
  const rgb = [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));
  const dark = 0.299 * rgb[0] + 0.587 * rgb[1] + 0.114 * rgb[2] < 128;
  return `#${rgb.map((c) => Math.round(dark ? c + (255 - c) * k : c * (1 - k)).toString(16).padStart(2, '0')).join('')}`;
}

// The clicky keycap's skirt (with its ribs) and its cross post, each in a colour of its own when
// they are not linked to the body: shades of the body's colour, unlike every colour the product
// uses, so that each is a filament of its own that a slicer lets the person change alone.
function unlinked(base, used) {
  const taken = new Set([base, ...used].filter((c) => typeof c === 'string').map((c) => c.toLowerCase()));
  const apart = (k) => {
    let colour = shade(base, k);
    for (let step = 1; taken.has(colour) && step < 40; step += 1) colour = shade(base, Math.min(k + 0.01 * step, 1));
    taken.add(colour);
    return colour;
  };
  const skirt = apart(0.25);
  const post = apart(0.45);
  return { Vay: skirt, Gan: skirt, 'Tru-cam-1': post, 'Tru-cam-2': post, 'Tru-cam-3': post };
}

// Millimetres the parts span along each axis; all zero without parts, as the native build has it.
export function measure(parts) {
  const lo = [Infinity, Infinity, Infinity];
  const hi = [-Infinity, -Infinity, -Infinity];
  for (const { triangles } of parts)
    for (let i = 0; i < triangles.length; i += 1) {
      const k = i % 3;
      if (triangles[i] < lo[k]) lo[k] = triangles[i];
      if (triangles[i] > hi[k]) hi[k] = triangles[i];
    }
  const span = (k) => (hi[k] >= lo[k] ? hi[k] - lo[k] : 0);
  return { rong: span(0), cao: span(1), day: span(2) };
}

// Turned over about x and laid on the bed, as the core lays a flipped product: (x, -y, top - z).
// A half turn keeps every triangle's winding.
function turnOver(parts) {
  let top = -Infinity;
  for (const p of parts) for (let i = 2; i < p.triangles.length; i += 3) top = Math.max(top, p.triangles[i]);
  for (const p of parts)
    for (let i = 0; i < p.triangles.length; i += 3) {
      p.triangles[i + 1] = -p.triangles[i + 1];
      p.triangles[i + 2] = top - p.triangles[i + 2];
    }
}

/// `picture`: the core's {values, outline, regions, baseColor, partNames, heights, flip, text}; `trial`: the trial
/// assembly {x, y, z, xoay, lat} or null; `textOptions`: the request's text, whose plate width a
/// strap built from its letters hugs them by when they have no plate. Answers {parts, measurements, warnings} and, for a
/// clicky tried on its tray, `assembly`: the reference switch as the viewer's auxiliary parts and
/// the fit figures (switch-fit.mjs); a charm clicker is tried with its charm on the body, moved
/// by the trial. A part without a colour of its own takes the body's.
export function buildScriptMode(M, mode, picture, glyphs = null, trial = null, textOptions = null) {
  let values = picture.values;
  const warnings = [];
  // A clicky cap is tried on its tray: the tray is built, the cap stands on it as assembled, and
  // the trial moves the switch, which the answer carries beside the product.
  const fitted = trial !== null && mode === 'clicky';
  // A charm clicker is tried with its charm on the body: the body is built, the charm stands on
  // its tail as assembled, and the trial moves the charm.
  const slid = trial !== null && mode === 'charmclick';
  if (fitted) {
    if (values.housing !== true) warnings.push('Lắp thử cần khay lắp switch nên khay được dựng kèm.');
    values = { ...values, housing: true, assemble: true };
  } else if (slid) {
    if (values.ccThan === false) warnings.push('Lắp thử cần thân clicker nên thân được dựng kèm.');
    values = { ...values, ccThan: true, ccLapRap: true };
  } else if (trial !== null) {
    warnings.push('Dây đeo in liền một khối, không có chi tiết rời nào để lắp thử; sản phẩm được dựng như khi in.');
  }
  // The charm clicker's ring hangs on the text's plate only when there is one.
  if (mode === 'charmclick' && values.ringTren === 'chu' && !(picture.text?.plateOn && picture.text.plate?.length)) values = { ...values, ringTren: 'hinh' };
  let shape = { outline: picture.outline, regions: picture.regions, heights: picture.heights ?? {} };
  let text = picture.text;
  if (mode === 'strap' && values.thanTu === 'chu') {
    // The strap built from the text: the letters, as the core laid them out, are the body.
    if (text) {
      const grow = typeof textOptions?.plateW === 'number' ? textOptions.plateW : DEFAULT_PLATE_W;
      shape = { ...shape, regions: [], letters: { rings: text.text, plate: text.plateOn ? text.plate : null, grow, height: text.textH } };
      warnings.push(...(text.warnings ?? []));
      if (values.artMode !== 'noi') warnings.push('Thân dựng từ nét chữ in chữ nổi; kiểu hoạ tiết đã chọn không dùng cho thân này.');
      values = { ...values, artMode: 'noi' };
      text = null;
    } else {
      warnings.push('Thân dây đeo dựng từ nét chữ cần có chữ; chưa có chữ nên thân được dựng từ ảnh nguồn.');
    }
  }
  const made = BUILDERS[mode](M, values, shape, glyphs);
  let fit = null;
  try {
    // A text beside the product stands apart on the bed; one on the picture goes with it.
    const apart = new Set();
    if (text) {
      const placed = textParts(M, text, made, { ...made.seat, carriers: CARRIERS[mode] }, picture.outline, picture.baseColor);
      if (text.side !== 'on') placed.parts.forEach((_, i) => apart.add(made.parts.length + i));
      made.parts.push(...placed.parts);
      warnings.push(...placed.warnings);
    }
    const tried = slid ? tryCharmClick(made.parts, trial, apart) : null;
    if (tried) warnings.push(...tried.warnings);
    const names = picture.partNames ?? {};
    const own = mode === 'clicky' && values.linkBody === false ? unlinked(picture.baseColor, made.parts.map((p) => p.color)) : {};
    let parts = made.parts.map((p) => {
      const part = {
        name: typeof names[p.id] === 'string' ? names[p.id] : p.id,
        color: p.color ?? own[p.id] ?? picture.baseColor,
        triangles: trianglesOf(p.solid),
      };
      // In the assembled view the tray stays put while the key is pressed.
      const role = fitted && p.id.startsWith('Khay') ? 'housing' : p.role;
      if (typeof role === 'string') part.role = role;
      return part;
    });
    const ids = made.parts.map((p) => p.id);
    warnings.push(...bevelBody(M, mode, ids, parts, picture));
    // The charm is moved once its edges are bevelled as it prints.
    if (tried) for (const i of tried.moving) parts[i].triangles = moveTriangles(parts[i].triangles, trial, tried.pivot);
    // A part cut away whole (art on a narrow bevelled top) is left out.
    parts = parts.filter((p) => p.triangles.length > 0);
    if (picture.flip === true) {
      if (fitted || slid) warnings.push('Lắp thử dựng sản phẩm như khi lắp nên không lật sản phẩm.');
      else turnOver(parts);
    }
    const answer = { parts, measurements: measure(parts), warnings: [...made.warnings, ...warnings] };
    if (fitted) {
      fit = fitSwitch(M, made, trial);
      answer.assembly = { ...fit, parts: fit.parts.map(({ solid, ...p }) => ({ ...p, triangles: trianglesOf(solid) })) };
    }
    return answer;
  } finally {
    for (const p of made.parts) p.solid.delete();
    for (const p of fit?.parts ?? []) p.solid.delete();
  }
}
