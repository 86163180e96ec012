"""The look-building page of VexmereV3 on a virtual X display, driven with
xdotool, with an ffmpeg-made clip imported and the project saved as T:

- the grading tab's "Chromaloom" page shows the stage pictures of the
  built-in documents;
- the Print stage's next chevron chooses a print document: its picture (the
  document's album cover) replaces the stage's default picture;
- holding Bypass shows the shot in the viewer as it was before the print
  document was chosen, and releasing it shows the print again;
- a drag of the Negative slider by +100 px (the pointer pinned at the press
  point and back there afterwards) stores a Negative mix 0.1 higher in the
  saved project ("negativeGamutMix"), and one Ctrl+Z gives the mix before it again.

Screenshots (ImageMagick's import) are saved before and after choosing the
print document and after the drag, in $VXAI_UI_SCREENSHOT_DIR when that is
set, else in the test's own folder. Run under xvfb-run by the test itself
(the --drive mode)."""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.environ.get("VXAI_SOURCE_DIR", "."), "tests", "pysupport"))
import vxai_folders  # noqa: E402
import vxai_road  # noqa: E402
import vxai_xvfb  # noqa: E402
from vxai_xvfb import (difference, drag, end_run, find_underline, import_media, key_in, pointer,  # noqa: E402
                       press_until, shoot, visible, wait_until, xdo)
from test_viewer_xvfb import strip_rows, viewer_box  # noqa: E402

BIN = os.environ.get("VXAI_BIN_DIR", "")
PROGRAM = os.path.join(BIN, "VexmereV3")
SCREEN = (1920, 1200)
GEOMETRY = {"x": 0, "y": 40, "z": 1900, "w": 1100}
RUN_LIMIT = 300  # a bound of the whole run, far above its usual time


def negative_mixes(project):
    """The "negativeGamutMix" of every look-building record in a project file; None while
    the file is not there or half written."""
    doc = vxai_folders.read_json(project)
    found = [r["negativeGamutMix"] for r in vxai_folders.json_records(doc) if "negativeGamutMix" in r]
    return found or None


def saved_change(project, before):
    return vxai_xvfb.saved_change(project, before, negative_mixes)


# The grade view's right end: the scopes beside it draw full-range traces
# (pure magenta, black gaps) that the searches below must not take.
GRADE_VIEW_RIGHT = 880


def subtractive_shown(img):
    """The Subtractive picture's pure magenta disc, in the grade view."""
    w, h = img.size
    w = min(w, GRADE_VIEW_RIGHT)
    px = img.load()
    for y in range(h // 2, h, 2):
        for x in range(0, w, 2):
            r, g, b = px[x, y]
            if r > 240 and b > 240 and g < 20:
                return True
    return False


def grooves(img):
    """(left, right, y) of the stage and Subtractive slider grooves: pure black
    horizontal runs 4 to 8 rows thick (the frames' black outline is 2 px),
    each side of a handle joined into one; y their middle, sorted by left
    end then height; in the grade view."""
    w, h = img.size
    w = min(w, GRADE_VIEW_RIGHT)
    px = img.load()
    clusters = []  # [start_x, end_x, first_y, last_y]
    for y in range(h // 2 - 100, h):
        x = 0
        while x < w:
            if px[x, y] == (0, 0, 0):
                s = x
                while x + 1 < w and px[x + 1, y] == (0, 0, 0):
                    x += 1
                if x - s >= 20:
                    for cl in clusters:
                        if cl[3] == y - 1 and abs(cl[0] - s) <= 4:
                            cl[0], cl[1], cl[3] = min(cl[0], s), max(cl[1], x), y
                            break
                    else:
                        clusters.append([s, x, y, y])
            x += 1
    pieces = [(cl[0], cl[1], (cl[2] + cl[3]) // 2) for cl in clusters if 4 <= cl[3] - cl[2] + 1 <= 8]
    pieces.sort()
    joined = []
    for s, e, y in pieces:
        for g in joined:
            if abs(g[2] - y) <= 1 and 0 <= s - g[1] <= 24:
                g[1] = e
                break
        else:
            joined.append([s, e, y])
    return sorted((tuple(g) for g in joined), key=lambda g: (g[0], g[2]))


def region(img, box):
    return img.crop(box).tobytes()


def bypass_viewer(out, before, tabs_y, result):
    """Holds the tool bar's Bypass: the viewer's picture while held against
    the one before the print was chosen (`before`) and the one with it."""
    box = viewer_box(before, strip_rows(before))
    result["viewer_box"] = list(box)
    time.sleep(1.0)  # the viewer's frame with the print
    printed = shoot(os.path.join(out, "bypass_off.png"))
    # The button's light outline hides its word from tesseract: dropped first.
    # The page's buttons stand in the row under its tabs.
    where = None
    row = (0, tabs_y, printed.size[0] // 2, min(printed.size[1], tabs_y + 80))
    for threshold in (None, 110):
        for word, (x0, y0, x1, y1) in vxai_xvfb.read_words(printed, row, drop=((192, 192, 192),),
                                                           threshold=threshold):
            if "ypass" in word.lower():
                where = where or ((x0 + x1) // 2, (y0 + y1) // 2)
    result["bypass_button"] = where and list(where)
    if not where:
        return
    xdo("mousemove", where[0], where[1])
    xdo("mousedown", "1")
    try:
        time.sleep(1.5)
        held = shoot(os.path.join(out, "bypass_held.png"))
    finally:
        xdo("mouseup", "1")
    time.sleep(1.5)
    released = shoot(os.path.join(out, "bypass_released.png"))
    result["print_vs_before"] = difference(printed, before, box)
    result["held_vs_before"] = difference(held, before, box)
    result["released_vs_print"] = difference(released, printed, box)


def drive(out):
    """Runs inside the virtual display; writes out/result.json."""
    program, log = vxai_xvfb.start_program(PROGRAM, out, RUN_LIMIT)
    result = {}
    try:
        win = wait_until(lambda: visible("^Vexmere Ai "), "the main window", RUN_LIMIT / 2)[0]
        clip, project = os.path.join(out, "a.mov"), os.path.join(out, "T.vx_ai")
        wait_until(lambda: find_underline(shoot(os.path.join(out, "start.png"))), "the grade view's tabs")
        import_media(win, [clip])
        vxai_xvfb.save_project_as(win, os.path.join(out, "T"))
        mixes = wait_until(lambda: negative_mixes(project), "T.vx_ai")
        result["mixes_saved"] = mixes
        with open(project, encoding="utf-8") as f:
            text = f.read()

        # The Chromaloom tab: right of the checked tab and of Printer Lights.
        line = find_underline(shoot(os.path.join(out, "tabs.png")))
        result["underline"] = list(line)
        shown = False
        for offset in range(60, 600, 40):
            xdo("mousemove", line[1] + offset, line[2] - 8)
            xdo("click", "1")
            time.sleep(0.3)
            if subtractive_shown(shoot(os.path.join(out, "chromaloom_before.png"))):
                shown = True
                break
        result["page_shown"] = shown
        if not shown:
            return
        img = shoot(os.path.join(out, "chromaloom_before.png"))
        # The page's grooves: below the grade view's tab underline (the viewer
        # and the timeline above it have slider-like rows of their own).
        tabs_y = result["underline"][2]
        found = wait_until(lambda: (lambda g: g if len(g) >= 2 else None)(
            [r for r in grooves(shoot(os.path.join(out, "chromaloom_before.png"))) if r[2] > tabs_y]),
            "the slider grooves", RUN_LIMIT / 2)
        result["grooves"] = found[:8]
        # The left column: its two grooves have the smallest x; Negative above Print.
        left_x = found[0][0]
        column = sorted([g for g in found if abs(g[0] - left_x) <= 30], key=lambda g: g[2])
        negative, print_ = column[0], column[1]
        result["negative"], result["print"] = list(negative), list(print_)
        # The Print picture row above its slider row; its next chevron at the row's right end.
        # (The Print slider row has no side margins: the chevron ends above the groove's end.)
        picture_box = (print_[0] + 45, print_[2] - 80, print_[1] - 45, print_[2] - 46)
        before = region(img, picture_box)
        chevron = (print_[1] - 15, print_[2] - 63)
        result["chevron"] = list(chevron)
        changed = None
        for dy in (0, -10, 10, -20, 20):
            xdo("mousemove", chevron[0], chevron[1] + dy)
            xdo("click", "1")
            time.sleep(0.5)
            after_img = shoot(os.path.join(out, "chromaloom_print.png"))
            if region(after_img, picture_box) != before:
                changed = after_img
                break
        result["print_changed"] = changed is not None
        if changed is not None:
            pixels = list(changed.crop(picture_box).getdata())
            result["print_picture_colours"] = len(set(pixels))
            bypass_viewer(out, img, tabs_y, result)

        # The Negative drag: +100 px from the groove's middle.
        press = ((negative[0] + negative[1]) // 2, negative[2])
        # Tried again while the window still settles (the viewer's first frame
        # may move the panes once more).
        drag(press, 10, 10, attempts=3)
        result["pointer_after"] = list(pointer())
        result["press"] = list(press)
        shoot(os.path.join(out, "chromaloom_dragged.png"))
        text, result["mixes_dragged"] = press_until(win, "ctrl+s", lambda: saved_change(project, text),
                                                    "the dragged mix saved")
        key_in(win, "ctrl+z")
        text, result["mixes_undone"] = press_until(win, "ctrl+s", lambda: saved_change(project, text),
                                                   "the undone mix saved")
    finally:
        end_run(program, log, out, result)


class ChromaloomXvfbTest(unittest.TestCase):
    def setUp(self):
        vxai_xvfb.require_tools("xvfb-run", "xdotool", "import", "ffmpeg")
        self.tmp, self.env, self.out = vxai_folders.window_folders("vxai_chromaloom_xvfb_", GEOMETRY)
        vxai_road.fresh_clip(self.out, "320x180", 1)

    def tearDown(self):
        self.tmp.cleanup()

    def test_stage_choice_and_negative_drag(self):
        code, output, result = vxai_xvfb.drive_on_display(__file__, self.out, self.env, SCREEN, RUN_LIMIT + 60)
        self.assertEqual(code, 0, output)
        self.assertTrue(result["page_shown"], result)
        # The chosen print document's cover: a picture of many colours in place of the default.
        self.assertTrue(result["print_changed"], result)
        self.assertGreater(result["print_picture_colours"], 20, result)
        # Bypass held: the viewer as before the print; released: the print again.
        self.assertTrue(result["bypass_button"], result)
        self.assertGreater(result["print_vs_before"], 0.5, result)
        self.assertLess(result["held_vs_before"], 0.1, result)
        self.assertLess(result["released_vs_print"], 0.1, result)
        # Mix 0.5, then 59/99 (+100 px of 1000 over the slider's 0..99), then back.
        self.assertIn(0.5, result["mixes_saved"], result)
        self.assertTrue(any(abs(m - 59 / 99) < 1e-3 for m in result["mixes_dragged"]), result)
        self.assertEqual(result["pointer_after"], result["press"], result)
        self.assertIn(0.5, result["mixes_undone"], result)
        self.assertFalse(any(abs(m - 59 / 99) < 1e-3 for m in result["mixes_undone"]), result)


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--drive":
        drive(sys.argv[2])
    else:
        unittest.main()
