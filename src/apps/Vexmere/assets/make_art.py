#!/usr/bin/python3
"""Draws the application's raster art (run by hand; the PNGs are kept in the tree).

    python3 make_art.py

Png/misc/splash.png                  the splash picture: the name on a dark warm gradient
Png/neural/showlook/20-default.png   the default look picture: a neutral scene of grey and
                                     skin-tone patches over a sky-to-ground gradient, 16:9
Misc/media_unsupported.png           shown in place of media that cannot be read
"""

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


def main():
    for rel, make in (("Png/misc/splash.png", splash), ("Png/neural/showlook/20-default.png", default_look),
                      ("Misc/media_unsupported.png", unsupported)):
        path = os.path.join(HERE, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        make().save(path, optimize=True)


if __name__ == "__main__":
    main()
