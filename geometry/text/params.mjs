// The parameter set of a build, read against the text catalog: a missing or mistyped key takes
// the catalog default, a number outside its range is brought inside it with a warning.
import catalog from '../../data/text-catalog.json' with { type: 'json' };

export const PRODUCTS = catalog.products.map((p) => p.ma);

export function label(key) {
  return catalog.fields[key]?.label ?? key;
}

export function readParameters(parameters, warnings) {
  const given = parameters && typeof parameters === 'object' && !Array.isArray(parameters) ? parameters : {};
  const p = { ...catalog.defaults };
  for (const [key, value] of Object.entries(given)) p[key] = value;

  const num = (key) => {
    const fallback = catalog.defaults[key];
    let v = p[key];
    if (typeof v !== 'number' || !Number.isFinite(v)) v = typeof fallback === 'number' ? fallback : 0;
    const range = catalog.ranges[key];
    if (range && (v < range.min || v > range.max)) {
      const kept = Math.min(range.max, Math.max(range.min, v));
      warnings.push(`"${label(key)}" (${key}) ngoài giới hạn ${range.min}–${range.max}; đã dùng ${kept}.`);
      v = kept;
    }
    return v;
  };
  // Positions that may be left automatic (null).
  const optionalNum = (key) => (typeof p[key] === 'number' && Number.isFinite(p[key]) ? num(key) : null);
  const str = (key) => (typeof p[key] === 'string' ? p[key] : String(catalog.defaults[key] ?? ''));
  const bool = (key) => (typeof p[key] === 'boolean' ? p[key] : Boolean(catalog.defaults[key]));
  const colour = (key) => (typeof p[key] === 'string' && /^#[0-9a-fA-F]{6}$/.test(p[key]) ? p[key].toLowerCase() : catalog.defaults[key]);
  const choice = (key) => {
    const v = str(key);
    const options = catalog.fields[key]?.options ?? [];
    if (options.length > 0 && !options.some((o) => o.value === v)) {
      warnings.push(`"${label(key)}" (${key}) không có lựa chọn "${v}"; đã dùng "${catalog.defaults[key]}".`);
      return catalog.defaults[key];
    }
    return v;
  };
  return { raw: p, num, optionalNum, str, bool, colour, choice };
}
