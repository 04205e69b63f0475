// The Maker geometry program. `__kvr_build` answers a build request (the Maker request and its
// `_cacheKey`) with the build result {palette, preview, parts, measurements, warnings}, made by
// the Maker core's WebAssembly build exactly as the native build makes it, and keeps the product
// under its `_cacheKey`; an export request {_cacheKey, format, operation: "export"} answers
// {bytes} of that product in the format asked for.
import { loadManifold } from '../common/manifold-sync.mjs';
import { buildInCore } from './core.mjs';
import { exportProduct } from './export/index.mjs';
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

function fontFor(request) {
  if (request.text == null) return null;
  const name = typeof request.text.font === 'string' ? request.text.font : DEFAULT_FONT;
  const bytes = globalThis.__kvr_font_bytes?.[name];
  return bytes instanceof Uint8Array && bytes.length > 0 ? bytes : null;
}

// The answer as the native side reads it: triangles as plain numbers (each float's exact value).
function answerOf(built) {
  return {
    palette: built.palette,
    preview: built.preview,
    parts: built.parts.map((p) => ({ ...p, triangles: Array.from(p.triangles) })),
    measurements: built.measurements,
    warnings: built.warnings,
  };
}

export function build(request) {
  const { _cacheKey: key, ...rest } = request;
  const known = typeof key === 'string' ? products.get(key) : undefined;
  if (known) {
    remember(key, known);
    return answerOf(known.built);
  }
  const trial = trialOf(rest.assembly);
  // A charm is tried in its assembled view, the button in its place under the charm.
  const asked = trial && rest.mode === 'charm' ? { ...rest, values: { ...rest.values, charmRap: true } } : rest;
  const traced = buildInCore(JSON.stringify(asked), fontFor(rest));
  if (typeof traced.error === 'string') throw new Error(traced.error);
  if (traced.picture) {
    // The core traced the picture; the solids are made here.
    return loadManifold().then((M) => {
      const made = buildScriptMode(M, rest.mode, traced.picture, null, trial);
      return keep(key, { palette: traced.palette, preview: traced.preview, ...made });
    });
  }
  const { values, ...built } = traced;
  if (trial) Object.assign(built, joined(built, assembleCharm(built.parts, trial, values?.charmGan === 'roi')));
  if (rest.mesh != null && values?.impOn === true) {
    if (rest.mode !== 'keychain') {
      return keep(key, { ...built, warnings: sentences(built.warnings, ['Khối nhập thêm chỉ ghép vào móc khoá; sản phẩm này được dựng không có khối nhập.']) });
    }
    return loadManifold().then((M) => keep(key, { ...built, ...joined(built, applyImport(M, built.parts, values, rest.mesh)) }));
  }
  return keep(key, built);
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
  // Every writer works from the kept triangles alone: an export needs no geometry library, and the
  // host hands it none.
  return { bytes: Array.from(exportProduct(request.format, entry.product)) };
}

globalThis.__kvr_build = (request) => {
  if (request && request.operation === 'export') return exportBuilt(request);
  return build(request ?? {});
};
