#!/usr/bin/python3
"""Draws the art of the popups and dialogs (run by hand; the PNGs are kept in the tree).

    python3 make_popups_art.py

Png/logo.png    the product logo of the About dialog: three overlapping discs of
                cyan, magenta and yellow film dye on a dark round plate, 240 x 240

Png/Saturation.png and the group icons of the two tile popups in Svg/:
Exposure, Contrast, Colorwheel, Temperature, Tint (colour tune) and
VXIconCMNegative, Contrast_cm, Print, PostProcess (look-building stages);
Unlocked, Locked (the lock flags; the favourite hearts are make_library_art.py's).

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


SVG_HEAD = ('<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32" fill="none"'
            ' stroke="#c0c0c0" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round">\n')

ICONS = {
    # a sun: a disc with eight rays
    "Exposure": '<circle cx="16" cy="16" r="6" fill="#c0c0c0"/>\n' + "".join(
        '<line x1="{:.1f}" y1="{:.1f}" x2="{:.1f}" y2="{:.1f}"/>\n'.format(
            16 + 9 * math.cos(a), 16 + 9 * math.sin(a), 16 + 13 * math.cos(a), 16 + 13 * math.sin(a))
        for a in [i * math.pi / 4 for i in range(8)]),
    # a circle half filled
    "Contrast": '<circle cx="16" cy="16" r="12"/>\n<path d="M16 4 A12 12 0 0 1 16 28 Z" fill="#c0c0c0"/>\n',
    # a wheel of three coloured sectors
    "Colorwheel": '<path d="M16 16 L16 4 A12 12 0 0 1 26.4 22 Z" fill="#e05050" stroke="none"/>\n'
                  '<path d="M16 16 L26.4 22 A12 12 0 0 1 5.6 22 Z" fill="#50c050" stroke="none"/>\n'
                  '<path d="M16 16 L5.6 22 A12 12 0 0 1 16 4 Z" fill="#5070e0" stroke="none"/>\n'
                  '<circle cx="16" cy="16" r="12"/>\n',
    # a thermometer between blue and orange
    "Temperature": '<rect x="13" y="4" width="6" height="17" rx="3" stroke="#c0c0c0"/>\n'
                   '<circle cx="16" cy="24" r="5" fill="#f09040" stroke="#c0c0c0"/>\n'
                   '<line x1="16" y1="10" x2="16" y2="21" stroke="#f09040" stroke-width="2.4"/>\n'
                   '<line x1="22" y1="7" x2="26" y2="7" stroke="#60a0f0"/>\n'
                   '<line x1="22" y1="12" x2="26" y2="12" stroke="#60a0f0"/>\n',
    # a drop between green and magenta
    "Tint": '<path d="M16 4 C 22 12 25 16 25 20 A9 9 0 0 1 7 20 C 7 16 10 12 16 4 Z" fill="#40c070"/>\n'
            '<path d="M16 29 A9 9 0 0 1 7 20 C 7 16 10 12 16 4 Z" fill="#d050c0" stroke="none"/>\n',
    # a film frame with perforations: the negative stage
    "VXIconCMNegative": '<rect x="5" y="4" width="22" height="24" rx="2"/>\n'
                        '<rect x="10" y="9" width="12" height="14" fill="#c0c0c0"/>\n' + "".join(
                            '<rect x="6.5" y="{0}" width="2" height="2"/><rect x="23.5" y="{0}" width="2" height="2"/>\n'
                            .format(y) for y in (6, 12, 18, 24)),
    # a tone curve in a box
    "Contrast_cm": '<rect x="4" y="4" width="24" height="24" rx="3"/>\n<path d="M6 26 C 14 26 18 6 26 6"/>\n',
    # a print: a sheet with a landscape
    "Print": '<rect x="5" y="6" width="22" height="20" rx="1"/>\n<path d="M7 23 L13 15 L18 20 L21 17 L25 23 Z" '
             'fill="#c0c0c0"/>\n<circle cx="21" cy="11" r="2" fill="#c0c0c0"/>\n',
    # sparkles: the finishing stage
    "PostProcess": '<path d="M14 5 L16 13 L24 15 L16 17 L14 25 L12 17 L4 15 L12 13 Z" fill="#c0c0c0"/>\n'
                   '<path d="M24 4 L25 7 L28 8 L25 9 L24 12 L23 9 L20 8 L23 7 Z" fill="#c0c0c0"/>\n',
    # the lock flag: a padlock open and shut
    "Unlocked": '<rect x="7" y="14" width="18" height="14" rx="2"/>\n<path d="M11 14 V9 A5 5 0 0 1 21 7"/>\n',
    "Locked": '<rect x="7" y="14" width="18" height="14" rx="2" fill="#c0c0c0"/>\n<path d="M11 14 V9 A5 5 0 0 1 21 9 V14"/>\n',
}


def write_text(path, text):
    tmp = path + ".tmp"
    with open(tmp, "w") as out:
        out.write(text)
    os.replace(tmp, path)


def draw_saturation(path, size=64):
    """Png/Saturation.png: a disc fading from grey at the left to full colour at the right."""
    import colorsys
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            cx, cy = (x + 0.5) / size - 0.5, (y + 0.5) / size - 0.5
            r = math.hypot(cx, cy)
            if r > 0.46:
                row.extend([0, 0, 0, 0])
                continue
            hue = (math.atan2(cy, cx) / (2 * math.pi)) % 1.0
            sat = min(1.0, max(0.0, (cx + 0.46) / 0.92))
            rgb = colorsys.hsv_to_rgb(hue, sat, 0.85)
            alpha = 255 if r < 0.44 else round(255 * (0.46 - r) / 0.02)
            row.extend([round(255 * c) for c in rgb] + [alpha])
        rows.append(row)
    write_png(path, size, size, rows)


if __name__ == "__main__":
    draw_logo(os.path.join(HERE, "Png", "logo.png"))
    draw_saturation(os.path.join(HERE, "Png", "Saturation.png"))
    for name, body in ICONS.items():
        write_text(os.path.join(HERE, "Svg", name + ".svg"), SVG_HEAD + body + "</svg>\n")
