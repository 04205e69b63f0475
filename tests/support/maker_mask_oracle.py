#!/usr/bin/python3
# Outside answers for the Maker's mask tests, from Debian's SciPy and shapely.
#   maker_mask_oracle.py JOBS.json
#   JOBS: [{"op": ..., "w": W, "h": H, ...}, ...], masks as strings of "0"/"1" row by row.
#     offset  {"mask", "d"}: grow  edt(~m)**2 <= d*d, shrink m & (edt(m)**2 > d*d)
#     fill    {"mask"}: binary_fill_holes
#     clean   {"mask", "s"}: 4-connected components of both values with fewer than s pixels inverted
#     label   {"mask"}: 4-connected labels of the set pixels (0 for unset), as a list
#     inside  {"points": [[x, y], ...]}: polygon contains each pixel centre (x + .5, y + .5); "2" marks a
#             centre within 1e-7 of the outline, where the answer is not the test's to judge
#     regular {"bw", "bh", "n", "rho", "rot"}: the same for the regular polygon with rounded corners,
#             its outline built here from the geometry the Maker uses
#   prints a JSON list with one answer per job (mask strings, or the label list)
import json
import sys

import numpy as np
from scipy import ndimage


def mask_of(job):
    return np.array([c == "1" for c in job["mask"]], dtype=bool).reshape(job["h"], job["w"])


def text(m):
    return "".join("1" if v else "0" for v in m.ravel())


def inside(points, w, h):
    from shapely.geometry import Point, Polygon
    from shapely.prepared import prep
    shape = Polygon(points)
    prepared = prep(shape)
    out = []
    for y in range(h):
        for x in range(w):
            p = Point(x + 0.5, y + 0.5)
            if shape.exterior.distance(p) < 1e-7:
                out.append("2")
            else:
                out.append("1" if prepared.contains(p) else "0")
    return "".join(out)


def regular_outline(job):
    import math
    n, w, h = job["n"], job["w"], job["h"]
    base = 0.0 if n == 6 else 90.0
    theta = [math.radians(i * 360 / n + base + job["rot"]) for i in range(n)]
    cs = [math.cos(t) for t in theta]
    sn = [math.sin(t) for t in theta]
    r = min((job["bw"] - 1) / (max(cs) - min(cs)), (job["bh"] - 1) / (max(sn) - min(sn)))
    ox = w / 2 - r * (min(cs) + max(cs)) / 2
    oy = h / 2 + r * (min(sn) + max(sn)) / 2
    half = math.pi / n
    rho = min(max(job["rho"], 0), 0.999 * r * math.cos(half))
    d = r - rho / math.cos(half)
    m = 0 if rho <= 0.5 else min(max(math.ceil((2 * math.pi / n) * rho / 1.5), 3), 64)
    points = []
    for i in range(n):
        ax, ay = ox + d * cs[i], oy - d * sn[i]
        if m == 0:
            points.append((ax, ay))
            continue
        for k in range(m + 1):
            phi = theta[i] - half + k * (2 * math.pi / n) / m
            points.append((ax + rho * math.cos(phi), ay - rho * math.sin(phi)))
    return points


def answer(job):
    op = job["op"]
    if op == "offset":
        m = mask_of(job)
        d = job["d"]
        if d > 0:
            return text(ndimage.distance_transform_edt(~m) ** 2 <= d * d)
        return text(m & (ndimage.distance_transform_edt(m) ** 2 > d * d))
    if op == "fill":
        return text(ndimage.binary_fill_holes(mask_of(job)))
    if op == "clean":
        m = mask_of(job)
        out = m.copy()
        for value in (True, False):
            labels, count = ndimage.label(m == value)
            sizes = np.bincount(labels.ravel())
            small = (sizes < job["s"]) & (np.arange(len(sizes)) > 0)
            out[small[labels]] = not value
        return text(out)
    if op == "label":
        labels, _ = ndimage.label(mask_of(job))
        return labels.ravel().tolist()
    if op == "inside":
        return inside(job["points"], job["w"], job["h"])
    if op == "regular":
        return inside(regular_outline(job), job["w"], job["h"])
    raise SystemExit("unknown op " + op)


print(json.dumps([answer(job) for job in json.load(open(sys.argv[1]))]))
