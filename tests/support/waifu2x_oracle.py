"""A forward pass of a waifu2x network straight from its shipped layer list and weights, written
with numpy in 64-bit floats, to check the converted model against.

    waifu2x_oracle.py NAME.param NAME.bin TILE.f32 OUT.f32

TILE.f32 holds 3 x N x N little-endian floats (RGB planes, 0 to 1); OUT.f32 receives the
3 x (2N - 32) x (2N - 32) answer. As the enlargement feeds the model, the tile's edge is repeated for 10 more
pixels first. This reads the files on its own and computes every layer by its definition
(a convolution as a sum over its window, a transposed convolution as scattered kernel copies),
sharing nothing with the converter."""
import struct
import sys

import numpy as np


def layers(path):
    out = []
    for line in open(path).read().splitlines()[2:]:
        w = line.split()
        if not w:
            continue
        nb, nt = int(w[2]), int(w[3])
        p = {}
        for item in w[4 + nb + nt:]:
            k, v = item.split("=")
            k = int(k)
            if k <= -23300:
                p[-23300 - k] = [float(x) for x in v.split(",")[1:]]
            else:
                p[k] = float(v) if "." in v else int(v)
        out.append((w[0], w[4:4 + nb], w[4 + nb:4 + nb + nt], p))
    return out


class Reader:
    def __init__(self, path):
        self.b = open(path, "rb").read()
        self.at = 0

    def take(self, n, dtype, size):
        v = np.frombuffer(self.b, dtype=dtype, count=n, offset=self.at).astype(np.float64)
        self.at += size
        return v

    def weights(self, n):
        tag = struct.unpack_from("<I", self.b, self.at)[0]
        self.at += 4
        if tag == 0x01306B47:
            return self.take(n, "<f2", (2 * n + 3) // 4 * 4)
        assert tag == 0, hex(tag)
        return self.take(n, "<f4", 4 * n)

    def floats(self, n):
        return self.take(n, "<f4", 4 * n)


def act(x, p):
    kind = p.get(9, 0)
    if kind == 1:
        return np.maximum(x, 0)
    if kind == 2:
        return np.where(x > 0, x, x * p[10][0])
    if kind == 4:
        return 1 / (1 + np.exp(-x))
    assert kind == 0
    return x


def conv(x, w, b, stride):
    c, h, wd = x.shape
    o, _, k, _ = w.shape
    oh, ow = (h - k) // stride + 1, (wd - k) // stride + 1
    out = np.zeros((o, oh, ow))
    for ky in range(k):
        for kx in range(k):
            patch = x[:, ky:ky + stride * (oh - 1) + 1:stride, kx:kx + stride * (ow - 1) + 1:stride]
            out += np.tensordot(w[:, :, ky, kx], patch, axes=([1], [0]))
    return out + b[:, None, None]


def deconv(x, w, b, stride, pad):
    c, h, wd = x.shape
    o, _, k, _ = w.shape
    full = np.zeros((o, (h - 1) * stride + k, (wd - 1) * stride + k))
    for ky in range(k):
        for kx in range(k):
            full[:, ky:ky + stride * (h - 1) + 1:stride, kx:kx + stride * (wd - 1) + 1:stride] += \
                np.tensordot(w[:, :, ky, kx], x, axes=([1], [0]))
    full += b[:, None, None]
    return full[:, pad:full.shape[1] - pad, pad:full.shape[2] - pad]


def forward(param, weights, tile):
    r = Reader(weights)
    blobs = {}
    for kind, bottoms, tops, p in layers(param):
        x = [blobs[n] for n in bottoms]
        if kind == "Input":
            y = np.pad(tile, ((0, 0), (10, 10), (10, 10)), mode="edge")
        elif kind == "Split":
            for t in tops:
                blobs[t] = x[0]
            continue
        elif kind in ("Convolution", "Deconvolution"):
            o, k, c = p[0], p[1], x[0].shape[0]
            w = r.weights(p[6]).reshape(o, c, k, k)
            b = r.floats(o) if p.get(5) else np.zeros(o)
            y = conv(x[0], w, b, p.get(3, 1)) if kind == "Convolution" else deconv(x[0], w, b, p.get(3, 1), p.get(4, 0))
            y = act(y, p)
        elif kind == "Pooling":
            y = x[0].mean(axis=(1, 2))
        elif kind == "InnerProduct":
            o = p[0]
            w = r.weights(p[2]).reshape(o, -1)
            b = r.floats(o) if p.get(1) else np.zeros(o)
            y = act(w @ x[0].reshape(-1) + b, p)
        elif kind == "Scale":
            y = x[0] * x[1][:, None, None]
        elif kind == "Crop":
            h, wd = x[1].shape[1:]
            y = x[0][:, p[1]:p[1] + h, p[0]:p[0] + wd]
        elif kind == "Eltwise":
            y = x[0] + x[1]
        else:
            raise SystemExit("unknown layer " + kind)
        blobs[tops[0]] = y
    assert r.at == len(r.b)
    return y


def main():
    param, weights, tile_path, out_path = sys.argv[1:5]
    tile = np.fromfile(tile_path, dtype="<f4").astype(np.float64)
    side = int(round((tile.size / 3) ** 0.5))
    y = forward(param, weights, tile.reshape(3, side, side))
    assert y.shape == (3, 2 * side - 32, 2 * side - 32), y.shape
    y.astype("<f4").tofile(out_path)


if __name__ == "__main__":
    main()
