// Text shaping for the geometry programs: HarfBuzz, brought up from the WebAssembly bytes the host
// hands in as "__harfbuzz.wasm", turns a line of text into positioned glyphs with every
// substitution and positioning table of the font applied (ligatures, contextual forms, kerning,
// marks stacked on their letters), and draws each glyph's outline.
import { Blob, Buffer, DrawFuncs, Face, Font, MetricsTag, createHarfBuzz, initHarfBuzz, shape } from 'harfbuzzjs';

const WASM_NAME = '__harfbuzz.wasm';
let loading = null;
let ready = false;
let buffer = null;
let draw = null;

/// Brings the shaper up once per session. The module is compiled and instantiated synchronously:
/// an asynchronous instantiation never settles on the host's job thread.
export function loadShaper() {
  loading ??= (async () => {
    const bytes = globalThis.__kvr_font_bytes?.[WASM_NAME];
    if (!ArrayBuffer.isView(bytes) || bytes.byteLength === 0) {
      throw new Error('Thiếu thư viện dàn chữ ' + WASM_NAME + '.');
    }
    const module = await createHarfBuzz({
      instantiateWasm(imports, receive) {
        const compiled = new WebAssembly.Module(bytes);
        const instance = new WebAssembly.Instance(compiled, imports);
        receive(instance, compiled);
        return instance.exports;
      },
    });
    initHarfBuzz(module);
    buffer = new Buffer();
    draw = drawFuncs();
    ready = true;
  })();
  // A failed start is not remembered: the next build may bring the bytes.
  return loading.catch((e) => {
    loading = null;
    throw e;
  });
}

// Outline commands in font units, y up, in the shape opentype.js paths have: M, L, Q, C, Z.
function drawFuncs() {
  const funcs = new DrawFuncs();
  funcs.setMoveToFunc((x, y, out) => out.push({ type: 'M', x, y }));
  funcs.setLineToFunc((x, y, out) => out.push({ type: 'L', x, y }));
  funcs.setQuadraticToFunc((x1, y1, x, y, out) => out.push({ type: 'Q', x1, y1, x, y }));
  funcs.setCubicToFunc((x1, y1, x2, y2, x, y, out) => out.push({ type: 'C', x1, y1, x2, y2, x, y }));
  funcs.setClosePathFunc((out) => out.push({ type: 'Z' }));
  return funcs;
}

const FAMILY_NAME = 1;

/// One font as the programs set text with it. Sizes are in font units.
export class TypeFace {
  constructor(bytes) {
    if (!ready) throw new Error('Thư viện dàn chữ chưa sẵn sàng.');
    const face = new Face(new Blob(bytes), 0);
    // An unreadable file gives an empty face, which has no glyph table.
    if (!face.referenceTable('maxp') || !(face.upem > 0)) throw new Error('not a font');
    this.face = face;
    this.font = new Font(face);
    this.unitsPerEm = face.upem;
    this.family = face.getName(FAMILY_NAME, 'en') || '';
    this.outlines = new Map();
    this.covered = new Map();
    this.capHeight = this.#capHeight();
  }

  // The font's capital height; without one, the top of its "H", else seven tenths of the em.
  #capHeight() {
    const cap = this.font.getMetricPosition(MetricsTag.CAP_HEIGHT);
    if (cap > 0) return cap;
    const h = this.font.nominalGlyph(0x48);
    const box = h ? this.font.glyphExtents(h) : undefined;
    if (box && box.height < 0 && box.yBearing > 0) return box.yBearing;
    return 0.7 * this.unitsPerEm;
  }

  /// The glyphs of one line in visual order: {glyph, cluster, xAdvance, xOffset, yOffset}, the
  /// cluster being the UTF-16 offset in `text` of the character the glyph belongs to.
  shape(text) {
    buffer.clearContents();
    buffer.addText(text);
    buffer.guessSegmentProperties();
    shape(this.font, buffer);
    return buffer.getGlyphInfosAndPositions().map((g) => ({
      glyph: g.codepoint,
      cluster: g.cluster,
      xAdvance: g.xAdvance,
      xOffset: g.xOffset,
      yOffset: g.yOffset,
    }));
  }

  /// The first character of `text` the font cannot set (shaping leaves glyph 0 for it), or null.
  missing(text) {
    for (const g of this.shape(text)) {
      if (g.glyph !== 0) continue;
      const ch = String.fromCodePoint(text.codePointAt(g.cluster));
      if (!/\s/u.test(ch)) return ch;
    }
    return null;
  }

  /// Whether the font sets the one character `ch` (directly, or from its letter and marks).
  covers(ch) {
    let known = this.covered.get(ch);
    if (known === undefined) {
      known = this.missing(ch) === null;
      this.covered.set(ch, known);
    }
    return known;
  }

  /// The outline commands of a glyph, kept for the session.
  outline(glyph) {
    let commands = this.outlines.get(glyph);
    if (!commands) {
      commands = [];
      this.font.drawGlyph(glyph, draw, commands);
      this.outlines.set(glyph, commands);
    }
    return commands;
  }
}
