#!/usr/bin/python3
# Outside answers for the Maker text tests, from Debian's fontTools and Python's own NFC.
#   text_oracle.py layout FONT CASES
#       CASES: JSON [{"s": text, "size": mm, "tracking": mm}, ...]
#       prints, per case, {"lines": [{"width": sum of advances * size / unitsPerEm + tracking per
#       character, "missing": [code points the best cmap lacks]}], "areas": {character: |area| of the
#       glyph in font units squared, by AreaPen}} over the NFC text split at line feeds.
#   text_oracle.py segments FONT TEXT
#       prints {character: [contour, ...]} for each character of TEXT, a contour being
#       [[start x, y], [[kind, [coordinates]], ...]] with kind "L", "Q" or "C" as fontTools' pen
#       base draws it (implied on-curve points at float midpoints; no closing straight edge).
import json
import sys
import unicodedata

from fontTools.pens.areaPen import AreaPen
from fontTools.pens.basePen import BasePen
from fontTools.ttLib import TTFont


class SegmentPen(BasePen):
    def __init__(self, glyphs):
        super().__init__(glyphs)
        self.contours = []

    def _moveTo(self, p):
        self.contours.append([list(p), []])

    def _lineTo(self, p):
        self.contours[-1][1].append(["L", list(p)])

    def _qCurveToOne(self, c, p):
        self.contours[-1][1].append(["Q", list(c) + list(p)])

    def _curveToOne(self, c1, c2, p):
        self.contours[-1][1].append(["C", list(c1) + list(c2) + list(p)])


def segments(path, text):
    font = TTFont(path)
    cmap = font.getBestCmap()
    glyphs = font.getGlyphSet()
    out = {}
    for ch in text:
        pen = SegmentPen(glyphs)
        glyphs[cmap[ord(ch)]].draw(pen)
        out[ch] = pen.contours
    print(json.dumps(out))


def layout(path, cases):
    font = TTFont(path)
    cmap = font.getBestCmap()
    hmtx = font["hmtx"]
    glyphs = font.getGlyphSet()
    upm = font["head"].unitsPerEm
    answers = []
    for case in json.loads(cases):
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


if sys.argv[1] == "segments":
    segments(sys.argv[2], sys.argv[3])
else:
    layout(sys.argv[2], sys.argv[3])
