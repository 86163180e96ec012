"""A media file that was missing when its project was opened and is back
again imports as readable in the same session, in VexmereV3's real window on
a virtual X display driven with xdotool: the project opens with its media
folder moved away (the missing-media box), the folder comes back, and the
file imported again gives no "Some media cannot be read" box; the project
saved after it (read with Python's json) holds the shot twice on one asset.
Run under xvfb-run by the test itself (the --drive mode)."""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.environ.get("VXAI_SOURCE_DIR", "."), "tests", "pysupport"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vxai_folders  # noqa: E402
import vxai_xvfb as x  # noqa: E402
from test_file_actions_xvfb import answer, box, open_project, run_mode  # noqa: E402
from test_quit_xvfb import PROGRAM, RUN_LIMIT, clip  # noqa: E402
from test_recovery_xvfb import main_window, one_clip_project  # noqa: E402

UNREADABLE = "^Some media cannot be read$"


def drive(out):
    folder = os.path.join(out, "media")
    os.makedirs(folder)
    media = clip(os.path.join(folder, "b.mov"), "320x180", 1)
    project = os.path.join(out, "P.vx_ai")
    one_clip_project(project, media)
    os.rename(folder, folder + ".away")
    result = {}
    program, log = x.start_program(PROGRAM, out, RUN_LIMIT)
    try:
        win = main_window()
        open_project(win, project)
        missing = box("Project is missing media")
        x.shoot(os.path.join(out, "missing-box.png"))
        answer(missing, "Return")
        os.rename(folder + ".away", folder)
        x.import_media(win, [media])
        # A box about the import comes within seconds of it.
        end = time.monotonic() + 10
        while time.monotonic() < end and not x.visible(UNREADABLE):
            time.sleep(0.2)
        result["unreadable_box"] = bool(x.visible(UNREADABLE))
        x.shoot(os.path.join(out, "after-import.png"))
        if result["unreadable_box"]:
            answer(box("Some media cannot be read"), "Return")
        x.press_until(win, "ctrl+s", lambda: len(shot_assets(project)) == 2, "the save after the import")
        result["shot_assets"] = shot_assets(project)
        result["assets"] = sorted(vxai_folders.read_json(project)["assets"])
    finally:
        x.end_run(program, log, out, result)


def shot_assets(path):
    doc = vxai_folders.read_json(path) or {}
    return [s.get("assetUUID") for sc in doc.get("timeline", {}).get("scenes", []) for s in sc.get("shots", [])]


class MediaReturnXvfbTest(unittest.TestCase):
    def test_a_file_back_in_place_imports_as_readable(self):
        result, _ = run_mode(self, __file__, "vxai_media_return_", "--drive", RUN_LIMIT + 120)
        self.assertFalse(result["unreadable_box"], "the file that came back is reported as unreadable")
        self.assertEqual(len(result["shot_assets"]), 2, result)
        self.assertEqual(set(result["shot_assets"]), set(result["assets"]), "both shots use the one asset")


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--drive":
        drive(sys.argv[2])
    else:
        unittest.main()
