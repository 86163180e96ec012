"""A show look's pre-process table through the VexmereAi effect as hosts run
it. The look document is written here (a 3D pre-process table, XPLK3, mixed
by PRPR_M), and its table read back from the file with Python's own XML,
base64 and zlib; the expected picture is the desktop's road computed with
numpy (vxai_numpy_road): Rec.709 in, the table mixed into the LogC3 code
values as the first look stage, Rec.709 out. It is held so in the strict and
sparse hosts and on the strict host's OpenCL path, with the stage restored
from the project's values (as a host opening a saved project) and after the
look was chosen through the effect's file panel. A look saved from the effect
carries the same table; a look without a pre-process table and an old
project's values render as before; a look whose table is gone fails the
render with a message instead of dropping the stage."""
import base64
import json
import os
import pathlib
import subprocess
import sys
import threading
import time
import unittest
import xml.etree.ElementTree as ET
import zlib

import numpy as np

sys.path.insert(0, str(pathlib.Path(__file__).parent))
from render_support import BIN, BUNDLE, BUILT, SLOWDOWN, HostCase  # noqa: E402
from vxai_cube import tetrahedral  # noqa: E402
from vxai_numpy_road import neutral_road, rec709_to_working, working_to_rec709  # noqa: E402
from vxai_xvfb import VirtualDisplay, require_tools  # noqa: E402

REC709 = 20  # the profile choice "REC 709 | Gamma 2.4"
UID = "1B2C3D4E-0000-4000-8000-00000000ABCD"
MIX = 0.8
COLOURS = ([(v, v, v) for v in (0, 2, 8, 16, 64, 128, 192, 235, 255)] +
           [(123, 136, 230), (30, 183, 107), (90, 60, 40), (220, 180, 160), (60, 150, 70), (250, 240, 20),
            (128, 64, 96), (16, 24, 8)])
HOST_MODES = [("strict", (), False), ("sparse", ("--sparse",), False), ("strict OpenCL", ("--opencl",), True)]


def pre_process_table(n=9):
    """A table that bends each channel and mixes the others in, within 0..1."""
    g = np.linspace(0.0, 1.0, n)
    b, gr, r = np.meshgrid(g, g, g, indexing="ij")
    return np.stack([0.9 * r ** 1.4 + 0.08 * gr, 0.75 * gr + 0.15 * b + 0.05, 0.55 * b + 0.35 * r * r + 0.03],
                    axis=-1).reshape(-1, 3).astype("<f4")


def write_show_look(path, table, mix=MIX, flag=1, element="XPLK3", dims=3):
    deflate = zlib.compressobj(9, zlib.DEFLATED, -15)
    payload = deflate.compress(table.tobytes()) + deflate.flush()
    size = round(len(table) ** (1.0 / 3.0)) if dims == 3 else len(table)
    lut = ("    <%s>\n        <XL_ND>%d</XL_ND>\n        <XL_S>%d</XL_S>\n        <XL_C>4</XL_C>\n"
           "        <XL_LD>%s</XL_LD>\n    </%s>\n" % (element, dims, size, base64.b64encode(payload).decode(),
                                                         element)) if element else ""
    path.write_text('<?xml version="1.0" encoding="UTF-8"?>\n<x01Doc>\n    <MWCM>1</MWCM>\n'
                    "    <NAME>Bent Show Look</NAME>\n    <UID>%s</UID>\n    <INTENT>0</INTENT>\n"
                    "    <PRPR_F>%d</PRPR_F>\n    <PRPR_M>%g</PRPR_M>\n%s</x01Doc>\n" % (UID, flag, mix, lut))


def read_pre_process(path):
    """The document's pre-process table as [b, g, r, channel], and its mix."""
    root = ET.parse(path).getroot()
    lut = root.find("XPLK3")
    if lut is None:
        return None, float(root.find("PRPR_M").text)
    size = int(lut.find("XL_S").text)
    assert (lut.find("XL_ND").text, lut.find("XL_C").text) == ("3", "4")
    raw = zlib.decompress(base64.b64decode(lut.find("XL_LD").text), -15)
    return np.frombuffer(raw, "<f4").astype(float).reshape(size, size, size, 3), float(root.find("PRPR_M").text)


def show_look_road(codes, table, mix):
    """The desktop's road with the show look's pre-process stage: Rec.709 in,
    the table mixed into the working code values, Rec.709 out."""
    logc = rec709_to_working(codes)
    graded = logc * (1.0 - mix) + tetrahedral(table, logc) * mix
    return working_to_rec709(graded)


def source():
    return {"width": len(COLOURS), "height": 1, "origin": [0, 0],
            "pixels": [[c / 255.0 for c in colour] + [1.0] for colour in COLOURS]}


def codes_of(render):
    return np.clip(np.array(render["pixels"], dtype=float)[:, :3], 0.0, 1.0) * 255.0


def values_of(step):
    return step.get("values", {})


@unittest.skipUnless(BUILT, "the host or the bundle is not built")
class ShowLookPreProcess(HostCase):
    def setUp(self):
        super().setUp()
        self.look = self.root / "looks" / "bent.x01"
        self.look.parent.mkdir()
        write_show_look(self.look, pre_process_table())
        self.want = np.clip(show_look_road(np.array(COLOURS, float) / 255.0, *read_pre_process(self.look)),
                            0.0, 1.0) * 255.0

    def run_steps(self, steps, options=(), timeout=300):
        script = self.root / "script.json"
        script.write_text(json.dumps({"steps": steps}))
        result = subprocess.run([str(BIN / "vxai-ofxhost"), *options, "run", str(BUNDLE), str(script)],
                                env=self.env, capture_output=True, text=True, timeout=timeout * SLOWDOWN)
        self.assertEqual(result.returncode, 0, result.stderr)
        return json.loads(result.stdout)

    def profile_steps(self):
        return [{"op": "create", "instance": "a"}] + [
            {"op": "set", "instance": "a", "param": p, "value": REC709} for p in ("inputProfile", "outputProfile")]

    def stage_steps(self, path, on=True, mix=MIX):
        return [{"op": "set", "instance": "a", "param": "showlookPreProcessFile", "value": str(path)},
                {"op": "set", "instance": "a", "param": "showlookPreProcess", "value": on},
                {"op": "set", "instance": "a", "param": "showlookPreProcessMix", "value": mix}]

    def check_road(self, render, want, what):
        self.assertEqual(render.get("status"), 0, render)
        got = codes_of(render)
        error = np.abs(got - want).max(axis=1)
        worst = int(error.argmax())
        sys.stderr.write("%s: worst %.3f codes at %s\n" % (what, error[worst], COLOURS[worst]))
        self.assertLessEqual(error[0], 0.5, (what, "black", got[0].tolist(), want[0].tolist()))
        self.assertLessEqual(error[worst], 1.0, (what, COLOURS[worst], got[worst].tolist(), want[worst].tolist()))
        return error[worst]

    def test_the_project_values_give_the_desktops_road_in_every_host_mode(self):
        # The table moves the picture by far more than the tolerance.
        self.assertGreater(np.abs(self.want - np.clip(neutral_road(np.array(COLOURS, float) / 255.0), 0, 1) * 255).max(),
                           10.0)
        for mode, options, opencl in HOST_MODES:
            with self.subTest(host=mode):
                out = self.run_steps(self.profile_steps() + self.stage_steps(self.look) +
                                     [{"op": "render", "instance": "a", "input": source(), "opencl": opencl}],
                                     options)
                render = out["steps"][-1]
                if opencl and "error" in render and "OpenCL" in render["error"]:
                    self.skipTest(render["error"])
                for step in out["steps"][:-1]:
                    self.assertNotIn("error", step, step)
                if opencl:
                    self.assertIn("openCLDevice", render)
                self.check_road(render, self.want, mode)

    def test_without_the_stage_the_picture_is_as_before(self):
        # An old project (none of the stage's values), a stage switched off,
        # and the show look bypassed.
        neutral = np.clip(neutral_road(np.array(COLOURS, float) / 255.0), 0.0, 1.0) * 255.0
        cases = [("old project", []), ("switched off", self.stage_steps(self.look, on=False)),
                 ("bypassed", self.stage_steps(self.look) +
                  [{"op": "set", "instance": "a", "param": "bypassShowlook", "value": True}])]
        for name, steps in cases:
            with self.subTest(case=name):
                out = self.run_steps(self.profile_steps() + steps +
                                     [{"op": "render", "instance": "a", "input": source()}])
                self.check_road(out["steps"][-1], neutral, name)

    def test_a_show_look_whose_table_is_gone_fails_the_render(self):
        broken = self.root / "looks" / "shaper.x01"
        # A 1D pre-process table is a transform's shaper, not this stage's table.
        write_show_look(broken, np.repeat(np.linspace(0, 1, 16, dtype="<f4")[:, None], 3, axis=1), dims=1)
        plain = self.root / "looks" / "plain.x01"
        write_show_look(plain, pre_process_table(), element=None)
        for name, path in (("missing", self.root / "looks" / "missing.x01"), ("one-dimensional", broken),
                           ("without a table", plain)):
            with self.subTest(case=name):
                out = self.run_steps(self.profile_steps() + self.stage_steps(path) +
                                     [{"op": "render", "instance": "a", "input": source()}])
                render = out["steps"][-1]
                self.assertNotEqual(render["status"], 0, render)
                persistent = [m for m in out["messages"] if m.get("persistent")]
                self.assertEqual(len(persistent), 1, out["messages"])
                self.assertIn("pre-process table of the show look", persistent[0]["text"])


    def answer_windows(self, display, answers, shots):
        """Answers the effect's windows in turn: (title, whether to click the
        first file its list shows first), then Return; a screenshot of each."""
        xenv = dict(os.environ, DISPLAY=display.display)
        problems = []

        def xdo(*args):
            return subprocess.run(["xdotool", *args], env=xenv, capture_output=True, text=True, timeout=30).stdout

        def watch():
            for index, (title, pick) in enumerate(answers):
                deadline = time.monotonic() + 60
                window = ""
                while not window and time.monotonic() < deadline:
                    found = xdo("search", "--name", "^" + title + "$").split()
                    window = found[0] if found else ""
                    time.sleep(0.1)
                if not window:
                    problems.append("no window " + title)
                    return
                time.sleep(0.5)
                if pick:
                    fields = dict(line.split("=", 1)
                                  for line in xdo("getwindowgeometry", "--shell", window).splitlines() if "=" in line)
                    # The list starts with "[..]"; the folder holds one look.
                    xdo("mousemove", str(int(fields["X"]) + 60), str(int(fields["Y"]) + 80), "click", "1")
                    time.sleep(0.5)
                subprocess.run(["import", "-window", "root", str(shots / ("window-%d.png" % index))], env=xenv,
                               capture_output=True, timeout=30)
                xdo("key", "Return")
                # The window closes before the next is looked for.
                while xdo("search", "--name", "^" + title + "$").split() and time.monotonic() < deadline:
                    time.sleep(0.1)

        watcher = threading.Thread(target=watch, daemon=True)
        watcher.start()
        return watcher, problems

    def test_a_look_chosen_in_the_file_panel_keeps_its_pre_process_table(self):
        require_tools("Xvfb", "xdotool", "import")
        display = VirtualDisplay((1280, 1024))
        self.addCleanup(display.close)
        self.env["DISPLAY"] = display.display
        self.env.pop("SDL_VIDEODRIVER", None)
        # The panel opens on the user's show looks.
        looks = pathlib.Path(self.env["VXAI_SHARED_DIR"]) / "User-showlooks"
        looks.mkdir(parents=True)
        chosen = looks / "bent.x01"
        chosen.write_bytes(self.look.read_bytes())
        shots = BIN.parent / "test-output" / "ofx-showlook"
        shots.mkdir(parents=True, exist_ok=True)
        # Chosen, then saved again as a show look (the form and the panel as they come).
        watcher, problems = self.answer_windows(display, [
            ("Specify an .x01 file to load current settings fom", True), ("Export X01", False),
            ("Specify an .x01 file to save current settings to", False)], shots)
        out = self.run_steps(self.profile_steps() + [
            {"op": "press", "instance": "a", "param": "selectShowlook"},
            {"op": "get", "instance": "a"},
            {"op": "render", "instance": "a", "input": source()},
            {"op": "press", "instance": "a", "param": "saveShowlook"}])
        watcher.join(timeout=200)
        self.assertEqual(problems, [])
        for step in out["steps"]:
            self.assertNotIn("error", step, step)
        stored = values_of(out["steps"][-3])
        # What the host keeps of the look: its document, the stage on, its mix.
        self.assertEqual(stored.get("showlookPreProcessFile"), str(chosen), stored)
        self.assertEqual(stored.get("showlookPreProcess"), 1)
        self.assertAlmostEqual(stored.get("showlookPreProcessMix"), read_pre_process(chosen)[1], places=6)
        self.check_road(out["steps"][-2], self.want, "chosen in the file panel")
        # The look saved from the effect carries the same table, switch and mix.
        saved = [p for p in looks.glob("*.x01") if p != chosen]
        self.assertEqual(len(saved), 1, list(looks.iterdir()))
        table, mix = read_pre_process(saved[0])
        self.assertIsNotNone(table, saved[0].read_text()[:2000])
        np.testing.assert_array_equal(table, read_pre_process(chosen)[0])
        self.assertAlmostEqual(mix, MIX, places=6)
        self.assertEqual(ET.parse(saved[0]).getroot().find("PRPR_F").text, "1")

if __name__ == "__main__":
    unittest.main()
