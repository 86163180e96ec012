"""The dialogs as real windows on a virtual X display (xvfb-run, the xcb
platform): the dialogs' test program saves a PNG of every dialog and of every
project settings page; each must exist, have its dialog's size where that is
fixed, and show more than one colour. The PNGs stay in $VXAI_UI_SCREENSHOT_DIR
when that is set, else in a temporary folder."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.environ.get("VXAI_SOURCE_DIR", "."), "tests", "pysupport"))
import vxai_folders  # noqa: E402
import vxai_xvfb  # noqa: E402

from PIL import Image  # noqa: E402

BIN = os.environ.get("VXAI_BIN_DIR", "")
PROGRAM = os.path.join(BIN, "vxai_app_dialogs_tests")
RUN_LIMIT = 300

FIXED = {
    "ExportAsLutPopup": (400, 244),
    "ExportShotAsLutPopup": (360, 202),
    "ImportCubeDialog": (379, 176),
    "RenderExportPopup": (720, 546),
}
PAGES = ["_displayColorToolButton", "_daVinciResolveToolButton", "_smartMatchToolButton",
         "_libraryToolButton", "_premiereSyncToolButton", "_proSettingsToolButton"]
OTHERS = ["DebugStyleDialog", "ExportSettingsPopup", "MediaImportDialog"]


class DialogScreenshots(unittest.TestCase):
    def setUp(self):
        vxai_xvfb.require_tools("xvfb-run")
        self.tmp = tempfile.TemporaryDirectory(prefix="vxai_dialog_shots_")
        self.out = vxai_folders.output_dir(self.tmp.name)
        os.makedirs(self.out, exist_ok=True)

    def tearDown(self):
        self.tmp.cleanup()

    def test_every_dialog_and_settings_page(self):
        # The test program makes its own look folders: the private folders and
        # an X display of the test's own are all it needs.
        env = vxai_folders.private_env(self.tmp.name)
        runtime = os.path.join(self.tmp.name, "runtime")
        os.makedirs(runtime, mode=0o700)
        env["XDG_RUNTIME_DIR"] = runtime
        for name in ("QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"):
            env.pop(name, None)
        vxai_folders.relax_string_checks(env)
        env["VXAI_UI_SCREENSHOT_DIR"] = self.out
        env["VXAI_UI_TEST_PLATFORM"] = "xcb"
        r = vxai_xvfb.run_with_display([PROGRAM, "--gtest_filter=DialogScreenshots.*"], env, (1920, 1200), RUN_LIMIT)
        self.assertEqual(r.returncode, 0, r.stdout[-4000:] + r.stderr[-4000:])
        self.assertNotIn("SKIPPED", r.stdout)
        names = list(FIXED) + OTHERS + ["ProjectSettings" + p for p in PAGES]
        shots = {}
        for name in names:
            path = os.path.join(self.out, name + ".png")
            self.assertTrue(os.path.exists(path), name)
            image = Image.open(path).convert("RGB")
            shots[name] = image
            if name in FIXED:
                self.assertEqual(image.size, FIXED[name], name)
            if name.startswith("ProjectSettings"):
                self.assertEqual(image.size, (782, 733), name)
            colours = image.getcolors(maxcolors=1 << 20)
            self.assertTrue(colours is None or len(colours) > 1, name + " is one flat colour")
        # Every settings page looks different from the others.
        pages = [shots["ProjectSettings" + p].tobytes() for p in PAGES]
        self.assertEqual(len(set(pages)), len(pages))


if __name__ == "__main__":
    unittest.main()
