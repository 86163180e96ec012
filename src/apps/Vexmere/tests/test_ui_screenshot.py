"""VexmereV3 on a virtual X display (xvfb-run): the main window appears at the
geometry its preferences keep, dark, titled "Vexmere Ai ", with its labelled
placeholder panels, and the program quits cleanly. Screenshots are taken by
scripts/ui_screenshot.sh (xdotool, ImageMagick) and kept in
$VXAI_UI_SCREENSHOT_DIR when that is set, else in the test's output folder
($VXAI_TEST_OUTPUT_DIR)."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.environ.get("VXAI_SOURCE_DIR", "."), "tests", "pysupport"))
import vxai_folders  # noqa: E402
import vxai_xvfb  # noqa: E402

from PIL import Image  # noqa: E402

SOURCE = os.environ.get("VXAI_SOURCE_DIR", ".")
BIN = os.environ.get("VXAI_BIN_DIR", "")
PROGRAM = os.path.join(BIN, "VexmereV3")
SCRIPT = os.path.join(SOURCE, "scripts", "ui_screenshot.sh")
RUN_LIMIT = 120
GEOMETRY = {"x": 60, "y": 40, "z": 1280, "w": 960}


class ScreenshotTest(unittest.TestCase):
    def setUp(self):
        vxai_xvfb.require_tools("xvfb-run", "xdotool", "import")
        self.tmp, self.env, self.out = vxai_folders.window_folders("vxai_ui_shot_", GEOMETRY)
        self.env["VXAI_HEADLESS_QUIT_AFTER_MS"] = "20000"  # room for a slow start on a busy machine

    def tearDown(self):
        self.tmp.cleanup()

    def test_main_window_on_a_virtual_display(self):
        r = vxai_xvfb.run_with_display([SCRIPT, self.out, PROGRAM], self.env, (1920, 1200), RUN_LIMIT)
        log = ""
        if os.path.exists(os.path.join(self.out, "program.log")):
            with open(os.path.join(self.out, "program.log"), encoding="utf-8", errors="replace") as f:
                log = f.read()
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr + log)
        with open(os.path.join(self.out, "title.txt"), encoding="utf-8") as f:
            self.assertEqual(f.read().rstrip("\n"), "Vexmere Ai ")
        geometry = {}
        with open(os.path.join(self.out, "window.txt"), encoding="utf-8") as f:
            for line in f:
                key, _, value = line.strip().partition("=")
                geometry[key] = int(value)
        # No window manager: the window stands exactly where the preferences keep it.
        self.assertEqual((geometry["X"], geometry["Y"], geometry["WIDTH"], geometry["HEIGHT"]),
                         (GEOMETRY["x"], GEOMETRY["y"], GEOMETRY["z"], GEOMETRY["w"]))

        screen = Image.open(os.path.join(self.out, "screen.png")).convert("RGB")
        self.assertEqual(screen.size, (1920, 1200))
        window = Image.open(os.path.join(self.out, "window.png")).convert("RGB")
        self.assertEqual(window.size, (GEOMETRY["z"], GEOMETRY["w"]))
        # Dark: the mean of every channel well below mid grey.
        pixels = list(window.getdata())
        mean = [sum(p[c] for p in pixels) / len(pixels) for c in range(3)]
        self.assertTrue(all(m < 70 for m in mean), mean)
        # Labelled placeholders: light grey text in the viewer's pane (upper left quarter).
        quarter = window.crop((0, 80, GEOMETRY["z"] // 2, GEOMETRY["w"] // 2))
        light = sum(1 for p in quarter.getdata() if min(p) > 150)
        self.assertGreater(light, 50)
        # Outside the window the display stays black.
        self.assertEqual(screen.getpixel((1900, 1190)), (0, 0, 0))
        self.assertIn("UI::exec() completed", log)


if __name__ == "__main__":
    unittest.main()
