#!/usr/bin/python3
# Outside answers for the Maker text tests, from Debian's fontTools and Python's own NFC.
#   text_oracle.py FONT CASES
#       CASES: JSON [{"s": text, "size": mm, "tracking": mm}, ...]
#       prints, per case, {"lines": [{"width": sum of advances * size / unitsPerEm + tracking per
#       character, "missing": [code points the best cmap lacks]}], "areas": {character: |area| of the
#       glyph in font units squared, by AreaPen}} over the NFC text split at line feeds.
import json
import sys
import unicodedata

from fontTools.pens.areaPen import AreaPen
from fontTools.ttLib import TTFont


def main():
    font = TTFont(sys.argv[1])
    cmap = font.getBestCmap()
    hmtx = font["hmtx"]
    glyphs = font.getGlyphSet()
    upm = font["head"].unitsPerEm
    answers = []
    for case in json.loads(sys.argv[2]):
        text = unicodedata.normalize("NFC", case["s"])
        lines, areas = [], {}
        for line in text.split("\n"):
            width, missing = 0.0, []
            for ch in line:
                name = cmap.get(ord(ch))
                if name is None or font.getGlyphID(name) == 0:
                    missing.append(ord(ch))
                    continue
                width += hmtx[name][0] * case["size"] / upm + case["tracking"]
                if ch != " " and ch not in areas:
                    pen = AreaPen(glyphs)
                    glyphs[name].draw(pen)
                    areas[ch] = abs(pen.value)
            lines.append({"width": width, "missing": missing})
        answers.append({"lines": lines, "areas": areas})
    print(json.dumps(answers))


main()
