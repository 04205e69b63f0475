#!/usr/bin/python3
"""Prints the exact outline area of characters of a font, in font units squared, as JSON.

The glyph-outline tests compare their flattened, cleaned areas with these. Run with Debian's
/usr/bin/python3, which sees python3-fonttools.
usage: glyph-areas.py FONT CHARACTERS
"""
import json
import sys

from fontTools.pens.areaPen import AreaPen
from fontTools.ttLib import TTFont


def main():
    font = TTFont(sys.argv[1])
    cmap = font.getBestCmap()
    glyphs = font.getGlyphSet()
    out = {}
    for ch in sys.argv[2]:
        pen = AreaPen(glyphs)
        glyphs[cmap[ord(ch)]].draw(pen)
        out[ch] = abs(pen.value)
    json.dump(out, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main()
