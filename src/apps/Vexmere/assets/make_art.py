#!/usr/bin/python3
"""Draws the application's raster art (run by hand; the PNGs are kept in the tree).

    python3 make_art.py

Png/misc/splash.png                  the splash picture: the name on a dark warm gradient
Png/neural/showlook/20-default.png   the default look picture: a neutral scene of grey and
                                     skin-tone patches over a sky-to-ground gradient, 16:9
Misc/media_unsupported.png           shown in place of media that cannot be read
Png/help_menu/v3_kb_shortcuts.png    the keyboard-shortcut chart of the Help menu
Png/help_menu/v3_pl_shortcuts.png    the printer-lights key chart of the Help menu
Misc/v3_quickguide.pdf               the quick start guide of the Help menu
Png/OVZone_legend_horiz.png          the zones view's legend: fifteen labelled swatches on black

    python3 make_art.py help             only the Help menu's charts and guide
    python3 make_art.py scopes           only the scopes' legend
"""

import sys

import os

from PIL import Image, ImageDraw, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))


def font(size):
    for path in ("/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf",
                 "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"):
        if os.path.exists(path):
            return ImageFont.truetype(path, size)
    return ImageFont.load_default()


def vertical_gradient(size, top, bottom):
    w, h = size
    img = Image.new("RGB", size)
    d = ImageDraw.Draw(img)
    for y in range(h):
        t = y / max(1, h - 1)
        d.line([(0, y), (w, y)], fill=tuple(round(a + (b - a) * t) for a, b in zip(top, bottom)))
    return img


def splash():
    img = vertical_gradient((600, 340), (62, 56, 52), (24, 22, 20))
    d = ImageDraw.Draw(img)
    d.text((300, 150), "Vexmere Ai", font=font(48), fill=(224, 224, 224), anchor="mm")
    d.text((300, 205), "colour grading assistant", font=font(18), fill=(64, 224, 224), anchor="mm")
    return img


def default_look():
    img = vertical_gradient((640, 360), (150, 180, 210), (70, 60, 50))
    d = ImageDraw.Draw(img)
    patches = [(128, 128, 128), (200, 200, 200), (40, 40, 40), (224, 172, 140), (176, 120, 90),
               (90, 140, 70), (60, 90, 160), (190, 60, 50)]
    for i, c in enumerate(patches):
        x = 40 + (i % 4) * 145
        y = 90 + (i // 4) * 110
        d.rectangle([x, y, x + 120, y + 90], fill=c)
    return img


def unsupported():
    img = Image.new("RGB", (640, 360), (24, 22, 20))
    d = ImageDraw.Draw(img)
    d.rectangle([8, 8, 631, 351], outline=(96, 96, 96), width=2)
    d.text((320, 180), "Media not supported", font=font(32), fill=(192, 192, 192), anchor="mm")
    return img


SHORTCUTS = [
    ("File", [("Ctrl+N", "New project"), ("Ctrl+O", "Open project"), ("Ctrl+I", "Import media"),
              ("Ctrl+S", "Save project"), ("Ctrl+Shift+S", "Save project as")]),
    ("Edit", [("Ctrl+Z", "Undo"), ("Ctrl+Y", "Redo"), ("Ctrl+C", "Copy grade"), ("Ctrl+V", "Paste grade"),
              ("Ctrl+A", "Select all"), ("Ctrl+Shift+D", "Deselect all"), ("Delete", "Delete"),
              ("Ctrl+,", "Project settings")]),
    ("Timeline", [("Up / Down", "Previous / next shot"), ("Ctrl+Up / Down", "Previous / next scene"),
                  ("M", "Add scene marker"), ("Shift+M", "Merge scene left"), ("Ctrl+M", "Merge scene right"),
                  ("Return", "Open colour tune")]),
    ("Grading", [("A / Shift+A / Alt+A", "Match selected / scene / all"),
                 ("S / Shift+S / Alt+S", "Balance selected / scene / all"), ("R", "Set as match"),
                 ("Ctrl+L", "Browse references"), ("Ctrl+T", "Browse looks")]),
    ("Preview", [("Space", "Play / pause"), ("J / K / L", "Backward / stop / forward"),
                 ("Left / Right", "Previous / next frame"), ("Shift+Space", "Loop or play through"),
                 ("F / D / B", "Best / darkest / brightest frame"), ("Ctrl+1..4", "Single, split, side, quad"),
                 ("Ctrl+F", "Fullscreen"), ("Alt+1 / Alt+2", "Preview 709 / flat")]),
    ("View", [("Shift+1 / 2 / 3", "Wheels / printer lights / look lab"), ("Tab", "Cycle grading controls"),
              ("Ctrl+K", "This chart")]),
]

PRINTER_LIGHTS = [("Red / Green / Blue", "A light per channel, in points"),
                  ("C / M / Y", "The complementary lights"), ("Master", "All channels together"),
                  ("Up / down buttons", "One step (1, 1/2 or 1/4 point)"), ("Drag a bubble", "Move a light"),
                  ("Double-click", "Type a value into the bubble"), ("Reset button", "Back to 0"),
                  ("Shift+2", "Show the printer lights")]
# The keypad (NumLock on) moves the lights while their page is shown.
PRINTER_LIGHT_KEYS = [("Keypad 7 / 4", "Red up / down"), ("Keypad 8 / 5", "Green up / down"),
                      ("Keypad 9 / 6", "Blue up / down"), ("Keypad 1 / -", "Cyan up / down"),
                      ("Keypad 2 / 0", "Magenta up / down"), ("Keypad 3 / .", "Yellow up / down"),
                      ("Keypad + / Enter", "Master up / down"), ("Key alone", "1 point"),
                      ("Ctrl + key", "1/2 point"), ("Alt + key", "1/4 point"), ("Ctrl+Alt + key", "1/10 point")]


def chart(title, groups, size, columns=None, scale=1):
    """A key chart: `groups` of (key, what) rows in columns on the dark
    gradient; `scale` times the size and the type of the layout (a chart the
    Help menu shows shrunk is drawn larger)."""
    k = scale
    img = vertical_gradient((size[0] * k, size[1] * k), (55, 50, 47), (34, 30, 27))
    d = ImageDraw.Draw(img)
    d.text((40 * k, 30 * k), title, font=font(44 * k), fill=(255, 255, 255))
    columns = columns or (3 if len(groups) > 2 else 1)
    col_w = (size[0] - 80) // columns
    y0 = 110
    heights = [0] * columns
    for i, (group, rows) in enumerate(groups):
        c = min(range(columns), key=lambda n: heights[n])
        x, y = 40 + c * col_w, y0 + heights[c]
        d.text((x * k, y * k), group, font=font(28 * k), fill=(64, 224, 224))
        y += 44
        for key, what in rows:
            d.rounded_rectangle([x * k, y * k, (x + 250) * k, (y + 34) * k], radius=6 * k, outline=(128, 128, 128),
                                width=2 * k)
            d.text(((x + 12) * k, (y + 5) * k), key, font=font(20 * k), fill=(224, 224, 224))
            d.text(((x + 266) * k, (y + 5) * k), what, font=font(20 * k), fill=(192, 192, 192))
            y += 44
        heights[c] = y + 30 - y0
    return img


def keyboard_chart():
    return chart("Vexmere Ai  keyboard shortcuts", SHORTCUTS, (2000, 1200))


def printer_lights_chart():
    # The Help menu shows it at a third of its size: drawn three times as large.
    return chart("Printer lights keys", [("Printer lights", PRINTER_LIGHTS), ("Keypad", PRINTER_LIGHT_KEYS)],
                 (1400, 700), columns=2, scale=3)


def quick_guide(path):
    pages = []
    for title, lines in (
            ("Vexmere Ai  quick start", ["1. Import media (Ctrl+I) or fetch a timeline from your editor.",
                                         "2. Pick a reference or a show look in the library.",
                                         "3. Match the selected shots (A), the scene or all shots.",
                                         "4. Refine with the colour wheels, printer lights and look lab.",
                                         "5. Push the grades back to your editor or export movies.",
                                         "6. Save the project (Ctrl+S)."]),
            ("Where things are", ["Top: the viewer and the reference and look library.",
                                  "Middle: the timeline of scenes and shots.",
                                  "Bottom: the grading controls and the scopes.",
                                  "Help > Shortcuts shows every key."])):
        img = Image.new("RGB", (1240, 1754), (255, 255, 255))
        d = ImageDraw.Draw(img)
        d.text((100, 120), title, font=font(56), fill=(40, 36, 33))
        for i, line in enumerate(lines):
            d.text((100, 280 + i * 80), line, font=font(30), fill=(40, 36, 33))
        pages.append(img)
    pages[0].save(path, save_all=True, append_images=pages[1:], resolution=150.0)


# The exposure zones from -6 to +6 stops, left to right, with their colours.
ZONES = [("-6", (0, 0, 0)), ("-5", (112, 48, 160)), ("-4", (1, 113, 192)), ("-3", (3, 176, 241)),
         ("-2", (22, 166, 14)), ("-1", (48, 223, 37)), ("-1/2", (0, 255, 0)), ("0", (143, 140, 133)),
         ("+1/2", (255, 248, 0)), ("+1", (255, 248, 116)), ("+2", (252, 133, 3)), ("+3", (254, 153, 0)),
         ("+4", (254, 0, 0)), ("+5", (255, 70, 71)), ("+6", (235, 235, 235))]


def zones_legend():
    img = Image.new("RGB", (1012, 74), (0, 0, 0))
    d = ImageDraw.Draw(img)
    f = font(16)
    for i, (label, colour) in enumerate(ZONES):
        x = 7 + i * 67
        # The black zone gets a grey outline so that it shows on the black ground.
        d.rectangle((x, 6, x + 59, 45), fill=colour, outline=(96, 96, 96) if colour == (0, 0, 0) else colour)
        w = d.textlength(label, font=f)
        d.text((x + 30 - w / 2, 50), label, font=f, fill=(192, 192, 192))
    return img



def scopes_art():
    save("Png/OVZone_legend_horiz.png", zones_legend)


def save(rel, make):
    path = os.path.join(HERE, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    make().save(path, optimize=True)


def help_art():
    save("Png/help_menu/v3_kb_shortcuts.png", keyboard_chart)
    save("Png/help_menu/v3_pl_shortcuts.png", printer_lights_chart)
    quick_guide(os.path.join(HERE, "Misc/v3_quickguide.pdf"))


def main():
    if sys.argv[1:] == ["scopes"]:
        scopes_art()
        return
    if sys.argv[1:] != ["help"]:
        for rel, make in (("Png/misc/splash.png", splash), ("Png/neural/showlook/20-default.png", default_look),
                          ("Misc/media_unsupported.png", unsupported)):
            save(rel, make)
        scopes_art()
    help_art()


if __name__ == "__main__":
    main()
