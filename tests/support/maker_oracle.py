#!/usr/bin/python3
# Outside answers for the Maker's quantiser and contour tests, from Debian's scikit-image, SciPy and
# shapely.
#   maker_oracle.py lab IN.json         IN: [[r, g, b], ...] 8-bit sRGB; prints [[L, a, b], ...] (D65, 2 degrees)
#   maker_oracle.py contours MASK.pgm REGIONS.json [MASK.pgm REGIONS.json ...]
#       MASK: binary PGM (non-zero = set). REGIONS: [{"outer": [[x, y], ...], "holes": [[[x, y], ...], ...]}, ...]
#       prints, per pair, {"components": sorted 4-connected component sizes, "areas": sorted region areas
#       (outer minus holes), "invalid": [reasons of invalid polygons]}
#   maker_oracle.py paint LABELS.pgm PALETTE.json PREVIEW.png
#       paints the reference from the labels (palette index + 1, 0 for none) and the palette, and prints
#       ImageMagick's absolute-error count between it and PREVIEW
import json
import subprocess
import sys

import numpy as np


def read_pgm(path):
    data = open(path, "rb").read()
    fields = []
    at = 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            while data[at:at + 1] not in (b"\n", b""):
                at += 1
            continue
        start = at
        while not data[at:at + 1].isspace():
            at += 1
        fields.append(data[start:at])
    at += 1
    assert fields[0] == b"P5"
    width, height, maxval = int(fields[1]), int(fields[2]), int(fields[3])
    assert maxval < 256
    return np.frombuffer(data[at:at + width * height], dtype=np.uint8).reshape(height, width)


def lab(path):
    from skimage.color import rgb2lab
    rgb = np.array(json.load(open(path)), dtype=np.float64).reshape(1, -1, 3) / 255.0
    print(json.dumps(rgb2lab(rgb, illuminant="D65", observer="2").reshape(-1, 3).tolist()))


def contours(mask_path, regions_path):
    from scipy import ndimage
    from shapely.geometry import Polygon
    from shapely.validation import explain_validity
    mask = read_pgm(mask_path) != 0
    labels, count = ndimage.label(mask)  # the default structure is 4-connected
    sizes = sorted(int(n) for n in np.bincount(labels.ravel())[1:])
    areas = []
    invalid = []
    for region in json.load(open(regions_path)):
        polygon = Polygon(region["outer"], region["holes"])
        areas.append(polygon.area)
        if not polygon.is_valid:
            invalid.append(explain_validity(polygon))
    return {"components": sizes, "areas": sorted(areas), "invalid": invalid}


def paint(labels_path, palette_path, preview_path):
    labels = read_pgm(labels_path).astype(np.int32)
    palette = json.load(open(palette_path))["palette"]
    colours = np.zeros((len(palette) + 1, 4), dtype=np.uint8)
    for i, c in enumerate(palette):
        colours[i + 1] = [c["r"], c["g"], c["b"], 255]
    reference = colours[labels]
    raw = preview_path + ".reference.rgba"
    png = preview_path + ".reference.png"
    reference.tofile(raw)
    height, width = labels.shape
    subprocess.run(["/usr/bin/convert", "-size", "%dx%d" % (width, height), "-depth", "8", "rgba:" + raw, png], check=True)
    done = subprocess.run(["/usr/bin/compare", "-metric", "AE", preview_path, png, "null:"], capture_output=True, text=True)
    print(done.stderr.strip())


if sys.argv[1] == "lab":
    lab(sys.argv[2])
elif sys.argv[1] == "contours":
    pairs = sys.argv[2:]
    print(json.dumps([contours(pairs[i], pairs[i + 1]) for i in range(0, len(pairs), 2)]))
elif sys.argv[1] == "paint":
    paint(sys.argv[2], sys.argv[3], sys.argv[4])
else:
    sys.exit("unknown command " + sys.argv[1])
