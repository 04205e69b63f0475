// The tiers of a base, from the outside in: the outermost outline first, each band inside it a
// tier higher. Every tier may have its own height and its own chamfer on its top outer edge;
// an entry left empty (null) keeps the automatic value.
import { label } from './params.mjs';

// The list editor's bounds for both lists.
const LOW = 0;
const HIGH = 20;
// Thinner than this, a tier cannot be told from the one below it on the print.
const THINNEST = 0.2;

const round = (v) => Math.round(v * 100) / 100;

// The entries of a list setting for `count` tiers: a number in bounds, or null for automatic.
function entries(P, key, count, warnings) {
  const raw = Array.isArray(P.raw[key]) ? P.raw[key] : [];
  if (P.raw[key] !== undefined && P.raw[key] !== null && !Array.isArray(P.raw[key])) {
    warnings.push(`"${label(key)}" (${key}) không phải danh sách; mọi tầng dùng thông số tự động.`);
  }
  const out = [];
  for (let k = 0; k < raw.length; k += 1) {
    const v = raw[k];
    if (v === null || v === undefined) {
      out.push(null);
    } else if (typeof v !== 'number' || !Number.isFinite(v)) {
      warnings.push(`"${label(key)}" (${key}) tầng ${k + 1} không phải số; tầng này dùng thông số tự động.`);
      out.push(null);
    } else if (v < LOW || v > HIGH) {
      const kept = Math.min(HIGH, Math.max(LOW, v));
      warnings.push(`"${label(key)}" (${key}) tầng ${k + 1} ngoài giới hạn ${LOW}–${HIGH}; đã dùng ${kept}.`);
      out.push(kept);
    } else {
      out.push(v);
    }
  }
  const unused = out.slice(count).filter((v) => v !== null).length;
  if (unused > 0) {
    warnings.push(`"${label(key)}" (${key}) có ${out.length} mục nhưng đế chỉ có ${count} tầng; ${unused} mục sau tầng ${count} không dùng.`);
  }
  return Array.from({ length: count }, (_, k) => out[k] ?? null);
}

// Heights and edges of `count` tiers. `base` and `step` are the automatic heights of the first
// tier and of each one inside it; `edge`/`edgeKind` the automatic edge of the first tier.
// Answers [{height, edge, kind}] from the outside in.
export function tierPlan(P, count, o, warnings) {
  const heights = entries(P, 'caoTang', count, warnings);
  const chamfers = entries(P, 'vatTang', count, warnings);
  let stepWarned = false;
  return heights.map((given, k) => {
    let height = given ?? (k === 0 ? o.base : o.step);
    if (given === null && k > 0 && height < THINNEST) {
      // The automatic step between tiers is too small to tell the colours apart.
      height = THINNEST;
      if (!stepWarned) warnings.push(`"${label('bacNen')}" (bacNen) bằng 0 không tách được các lớp của đế; đã dùng 0,2 mm.`);
      stepWarned = true;
    } else if (height < THINNEST) {
      height = THINNEST;
      warnings.push(`"${label('caoTang')}" (caoTang) tầng ${k + 1} mỏng hơn ${THINNEST} mm; đã dùng 0,2 mm.`);
    }
    const chamfer = chamfers[k];
    if (chamfer === null) return k === 0 ? { height, edge: o.edge, kind: o.edgeKind } : { height, edge: 0, kind: 'vat' };
    if (k === 0 && o.edge > 0) {
      warnings.push(`"${label('vatTang')}" (vatTang) tầng 1 thay cho "${label('boDe')}" (boDe); mép đế được vát ${round(chamfer)} mm.`);
    }
    if (chamfer > height) {
      warnings.push(`"${label('vatTang')}" (vatTang) tầng ${k + 1} lớn hơn chiều cao tầng; đã vát ${round(height)} mm.`);
      return { height, edge: height, kind: 'vat' };
    }
    return { height, edge: chamfer, kind: 'vat' };
  });
}

// Cuts the base, made of side-by-side rings that each rise from the bed, into stacked slabs at
// the tiers' tops: the first tier's colour then fills the whole outline up to its height, and
// every colour keeps to its own height range (one filament change per tier on a single nozzle).
// `solids` from the outside in; `tops` the top of each tier; answers one solid per tier.
export function stackTiers(M, a, solids, tops) {
  let rest = a.t(M.Manifold.union(solids));
  const slabs = [];
  for (let k = 0; k < tops.length - 1; k += 1) {
    const [above, below] = rest.splitByPlane([0, 0, 1], tops[k]);
    slabs.push(a.t(below));
    rest = a.t(above);
  }
  slabs.push(rest);
  return slabs;
}
