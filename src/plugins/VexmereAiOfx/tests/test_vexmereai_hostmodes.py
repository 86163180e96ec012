"""The VexmereAi effect in both kinds of host the test host plays: the strict
one, and the sparse one that keeps only what was set (no defaults, no
plug-in file path, 16-bit pictures handed over as floats with rows
top-down). In both, pictures of several grades in the working space match a
model of the grade's formula computed here; with no grade the "REC 709 |
Gamma 2.4" input and output give the desktop's default road as the published
formulas compute it (numpy, vxai_numpy_road) in both and on the strict
host's OpenCL path: black, near-black, greys, white and colours the gamut
compression leaves alone. A display transform whose table cannot be read
fails the render with a message on the effect instead of delivering the log
picture, and a LUT export that cannot be made is told to the host's user. A
host that ends the process without unloading the effect leaves it nothing
half-read."""
import json
import pathlib
import shutil
import subprocess
import sys
import unittest

import numpy as np

sys.path.insert(0, str(pathlib.Path(__file__).parent))
from render_support import BIN, BUNDLE, BUILT, GRADE, HostCase, picture, reference  # noqa: E402
from vxai_numpy_road import neutral_road  # noqa: E402

kOfxStatFailed = 1
REC709 = "REC 709 | Gamma 2.4"
STEP = 1.0 / 65535.0

# Grades of the working space; the last one also leaves through the display table.
GRADES = [
    ("neutral", {}),
    ("grade", GRADE),
    ("darker", {"gain": 0.8, "liftR": 0.02, "gammaG": 0.85, "temperature": -600.0, "C": 0.9,
                "PushPullLight": 1.1, "matchSaturation": -0.3}),
]


# 8-bit colours held to the desktop's road: black, near-black, greys, white,
# and colours the gamut compression leaves alone.
ROAD_COLOURS = ([(v, v, v) for v in (0, 1, 2, 3, 4, 6, 8, 12, 16, 32, 64, 96, 128, 160, 192, 224, 235, 240, 255)] +
                [(123, 136, 230), (30, 183, 107), (90, 60, 40), (220, 180, 160), (60, 150, 70), (250, 240, 20),
                 (128, 64, 96), (16, 24, 8)])
# Host modes: (name, host options, whether the render runs on OpenCL); the
# sparse host, as MLT's module, renders on the CPU only.
HOST_MODES = [("strict", (), False), ("sparse", ("--sparse",), False), ("strict OpenCL", ("--opencl",), True)]


def to_steps(values):
    return [round(min(max(v, 0.0), 1.0) * 65535.0) / 65535.0 for v in values]


def worst(got, want):
    return max(abs(a - b) for g, w in zip(got, want) for a, b in zip(g[:3], w[:3]))


@unittest.skipUnless(BUILT, "the host or the bundle is not built")
class HostModesTest(HostCase):
    def render_all(self, mode, source, output_choice, bundle=BUNDLE, then=()):
        """One render per grade (each from a fresh instance), then the last one
        again with the display output, then the steps `then`; the host's answer."""
        steps = []
        for name, grade in GRADES:
            steps += [{"op": "create", "instance": name}]
            steps += [{"op": "set", "instance": name, "param": k, "value": v} for k, v in grade.items()]
            steps += [{"op": "render", "instance": name, "input": source}]
        last = GRADES[-1][0]
        steps += [{"op": "get", "instance": last, "param": "outputProfile", "props": "outputProfile"},
                  {"op": "set", "instance": last, "param": "outputProfile", "value": output_choice},
                  {"op": "render", "instance": last, "input": source}] + list(then)
        script = self.root / ("script%s.json" % mode.replace("-", "_"))
        script.write_text(json.dumps({"steps": steps}))
        options = [mode] if mode else []
        result = subprocess.run([str(self.host()), *options, "run", str(bundle), str(script)], env=self.env,
                                capture_output=True, text=True, timeout=300)
        self.assertEqual(result.returncode, 0, result.stderr)
        out = json.loads(result.stdout)
        for step in out["steps"]:
            self.assertNotIn("error", step, step)
        return out

    def host(self):
        return BIN / "vxai-ofxhost"

    def test_grades_in_both_hosts(self):
        source = picture(32, 6, 11)
        for mode in ("", "--sparse"):
            with self.subTest(host=mode or "strict"):
                figures = self.check_renders(mode, source)
                sys.stderr.write("%s host, max error against the model: %s\n" % (mode or "strict", figures))

    def test_no_grade_through_rec709_is_the_desktops_road_in_every_host_mode(self):
        codes = np.array(ROAD_COLOURS, dtype=float)
        source = {"width": len(ROAD_COLOURS), "height": 1, "origin": [0, 0],
                  "pixels": [[c / 255.0 for c in colour] + [1.0] for colour in ROAD_COLOURS]}
        want = np.clip(neutral_road(codes / 255.0), 0.0, 1.0) * 255.0
        for mode, options, opencl in HOST_MODES:
            with self.subTest(host=mode):
                steps = [{"op": "create", "instance": "a"}]
                steps += [{"op": "set", "instance": "a", "param": p, "value": 20}
                          for p in ("inputProfile", "outputProfile")]
                steps += [{"op": "render", "instance": "a", "input": source, "opencl": opencl}]
                script = self.root / "road.json"
                script.write_text(json.dumps({"steps": steps}))
                result = subprocess.run([str(self.host()), *options, "run", str(BUNDLE), str(script)], env=self.env,
                                        capture_output=True, text=True, timeout=300)
                self.assertEqual(result.returncode, 0, result.stderr)
                render = json.loads(result.stdout)["steps"][-1]
                if opencl and "error" in render and "OpenCL" in render["error"]:
                    self.skipTest(render["error"])
                self.assertEqual(render["status"], 0, render)
                if opencl:
                    self.assertIn("openCLDevice", render)
                got = np.clip(np.array(render["pixels"], dtype=float)[:, :3], 0.0, 1.0) * 255.0
                error = np.abs(got - want).max(axis=1)
                worst = int(error.argmax())
                sys.stderr.write("%s: worst %.3f codes at %s, black %s\n" % (
                    mode, error[worst], ROAD_COLOURS[worst], np.round(got[0], 3).tolist()))
                self.assertLessEqual(error[0], 0.5, ("black", got[0].tolist()))
                self.assertLessEqual(error[worst], 1.0, (ROAD_COLOURS[worst], got[worst].tolist(),
                                                         want[worst].tolist()))

    def check_renders(self, mode, source):
        sparse = mode == "--sparse"
        seen = [to_steps(p) for p in source["pixels"]] if sparse else source["pixels"]
        out = self.render_all(mode, source, 20)
        self.assertEqual(out["load"], 0)
        renders = [s for s in out["steps"] if s["op"] == "render"]
        options = [s for s in out["steps"] if s["op"] == "get"][0]["values"]["props"]["OfxParamPropChoiceOption"]
        self.assertEqual(options[20], REC709, "choice 20 is the display output this test models")
        figures = {}
        for (name, grade), r in zip(GRADES, renders):
            self.assertEqual(r["status"], 0, name)
            want = [reference(p, grade) for p in seen]
            if sparse:
                want = [to_steps(w) for w in want]
            figures[name] = worst(r["pixels"], want)
            for g, p in zip(r["pixels"], seen):
                self.assertAlmostEqual(g[3], p[3], delta=1e-7)
        display = renders[-1]
        self.assertEqual(display["status"], 0)
        # The display picture is not the log one under another name.
        self.assertGreater(worst(display["pixels"], renders[-2]["pixels"]), 0.05)
        tolerance = 1e-4 + (STEP if sparse else 0.0)
        for name, error in figures.items():
            self.assertLessEqual(error, tolerance, (name, figures))
        return figures

    def test_display_table_that_cannot_be_read_fails_the_render(self):
        # A copy of the bundle whose archive is unreadable: the sparse host
        # names no path, so the plug-in finds this copy from its own binary.
        copy = self.root / "Broken" / BUNDLE.name
        shutil.copytree(BUNDLE, copy, symlinks=True)
        (copy / "Contents" / "Resources" / "data.bin").write_bytes(b"not an archive")
        source = picture(8, 2, 5)
        for mode in ("", "--sparse"):
            with self.subTest(host=mode or "strict"):
                # A LUT export whose grade needs a table of the archive: the user is told.
                export = [{"op": "set", "instance": GRADES[-1][0], "param": "gamutRAdjust", "value": True},
                          {"op": "press", "instance": GRADES[-1][0], "param": "export33LUTButton"}]
                out = self.render_all(mode, source, 20, bundle=copy, then=export)
                renders = [s for s in out["steps"] if s["op"] == "render"]
                # The log-output renders need no table; the display one fails, its output untouched.
                self.assertEqual([r["status"] for r in renders[:-1]], [0] * len(GRADES))
                self.assertEqual(renders[-1]["status"], kOfxStatFailed)
                self.assertEqual(set(map(tuple, renders[-1]["pixels"])), {(0.0, 0.0, 0.0, 0.0)})
                persistent = [m for m in out["messages"] if m.get("persistent")]
                self.assertEqual(len(persistent), 1, out["messages"])
                self.assertEqual(persistent[0]["type"], "OfxMessageError")
                self.assertIn("output transform", persistent[0]["text"])
                self.assertIn("REC709-ODT-65", persistent[0]["text"])
                told = [m for m in out["messages"] if m.get("id") == "exportLUT"]
                self.assertEqual([(m["type"], m["text"]) for m in told],
                                 [("OfxMessageError", "Export LUT failed: a LUT of the grade could not be loaded; "
                                                      "nothing was written.")])
                logs = list((pathlib.Path(self.env["VXAI_SHARED_DIR"]) / "Logs").glob("*.log"))
                text = "".join(p.read_text(errors="replace") for p in logs)
                if mode:
                    self.assertIn("Bundle: %s (found from the plug-in binary" % copy, text)

    def test_a_host_that_exits_without_unloading_leaves_the_tables_whole(self):
        # The sparse host ends as MLT's melt does, without the unload action:
        # a process that ends at once after creating an instance must not end
        # while the display tables made ready in the background are still read.
        script = self.root / "create.json"
        script.write_text(json.dumps({"steps": [{"op": "create", "instance": "a"}]}))
        for run in range(6):
            with self.subTest(run=run):
                shared = pathlib.Path(self.env["VXAI_SHARED_DIR"])
                shutil.rmtree(shared / "Logs", ignore_errors=True)
                result = subprocess.run([str(self.host()), "--sparse", "run", str(BUNDLE), str(script)],
                                        env=self.env, capture_output=True, text=True, timeout=120)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertNotIn("unload", json.loads(result.stdout))
                self.assertEqual(result.stderr, "")
                text = "".join(p.read_text(errors="replace") for p in (shared / "Logs").glob("*.log"))
                self.assertIn("Logging started", text)
                self.assertEqual([line for line in text.splitlines() if "[error]" in line], [])


if __name__ == "__main__":
    unittest.main()
