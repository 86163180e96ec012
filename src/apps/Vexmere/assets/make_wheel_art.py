#!/usr/bin/python3
"""Draws the colour wheel artwork Png/Main_3x.png (run by hand; the PNG is kept in the tree).

    python3 make_wheel_art.py

A dark disc with a thin crosshair, ringed by a saturated hue band with a soft
outer glow, 715 x 730 pixels. The hue at an angle (counter-clockwise from the
right, y up) is the one the wheel's puck mapping puts there: hue = angle/360 - 1/3,
so red sits at 120 degrees, yellow 180, green 240, cyan 300, blue 0 and magenta 60.
Plain Python (zlib and struct): no imaging library needed.
"""

import colorsys
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
W, H = 715, 730


def hue_at(angle_deg):
    return (angle_deg / 360.0 - 1.0 / 3.0) % 1.0


def pixel(x, y):
    # The widget squares the picture to 730 x 730 by stretching x; the disc is
    # drawn as an ellipse here so that it is round once squared.
    cx, cy = (W - 1) / 2.0, (H - 1) / 2.0
    dx = (x - cx) * (H / W)
    dy = cy - y
    r = math.hypot(dx, dy) / (H / 2.0)
    angle = math.degrees(math.atan2(dy, dx)) % 360.0
    band_in, band_out = 0.86, 0.955
    if r < band_in:
        shade = 30 + int(10 * (1 - r))
        a = 255
        if abs(dx) < 0.8 or abs(dy) < 0.8:
            shade = 70
        return shade, shade - 2, shade - 4, a
    red, green, blue = colorsys.hls_to_rgb(hue_at(angle), 0.5, 1.0)
    if r <= band_out:
        return int(red * 255), int(green * 255), int(blue * 255), 255
    glow = max(0.0, 1.0 - (r - band_out) / 0.045)
    return int(red * 255), int(green * 255), int(blue * 255), int(160 * glow * glow)


def write_png(path, width, height, rows):
    raw = b"".join(b"\x00" + bytes(row) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(png)
    os.replace(tmp, path)


def main():
    rows = []
    for y in range(H):
        row = []
        for x in range(W):
            row.extend(pixel(x, y))
        rows.append(row)
    write_png(os.path.join(HERE, "Png", "Main_3x.png"), W, H, rows)


if __name__ == "__main__":
    main()
