"""Squared Euclidean distance from every pixel to the nearest site pixel, by scipy.
Usage: edt_oracle.py MASK_FILE WIDTH HEIGHT (one byte a pixel, 1 for a site); prints one integer
a pixel, row by row."""
import sys

import numpy as np
from scipy import ndimage

path, width, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
mask = np.fromfile(path, dtype=np.uint8).reshape(height, width).astype(bool)
d = ndimage.distance_transform_edt(~mask)
print(" ".join(str(int(round(v * v))) for v in d.ravel()))
