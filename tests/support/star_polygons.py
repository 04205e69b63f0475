#!/usr/bin/python3
"""Random star-shaped polygons with star-shaped holes, checked and measured by shapely.

usage: star_polygons.py SEED COUNT

Prints a JSON list; each entry holds "outer" (a ring of [x, y] points), "holes" (a list of
rings) and "area" (shapely's area of the polygon with its holes). Rings come in random
orientation and never repeat their first point. Every polygon is valid by shapely, and its holes
keep clear of the outer ring and of each other.
"""
import json
import math
import random
import sys

from shapely.geometry import Polygon


def star(rng, cx, cy, radius, points):
    ring = []
    for k in range(points):
        angle = 2 * math.pi * (k + rng.uniform(-0.3, 0.3)) / points
        r = radius * rng.uniform(0.45, 1.0)
        ring.append([cx + r * math.cos(angle), cy + r * math.sin(angle)])
    if rng.random() < 0.5:
        ring.reverse()
    return ring


def polygon(rng):
    outer = star(rng, rng.uniform(-20, 20), rng.uniform(-20, 20), rng.uniform(15, 40), rng.randint(12, 160))
    shell = Polygon(outer)
    inner = shell.buffer(-0.5)
    holes, shapes = [], []
    for _ in range(rng.randint(1, 12) * 4):
        if len(holes) >= 12:
            break
        minx, miny, maxx, maxy = shell.bounds
        size = rng.uniform(1, 6)
        hole = star(rng, rng.uniform(minx, maxx), rng.uniform(miny, maxy), size, rng.randint(3, 24))
        shape = Polygon(hole)
        if not shape.is_valid or not inner.contains(shape):
            continue
        if any(shape.distance(other) < 0.3 for other in shapes):
            continue
        holes.append(hole)
        shapes.append(shape)
    whole = Polygon(outer, holes)
    assert whole.is_valid
    return {"outer": outer, "holes": holes, "area": whole.area}


def main():
    seed, count = int(sys.argv[1]), int(sys.argv[2])
    rng = random.Random(seed)
    print(json.dumps([polygon(rng) for _ in range(count)]))


if __name__ == "__main__":
    main()
