#!/usr/bin/python3
"""Draws the toolbar's icons as SVG line art (run by hand; the files are kept in the tree).

    python3 make_icons.py

Each icon is 32 x 32 user units of light grey strokes on a transparent ground:
Svg/VXIcon*.svg, one per toolbar button; the scopes panel's buttons; the
match panel's view-mode, region, versions and thumbnail-size icons; and its
Frame/Shot arrows as 64 x 32 PNGs (Png/Direction_Left.png,
Png/Direction_Right.png, also the scopes' single/dual switch), written
without libraries.
"""

import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
GREY = "#c0c0c0"
CYAN = "#40e0e0"

HEAD = ('<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32" '
        'fill="none" stroke="%s" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round">\n' % GREY)

# Shared parts.
FILM = '<rect x="5" y="8" width="18" height="14" rx="2"/><path d="M23 12l5-3v12l-5-3"/>'
FOLDER = '<path d="M4 10h9l2 3h13v12H4z"/>'
ARROW_IN = '<path d="M16 3v9M12 8l4 4 4-4"/>'
ARROW_OUT = '<path d="M16 13V4M12 8l4-4 4 4"/>'
PICTURE = '<rect x="5" y="9" width="22" height="16" rx="1.5"/><path d="M5 22l6-6 5 5 4-3 7 6"/><circle cx="21" cy="14" r="2"/>'
SCENE_BARS = '<rect x="4" y="11" width="7" height="12"/><rect x="12.5" y="11" width="7" height="12"/><rect x="21" y="11" width="7" height="12"/>'
SPARK = '<path d="M16 2l1.5 3.5L21 7l-3.5 1.5L16 12l-1.5-3.5L11 7l3.5-1.5z" stroke="%s"/>' % CYAN
CUBE = '<path d="M16 5l10 5v12l-10 5-10-5V10z"/><path d="M6 10l10 5 10-5M16 15v12"/>'
GEAR = ('<circle cx="16" cy="16" r="4"/><path d="M16 4v4M16 24v4M4 16h4M24 16h4M7.5 7.5l2.8 2.8M21.7 21.7l2.8 2.8'
        'M7.5 24.5l2.8-2.8M21.7 10.3l2.8-2.8"/>')


def host(letter):
    return ('<rect x="5" y="14" width="22" height="14" rx="3"/>'
            '<text x="16" y="25" font-family="Arial" font-size="9" font-weight="bold" fill="%s" stroke="none" '
            'text-anchor="middle">%s</text>' % (GREY, letter))


ICONS = {
    "VXIconImportMedia.svg": FILM + '<path d="M14 1v9M10 6l4 4 4-4" transform="translate(0 0)"/>',
    "VXIconOpenProject.svg": FOLDER + '<path d="M16 22v-6M13 19l3-3 3 3"/>',
    "VXIconCameraProfiles.svg": '<rect x="4" y="10" width="24" height="15" rx="2"/><circle cx="16" cy="17.5" r="5"/><path d="M11 10l2-3h6l2 3"/>',
    "VXIconFetchResolve.svg": host("DR") + ARROW_IN,
    "VXIconFetchPremiere.svg": host("Pr") + ARROW_IN,
    "VXIconExportStill.svg": PICTURE + '<path d="M16 1v6M13 4l3 3 3-3"/>',
    "VXIconMatchScene.svg": SCENE_BARS + '<path d="M4 27h24"/>' + SPARK,
    "VXIconMatchAll.svg": SCENE_BARS + '<path d="M2 9h28v16H2z" stroke-dasharray="2 2"/>' + SPARK,
    "VXIconAddScene.svg": '<rect x="3" y="11" width="10" height="13"/><rect x="19" y="11" width="10" height="13"/>'
                          '<path d="M16 6v22" stroke="%s"/><path d="M13 8h6"/>' % CYAN,
    "VXIconExportMedia.svg": FILM + '<path d="M14 30v-5M11 27l3-3 3 3"/>',
    "VXIconExportLookDeck.svg": '<rect x="7" y="4" width="18" height="24" rx="1.5"/><path d="M11 10h10M11 15h10M11 20h6"/>',
    "VXIconExportStill 2.svg": PICTURE + '<path d="M16 7V1M13 4l3-3 3 3"/>',
    "VXIconExportLUT.svg": CUBE,
    "VXIconPushResolve.svg": host("DR") + ARROW_OUT,
    "VXIconPushPremiere.svg": host("Pr") + ARROW_OUT,
    "VXIconPushFinalCut.svg": host("FC") + ARROW_OUT,
    "VXIconProjectSettings.svg": GEAR,
    # The match panel.
    "Source.svg": '<rect x="4" y="8" width="24" height="16" rx="1.5"/>',
    "Split Screen.svg": '<rect x="4" y="8" width="24" height="16" rx="1.5"/><path d="M16 6v20"/>'
                        '<path d="M17 9h10v14H17z" fill="%s" stroke="none" opacity="0.5"/>' % GREY,
    "Side by side.svg": '<rect x="2" y="10" width="13" height="12" rx="1"/><rect x="17" y="10" width="13" height="12" rx="1"/>',
    "Quad view.svg": '<rect x="4" y="6" width="11" height="9" rx="1"/><rect x="17" y="6" width="11" height="9" rx="1"/>'
                     '<rect x="4" y="17" width="11" height="9" rx="1"/><rect x="17" y="17" width="11" height="9" rx="1"/>',
    "Full Screen.svg": '<path d="M4 11V4h7M21 4h7v7M28 21v7h-7M11 28H4v-7"/>',
    "Region.svg": '<rect x="6" y="6" width="20" height="20" stroke-dasharray="3 2"/>'
                  '<path d="M4 4h4v4H4zM24 4h4v4h-4zM4 24h4v4H4zM24 24h4v4h-4z"/>',
    "Versions.svg": '<rect x="9" y="4" width="18" height="14" rx="1"/><path d="M6 8v13h18"/><path d="M3 12v12h18"/>',
    "Density.svg": '<circle cx="16" cy="16" r="13" fill="%s"/>' % GREY,
    # The scopes panel.
    "VXIconScopeWaveform.svg": '<rect x="4" y="6" width="24" height="20"/><path d="M6 20l3-7 3 4 3-9 3 8 3-5 3 6 3-3"/>',
    "VXIconScopeParade.svg": ('<rect x="4" y="6" width="24" height="20"/><path d="M11.5 6v20M20.5 6v20"/>'
                              '<path d="M6 19l2-6 2 4M13.5 21l2-9 2 6M22.5 17l2-5 2 7"/>'),
    "VXIconScopeVector.svg": ('<circle cx="16" cy="16" r="11"/><circle cx="16" cy="16" r="5.5"/>'
                              '<path d="M16 16l-6-8" stroke="%s"/>' % CYAN),
    "VXIconScopeOVZone.svg": ('<rect x="4" y="10" width="5" height="12"/><rect x="10" y="10" width="5" height="12"/>'
                              '<rect x="16" y="10" width="5" height="12"/><rect x="22" y="10" width="5" height="12"/>'),
    "VXIconScopeToneRamp.svg": '<path d="M5 26h22V6z"/>',
    "VXIconScopeContrastRamp.svg": '<path d="M5 26c8 0 14-6 22-20M5 26h22"/>',
    "VXIconShotTimeOfDayDay.svg": ('<circle cx="16" cy="16" r="5"/><path d="M16 4v4M16 24v4M4 16h4M24 16h4'
                                   'M7.5 7.5l2.8 2.8M21.7 21.7l2.8 2.8M7.5 24.5l2.8-2.8M21.7 10.3l2.8-2.8"/>'),
    "Open Popoup.svg": '<rect x="4" y="10" width="18" height="18" rx="1.5"/><path d="M14 4h14v14M28 4L15 17"/>',
}


def png(width, height, pixel):
    """A PNG of RGBA pixels; pixel(x, y) gives the four bytes."""
    rows = b"".join(b"\0" + b"".join(pixel(x, y) for x in range(width)) for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")


def arrow(pointing_right):
    """A light grey arrow on a transparent ground, 64 x 32, with a soft edge."""
    grey = (192, 192, 192)

    def inside(x, y):
        u = x if pointing_right else 63 - x
        if 8 <= u < 42 and 13 <= y < 19:
            return True
        return 42 <= u <= 56 and abs(y - 15.5) <= (56 - u) * 0.75

    def pixel(x, y):
        hits = sum(inside(x + dx / 3.0, y + dy / 3.0) for dx in range(3) for dy in range(3))
        return bytes((*grey, hits * 255 // 9))

    return png(64, 32, pixel)


def write_icons(icons):
    """Writes each of `icons` (file name: the SVG body inside HEAD) into Svg/."""
    folder = os.path.join(HERE, "Svg")
    os.makedirs(folder, exist_ok=True)
    for name, body in icons.items():
        with open(os.path.join(folder, name), "w", encoding="utf-8") as out:
            out.write(HEAD + body + "\n</svg>\n")


def main():
    write_icons(ICONS)
    for name, right in (("Direction_Left.png", False), ("Direction_Right.png", True)):
        with open(os.path.join(HERE, "Png", name), "wb") as out:
            out.write(arrow(right))


if __name__ == "__main__":
    main()
