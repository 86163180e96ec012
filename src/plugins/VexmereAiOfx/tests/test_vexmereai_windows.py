"""The plug-in's windows on a virtual X display (xvfb-run): the window test
program's OnDisplay and Picker cases drive each window with scripted SDL
events, and each window leaves its last frame as a PNG for a reviewer in
<build>/test-output/ofx-windows (or $VXAI_OFX_WINDOW_SHOT_DIR)."""
# ctest: RUN_SERIAL
# (Beside other tests on a loaded machine, the windows' scripted SDL input
# loses races with the events the X server sends on its own, the pointer's.)

import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.environ.get("VXAI_SOURCE_DIR", "."), "tests", "pysupport"))

import vxai_xvfb  # noqa: E402
from PIL import Image  # noqa: E402

BIN = os.environ.get("VXAI_BIN_DIR", "")
PROGRAM = os.path.join(BIN, "vxai_vexmereaiofx_windows_tests")
RUN_LIMIT = 300
SIZES = {
    "progress.png": (360, 40),
    "error.png": (280, 80),
    "idt.png": (400, 120),
    "reference.png": (930, 600),
    "user-tab/reference.png": (930, 600),
    "exportx01.png": (460, 230),
    "filepanel.png": (640, 440),
    "progress-end/progressform.png": (360, 60),
}


class WindowsOnADisplay(unittest.TestCase):
    def test_windows_scripted_on_a_virtual_display(self):
        vxai_xvfb.require_tools("xvfb-run")
        self.assertTrue(os.path.exists(PROGRAM), PROGRAM)
        out = os.environ.get("VXAI_OFX_WINDOW_SHOT_DIR") or os.path.join(BIN, "..", "test-output", "ofx-windows")
        shutil.rmtree(out, ignore_errors=True)
        os.makedirs(out)
        env = dict(os.environ)
        env["VXAI_WINDOW_TESTS_ON_DISPLAY"] = "1"
        env["VXAI_WINDOW_PNG_DIR"] = os.path.abspath(out)
        env.pop("SDL_VIDEODRIVER", None)
        with tempfile.TemporaryDirectory(prefix="vxai_ofx_windows_") as home:
            env["HOME"] = home
            r = vxai_xvfb.run_with_display([PROGRAM, "--gtest_filter=OnDisplay.*:Picker.*"], env, (1280, 1024),
                                           RUN_LIMIT)
        self.assertEqual(r.returncode, 0, r.stdout[-6000:] + r.stderr[-3000:])
        self.assertNotIn("SKIPPED", r.stdout.split("PASSED")[-1], r.stdout[-3000:])
        for name, size in SIZES.items():
            path = os.path.join(out, name)
            self.assertTrue(os.path.exists(path), name)
            picture = Image.open(path)
            self.assertEqual(picture.size, size, name)
            # Not an empty frame: something besides the background was drawn.
            colours = picture.convert("RGB").getcolors(maxcolors=1 << 20)
            self.assertGreater(len(colours), 1, name)


if __name__ == "__main__":
    unittest.main()
