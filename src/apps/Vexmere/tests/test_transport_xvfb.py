"""The player's transport keys in the real VexmereV3 window (a virtual X
display, xdotool), read from the picture: a clip whose frame number is its
brightness (frame N has luma 40 + N / 4, an intra-only H.264 made by ffmpeg),
so that the viewer's mean red level counts the frames shown and tells
which way the picture runs.

From a pause: J plays backwards, the play button pauses that and then plays
forwards (a J before it or not), L plays forwards, K stops. From playback (Space): J turns it
backwards, L forwards again, K stops it. Each step is photographed
(ImageMagick's import) into the test's output folder."""

import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.environ.get("VXAI_SOURCE_DIR", "."), "tests", "pysupport"))
import vxai_folders  # noqa: E402
import vxai_xvfb as x  # noqa: E402

BIN = os.environ.get("VXAI_BIN_DIR", "")
PROGRAM = os.path.join(BIN, "VexmereV3")
SCREEN = (1920, 1200)
GEOMETRY = {"x": 0, "y": 0, "z": 1600, "w": 1000}
RUN_LIMIT = 400
FRAMES = 600  # 24 s at 25 fps (luma 40 to 190): no run of the test reaches either end
SPAN = 1.5  # seconds a direction is watched


def control(out, name):
    """The shown rectangle of the program's control `name` (VXAI_UI_LAYOUT_FILE)."""
    for w in x.layout_windows(out):
        if w["title"].startswith("Vexmere Ai"):
            for c in w["widgets"]:
                if c["name"] == name and c["shown"][2] > 0:
                    return c["shown"]
    return None


def level(img, box):
    """The mean red level of the middle of the viewer's picture."""
    from PIL import ImageStat
    x0, y0, w, h = box
    crop = img.crop((x0 + w * 2 // 5, y0 + h * 2 // 5, x0 + w * 3 // 5, y0 + h * 3 // 5))
    return ImageStat.Stat(crop).mean[0]


def drive(out):
    os.environ["VXAI_UI_LAYOUT_FILE"] = os.path.join(out, "layout.json")
    program, log = x.start_program(PROGRAM, out, RUN_LIMIT)
    result = {"steps": []}
    shots = iter(range(1000))

    def watch(label):
        """The level now and SPAN seconds later, with a screenshot of each."""
        box = control(out, "_videoGpuWidget")
        a = level(x.shoot(os.path.join(out, "%02d_%s_a.png" % (next(shots), label))), box)
        time.sleep(SPAN)
        b = level(x.shoot(os.path.join(out, "%02d_%s_b.png" % (next(shots), label))), box)
        result["steps"].append({"step": label, "from": a, "to": b})

    def press(win, key):
        x.key_in(win, key)
        time.sleep(0.4)  # the direction has taken over

    def click(name):
        r = x.wait_until(lambda: control(out, name), "the control " + name, 30)
        x.xdo("mousemove", r[0] + r[2] // 2, r[1] + r[3] // 2)
        x.xdo("click", "1")
        time.sleep(0.4)

    try:
        win = x.wait_until(lambda: x.visible("^Vexmere Ai "), "the main window", RUN_LIMIT / 2)[0]
        x.import_media(win, [os.path.join(out, "count.mov")])
        box = x.wait_until(lambda: control(out, "_videoGpuWidget"), "the viewer")
        # The imported shot becomes the active one: its first frame shows.
        x.wait_until(lambda: level(x.shoot(os.path.join(out, "imported.png")), box) > 5, "the clip in the viewer",
                     RUN_LIMIT / 4)
        # Some frames in, so that backwards has room.
        press(win, "space")
        time.sleep(2.0)
        press(win, "space")
        watch("paused")
        press(win, "j")
        watch("j_at_pause")
        click("_startStopMovieButton")
        watch("play_button_while_j")
        click("_startStopMovieButton")
        watch("play_button_after_j")
        click("_startStopMovieButton")
        watch("play_button_again")
        press(win, "l")
        watch("l_at_pause")
        press(win, "k")
        watch("k_after_l")
        press(win, "space")
        watch("space")
        press(win, "j")
        watch("j_while_playing")
        press(win, "l")
        watch("l_while_playing")
        press(win, "k")
        watch("k_while_playing")
    finally:
        x.end_run(program, log, out, result)


class TransportXvfbTest(unittest.TestCase):
    def setUp(self):
        x.require_tools("xvfb-run", "xdotool", "import", "ffmpeg")
        self.tmp, self.env, self.out = vxai_folders.window_folders("vxai_transport_xvfb_", GEOMETRY)
        # Frame N: luma 40 + N / 4 on a red cast, every frame a key frame
        # (backwards is as quick as forwards).
        subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                        "color=c=black:s=320x180:r=25:d=%d" % (FRAMES // 25), "-vf",
                        "format=yuv420p,geq=lum='40+N/4':cb=128:cr=150", "-c:v", "libx264", "-g", "1", "-qp", "0",
                        "-pix_fmt", "yuv420p", os.path.join(self.out, "count.mov")], check=True, timeout=120)

    def tearDown(self):
        self.tmp.cleanup()

    def test_j_k_l_and_the_play_button_from_a_pause_and_from_playback(self):
        code, output, result = x.drive_on_display(__file__, self.out, self.env, SCREEN, RUN_LIMIT + 60)
        self.assertEqual(code, 0, output)
        # Which way each step ran: +1 forwards, -1 backwards, 0 standing. The
        # watched 1.5 s of frames move the red level by 10 or more; a still
        # picture by none.
        expected = {"paused": 0, "j_at_pause": -1, "play_button_while_j": 0, "play_button_after_j": 1,
                    "play_button_again": 0, "l_at_pause": 1, "k_after_l": 0, "space": 1, "j_while_playing": -1,
                    "l_while_playing": 1, "k_while_playing": 0}
        seen = {s["step"]: s["to"] - s["from"] for s in result["steps"]}
        self.assertEqual(list(seen), list(expected), result)
        ran = {step: (1 if d > 3 else -1 if d < -3 else 0 if abs(d) < 0.5 else None) for step, d in seen.items()}
        self.assertEqual(ran, expected, result)


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--drive":
        drive(sys.argv[2])
    else:
        unittest.main()
