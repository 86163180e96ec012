#!/usr/bin/python3
"""Draws the look library's art (run by hand; the files are kept in the tree).

    python3 make_library_art.py

Svg/Heart.svg, Svg/Heart_filled.svg     the favourite button, off and on
Svg/Edit.svg, Svg/3-dots.svg            the reference tile's edit and the show-look tile's menu button
Svg/Sort_ascending.svg, Svg/Sort_descending.svg   the browsers' display-order button
Png/neural/4.png                        the default icon of a tag row
Png/neural/reference/*.png              the reference browser's category (1-3, normal and
                                        -checked) and tag icons (4-27)
Png/neural/showlook/*.png               the show-look browser's category and tag icons
Png/matching/Graded.png                 the badge of a reference that carries a grade
(the badge of a look with look-building parameters is make_chromaloom_art.py's
"Png/LUT_ActiveArtboard 1_2rgbx.png", the show-look LUT button's picture)

The SVGs are monochrome line art (the buttons recolour them); the PNGs are
64 x 64 light grey (checked: cyan) glyphs on a transparent ground, written
with make_icons.py's library-free PNG writer.
"""

import math
import os

from make_icons import png  # the PNG writer of the toolbar art, beside this script

HERE = os.path.dirname(os.path.abspath(__file__))
GREY = (192, 192, 192)
CYAN = (32, 224, 224)

SVG_HEAD = ('<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" '
            'fill="none" stroke="#000" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round">\n')
HEART = "M12 20.5l-7.4-7.3a4.6 4.6 0 0 1 6.5-6.5l.9.9.9-.9a4.6 4.6 0 0 1 6.5 6.5z"
SVGS = {
    "Heart.svg": '<path d="%s"/>' % HEART,
    "Heart_filled.svg": '<path d="%s" fill="#000"/>' % HEART,
    "Edit.svg": '<path d="M4 20h4L19 9l-4-4L4 16z"/><path d="M13.5 6.5l4 4"/>',
    "3-dots.svg": ('<circle cx="5" cy="12" r="1.6" fill="#000"/><circle cx="12" cy="12" r="1.6" fill="#000"/>'
                   '<circle cx="19" cy="12" r="1.6" fill="#000"/>'),
    "Sort_ascending.svg": '<path d="M7 18V5M3.5 8.5L7 5l3.5 3.5"/><path d="M13 7h3M13 12h5M13 17h8"/>',
    "Sort_descending.svg": '<path d="M7 5v13M3.5 14.5L7 18l3.5-3.5"/><path d="M13 7h8M13 12h5M13 17h3"/>',
}


def glyph(inside, colour, size=64):
    """A soft-edged glyph: inside(u, v) on the unit square, centre (0, 0), radius 1."""
    def pixel(x, y):
        hits = 0
        for dx in range(3):
            for dy in range(3):
                u = ((x + (dx + 0.5) / 3.0) / size) * 2 - 1
                v = ((y + (dy + 0.5) / 3.0) / size) * 2 - 1
                hits += inside(u, v)
        return bytes((*colour, hits * 255 // 9))
    return png(size, size, pixel)


def ring(u, v):
    return 0.82 <= math.hypot(u, v) <= 0.94


# The motifs inside the ring, one per tag; they only have to tell the tags apart.
def dot(r):
    return lambda u, v: math.hypot(u, v) <= r


def square(s):
    return lambda u, v: abs(u) <= s and abs(v) <= s


def diamond(s):
    return lambda u, v: abs(u) + abs(v) <= s


def triangle(s):
    return lambda u, v: v <= s * 0.6 and abs(u) <= (v + s) * 0.58 and v >= -s


def bars(n):
    return lambda u, v: abs(u) <= 0.45 and abs(v) <= 0.45 and int((v + 0.45) / 0.9 * (2 * n - 1)) % 2 == 0


def plus(s):
    return lambda u, v: (abs(u) <= s and abs(v) <= 0.12) or (abs(v) <= s and abs(u) <= 0.12)


def half(s):
    return lambda u, v: math.hypot(u, v) <= s and u <= 0


def dots(n):
    def inside(u, v):
        for k in range(n):
            a = 2 * math.pi * k / n
            if math.hypot(u - 0.38 * math.cos(a), v - 0.38 * math.sin(a)) <= 0.14:
                return True
        return False
    return inside


MOTIFS = [dot(0.3), square(0.3), diamond(0.45), triangle(0.45), bars(3), plus(0.45), half(0.45), dots(3),
          dots(5), bars(2), dot(0.5), square(0.18)]


def icon(index, colour=GREY):
    motif = MOTIFS[index % len(MOTIFS)]
    # Every other run of the motif list sits in a ring, so 24 tags stay apart.
    framed = (index // len(MOTIFS)) % 2 == 0
    return glyph(lambda u, v: (framed and ring(u, v)) or motif(u, v), colour)


def category(index, colour):
    shapes = [lambda u, v: abs(u) <= 0.8 and abs(v) <= 0.55 and not (abs(u) <= 0.68 and abs(v) <= 0.43)
              or (abs(u) <= 0.5 and abs(v + 0.1) <= 0.2 and v - 0.1 >= -abs(u) * 0.5),
              lambda u, v: any(math.hypot(u - cx, v - cy) <= 0.3 for cx, cy in ((-0.35, -0.2), (0.35, -0.2), (0, 0.4))),
              lambda u, v: (abs(u) <= 0.8 and -0.45 <= v <= 0.65 and not (abs(u) <= 0.68 and -0.33 <= v <= 0.53))
              or (-0.8 <= u <= -0.1 and -0.65 <= v <= -0.45)]
    return glyph(shapes[index], colour)


def write(path, data):
    full = os.path.join(HERE, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    mode = "w" if isinstance(data, str) else "wb"
    with open(full, mode, **({"encoding": "utf-8"} if mode == "w" else {})) as out:
        out.write(data)


SHOWLOOK_TAGS = ["4-strong", "5-soft", "6-warm", "7-cold", "8-nautral", "9-docu", "10-bw", "11-historic",
                 "12-contrast", "13-print", "14-negative", "15-post", "16-sub", "17-exposure", "18-WB",
                 "19-saturation"]
SHOWLOOK_CATEGORIES = ["1-collections", "2-elements", "3-project"]


def files():
    """Every file this script writes, as (path in the resource folder, contents)."""
    out = [("Svg/" + name, SVG_HEAD + body + "\n</svg>\n") for name, body in SVGS.items()]
    out.append(("Png/neural/4.png", icon(0)))
    for k in range(3):
        out.append(("Png/neural/reference/%d.png" % (k + 1), category(k, GREY)))
        out.append(("Png/neural/reference/%d-checked.png" % (k + 1), category(k, CYAN)))
        out.append(("Png/neural/showlook/%s.png" % SHOWLOOK_CATEGORIES[k], category(k, GREY)))
        out.append(("Png/neural/showlook/%s-checked.png" % SHOWLOOK_CATEGORIES[k], category(k, CYAN)))
    for n in range(4, 28):
        out.append(("Png/neural/reference/%d.png" % n, icon(n - 4)))
    for k, name in enumerate(SHOWLOOK_TAGS):
        out.append(("Png/neural/showlook/%s.png" % name, icon(k + 3)))
    out.append(("Png/matching/Graded.png",
                glyph(lambda u, v: math.hypot(u, v) <= 0.9 and not (math.hypot(u, v) <= 0.45 and u > -0.2), CYAN, 32)))
    return out


def main():
    for path, data in files():
        write(path, data)
    # The resource list of this art, for assets.qrc.
    print("\n".join("    <file>%s</file>" % path for path, _ in files()))


if __name__ == "__main__":
    main()
