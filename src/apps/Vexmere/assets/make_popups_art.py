#!/usr/bin/python3
"""Draws the art of the popups and dialogs (run by hand; the PNGs are kept in the tree).

    python3 make_popups_art.py

Png/logo.png    the product logo of the About dialog: three overlapping discs of
                cyan, magenta and yellow film dye on a dark round plate, 240 x 240

Needs only the standard library (the PNG is written with zlib).
"""

import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SIZE = 240
SAMPLES = 3  # supersampling per axis


def write_png(path, width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(row) for row in rows)
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    tmp = path + ".tmp"
    with open(tmp, "wb") as out:
        out.write(png)
    os.replace(tmp, path)


def logo_sample(x, y):
    """RGBA (0..1) of the logo at a point of the unit square."""
    cx, cy = x - 0.5, y - 0.5
    r = math.hypot(cx, cy)
    if r > 0.48:
        return (0.0, 0.0, 0.0, 0.0)
    # The plate: a dark warm grey, lighter towards the top.
    shade = 0.10 + 0.06 * (0.5 - cy)
    rgb = [shade, shade * 0.95, shade * 0.9]
    if r > 0.455:  # a thin cyan rim
        return (16 / 255, 224 / 255, 224 / 255, 1.0)
    # Three dye discs: each takes away one primary (subtractive mixing).
    discs = ((90, (0.0, 1.0, 1.0)), (210, (1.0, 0.0, 1.0)), (330, (1.0, 1.0, 0.0)))
    inside_any = False
    light = [1.0, 1.0, 1.0]
    for angle, dye in discs:
        a = math.radians(angle)
        dx, dy = cx - 0.11 * math.cos(a), cy + 0.11 * math.sin(a)
        if math.hypot(dx, dy) < 0.2:
            inside_any = True
            light = [l * (0.15 + 0.85 * d) for l, d in zip(light, dye)]
    if inside_any:
        rgb = [0.08 + 0.84 * l for l in light]
    return (rgb[0], rgb[1], rgb[2], 1.0)


def draw_logo(path):
    rows = []
    n = SAMPLES * SAMPLES
    for py in range(SIZE):
        row = []
        for px in range(SIZE):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    r, g, b, a = logo_sample((px + (sx + 0.5) / SAMPLES) / SIZE, (py + (sy + 0.5) / SAMPLES) / SIZE)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            alpha = acc[3] / n
            if alpha > 0:
                color = [min(255, round(255 * c / acc[3])) for c in acc[:3]]
            else:
                color = [0, 0, 0]
            row.extend(color + [round(255 * alpha)])
        rows.append(row)
    write_png(path, SIZE, SIZE, rows)


if __name__ == "__main__":
    draw_logo(os.path.join(HERE, "Png", "logo.png"))
