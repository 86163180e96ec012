"""The look library's browsers in real windows on a virtual X display
(xvfb-run): the library test program's screen test shows them over the real
AI-reference and general controllers with a test-made library, moves the
pointer with the X server and grabs the screen. The pictures are read here:

- Showlooks: the tag column with "Strong" checked (its cyan outline), titled
  tiles with their covers, and the heart and menu button on the hovered tile
  (its grey hover background);
- References at the small size (4 columns) with a blue selected and a cyan
  activated outline;
- the reference menu with its rounded corners.

The pictures stay in $VXAI_UI_SCREENSHOT_DIR when that is set."""

import json
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.environ.get("VXAI_SOURCE_DIR", "."), "tests", "pysupport"))
import vxai_folders  # noqa: E402
import vxai_xvfb  # noqa: E402

from PIL import Image  # noqa: E402

BIN = os.environ.get("VXAI_BIN_DIR", "")
PROGRAM = os.path.join(BIN, "vxai_app_library_tests")
RUN_LIMIT = 300  # far above the usual few seconds, for the sanitisers on a loaded machine


def near(p, colour, tolerance=12):
    return all(abs(a - b) <= tolerance for a, b in zip(p, colour))


def count(img, box, colour, tolerance=12):
    x, y, w, h = box
    return sum(1 for p in img.crop((x, y, x + w, y + h)).getdata() if near(p, colour, tolerance))


class LibraryXvfbTest(unittest.TestCase):
    def setUp(self):
        vxai_xvfb.require_tools("xvfb-run")
        self.assertTrue(os.path.exists(PROGRAM), PROGRAM)
        self.tmp = tempfile.TemporaryDirectory(prefix="vxai_library_xvfb_")
        self.env = vxai_folders.private_env(self.tmp.name)
        for name in ("QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"):
            self.env.pop(name, None)
        self.env["VXAI_UI_TEST_PLATFORM"] = "xcb"
        vxai_folders.relax_string_checks(self.env)
        self.out = vxai_folders.output_dir(self.tmp.name)
        os.makedirs(self.out, exist_ok=True)
        self.env["VXAI_UI_SCREENSHOT_DIR"] = self.out

    def tearDown(self):
        self.tmp.cleanup()

    def test_browsers_on_a_virtual_display(self):
        r = vxai_xvfb.run_with_display([PROGRAM, "--gtest_also_run_disabled_tests",
                                        "--gtest_filter=RealLibraryTest.DISABLED_ScreensOnAVirtualDisplay"],
                                       self.env, (1280, 800), RUN_LIMIT)
        self.assertEqual(r.returncode, 0, r.stdout[-4000:] + r.stderr[-4000:])
        with open(os.path.join(self.out, "geometry.json"), encoding="utf-8") as f:
            where = json.load(f)

        looks = Image.open(os.path.join(self.out, "showlooks.png")).convert("RGB")
        # "Strong", the first tag, is checked: its cyan pill in the tag column.
        self.assertGreater(count(looks, (0, 80, 230, 60), (32, 224, 224), 30), 100)
        # The hovered tile: its cover (the test's orange), its light title, its grey hover ground.
        hovered = where["hovered"]
        self.assertGreater(count(looks, hovered, (200, 120, 40), 30), 1000)
        x, y, w, h = hovered
        title = looks.crop((x, y + w - 20, x + w, y + w + 10))
        self.assertGreater(sum(1 for p in title.getdata() if min(p) > 150), 20)
        self.assertGreater(count(looks, hovered, (80, 80, 80), 14), 500)
        # The heart and the 3 dots: light strokes in the bottom button row.
        buttons = looks.crop((x, y + h - 35, x + w, y + h))
        self.assertGreater(sum(1 for p in buttons.getdata() if min(p) > 120), 20)

        refs = Image.open(os.path.join(self.out, "references.png")).convert("RGB")
        self.assertEqual(where["columns"], 4)
        self.assertGreater(count(refs, where["selected"], (128, 192, 247), 20), 200)
        self.assertGreater(count(refs, where["activated"], (128, 248, 247), 20), 200)
        self.assertLess(count(refs, where["selected"], (128, 248, 247), 10), 20)

        menu = Image.open(os.path.join(self.out, "menu.png")).convert("RGB")
        x, y, w, h = where["menu"]
        inside = (47, 43, 40)
        self.assertEqual(menu.getpixel((x + w // 2, y + h - 4)), inside)
        # Rounded: the corner pixels are not the menu's ground, a few pixels in they are.
        for cx, cy, dx, dy in ((x, y, 1, 1), (x + w - 1, y, -1, 1), (x, y + h - 1, 1, -1),
                               (x + w - 1, y + h - 1, -1, -1)):
            self.assertFalse(near(menu.getpixel((cx, cy)), inside, 4), (cx, cy))
            self.assertTrue(near(menu.getpixel((cx + 4 * dx, cy + 4 * dy)), inside, 4), (cx, cy))
        text = menu.crop((x, y, x + w, y + h))
        self.assertGreater(sum(1 for p in text.getdata() if min(p) > 150), 200)


if __name__ == "__main__":
    unittest.main()
