#!/usr/bin/python3
"""Draws the look-building panel's art (run by hand; the files are kept in the tree).

    python3 make_chromaloom_art.py

Png/chromaloom/subtractive_img.png      the Subtractive picture: three overlapping cyan,
                                        magenta and yellow discs on white, mixed subtractively
Png/chromaloom/negative_default.png     the stage pictures of "no document": a grey step
Png/chromaloom/print_default.png        chart with the stage's name, 16:9
Png/chromaloom/contrast_default.png
Png/chromaloom/postprocess_default.png
Png/chromaloom/import.png, save.png,    the tool-bar icons: white shapes on transparency,
    reset.png, bypass.png               tinted by the button painter
Png/LUT_ActiveArtboard 1_2rgbx.png      the show-look LUT button, enabled (colour) and
Png/LUT_ActiveArtboard 1_2bwx.png       disabled (grey)
Svg/Chevron_left.svg, Chevron_right.svg the stage chevrons
Svg/Icon Off.svg                        the on/off mark of the stage buttons
(the show-look lock uses Svg/Locked.svg and Svg/Unlocked.svg of make_popups_art.py)
"""

import os

from PIL import Image, ImageChops, ImageDraw

from make_art import font  # the art's one font

HERE = os.path.dirname(os.path.abspath(__file__))


def save(image, rel):
    path = os.path.join(HERE, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    image.save(path, optimize=True)


def subtractive():
    w, h = 330, 120
    picture = Image.new("RGB", (w, h), (255, 255, 255))
    r = 44
    # Each disc absorbs one primary: multiplying the layers mixes them as inks do.
    for (cx, cy), ink in (((w // 2 - 30, h // 2 - 12), (0, 255, 255)),
                          ((w // 2 + 30, h // 2 - 12), (255, 0, 255)),
                          ((w // 2, h // 2 + 22), (255, 255, 0))):
        layer = Image.new("RGB", (w, h), (255, 255, 255))
        ImageDraw.Draw(layer).ellipse((cx - r, cy - r, cx + r, cy + r), fill=ink)
        picture = ImageChops.multiply(picture, layer)
    save(picture, "Png/chromaloom/subtractive_img.png")


def stage_default(name, rel):
    w, h = 512, 288
    picture = Image.new("RGB", (w, h), (24, 24, 24))
    draw = ImageDraw.Draw(picture)
    steps = 11
    for i in range(steps):
        v = round(255 * i / (steps - 1))
        x0 = 16 + i * (w - 32) // steps
        x1 = 16 + (i + 1) * (w - 32) // steps
        draw.rectangle((x0, 150, x1 - 2, 230), fill=(v, v, v))
    f = font(44)
    box = draw.textbbox((0, 0), name, font=f)
    draw.text(((w - (box[2] - box[0])) // 2, 60), name, font=f, fill=(192, 192, 192))
    draw.text(((w - draw.textbbox((0, 0), "identity", font=font(22))[2]) // 2, 244), "identity",
              font=font(22), fill=(128, 128, 128))
    save(picture, rel)


def icon(rel, draw_fn):
    size = 48
    picture = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    draw_fn(ImageDraw.Draw(picture), size)
    save(picture, rel)


def toolbar_icons():
    white = (255, 255, 255, 255)

    def import_(d, s):  # an arrow into a tray
        d.line((24, 6, 24, 30), fill=white, width=5)
        d.polygon(((12, 20), (36, 20), (24, 34)), fill=white)
        d.line((8, 34, 8, 42, 40, 42, 40, 34), fill=white, width=4)

    def save_(d, s):  # a floppy disc
        d.rectangle((8, 8, 40, 40), outline=white, width=4)
        d.rectangle((15, 8, 33, 20), fill=white)
        d.rectangle((15, 28, 33, 40), outline=white, width=3)

    def reset_(d, s):  # a circular arrow
        d.arc((8, 8, 40, 40), 60, 360, fill=white, width=5)
        d.polygon(((40, 6), (42, 22), (28, 16)), fill=white)

    def bypass_(d, s):  # a line round a block
        d.rectangle((18, 20, 30, 32), outline=white, width=3)
        d.line((4, 26, 10, 26, 10, 10, 38, 10, 38, 26, 44, 26), fill=white, width=4)

    icon("Png/chromaloom/import.png", import_)
    icon("Png/chromaloom/save.png", save_)
    icon("Png/chromaloom/reset.png", reset_)
    icon("Png/chromaloom/bypass.png", bypass_)


def lut_buttons():
    for rel, colours in (("Png/LUT_ActiveArtboard 1_2rgbx.png", ((224, 64, 64), (64, 224, 64), (64, 96, 240))),
                         ("Png/LUT_ActiveArtboard 1_2bwx.png", ((96, 96, 96), (128, 128, 128), (160, 160, 160)))):
        picture = Image.new("RGBA", (48, 48), (0, 0, 0, 0))
        d = ImageDraw.Draw(picture)
        for i, c in enumerate(colours):
            d.rectangle((6 + i * 12, 10, 16 + i * 12, 38), fill=c + (255,))
        save(picture, rel)


SVGS = {
    "Svg/Chevron_left.svg": '<path d="M16 4l-8 8 8 8" fill="none" stroke="#000" stroke-width="3" '
                            'stroke-linecap="round" stroke-linejoin="round"/>',
    "Svg/Chevron_right.svg": '<path d="M8 4l8 8-8 8" fill="none" stroke="#000" stroke-width="3" '
                             'stroke-linecap="round" stroke-linejoin="round"/>',
    "Svg/Icon Off.svg": '<path d="M7.5 6.5a8 8 0 1 0 9 0" fill="none" stroke="#000" stroke-width="2.4" '
                        'stroke-linecap="round"/><path d="M12 3v8" stroke="#000" stroke-width="2.4" '
                        'stroke-linecap="round"/>',
}


def svgs():
    for rel, body in SVGS.items():
        with open(os.path.join(HERE, rel), "w", encoding="utf-8") as f:
            f.write('<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">'
                    + body + "</svg>\n")


def main():
    subtractive()
    for name, file in (("Negative", "negative"), ("Print", "print"), ("Contrast", "contrast"),
                       ("Post-Process", "postprocess")):
        stage_default(name, "Png/chromaloom/%s_default.png" % file)
    toolbar_icons()
    lut_buttons()
    svgs()


if __name__ == "__main__":
    main()
