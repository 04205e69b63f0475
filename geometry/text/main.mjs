// The text geometry program. `__kvr_build` answers a build request with the mesh result
// {parts, measurements, warnings} and keeps the build under its `_cacheKey`; an export request
// {_cacheKey, format, operation: "export"} answers {bytes} of that build as STL, 3MF or SVG.
import { Arena, dropManifold, loadManifold } from '../common/manifold-sync.mjs';
import { onceMoreAfterTrap } from '../common/trap.mjs';
import { loadShaper } from '../common/shaper.mjs';
import { buildFonts } from './fonts.mjs';
import { readParameters } from './params.mjs';
import { buildProduct } from './product.mjs';
import { writeStl } from './stl.mjs';
import { writeSvg } from './svg.mjs';
import { write3mf } from './threemf.mjs';

// The native side exports only its last build; one more keeps an undo step cheap.
const KEEP = 2;
const builds = new Map();

// Preview corners to a tenth of a micrometre: shorter JSON, nothing the viewer can show.
function triangles(mesh) {
  const { vertProperties: v, triVerts: t, numProp } = mesh;
  const rounded = new Float64Array(v.length);
  for (let i = 0; i < v.length; i += 1) rounded[i] = Math.round(v[i] * 1e4) / 1e4;
  const out = new Array(t.length * 3);
  let o = 0;
  for (let i = 0; i < t.length; i += 1) {
    const k = t[i] * numProp;
    out[o++] = rounded[k];
    out[o++] = rounded[k + 1];
    out[o++] = rounded[k + 2];
  }
  return out;
}

function measure(parts, standing) {
  const lo = [Infinity, Infinity, Infinity];
  const hi = [-Infinity, -Infinity, -Infinity];
  for (const { solid } of parts) {
    const b = solid.boundingBox();
    for (let i = 0; i < 3; i += 1) {
      lo[i] = Math.min(lo[i], b.min[i]);
      hi[i] = Math.max(hi[i], b.max[i]);
    }
  }
  const size = hi.map((h, i) => Math.round((h - lo[i]) * 100) / 100);
  return standing ? { rong: size[0], cao: size[2], day: size[1] } : { rong: size[0], cao: size[1], day: size[2] };
}

// The exported parts with the raised ones laid beside the base on the print bed: the letters and
// what stands on the base behind it, the QR plate to its right, each `gap` clear and down at z = 0.
function apart(arena, parts, gap) {
  const box = (list) => {
    const lo = [Infinity, Infinity, Infinity];
    const hi = [-Infinity, -Infinity, -Infinity];
    for (const p of list) {
      const b = p.solid.boundingBox();
      for (let i = 0; i < 3; i += 1) {
        lo[i] = Math.min(lo[i], b.min[i]);
        hi[i] = Math.max(hi[i], b.max[i]);
      }
    }
    return { lo, hi };
  };
  const base = box(parts.filter((p) => p.group === 'base'));
  const moves = {};
  for (const group of ['top', 'qr']) {
    const members = parts.filter((p) => p.group === group);
    if (members.length === 0 || !Number.isFinite(base.lo[0])) continue;
    const b = box(members);
    moves[group] = group === 'top' ? [0, base.hi[1] + gap - b.lo[1], -b.lo[2]] : [base.hi[0] + gap - b.lo[0], 0, -b.lo[2]];
  }
  return parts.map((p) => {
    const move = moves[p.group];
    if (!move) return p;
    const solid = arena.t(p.solid.translate(move));
    return { ...p, solid, mesh: solid.getMesh() };
  });
}

function remember(key, entry) {
  builds.set(key, entry);
  while (builds.size > KEEP) {
    const [first, gone] = builds.entries().next().value;
    gone.arena.free();
    builds.delete(first);
  }
}

async function build(request) {
  const M = await loadManifold();
  await loadShaper();
  // The key is the digest of the whole request: the same key is the same build.
  const known = typeof request._cacheKey === 'string' ? builds.get(request._cacheKey) : undefined;
  if (known) {
    builds.delete(request._cacheKey);
    builds.set(request._cacheKey, known);
    return known.result;
  }
  const warnings = [];
  const P = readParameters(request.parameters, warnings);
  const fonts = buildFonts(P.raw);
  const arena = new Arena();
  try {
    const made = buildProduct(M, arena, P, fonts);
    warnings.push(...made.warnings);
    if (made.parts.length === 0) throw new Error('Các thông số không để lại phần nào của mô hình.');
    for (const p of made.parts) p.solid = arena.t(p.solid.simplify(1e-4));
    const parts = made.parts.map((p) => ({ ...p, mesh: p.solid.getMesh() }));
    const result = {
      parts: parts.map((p) => ({ name: p.name, color: p.color, triangles: triangles(p.mesh) })),
      measurements: measure(made.parts, made.standing),
      warnings,
    };
    const exported = made.apart ? apart(arena, parts, made.apart) : parts;
    const keep = [...new Set([...parts, ...exported].map((p) => p.solid)), ...made.layers.map((l) => l.shape)];
    arena.free(keep);
    if (typeof request._cacheKey === 'string') {
      remember(request._cacheKey, { arena, parts: exported, layers: made.layers, title: P.str('chu'), result });
    } else {
      arena.free();
    }
    return result;
  } catch (e) {
    arena.free();
    throw e;
  }
}

function exportBuild(request) {
  const entry = builds.get(request._cacheKey);
  if (!entry) throw new Error('Bản dựng này không còn trong bộ nhớ của bộ dựng chữ.');
  let bytes;
  if (request.format === 'stl') {
    // The parts as the preview and the 3MF have them, each a closed solid. A union of parts that
    // share walls (a letter's core and its rim) leaves slivers where the walls met.
    bytes = writeStl(entry.parts.map((p) => p.mesh));
  } else if (request.format === '3mf') {
    bytes = write3mf(entry.parts, entry.title);
  } else if (request.format === 'svg') {
    bytes = writeSvg(entry.layers, entry.title);
  } else {
    throw new Error(`Định dạng xuất không hợp lệ: ${request.format}`);
  }
  return { bytes: Array.from(bytes) };
}

// A kept build's solids stay with the instance that made them, which lives as long as they do.
globalThis.__kvr_build = (request) => {
  if (request && request.operation === 'export') {
    return onceMoreAfterTrap(async () => exportBuild(request), dropManifold);
  }
  return onceMoreAfterTrap(() => build(request ?? {}), dropManifold);
};
