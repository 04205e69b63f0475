#!/usr/bin/python3
# Writes the small TrueType fonts that the installed-font tests need, each showing one rule of the
# font list or the sample picture. Run with Debian's python3 (fontTools):
#
#   make-font-fixtures.py OUT_DIR
#
# Every font has a 1000-unit em, ascender 800 and descender -200 in hhea and OS/2, and a boxed
# .notdef glyph (50..450 x 0..700, advance 500) unless said otherwise.
import sys
from pathlib import Path

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTCollection, TTFont


def box(x0, y0, x1, y1):
    pen = TTGlyphPen(None)
    pen.moveTo((x0, y0))
    pen.lineTo((x0, y1))
    pen.lineTo((x1, y1))
    pen.lineTo((x1, y0))
    pen.closePath()
    return pen.glyph()


def empty():
    return TTGlyphPen(None).glyph()


def build(names, glyphs, cmap, advances, out, ascender=800, descender=-200, typo=False):
    """names: list of (nameID, text, platformID, encodingID, languageID); glyphs: name -> glyph."""
    order = list(glyphs)
    fb = FontBuilder(1000, isTTF=True)
    fb.font.recalcTimestamp = False
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap(cmap)
    fb.setupGlyf(glyphs)
    # The left side bearing is the glyph's left edge, as in real fonts; FreeType moves an outline
    # whose bearing says otherwise.
    glyf = fb.font["glyf"]
    fb.setupHorizontalMetrics({g: (advances[g], getattr(glyf[g], "xMin", 0)) for g in order})
    fb.setupHorizontalHeader(ascent=ascender, descent=descender)
    fb.setupNameTable({})
    for name_id, text, platform, encoding, language in names:
        fb.font["name"].setName(text, name_id, platform, encoding, language)
    fs_selection = 0x40 | (0x80 if typo else 0)
    fb.setupOS2(version=4, sTypoAscender=ascender, sTypoDescender=descender, usWinAscent=ascender,
                usWinDescent=-descender, fsSelection=fs_selection)
    fb.setupPost()
    fb.setupHead(unitsPerEm=1000, created=FIXED_TIME, modified=FIXED_TIME)
    fb.save(str(out))


# A fixed moment (seconds since 1904), so that every run writes the same bytes.
FIXED_TIME = 3_786_825_600


def win(name_id, text, language=0x409):
    return (name_id, text, 3, 1, language)


def plain(out, family, style=None, glyph_a=None):
    """A font with .notdef, A and space; `glyph_a` replaces A's triangle."""
    glyphs = {".notdef": box(50, 0, 450, 700), "A": glyph_a or triangle(), "space": empty()}
    names = [win(1, family)] + ([win(2, style)] if style else [])
    build(names, glyphs, {0x41: "A", 0x20: "space"}, {".notdef": 500, "A": 600, "space": 250}, out)


def triangle():
    pen = TTGlyphPen(None)
    pen.moveTo((0, 0))
    pen.lineTo((300, 700))
    pen.lineTo((600, 0))
    pen.closePath()
    return pen.glyph()


def write_cff(out):
    def charstring(draw, width):
        pen = T2CharStringPen(width, None)
        draw(pen)
        return pen.getCharString()

    def notdef(pen):
        pen.moveTo((50, 0))
        pen.lineTo((50, 700))
        pen.lineTo((450, 700))
        pen.lineTo((450, 0))
        pen.closePath()

    def a(pen):
        pen.moveTo((0, 0))
        pen.curveTo((100, 350), (200, 700), (300, 700))
        pen.lineTo((600, 0))
        pen.closePath()

    fb = FontBuilder(1000, isTTF=False)
    fb.font.recalcTimestamp = False
    fb.setupGlyphOrder([".notdef", "A", "space"])
    fb.setupCharacterMap({0x41: "A", 0x20: "space"})
    fb.setupCFF("VarnokCFF-Regular", {"FullName": "Varnok CFF"},
                {".notdef": charstring(notdef, 500), "A": charstring(a, 600), "space": charstring(lambda p: None, 250)},
                {})
    fb.setupHorizontalMetrics({".notdef": (500, 50), "A": (600, 0), "space": (250, 0)})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Varnok CFF", "styleName": "Regular"})
    fb.setupOS2(version=4, sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
    fb.setupPost()
    fb.setupHead(unitsPerEm=1000, created=FIXED_TIME, modified=FIXED_TIME)
    fb.save(str(out))


def main(out_dir):
    out = Path(out_dir)
    out.mkdir(parents=True, exist_ok=True)

    # Typographic family and style (IDs 16 and 17) win over the legacy ones (1 and 2).
    glyphs = {".notdef": box(50, 0, 450, 700), "A": triangle(), "space": empty()}
    build([win(1, "Legacy Family"), win(2, "Bold"), win(16, "Varnok Typo"), win(17, "Wide Bold")], glyphs,
          {0x41: "A", 0x20: "space"}, {".notdef": 500, "A": 600, "space": 250}, out / "typographic.ttf")

    # Family records that do not qualify come first in table order (Macintosh before Windows, then
    # by language): blanks only, 201 characters, a control character; the fourth one is taken.
    # No style record at all: the style reads "Regular".
    build([(1, "   ", 1, 0, 0), win(1, "X" * 201, 0x409), win(1, "Bad\x01Name", 0x40C),
           win(1, "Second Choice", 0x410)], glyphs, {0x41: "A", 0x20: "space"},
          {".notdef": 500, "A": 600, "space": 250}, out / "second-choice.ttf")

    # Labels equal but for letter case: the list orders them by identifier.
    plain(out / "case-lower.ttf", "varnok case", "Regular")
    plain(out / "case-upper.ttf", "VARNOK CASE", "Regular", glyph_a=box(0, 0, 500, 500))

    # Every glyph without an outline: listed, but no sample can be drawn.
    build([win(1, "Varnok Empty")], {".notdef": empty(), "A": empty(), "space": empty()},
          {0x41: "A", 0x20: "space"}, {".notdef": 500, "A": 600, "space": 250}, out / "empty.ttf")

    # "A" reaches above the ascender (900 > 800), below the descender (-300 < -200) and left of the
    # pen (-100); only A, a, B, b and space are mapped, so every other character of the sample
    # draws the .notdef box. Uses the typographic metrics flag with OS/2 values that differ from
    # hhea's (ascender 700, descender -100).
    tall = {".notdef": box(50, 0, 450, 700), "A": box(-100, -300, 500, 900), "a": box(0, 0, 400, 400),
            "B": box(0, 0, 500, 700), "b": box(0, 0, 400, 700), "space": empty()}
    build([win(1, "Varnok Tall")], tall, {0x41: "A", 0x61: "a", 0x42: "B", 0x62: "b", 0x20: "space"},
          {".notdef": 500, "A": 600, "a": 450, "B": 550, "b": 450, "space": 250}, out / "tall.ttf",
          ascender=700, descender=-100, typo=True)
    hhea = TTFont(out / "tall.ttf")
    hhea["hhea"].ascent = 800
    hhea["hhea"].descent = -200
    hhea.recalcTimestamp = False
    hhea.save(out / "tall.ttf")

    # CFF outlines ("OTTO"): "A" is a triangle with one cubic side, .notdef a box.
    write_cff(out / "cff.otf")

    # A collection of two fonts under a .ttf name: its tag refuses it.
    collection = TTCollection()
    collection.fonts = [TTFont(out / "typographic.ttf"), TTFont(out / "case-lower.ttf")]
    collection.save(out / "collection.ttf")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: make-font-fixtures.py OUT_DIR")
    main(sys.argv[1])
