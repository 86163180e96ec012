#!/usr/bin/python3
"""Draws the viewer's and the timeline's art (run by hand; the files are kept in the tree).

    python3 make_viewer_art.py

SVG line art (32 x 32 user units, light grey strokes on a transparent ground)
for the player panel's transport, preview and frame-finder buttons, and small
RGBA PNGs for its exposure and printer-light buttons and the timeline tiles'
markers (graded, look, versions). The PNG writer is the toolbar script's.
"""

import math
import os

from make_icons import GREY, CYAN, HERE, png, write_icons

ICONS = {
    "Color.svg": '<circle cx="12" cy="13" r="7"/><circle cx="20" cy="13" r="7"/><circle cx="16" cy="20" r="7"/>',
    "Loop.svg": '<path d="M8 12h14a4 4 0 0 1 0 8H10a4 4 0 0 1 0-8"/><path d="M19 8l4 4-4 4"/>',
    "Play One Direction.svg": '<path d="M5 16h20"/><path d="M20 10l6 6-6 6"/>',
    "Play.svg": '<path d="M10 7l15 9-15 9z"/>',
    "Skip Back.svg": '<path d="M24 8l-11 8 11 8z"/><path d="M9 8v16"/>',
    "Skip Forward.svg": '<path d="M8 8l11 8-11 8z"/><path d="M23 8v16"/>',
    "Jump Prev.svg": '<path d="M22 9l-9 7 9 7"/><path d="M10 9v14"/>',
    "Jump Next.svg": '<path d="M10 9l9 7-9 7"/><path d="M22 9v14"/>',
    "Moon.svg": '<path d="M21 5a11 11 0 1 0 6 16A9 9 0 0 1 21 5z"/>',
    "Sound on.svg": '<path d="M5 12h5l6-5v18l-6-5H5z"/><path d="M20 11a6 6 0 0 1 0 10M23 8a10 10 0 0 1 0 16"/>',
    "Sound off.svg": '<path d="M5 12h5l6-5v18l-6-5H5z"/><path d="M20 12l8 8M28 12l-8 8"/>',
    "VXIconReferenceActive.svg": '<rect x="5" y="8" width="22" height="16" rx="2"/>'
                                 '<circle cx="16" cy="16" r="4" stroke="%s"/>' % CYAN,
}


def rgba(colour, alpha):
    return bytes((*colour, max(0, min(255, int(alpha)))))


def soft(size, inside):
    """A size x size picture of `inside(x, y) -> (r, g, b) or None`, 3 x 3 samples per pixel."""
    def pixel(x, y):
        hits, colour = 0, (0, 0, 0)
        for dx in range(3):
            for dy in range(3):
                c = inside(x + (dx + 0.5) / 3.0, y + (dy + 0.5) / 3.0)
                if c is not None:
                    hits, colour = hits + 1, c
        return rgba(colour, hits * 255 / 9)
    return png(size, size, pixel)


def circle_sign(size, plus):
    grey = (192, 192, 192)
    c, r = size / 2.0, size / 2.0 - 1.0
    bar = max(1.0, size / 12.0)

    def inside(x, y):
        d = math.hypot(x - c, y - c)
        if r - bar * 1.2 <= d <= r:
            return grey
        if abs(y - c) <= bar and abs(x - c) <= r * 0.55:
            return grey
        if plus and abs(x - c) <= bar and abs(y - c) <= r * 0.55:
            return grey
        return None
    return soft(size, inside)


def exposure_tool(size):
    cyan = (32, 224, 224)
    c = size / 2.0

    def inside(x, y):
        if abs(x - c) <= size * 0.36 and abs(y - c) <= size * 0.36 and not (
                abs(x - c) <= size * 0.28 and abs(y - c) <= size * 0.28):
            return cyan
        if math.hypot(x - c, y - c) <= size * 0.14:
            return cyan
        return None
    return soft(size, inside)


def marker(size, colour, shape):
    c = size / 2.0

    def inside(x, y):
        if shape == "dot":
            return colour if math.hypot(x - c, y - c) <= size * 0.4 else None
        if shape == "square":
            return colour if abs(x - c) <= size * 0.35 and abs(y - c) <= size * 0.35 else None
        # Two stacked cards: the versions of a shot.
        front = abs(x - c - 1.5) <= size * 0.3 and abs(y - c - 1.5) <= size * 0.3
        back = abs(x - c + 1.5) <= size * 0.3 and abs(y - c + 1.5) <= size * 0.3
        return colour if front or back else None
    return soft(size, inside)


def main():
    write_icons(ICONS)
    pictures = {
        "Png/CircleMinus.png": circle_sign(48, False),
        "Png/CirclePlus.png": circle_sign(48, True),
        "Png/VXIconPreviewExposureTool_Active_2x.png": exposure_tool(48),
        # The tiles' look and grade markers are make_chromaloom_art.py's
        # "Png/LUT_ActiveArtboard 1_2rgbx.png" and make_library_art.py's "Png/matching/Graded.png".
        "Png/matching/Versions.png": marker(32, (224, 224, 224), "cards"),
    }
    for name, data in pictures.items():
        path = os.path.join(HERE, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main()
