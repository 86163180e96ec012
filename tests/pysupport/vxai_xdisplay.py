"""Driving the desktop application on a virtual X display: xdotool calls,
root-window screenshots (ImageMagick's import), bounded waits, and typing a
path into a named file panel."""

import subprocess
import time

from PIL import Image


def xdo(*args):
    return subprocess.run(["xdotool", *map(str, args)], check=True, capture_output=True, text=True,
                          timeout=30).stdout


def shoot(path):
    subprocess.run(["import", "-window", "root", path], check=True, timeout=30)
    return Image.open(path).convert("RGB")


def wait_until(done, what, seconds):
    """done()'s first true value, asked every 50 ms for at most `seconds`."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        value = done()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError("timed out waiting for " + what)


def visible(pattern):
    return subprocess.run(["xdotool", "search", "--onlyvisible", "--name", pattern], capture_output=True,
                          text=True, timeout=30).stdout.split()


def key_in(win, keys):
    xdo("windowfocus", "--sync", win)
    xdo("key", keys)


def type_into_dialog(title, text, seconds):
    dialog = wait_until(lambda: visible("^" + title + "$"), "the dialog " + title, seconds)[0]
    xdo("windowfocus", "--sync", dialog)
    xdo("type", "--delay", "20", text)
    xdo("key", "Return")


def stop(program):
    """Ends the program: terminated, killed when it has not ended 30 s later."""
    program.terminate()
    try:
        program.wait(timeout=30)
    except subprocess.TimeoutExpired:
        program.kill()
        program.wait()
