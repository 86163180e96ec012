"""The main toolbar of VexmereV3 in a 1280 px wide window on a virtual X
display: every control is on screen and whole. From the screenshot
(ImageMagick's import), read with tesseract and by the chooser's outline:

- the "Output Color" label and the words of the chooser's entry are read
  inside the window;
- the chooser's grey rounded outline is closed: its right edge lies inside
  the window, left of the window's edge, with its drop-down arrow inside;
- fifteen button icons sit in the strip, apart from each other.

Run under xvfb-run by the test itself (the --drive mode); the screenshot stays
in the test's output folder ($VXAI_TEST_OUTPUT_DIR)."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.environ.get("VXAI_SOURCE_DIR", "."), "tests", "pysupport"))
import vxai_folders  # noqa: E402
import vxai_xvfb as x  # noqa: E402

BIN = os.environ.get("VXAI_BIN_DIR", "")
PROGRAM = os.path.join(BIN, "VexmereV3")
SCREEN = (1440, 900)
GEOMETRY = {"x": 0, "y": 0, "z": 1280, "w": 860}
RUN_LIMIT = 180
GROUND = (55, 50, 47)  # the toolbar's background


def toolbar_band(img, width):
    """(top, bottom) of the toolbar: the longest run of rows whose first
    `width` pixels are mostly the toolbar's ground."""
    px = img.load()
    rows = [y for y in range(0, 200)
            if sum(1 for c in range(0, width, 4) if px[c, y] == GROUND) > width // 4 * 0.5]
    best, run = (0, 0), []
    for y in rows:
        run = run + [y] if run and y == run[-1] + 1 else [y]
        if len(run) > best[1] - best[0]:
            best = (run[0], run[-1] + 1)
    return best


def grey(p):
    return max(p) - min(p) < 12 and 100 <= p[0] <= 170


def chooser_outline(img, band):
    """(left, right, top, bottom) of the chooser's outline: its top and
    bottom edges are the two rows of the band with the longest horizontal
    grey run (100 px or more)."""
    px = img.load()
    runs = []
    for y in range(band[0], band[1]):
        run, best = 0, (0, 0)
        for c in range(img.size[0]):
            run = run + 1 if grey(px[c, y]) else 0
            if run > best[1] - best[0]:
                best = (c - run + 1, c)
        if best[1] - best[0] >= 100:
            runs.append((best, y))
    if len(runs) < 2:
        return None
    (left, right), top = runs[0]
    bottom = runs[-1][1]
    return left, right, top, bottom


def icons(img, band, right):
    """Runs of columns (left of `right`) in the band's icon rows that hold
    pixels unlike the ground: the icons, apart by 3 px or more."""
    px = img.load()
    top, bottom = band
    cols = [c for c in range(0, right) if any(max(abs(a - b) for a, b in zip(px[c, y], GROUND)) > 40
                                               for y in range(top + 8, top + 40))]
    found = []
    for c in cols:
        if found and c - found[-1][1] <= 3:
            found[-1][1] = c
        else:
            found.append([c, c])
    return [f for f in found if f[1] - f[0] >= 12]


def drive(out):
    program, log = x.start_program(PROGRAM, out, RUN_LIMIT)
    result = {}
    try:
        win = x.wait_until(lambda: x.visible("^Vexmere Ai "), "the main window", RUN_LIMIT / 2)[0]
        result["window"] = list(x.window_geometry(win))
        path = os.path.join(out, "toolbar_1280.png")

        def settled():
            img = x.shoot(path)
            band = toolbar_band(img, GEOMETRY["z"])
            outline = chooser_outline(img, band) if band[1] - band[0] > 40 else None
            return (img, band, outline) if outline else None

        img, band, outline = x.wait_until(settled, "the toolbar with its chooser")
        left, right, top, bottom = outline
        result["band"], result["outline"] = list(band), list(outline)
        # The label below the chooser, the chooser's entry inside it.
        result["label"] = [w for w, _ in x.read_words(img, (left, bottom + 1, right + 8, band[1]))]
        result["entry"] = [w for t in (None, 110) for w, _ in x.read_words(img, (left, top, right, bottom), threshold=t)]
        result["icons"] = icons(img, band, left)
        px = img.load()
        # The drop-down arrow: pixels unlike the ground inside the outline's right 20 px.
        result["arrow"] = sum(1 for c in range(right - 20, right - 2) for y in range(top + 3, bottom - 2)
                              if max(abs(a - b) for a, b in zip(px[c, y], GROUND)) > 60)
    finally:
        x.end_run(program, log, out, result)


class ToolbarXvfbTest(unittest.TestCase):
    def test_every_control_is_whole_at_1280_px(self):
        x.require_tools("xvfb-run", "xdotool", "import", "tesseract")
        tmp, env, out = vxai_folders.window_folders("vxai_toolbar_xvfb_", GEOMETRY)
        self.addCleanup(tmp.cleanup)
        code, output, r = x.drive_on_display(__file__, out, env, SCREEN, RUN_LIMIT + 60)
        self.assertEqual(code, 0, output)
        self.assertEqual(r["window"][2], GEOMETRY["z"], r)
        left, right, top, bottom = r["outline"]
        # The outline closes inside the window, with room for the entry and its arrow.
        self.assertLess(right, GEOMETRY["z"] - 2, r)
        self.assertGreaterEqual(right - left, 140, r)
        self.assertGreaterEqual(bottom - top, 16, r)
        self.assertGreater(r["arrow"], 3, r)
        self.assertEqual(r["label"], ["Output", "Color"], r)
        self.assertTrue(any("REC709" in w for w in r["entry"]), r)
        # The fifteen buttons' icons, left of the chooser.
        self.assertEqual(len(r["icons"]), 15, r)

if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--drive":
        drive(sys.argv[2])
    else:
        unittest.main()
