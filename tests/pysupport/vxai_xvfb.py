"""Driving VexmereV3 on a virtual X display (xvfb-run) with xdotool, and
reading it back from screenshots (ImageMagick's import): the helpers that the
real-window tests share."""

import subprocess
import time

from PIL import Image

WAIT = 60.0  # a bound of each step, far above its usual time


def xdo(*args):
    subprocess.run(["xdotool"] + [str(a) for a in args], check=True, timeout=30, capture_output=True)


def pointer():
    out = subprocess.run(["xdotool", "getmouselocation", "--shell"], capture_output=True, text=True,
                         timeout=30).stdout
    values = dict(line.split("=", 1) for line in out.split() if "=" in line)
    return int(values["X"]), int(values["Y"])


def shoot(path):
    subprocess.run(["import", "-window", "root", path], check=True, timeout=60)
    return Image.open(path).convert("RGB")


def wait_until(fn, what, limit=WAIT):
    end = time.monotonic() + limit
    while time.monotonic() < end:
        value = fn()
        if value:
            return value
        time.sleep(0.2)
    raise AssertionError("waited in vain for " + what)


def visible(pattern):
    return subprocess.run(["xdotool", "search", "--onlyvisible", "--name", pattern], capture_output=True,
                          text=True, timeout=30).stdout.split()


def key_in(win, keys):
    xdo("windowfocus", "--sync", win)
    xdo("key", keys)


def type_into_dialog(title, text):
    dialog = wait_until(lambda: visible("^" + title + "$"), "the dialog " + title)[0]
    xdo("windowfocus", "--sync", dialog)
    xdo("type", "--delay", "20", text)
    xdo("key", "Return")


def press_until(win, keys, done, what):
    end = time.monotonic() + WAIT
    while time.monotonic() < end:
        key_in(win, keys)
        pressed = time.monotonic()
        while time.monotonic() - pressed < 1.0:
            value = done()
            if value:
                return value
            time.sleep(0.05)
    raise AssertionError("pressing %s never gave %s" % (keys, what))


def find_underline(img):
    """(left, right, y) of the grade view's checked tab's underline: the
    leftmost run of pure cyan in the lower half."""
    w, h = img.size
    px = img.load()
    runs = []
    for y in range(h // 2, h):
        run = 0
        for x in range(w):
            run = run + 1 if px[x, y] == (0, 255, 255) else 0
            if run >= 40 and (x + 1 == w or px[x + 1, y] != (0, 255, 255)):
                runs.append((x - run + 1, x, y))
    return min(runs) if runs else None
