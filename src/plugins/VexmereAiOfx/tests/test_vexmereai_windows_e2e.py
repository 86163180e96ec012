"""The plug-in in the test host on a virtual X display (Xvfb) against a
scripted stand-in server: Balance shows the progress window while the server
reports progress and writes the grade it returns; a job failure (-498) closes
the progress window and shows "Unable to perform match", which a click on OK
(xdotool) dismisses. A reference made from a frame is picked in the
reference picker (clicks and Enter through xdotool) and matched: the request
carries the frame, the grade and the reference's look are written. Screenshots of both windows are kept for a reviewer in
<build>/test-output/ofx-windows-e2e (or $VXAI_OFX_WINDOW_SHOT_DIR)."""

import base64
import math
import os
import pathlib
import shutil
import subprocess
import sys
import threading
import time
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).parent))
from matchserver_support import (BIN, BUILT, MATCH_DOUBLES, FakeServer, PluginHost,  # noqa: E402
                                 config_text, expected_match_group, values, vp)
from vxai_xvfb import VirtualDisplay, require_tools  # noqa: E402

TOOLS = ("Xvfb", "xdotool", "import")
GRADE = {"contrast": 1.0, "pivot": 0.4, "saturation": 1.0, "temperature": 0.0,
         "liftValue": {"master": 0.02, "rgb": [0.04, 0.02, 0.0]},
         "gammaValue": {"master": 1.1, "rgb": [1.2, 1.1, 1.0]},
         "gainValue": {"master": 0.9, "rgb": [0.95, 0.9, 0.8]},
         "plValue": {"cmy": [0.0, 0.0, 0.0], "luma": 0.0, "rgb": [0.0, 0.0, 0.0]}}
WAIT = 60  # bound of every wait for a window
SHOTS = pathlib.Path(os.environ.get("VXAI_OFX_WINDOW_SHOT_DIR") or BIN.parent / "test-output" / "ofx-windows-e2e")


def setUpModule():
    shutil.rmtree(SHOTS, ignore_errors=True)
    SHOTS.mkdir(parents=True)


def run(env, *args):
    return subprocess.run(list(args), env=env, capture_output=True, text=True, timeout=30)


def wait_for_window(env, title):
    deadline = time.monotonic() + WAIT
    while time.monotonic() < deadline:
        found = run(env, "xdotool", "search", "--name", "^" + title + "$").stdout.split()
        if found:
            return found[0]
        time.sleep(0.1)
    return None


def geometry(env, window):
    out = run(env, "xdotool", "getwindowgeometry", "--shell", window).stdout
    fields = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
    return int(fields["X"]), int(fields["Y"])


@unittest.skipUnless(BUILT, "vxai-ofxhost or the plug-in bundle is not built")
class WindowsInTheJobs(unittest.TestCase):
    def on_display(self, host):
        """Starts a virtual display for the host; the environment for xdotool on it."""
        display = VirtualDisplay((1280, 1024))
        self.addCleanup(display.close)
        host.env["DISPLAY"] = display.display
        host.env.pop("SDL_VIDEODRIVER", None)
        return dict(os.environ, DISPLAY=display.display)

    def test_progress_and_error_windows_on_a_display(self):
        require_tools(*TOOLS)
        out = SHOTS
        shown = threading.Event()

        def on_job(index, msg_id, body, send):
            if index == 0:
                for step in range(1, 4):
                    send(vp.SV_SEND_JOB_STATUS, {"jobId": body["jobId"], "progress": 0.25 * step})
                    # Holds the job until the progress window was photographed (bounded).
                    if step == 2 and not shown.wait(WAIT) or server.stopping(0.2):
                        return
                send(vp.SV_MATCH_PERFORMED, {"cdl": GRADE, "imgCdl": None, "imgPM": None, "lut": None,
                                             "jobId": body["jobId"]})
            else:
                send(vp.NET_JOB_FAILED, {"jobId": body["jobId"], "errMsg": "no"})

        server = FakeServer(on_job)
        self.addCleanup(server.close)
        host = PluginHost()
        self.addCleanup(host.close)
        host.write_config(config_text("127.0.0.1", server.port))
        xenv = self.on_display(host)
        problems = []

        def watch():
            window = wait_for_window(xenv, "Match Progress")
            if not window:
                problems.append("no progress window")
                shown.set()
                return
            time.sleep(0.5)
            run(xenv, "import", "-window", "root", str(out / "progress-window.png"))
            shown.set()
            window = wait_for_window(xenv, "Match Error")
            if not window:
                problems.append("no error window")
                return
            time.sleep(0.5)
            run(xenv, "import", "-window", "root", str(out / "error-window.png"))
            # OK, pressed again while the window stays: on a loaded machine
            # the first click can come before the window takes input.
            x, y = geometry(xenv, window)
            deadline = time.monotonic() + WAIT
            while time.monotonic() < deadline:
                run(xenv, "xdotool", "mousemove", str(x + 135), str(y + 55))
                time.sleep(0.2)
                run(xenv, "xdotool", "click", "1")
                time.sleep(1.0)
                if not run(xenv, "xdotool", "search", "--name", "^Match Error$").stdout.split():
                    return
            problems.append("the error window stayed")

        watcher = threading.Thread(target=watch, daemon=True)
        watcher.start()
        steps, _ = host.run([
            {"op": "create", "instance": "a"},
            {"op": "render", "instance": "a", "input": {"width": 1920, "height": 1080, "fill": [0.4, 0.3, 0.2, 1]},
             "pixels": False},
            {"op": "get", "instance": "a"},                          # 2
            {"op": "press", "instance": "a", "param": "balanceBtn"},  # progress, then a grade
            {"op": "get", "instance": "a"},                          # 4
            {"op": "press", "instance": "a", "param": "balanceBtn"},  # -498
            {"op": "get", "instance": "a"},                          # 6
        ], timeout=240)
        watcher.join(timeout=WAIT)
        self.assertEqual(problems, [], host.log()[-4000:] + repr(server.received)[-2000:])
        expected = expected_match_group(GRADE, grade_only=True)
        for name in MATCH_DOUBLES:
            self.assertTrue(math.isclose(values(steps[4])[name], expected[name], abs_tol=1e-5), name)
            self.assertEqual(values(steps[6])[name], values(steps[4])[name], name)
        log = host.log()
        self.assertIn("Balance failed.", log)
        self.assertNotIn("Error initializing progress window", log)
        for shot in ("progress-window.png", "error-window.png"):
            self.assertTrue((out / shot).exists(), shot)


    def test_pick_a_reference_then_match(self):
        require_tools(*TOOLS)
        out = SHOTS

        def on_job(index, msg_id, body, send):
            send(vp.SV_SEND_JOB_STATUS, {"jobId": body["jobId"], "progress": 0.5})
            if server.stopping(1.0):
                return
            send(vp.SV_MATCH_PERFORMED, {"cdl": GRADE, "imgCdl": None, "imgPM": None, "lut": None,
                                         "jobId": body["jobId"]})

        server = FakeServer(on_job)
        self.addCleanup(server.close)
        host = PluginHost()
        self.addCleanup(host.close)
        host.write_config(config_text("127.0.0.1", server.port))
        frame = {"op": "render", "instance": "a", "input": {"width": 1920, "height": 1080, "fill": [0.4, 0.3, 0.2, 1]},
                 "pixels": False}
        # A reference from a frame with a look of its own.
        made, _ = host.run([
            {"op": "create", "instance": "a"},
            {"op": "set", "instance": "a", "param": "temperature", "value": 250.0},
            {"op": "set", "instance": "a", "param": "PrinterLightR", "value": 0.125},
            frame,
            {"op": "press", "instance": "a", "param": "saveReference"},
            {"op": "get", "instance": "a"},
        ])
        uid = values(made[5])["matchReference"]
        references = host.shared / "User-references"
        self.assertTrue((references / (uid + ".x02")).exists(), uid)

        xenv = self.on_display(host)
        problems = []

        def watch():
            window = wait_for_window(xenv, "Select Reference")
            if not window:
                problems.append("no picker")
                return
            time.sleep(0.5)
            x, y = geometry(xenv, window)
            run(xenv, "xdotool", "mousemove", str(x + 130), str(y + 20), "click", "1")  # the "User" tab
            time.sleep(0.5)
            run(xenv, "xdotool", "mousemove", str(x + 156), str(y + 125), "click", "1")  # its first thumbnail
            time.sleep(0.5)
            run(xenv, "import", "-window", "root", str(out / "picker-window.png"))
            run(xenv, "xdotool", "key", "Return")
            if not wait_for_window(xenv, "Match Progress"):
                problems.append("no progress window")
                return
            run(xenv, "import", "-window", "root", str(out / "match-progress-window.png"))

        watcher = threading.Thread(target=watch, daemon=True)
        watcher.start()
        steps, _ = host.run([
            {"op": "create", "instance": "a"},
            frame,
            {"op": "press", "instance": "a", "param": "selectReference"},
            {"op": "get", "instance": "a"},                          # 3
            {"op": "press", "instance": "a", "param": "matchBtn"},
            {"op": "get", "instance": "a"},                          # 5
        ], timeout=240)
        watcher.join(timeout=WAIT)
        self.assertEqual(problems, [])
        # A reference made without a name shows the name its document was given.
        self.assertEqual(values(steps[3])["matchReference"], "Untitled Show Look")
        self.assertEqual(values(steps[3])["temperature"], 0.0, "a pick does not apply the look")
        jobs = [body for msg_id, body in server.received if msg_id == vp.VX_PERFORM_MATCH]
        self.assertEqual(len(jobs), 1)
        target = jobs[0]["target"]
        self.assertEqual(jobs[0]["flags"], 1)
        self.assertLessEqual(target["width"], 480)
        self.assertLessEqual(target["height"], 270)
        self.assertEqual(len(base64.b64decode("".join(target["data"].split()))),
                         target["width"] * target["height"] * 3)
        after = values(steps[5])
        expected = expected_match_group(GRADE, grade_only=False)
        for name in MATCH_DOUBLES:
            self.assertTrue(math.isclose(after[name], expected[name], abs_tol=1e-5), name)
        # The reference's look came with the match.
        self.assertTrue(math.isclose(after["temperature"], 250.0, abs_tol=1e-3))
        self.assertTrue(math.isclose(after["PrinterLightR"], 0.125, abs_tol=1e-5))
        for shot in ("picker-window.png", "match-progress-window.png"):
            self.assertTrue((out / shot).exists(), shot)


if __name__ == "__main__":
    unittest.main()
