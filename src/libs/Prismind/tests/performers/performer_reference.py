#!/usr/bin/python3
"""NumPy float16 transcription of the five performer networks.

Usage: performer_reference.py FOLDER

Writes random weights, codes and an 8-bit ARGB image (0 and 255 included)
as raw little-endian files into FOLDER, and each network's output bytes as
<name>.out.  Every step is one float16 operation; matrix products and row
sums add in float32 and round once.
"""
import os
import sys

import numpy as np

F16 = np.float16


def mm(a, b):
    return (a.astype(np.float32) @ b.astype(np.float32)).astype(F16)


def rowsum(x):
    return x.astype(np.float32).sum(axis=-1, keepdims=True).astype(F16)


def tanh(x):
    return np.tanh(x.astype(np.float32)).astype(F16)


def sigmoid(x):
    return (1.0 / (1.0 + np.exp(-x.astype(np.float32)))).astype(F16)


def to_bytes(x):
    return np.clip(np.rint(x.astype(np.float32)), 0, 255).astype(np.uint8)


def split(image):
    x = F16(1.0 / 255.0) * image.astype(F16)
    h, w, _ = image.shape
    return x[:, :, 0:1], x[:, :, 1:4].reshape(h * w, 3)


def join(alpha, colour, shape):
    h, w, _ = shape
    y = np.concatenate([alpha, colour.reshape(h, w, 3)], axis=2)
    return to_bytes(F16(255.0) * y)


def nncm(image, code, enc, dec, proj, sigma=False):
    alpha, c = split(image)
    code, enc, dec, proj = (v.astype(F16) for v in (code, enc, dec, proj))
    p = mm(c, proj)
    e = tanh(mm(c, enc))
    s = rowsum(e * p)
    h = tanh(mm(s * p, code[0]) + mm(e, code[1]))
    y = sigmoid(mm(h, dec))
    if sigma:
        y = np.clip(F16(1.3679) * y + F16(-0.1839), F16(0), F16(1))
    return join(alpha, y, image.shape)


def lite(image, code, enc):
    alpha, c = split(image)
    code, enc = code.astype(F16), enc.astype(F16)
    e = tanh(mm(c, enc))
    r = [rowsum(e * mm(c, code[j])) for j in range(3)]
    return join(alpha, sigmoid(np.concatenate(r, axis=1)), image.shape)


def awb(image, code, enc, bias, dec, q1, q2):
    alpha, c = split(image)
    code, enc, bias, dec, q1, q2 = (v.astype(F16) for v in (code, enc, bias, dec, q1, q2))
    e = tanh(mm(c, enc) + bias)
    p1 = tanh(mm(e, q1))
    p2 = tanh(mm(e, q2))
    g = mm(e, code[0])
    s = rowsum(tanh(g) * p2)
    k = mm(s * p1, code[1].T)
    h = tanh(g + k)
    return join(alpha, np.clip(mm(h, dec) + c, F16(0), F16(1)), image.shape)


def main():
    out = sys.argv[1]
    rng = np.random.default_rng(12345)
    image = rng.integers(0, 256, size=(29, 41, 4), dtype=np.uint8)
    image[0, :8] = [[0, 0, 0, 0], [255, 255, 255, 255], [0, 255, 0, 255], [255, 0, 255, 0],
                    [128, 0, 0, 0], [1, 254, 127, 128], [255, 0, 0, 0], [0, 255, 255, 255]]
    arrays = {
        "image": image,
        "enc16": rng.normal(0, 1.5, (3, 16)), "dec16": rng.normal(0, 1.0, (16, 3)),
        "proj16": rng.normal(0, 1.5, (3, 16)), "code16": rng.normal(0, 0.4, (2, 16, 16)),
        "litecode": rng.normal(0, 0.8, (3, 3, 16)),
        "enc32": rng.normal(0, 1.0, (3, 32)), "bias32": rng.normal(0, 0.3, (1, 32)),
        "dec32": rng.normal(0, 0.1, (32, 3)), "q1": rng.normal(0, 0.3, (32, 32)),
        "q2": rng.normal(0, 0.3, (32, 32)), "code32": rng.normal(0, 0.2, (2, 32, 32)),
    }
    for name, a in arrays.items():
        a = a if a.dtype == np.uint8 else a.astype(np.float32)
        arrays[name] = a
        a.tofile(os.path.join(out, name + ".bin"))
    a = arrays
    results = {
        "nncm": nncm(image, a["code16"], a["enc16"], a["dec16"], a["proj16"]),
        "sigma": nncm(image, a["code16"], a["enc16"], a["dec16"], a["proj16"], sigma=True),
        "lite": lite(image, a["litecode"], a["enc16"]),
        "awb": awb(image, a["code32"], a["enc32"], a["bias32"], a["dec32"], a["q1"], a["q2"]),
    }
    for name, r in results.items():
        r.tofile(os.path.join(out, name + ".out"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
