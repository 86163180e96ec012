"""The viewer and the timeline of VexmereV3 on a virtual X display, with the
real player (its sound on SDL's dummy driver), driven with xdotool.

- A 10 s testsrc2 clip with a sine sound track, imported by typing its path
  into "Import Media", gets a tile in the timeline strip whose thumbnail is
  the graded picture (colourful where the strip was its plain dark ground).
- A click on the tile and Space: the viewer's picture changes over time
  (testsrc2 moves), then Space again stops it (two pictures agree).
- Ctrl+F opens the full-screen viewport over the whole screen; Escape
  closes it and the main window takes the keys again (Space plays).
- Screenshots: stopped, playing, split view, full screen, the shot menu.

Run under xvfb-run by the test itself (the --drive mode). Screenshots stay in
$VXAI_UI_SCREENSHOT_DIR when that is set."""

import json
import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.environ.get("VXAI_SOURCE_DIR", "."), "tests", "pysupport"))
import vxai_folders  # noqa: E402
from vxai_xvfb import (difference, drive_on_display, import_media, key_in, require_tools, shoot,  # noqa: E402
                       start_program, stop, visible, wait_until, xdo)


BIN = os.environ.get("VXAI_BIN_DIR", "")
PROGRAM = os.path.join(BIN, "VexmereV3")
SCREEN = (1920, 1200)
GEOMETRY = {"x": 0, "y": 0, "z": 1900, "w": 1100}
RUN_LIMIT = 400  # a bound of the whole run, far above its usual time
STRIP = (34, 30, 27)  # the timeline container's ground


def strip_rows(img):
    """The rows of the timeline strip: those that are mostly its plain ground."""
    w, h = img.size
    px = img.load()
    rows = [y for y in range(h) if sum(1 for x in range(0, w, 4) if px[x, y] == STRIP) > w // 8]
    return (min(rows), max(rows)) if rows else None


def colourful(p):
    return max(p) - min(p) > 60


def colour_box(img, top, bottom, right, step, least):
    """The bounding box of the colourful pixels in rows top..bottom left of
    `right`, sampled every `step` pixels; None when fewer than `least` are."""
    px = img.load()
    xs, ys = [], []
    for y in range(top, bottom + 1, step):
        for x in range(0, right, step):
            if colourful(px[x, y]):
                xs.append(x)
                ys.append(y)
    return (min(xs), min(ys), max(xs), max(ys)) if len(xs) >= least else None


def tile_box(img, rows):
    """The thumbnail: the colourful pixels in the strip."""
    return colour_box(img, rows[0], rows[1], img.size[0], 2, 400)


def viewer_box(img, rows, right=None):
    """The viewer's picture: the colourful pixels above the strip, left of
    `right` (the left half when not given)."""
    return colour_box(img, 0, rows[0] - 1, right or img.size[0] // 2, 3, 2000)


def drive(out):
    """Runs inside the virtual display; writes out/result.json."""
    program, log = start_program(PROGRAM, out, RUN_LIMIT)
    result = {}
    path = lambda name: os.path.join(out, name)  # noqa: E731
    try:
        win = wait_until(lambda: visible("^Vexmere Ai "), "the main window", RUN_LIMIT / 2)[0]
        rows = wait_until(lambda: strip_rows(shoot(path("start.png"))), "the timeline strip")
        result["strip"] = list(rows)

        import_media(win, [path("clip.mov")])
        # The import reads and grades the clip while the program's models still
        # load: under the sanitisers on a loaded machine that alone takes tens of seconds.
        tile = wait_until(lambda: tile_box(shoot(path("imported.png")), rows), "a graded thumbnail in the strip",
                          RUN_LIMIT / 4)
        result["tile"] = list(tile)

        # Click the tile: the shot is active and its frame is in the viewer.
        xdo("mousemove", (tile[0] + tile[2]) // 2, (tile[1] + tile[3]) // 2)
        xdo("click", "1")
        viewer = wait_until(lambda: viewer_box(shoot(path("stopped.png")), rows), "the shot in the viewer")
        result["viewer"] = list(viewer)
        a = shoot(path("stopped.png"))
        time.sleep(1.0)
        b = shoot(path("stopped_again.png"))
        result["stopped_difference"] = difference(a, b, viewer)

        key_in(win, "space")
        result["playing_difference"] = wait_until(
            lambda: (lambda d: d if d > 1.0 else None)(difference(a, shoot(path("playing.png")), viewer)),
            "the picture to change while playing")
        key_in(win, "space")
        time.sleep(1.0)
        c = shoot(path("stopped_later.png"))
        time.sleep(1.0)
        result["stopped_later_difference"] = difference(c, shoot(path("stopped_later_again.png")), viewer)

        # The reference split view (the divider line on the picture).
        key_in(win, "ctrl+2")
        time.sleep(1.0)
        shoot(path("split.png"))
        key_in(win, "ctrl+1")

        # Full screen, then Escape; the main window takes Space again.
        key_in(win, "ctrl+f")
        full = wait_until(lambda: (lambda img: img if viewer_box(img, (SCREEN[1], 0), SCREEN[0]) and
                                   difference(img, c, (0, 0, SCREEN[0], SCREEN[1])) > 5 else None)(
            shoot(path("full_screen.png"))), "the full-screen viewport")
        result["full_screen_viewer"] = list(viewer_box(full, (SCREEN[1], 0), SCREEN[0]))
        # Escape again while the full screen stays: on a slow build the key
        # can come before the viewport holds the keyboard (in the main window
        # an Escape only ends a tool, and none is active).
        for attempt in range(4):
            xdo("key", "Escape")
            try:
                wait_until(lambda: difference(shoot(path("after_escape.png")), c, viewer) < 5.0,
                           "the main window back", 15)
                break
            except AssertionError:
                if attempt == 3:
                    raise
        d = shoot(path("after_escape.png"))
        key_in(win, "space")
        result["played_after_escape"] = wait_until(
            lambda: (lambda x: x if x > 1.0 else None)(difference(d, shoot(path("playing_again.png")), viewer)),
            "Space in the main window after Escape")
        key_in(win, "space")

        # The shot's menu.
        xdo("mousemove", (tile[0] + tile[2]) // 2, (tile[1] + tile[3]) // 2)
        xdo("click", "3")
        time.sleep(1.5)
        menu = shoot(path("shot_menu.png"))
        result["menu_difference"] = difference(menu, d, (0, 0, SCREEN[0], SCREEN[1]))
        xdo("key", "Escape")
    finally:
        stop(program)
        log.close()
        with open(path("result.json"), "w", encoding="utf-8") as f:
            json.dump(result, f)


class ViewerXvfbTest(unittest.TestCase):
    def setUp(self):
        require_tools("xvfb-run", "xdotool", "import", "ffmpeg")
        self.tmp, self.env, self.out = vxai_folders.window_folders("vxai_viewer_xvfb_", GEOMETRY)
        # Ten seconds of test pattern with a tone.
        subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                        "testsrc2=size=640x360:rate=24", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000",
                        "-t", "10", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest",
                        os.path.join(self.out, "clip.mov")], check=True, timeout=120)

    def tearDown(self):
        self.tmp.cleanup()

    def test_import_play_full_screen_and_menu(self):
        code, output, result = drive_on_display(__file__, self.out, self.env, SCREEN, RUN_LIMIT + 60)
        self.assertEqual(code, 0, output)
        # The thumbnail lies inside the strip; the picture stands still while stopped.
        self.assertGreaterEqual(result["tile"][1], result["strip"][0], result)
        self.assertLessEqual(result["tile"][3], result["strip"][1], result)
        self.assertLess(result["stopped_difference"], 0.5, result)
        self.assertGreater(result["playing_difference"], 1.0, result)
        self.assertLess(result["stopped_later_difference"], 0.5, result)
        # Full screen: the picture is larger than in the panel's viewer, and
        # spans the screen's width (a 16:9 picture on a 16:10 screen), with
        # no window manager to grant the state.
        fx0, fy0, fx1, fy1 = result["full_screen_viewer"]
        vx0, vy0, vx1, vy1 = result["viewer"]
        self.assertGreater(fx1 - fx0, vx1 - vx0, result)
        self.assertGreater(fx1 - fx0, SCREEN[0] * 0.85, result)
        self.assertGreater(result["played_after_escape"], 1.0, result)
        self.assertGreater(result["menu_difference"], 0.05, result)


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--drive":
        drive(sys.argv[2])
    else:
        unittest.main()
