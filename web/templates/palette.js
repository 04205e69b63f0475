// The colour palette of a template. Builds run with one placeholder colour per colour parameter
// (#010001, #010002, … by key order), so every part that a colour parameter paints comes back in
// its own recognisable colour and is mapped back to the user's colour afterwards. The page and
// both workers share this module.
const HEX = /^#[0-9a-fA-F]{6}$/;

export const isHex = (value) => typeof value === "string" && HEX.test(value);

// The keys whose default value is a colour.
export function colourKeysOf(defaults) {
  return Object.keys(defaults ?? {}).filter((key) => isHex(defaults[key]));
}

export function placeholderColour(i) {
  return "#" + (65537 + i).toString(16).padStart(6, "0");
}

// [{key, label, value, palette}] for the colour keys whose value is a colour, sorted by key.
export function colourPalette(values, colourKeys, labels = {}) {
  const keys = [...new Set(colourKeys)].filter((key) => isHex(values?.[key])).sort();
  return keys.map((key, i) => ({ key, label: labels[key] ?? key, value: values[key], palette: placeholderColour(i) }));
}

// Every displaycolor of a 3MF model text that equals a placeholder (with or without alpha, any
// letter case) becomes the entry's colour, upper-cased, with alpha FF.
export function recolourModelXml(xml, palette) {
  if (palette.length === 0) return xml;
  const byPlaceholder = new Map(palette.map((e) => [e.palette.slice(1).toLowerCase(), e.value.toUpperCase() + "FF"]));
  return xml.replace(/displaycolor="#([0-9a-fA-F]{6})([0-9a-fA-F]{2})?"/g, (whole, rgb) => {
    const to = byPlaceholder.get(rgb.toLowerCase());
    return to ? `displaycolor="${to}"` : whole;
  });
}
