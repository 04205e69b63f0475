// The Maker geometry program. `__kvr_build` answers a build request (the Maker request and its
// `_cacheKey`) with the build result {palette, preview, parts, measurements, warnings}, made by
// the Maker core's WebAssembly build exactly as the native build makes it, and keeps the product
// under its `_cacheKey`; an export request {_cacheKey, format, operation: "export"} answers
// {bytes} of that product in the format asked for.
import { base64 } from '../common/base64.mjs';
import { dropManifold, loadManifold } from '../common/manifold-sync.mjs';
import { onceMoreAfterTrap } from '../common/trap.mjs';
import { buildInCore, dropCore } from './core.mjs';
import { exportProduct } from './export/index.mjs';
import { bevelParts } from './bevel.mjs';
import { dishWall } from './dish.mjs';
import { applyImport } from './imported.mjs';
import { buildScriptMode, measure } from './modes.mjs';
import { assembleCharm, trialOf } from './trial-fit.mjs';

const DEFAULT_FONT = 'BeVietnamProBold';
// The native side exports only its last build; one more keeps an undo step cheap.
const KEEP = 2;
const products = new Map();

function remember(key, product) {
  products.delete(key);
  products.set(key, product);
  while (products.size > KEEP) products.delete(products.keys().next().value);
}

// The request's text font; without a text the default one, which the charm clicker's keycap
// letters are drawn in.
function fontFor(request) {
  const name = typeof request.text?.font === 'string' ? request.text.font : DEFAULT_FONT;
  const bytes = globalThis.__kvr_font_bytes?.[name];
  return bytes instanceof Uint8Array && bytes.length > 0 ? bytes : null;
}

// A part's triangles for the answer: the floats themselves to the script (a Float32Array over the
// same bytes), and in the answer's JSON text their little-endian bytes in Base64, which the native
// side reads back exactly and far faster than each float's decimal text.
class WireFloats extends Float32Array {
  toJSON() {
    return base64(new Uint8Array(this.buffer, this.byteOffset, this.byteLength));
  }
}
function wireFloats(triangles) {
  return triangles instanceof Float32Array ? new WireFloats(triangles.buffer, triangles.byteOffset, triangles.length) : WireFloats.from(triangles);
}

// The answer as the native side reads it; the trial assembly's parts keep their plain numbers.
function answerOf(built) {
  return {
    palette: built.palette,
    preview: built.preview,
    parts: built.parts.map((p) => ({ ...p, triangles: wireFloats(p.triangles) })),
    measurements: built.measurements,
    warnings: built.warnings,
    // The clicky's trial assembly: the reference switch and the fit figures, for the viewer only.
    ...(built.assembly ? { assembly: { ...built.assembly, parts: built.assembly.parts.map((p) => ({ ...p, triangles: Array.from(p.triangles) })) } } : {}),
  };
}

// A picture too large for the request's JSON text comes beside it as raw bytes (a byte entry
// named by `image.rgbaBeside`); the core reads it as Base64 within the request again.
function withPicture(request) {
  const image = request.image;
  if (image == null || typeof image !== 'object' || typeof image.rgbaBeside !== 'string') return request;
  const bytes = globalThis.__kvr_font_bytes?.[image.rgbaBeside];
  if (!(bytes instanceof Uint8Array) || bytes.length === 0) throw new Error('Thiếu điểm ảnh của ảnh cần dựng.');
  const { rgbaBeside, ...rest } = image;
  return { ...request, image: { ...rest, rgba: base64(bytes) } };
}

export function build(request) {
  // The native host traces the picture itself, with the core's native build, and hands the core's
  // answer over as `_core`, without the picture, and without the preview's pixels, which it puts
  // into the answer itself; elsewhere the core's WebAssembly build traces it here.
  const { _cacheKey: key, _core: hostTraced, ...given } = request;
  const known = typeof key === 'string' ? products.get(key) : undefined;
  if (known) {
    remember(key, known);
    return answerOf(known.built);
  }
  const rest = hostTraced ? given : withPicture(given);
  const trial = trialOf(rest.assembly);
  // A charm is tried in its assembled view, the button in its place under the charm.
  const asked = trial && rest.mode === 'charm' ? { ...rest, values: { ...rest.values, charmRap: true } } : rest;
  const traced = hostTraced ?? buildInCore(JSON.stringify(asked), fontFor(rest));
  if (typeof traced.error === 'string') throw new Error(traced.error);
  if (traced.picture) {
    // The core traced the picture; the solids are made here.
    return loadManifold().then((M) => {
      const made = buildScriptMode(M, rest.mode, traced.picture, traced.glyphs ?? null, trial, rest.text ?? null);
      return keep(key, { palette: traced.palette, preview: traced.preview, ...made });
    });
  }
  const { values, dish, bevel, ...built } = traced;
  const imported = rest.mesh != null && values?.impOn === true;
  const finish = (M) => {
    if (dish || bevel) {
      // The core built straight prisms; the dish's roundings and the bevelled edges are cut here.
      if (dish) built.parts[dish.part].triangles = dishWall(M, dish);
      if (bevel) bevelParts(M, built.parts, bevel);
      // A part cut away whole (art on a narrow bevelled body) is left out.
      built.parts = built.parts.filter((p) => p.triangles.length > 0);
      built.measurements = measure(built.parts);
    }
    if (trial) Object.assign(built, joined(built, assembleCharm(built.parts, trial, values?.charmGan === 'roi')));
    if (imported) {
      if (rest.mode !== 'keychain') {
        return keep(key, { ...built, warnings: sentences(built.warnings, ['Khối nhập thêm chỉ ghép vào móc khoá; sản phẩm này được dựng không có khối nhập.']) });
      }
      return keep(key, { ...built, ...joined(built, applyImport(M, built.parts, values, rest.mesh)) });
    }
    return keep(key, built);
  };
  return dish || bevel || (imported && rest.mode === 'keychain') ? loadManifold().then(finish) : finish(null);
}

// The core's warnings are one text of sentences joined by " · "; the script's join it the same way.
function sentences(warnings, more) {
  const all = [...warnings, ...more].filter((w) => typeof w === 'string' && w.length > 0);
  return all.length ? [all.join(' · ')] : [];
}

function joined(built, changed) {
  return { parts: changed.parts, measurements: measure(changed.parts), warnings: sentences(built.warnings, changed.warnings) };
}

function keep(key, built) {
  const product = {
    parts: built.parts.map((p) => ({ name: p.name, color: p.color, role: p.role ?? null, triangles: p.triangles, mm: true })),
    measurements: built.measurements,
    warnings: built.warnings,
  };
  if (typeof key === 'string') remember(key, { built, product });
  return answerOf(built);
}

export function exportBuilt(request) {
  const entry = products.get(request._cacheKey);
  if (!entry) throw new Error('Bản dựng này không còn trong bộ nhớ của bộ dựng Maker.');
  // Every writer works from the kept triangles alone; only the SCAD program's rendered solid, the
  // parts united, needs the solid library, which the host hands to that export.
  if (request.format === 'scad') return loadManifold().then((M) => ({ bytes: Array.from(exportProduct('scad', entry.product, M)) }));
  return { bytes: Array.from(exportProduct(request.format, entry.product)) };
}

// The kept products are plain triangles, which outlive a dropped instance.
function dropInstances() {
  dropManifold();
  dropCore();
}

// A rounded dish's wall alone, {triangles}, from the core's dish record: the host built the rest
// of the dish natively, its traced picture kept between builds, and asks the script only for what
// the solid library cuts. Nothing is kept; the host rebuilds here whole before an export.
export function wallOfDish(request) {
  return loadManifold().then((M) => ({ triangles: wireFloats(dishWall(M, request.dish)) }));
}

globalThis.__kvr_build = (request) => {
  if (request && request.operation === 'export') return onceMoreAfterTrap(() => exportBuilt(request), dropInstances);
  if (request && request.operation === 'dishWall') return onceMoreAfterTrap(() => wallOfDish(request), dropInstances);
  return onceMoreAfterTrap(() => build(request ?? {}), dropInstances);
};
