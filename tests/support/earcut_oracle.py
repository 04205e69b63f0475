#!/usr/bin/python3
# Triangulates every polygon of a JSON fixture with Debian's earcut binding and prints, per
# polygon, the triangle count and the summed triangle area: [[count, area], ...].
# Fixture: [{"coords": [x0, y0, ...], "holes": [start, ...]}, ...] (hole starts in points).
import json
import sys

import mapbox_earcut
import numpy as np

out = []
for poly in json.load(open(sys.argv[1])):
    pts = np.array(poly["coords"], dtype=np.float64).reshape(-1, 2)
    ends = np.array(poly["holes"] + [len(pts)], dtype=np.uint32)
    tri = mapbox_earcut.triangulate_float64(pts, ends)
    area = 0.0
    for k in range(0, len(tri), 3):
        a, b, c = pts[tri[k]], pts[tri[k + 1]], pts[tri[k + 2]]
        area += abs((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])) / 2
    out.append([len(tri) // 3, area])
print(json.dumps(out))
