#!/usr/bin/python3
"""Joins the WOFF/WOFF2 pieces of one web font into one TrueType file.

A web font package splits each face into pieces by character range (latin, latin-ext, vietnamese,
...), every piece cut from the same face with its glyph names kept. The pieces are joined by glyph
name: the first piece is the base (its layout tables stay as they are), every other piece adds the
glyphs and characters that the base lacks. A glyph that two pieces hold under one name must have
the same outline in both, and a character must map to the same glyph name in every piece;
anything else fails the run, so a package whose pieces do not come from one face never lands in
the pack.

usage: join-web-font.py OUT.ttf PIECE.woff2 [PIECE.woff2 ...]
"""
import sys

from fontTools.ttLib import TTFont
from fontTools.ttLib.tables._c_m_a_p import CmapSubtable

HINTING_TABLES = ("fpgm", "prep", "cvt ")


def fail(message):
    print(f"join-web-font: {message}", file=sys.stderr)
    sys.exit(1)


MAXP_FIELDS = ("maxPoints", "maxContours", "maxCompositePoints", "maxCompositeContours", "maxZones",
               "maxTwilightPoints", "maxStorage", "maxFunctionDefs", "maxInstructionDefs",
               "maxStackElements", "maxSizeOfInstructions", "maxComponentElements", "maxComponentDepth")


def outline(glyf, name):
    coordinates, ends, flags = glyf[name].getCoordinates(glyf)
    return list(coordinates), list(ends), [f & 1 for f in flags]


def shape(glyf, name):
    # What decides a glyph's outline without decoding its points: a simple glyph's compiled bytes
    # (less the padding after them), a composite's components by name with their placements (its
    # component numbers differ from piece to piece). Expands composites.
    glyph = glyf.glyphs[name]
    data = getattr(glyph, "data", b"")
    if len(data) >= 2 and data[0] >= 0x80:
        glyph.expand(glyf)
        return tuple(component.getComponentInfo() for component in glyph.components)
    return data.rstrip(b"\0")


def hinting(font):
    return tuple(font[tag].compile(font) if tag in font else None for tag in HINTING_TABLES)


def unicode_map(font):
    best = font.getBestCmap()
    if best is None:
        fail(f"{font.path}: no Unicode character map")
    return best


def join(pieces):
    base = pieces[0]
    for piece in pieces:
        if "glyf" not in piece:
            fail(f"{piece.path}: not TrueType-flavoured")
        if piece["head"].unitsPerEm != base["head"].unitsPerEm:
            fail(f"{piece.path}: another em size than the first piece")
        if hinting(piece) != hinting(base):
            fail(f"{piece.path}: other hinting programs than the first piece")

    glyf, metrics = base["glyf"], base["hmtx"].metrics
    order = list(base.getGlyphOrder())
    shapes = {name: shape(glyf, name) for name in order}
    characters = dict(unicode_map(base))

    for piece in pieces[1:]:
        source = piece["glyf"]
        for name in piece.getGlyphOrder():
            key = shape(source, name)
            if name in shapes:
                if key != shapes[name] and outline(source, name) != outline(glyf, name):
                    fail(f"{piece.path}: glyph {name} differs from the first piece")
                continue
            shapes[name] = key
            glyf.glyphs[name] = source.glyphs[name]
            metrics[name] = piece["hmtx"].metrics[name]
            order.append(name)
        for code, name in unicode_map(piece).items():
            if characters.setdefault(code, name) != name:
                fail(f"{piece.path}: U+{code:04X} maps to {name}, the first piece to {characters[code]}")

    glyf.glyphOrder = order
    base.setGlyphOrder(order)

    # Every glyph keeps the bounds it was compiled with; the font's maxima and bounds are those
    # of its pieces taken together.
    base.recalcBBoxes = False
    for field in MAXP_FIELDS:
        setattr(base["maxp"], field, max(getattr(piece["maxp"], field) for piece in pieces))
    head = base["head"]
    head.xMin, head.yMin = min(p["head"].xMin for p in pieces), min(p["head"].yMin for p in pieces)
    head.xMax, head.yMax = max(p["head"].xMax for p in pieces), max(p["head"].yMax for p in pieces)
    hhea = base["hhea"]
    hhea.advanceWidthMax = max(p["hhea"].advanceWidthMax for p in pieces)
    hhea.minLeftSideBearing = min(p["hhea"].minLeftSideBearing for p in pieces)
    hhea.minRightSideBearing = min(p["hhea"].minRightSideBearing for p in pieces)
    hhea.xMaxExtent = max(p["hhea"].xMaxExtent for p in pieces)

    tables = []
    bmp = {code: name for code, name in characters.items() if code <= 0xFFFF}
    for platform, encoding in ((0, 3), (3, 1)):
        table = CmapSubtable.newSubtable(4)
        table.platformID, table.platEncID, table.language = platform, encoding, 0
        table.cmap = dict(bmp)
        tables.append(table)
    if len(bmp) != len(characters):
        for platform, encoding in ((0, 4), (3, 10)):
            table = CmapSubtable.newSubtable(12)
            table.platformID, table.platEncID, table.language = platform, encoding, 0
            table.cmap = dict(characters)
            tables.append(table)
    base["cmap"].tables = tables

    os2 = base["OS/2"]
    os2.recalcUnicodeRanges(base)
    codes = sorted(bmp)
    os2.usFirstCharIndex, os2.usLastCharIndex = codes[0], codes[-1]
    base.flavor = None
    return base


def main(argv):
    if len(argv) < 3:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    out, paths = argv[1], argv[2:]
    # The face's own time stamp stays, so that the same packages always give the same bytes.
    pieces = []
    for path in paths:
        piece = TTFont(path, recalcTimestamp=False)
        piece.path = path
        pieces.append(piece)
    font = join(pieces)
    font.save(out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
