"""The VexmereAi effect rendered by the test host: the grade against an
independent reference written here, the formats it refuses, an aborted
render, frames with their bounds away from the origin, no parameter set
during a render, OpenCL renders on pocl against the CPU's (and a kernel that
does not build), and the film-look choices kept by name across host
processes."""
import json
import math
import os
import pathlib
import random
import shutil
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

sys.path.insert(0, os.environ.get("PYTHONPATH", ""))
from vxai_folders import private_env  # noqa: E402

BIN = pathlib.Path(os.environ.get("VXAI_BIN_DIR", "."))
HOST = BIN / "vxai-ofxhost"
BUNDLE = BIN.parent / "OFX" / "Plugins" / "VexmereAiOfx.ofx.bundle"
LOOKS = pathlib.Path(os.environ.get("VXAI_BUILD_RESOURCE_DIR", ".")) / "Vexmere_X01s"

kOfxStatOK, kOfxStatErrUnsupported, kOfxStatErrValue = 0, 5, 11

# Working space in and out (the output's round trip through ACEScg only).
GRADE = {"gain": 1.2, "liftR": 0.05, "gammaG": 1.3, "temperature": 400.0, "C": 1.2, "PushPullLight": 0.9,
         "matchSaturation": 0.2}


def clamp(v):
    return min(max(v, 0.0), 1.0) if v == v else 0.0


def power(x, e):
    return 0.0 if x <= 0.0 else x ** e


def reference(pixel):
    """The grade of stages 6 to 10 with GRADE, every other stage neutral."""
    t = (GRADE["temperature"] + 1500.0) / 3000.0
    temperature = (0.93 + 0.14 * t, 1.01 - 0.02 * t, 1.14 - 0.28 * t)
    lift = (GRADE["liftR"], 0.0, 0.0)
    gamma = (1.0, GRADE["gammaG"], 1.0)
    cmy = (GRADE["C"], 1.0, 1.0)
    out = []
    for ch in range(3):
        x = pixel[ch]
        x = x + (1.0 - x) * lift[ch]
        x = clamp(clamp(x) * GRADE["gain"])
        x = clamp(power(x, 1.0 / gamma[ch]))
        x = clamp(x * temperature[ch])
        x = 1.0 - clamp((1.0 - x) * cmy[ch])
        out.append(clamp(power(x, 1.0 / GRADE["PushPullLight"])))
    y = 0.2126 * out[0] + 0.7152 * out[1] + 0.0722 * out[2]
    factor = 1.0 + GRADE["matchSaturation"]
    return [clamp(y + factor * (c - y)) for c in out] + [pixel[3]]


def picture(width, height, seed, origin=(0, 0)):
    rng = random.Random(seed)
    pixels = [[rng.uniform(0.05, 0.95), rng.uniform(0.05, 0.95), rng.uniform(0.05, 0.95), rng.uniform(0.2, 1.0)]
              for _ in range(width * height)]
    return {"width": width, "height": height, "origin": list(origin), "pixels": pixels}


def grade_steps(instance="a"):
    return [{"op": "set", "instance": instance, "param": k, "value": v} for k, v in GRADE.items()]


@unittest.skipUnless(HOST.exists() and BUNDLE.exists(), "the host or the bundle is not built")
class RenderTest(unittest.TestCase):
    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory(prefix="vxai_ofxrender_")
        self.root = pathlib.Path(self._tmp.name)
        self.env = private_env(str(self.root / "env"))

    def tearDown(self):
        self._tmp.cleanup()

    def run_host(self, steps, name="script.json"):
        script = self.root / name
        script.write_text(json.dumps({"steps": steps}))
        result = subprocess.run([str(HOST), "run", str(BUNDLE), str(script)], env=self.env, capture_output=True,
                                text=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr)
        out = json.loads(result.stdout)
        for step in out["steps"]:
            self.assertNotIn("error", step, step)
        return out["steps"]

    def assertGraded(self, got, source, tol=1e-4):
        worst = 0.0
        for g, s in zip(got, source):
            want = reference(s)
            worst = max(worst, max(abs(a - b) for a, b in zip(g[:3], want[:3])))
            self.assertAlmostEqual(g[3], s[3], delta=1e-7)
        self.assertLessEqual(worst, tol)

    def test_grade_formats_abort_and_bounds(self):
        small = picture(24, 10, 1)
        moved = dict(small, origin=[100, 50])
        steps = self.run_host([{"op": "create", "instance": "a"}] + grade_steps() + [
            {"op": "render", "instance": "a", "input": small},
            {"op": "render", "instance": "a", "input": moved, "time": 8},
            {"op": "render", "instance": "a", "input": small, "outputDepth": "OfxBitDepthShort"},
            {"op": "render", "instance": "a", "input": small, "outputComponents": "OfxImageComponentRGB"},
            {"op": "render", "instance": "a", "input": small, "sourceDepth": "OfxBitDepthShort"},
            {"op": "render", "instance": "a", "input": small, "abortAfter": 0},
            {"op": "render", "instance": "a", "input": small, "abortAfter": 3},
            {"op": "render", "instance": "a", "input": picture(720, 4, 2), "pixels": False},
            {"op": "render", "instance": "a", "input": picture(64, 36, 3), "thumbnail": True, "pixels": False},
        ])
        renders = [s for s in steps if s["op"] == "render"]
        plain, away, short, rgb, mixed, aborted, partial, wide, thumb = renders
        self.assertEqual(plain["status"], kOfxStatOK)
        self.assertGraded(plain["pixels"], small["pixels"])
        # Bounds away from the origin: the same frame.
        self.assertEqual(away["status"], kOfxStatOK)
        self.assertEqual(away["pixels"], plain["pixels"])
        self.assertEqual(short["status"], kOfxStatErrUnsupported)
        self.assertEqual(rgb["status"], kOfxStatErrUnsupported)
        self.assertEqual(mixed["status"], kOfxStatErrValue)
        for r in (short, rgb, mixed):
            self.assertEqual(set(map(tuple, r["pixels"])), {(0.0, 0.0, 0.0, 0.0)})
        # Abort before the frame: nothing drawn; during it: the rows done stay.
        self.assertEqual(set(map(tuple, aborted["pixels"])), {(0.0, 0.0, 0.0, 0.0)})
        rows = [partial["pixels"][y * 24:(y + 1) * 24] for y in range(10)]
        done = [row for row in rows if row[0] != [0.0, 0.0, 0.0, 0.0]]
        self.assertLess(len(done), 10)
        for y, row in enumerate(rows):
            if row in done:
                self.assertGraded(row, small["pixels"][y * 24:(y + 1) * 24])
            else:
                self.assertEqual(set(map(tuple, row)), {(0.0, 0.0, 0.0, 0.0)})
        for r in (wide, thumb):
            self.assertEqual(r["status"], kOfxStatOK)
        # No parameter is set during any render.
        for r in renders:
            self.assertEqual(r["setInRender"], [], r)
            self.assertEqual(r["unreleasedImages"], 0)

    def test_full_hd_frame_written_to_exr(self):
        os.environ.setdefault("OPENCV_IO_ENABLE_OPENEXR", "1")
        import numpy as np
        import cv2
        width, height = 1920, 1080
        rng = np.random.default_rng(5)
        source = rng.uniform(0.05, 0.95, size=(height, width, 4)).astype(np.float32)
        source[..., 3] = 1.0
        src_file = self.root / "source.exr"
        # OpenCV writes BGR(A) rows from the top; the host reads the file as an RGBA picture.
        cv2.imwrite(str(src_file), cv2.cvtColor(source, cv2.COLOR_RGBA2BGRA))
        out_file = self.root / "out.exr"
        steps = self.run_host([{"op": "create", "instance": "a"}] + grade_steps() + [
            {"op": "render", "instance": "a", "input": {"file": str(src_file)}, "pixels": False,
             "output": str(out_file)}])
        self.assertEqual(steps[-1]["status"], kOfxStatOK)
        self.assertEqual(steps[-1]["setInRender"], [])
        got = cv2.cvtColor(cv2.imread(str(out_file), cv2.IMREAD_UNCHANGED), cv2.COLOR_BGRA2RGBA)
        self.assertEqual(got.shape, (height, width, 4))
        # A sample of pixels against the reference (each pixel of the frame goes through the same code).
        for y, x in [(0, 0), (height - 1, width - 1), (540, 960), (17, 1901), (1000, 3)]:
            want = reference([float(v) for v in source[y, x]])
            for c in range(3):
                self.assertAlmostEqual(float(got[y, x, c]), want[c], delta=1e-4, msg=(y, x, c))

    def test_opencl_render_equals_the_cpu_render(self):
        frame = picture(1000, 3, 9)
        steps = [{"op": "create", "instance": "a"}] + grade_steps() + [
            {"op": "set", "instance": "a", "param": "outputProfile", "value": 20},
            {"op": "render", "instance": "a", "input": frame},
            {"op": "render", "instance": "a", "input": frame, "opencl": True},
            {"op": "render", "instance": "a", "input": frame, "opencl": True}]
        script = self.root / "opencl.json"
        script.write_text(json.dumps({"steps": steps}))
        cases = (("the plug-in's kernel", None), ("a kernel that does not build", "__kernel void applyEffectKernel( {"))
        for name, kernel in cases:
            env = dict(self.env)
            if kernel:
                (self.root / "broken.cl").write_text(kernel)
                env["VXAI_OFX_TEST_KERNEL_FILE"] = str(self.root / "broken.cl")
            result = subprocess.run([str(HOST), "--opencl", "run", str(BUNDLE), str(script)], env=env,
                                    capture_output=True, text=True, timeout=120)
            self.assertEqual(result.returncode, 0, result.stderr)
            out = json.loads(result.stdout)["steps"]
            if "error" in out[-1] and "OpenCL" in out[-1]["error"]:
                self.skipTest(out[-1]["error"])
            cpu, gpu, again = [s for s in out if s["op"] == "render"]
            self.assertIn("openCLDevice", gpu)
            for r in (gpu, again):
                self.assertEqual(r["status"], kOfxStatOK, name)
                self.assertEqual(r["setInRender"], [], name)
                worst = max(abs(a - b) for p, q in zip(cpu["pixels"], r["pixels"]) for a, b in zip(p, q))
                self.assertLessEqual(worst, 1e-4, name)
        logs = list(pathlib.Path(self.env["VXAI_SHARED_DIR"]).rglob("VexmereAi-OFX.log"))
        self.assertTrue(logs)
        text = "".join(p.read_text() for p in logs)
        # The failed build is logged once for its queue, the frames drawn on the CPU.
        self.assertEqual(text.count("Unable to build program"), 1, text)
        self.assertEqual(text.count("Skipping OpenCL processing due to invalid kernel"), 1, text)

    @unittest.skipUnless((LOOKS / "chromaloom_contrast").is_dir(), "the look library is not built")
    def test_contrast_choice_kept_by_name_across_processes(self):
        shared = pathlib.Path(self.env["VXAI_SHARED_DIR"]) / "vxai-shared" / "Vexmere_X01s"
        shutil.copytree(LOOKS / "chromaloom_contrast", shared / "chromaloom_contrast")
        docs = sorted((shared / "chromaloom_contrast").glob("*.x01"))
        self.assertGreaterEqual(len(docs), 2)
        names = sorted(ET.parse(d).getroot().findtext("NAME") for d in docs)
        chosen = names[1]
        project = self.root / "project.json"
        first = self.run_host([
            {"op": "create", "instance": "a"},
            {"op": "set", "instance": "a", "param": "contrastOptions", "value": 2},
            {"op": "save", "instance": "a", "file": str(project)},
            {"op": "get", "instance": "a", "param": "choiceMatchParam"},
        ], "first.json")
        stored = first[3]["values"]["choiceMatchParam"]
        self.assertEqual(stored, "g_contrastLUTs:%s\nsaved_with_version:Vexmere Ai 3.2.10\n" % chosen)
        # A document that sorts before every installed one.
        extra = ET.parse(docs[0])
        extra.getroot().find("NAME").text = "0000 First Curve"
        uid = extra.getroot().find("UID")
        if uid is not None:
            uid.text = "5D1E2F30-0000-4000-8000-000000000001"
        extra.write(shared / "chromaloom_contrast" / "first.x01", encoding="utf-8", xml_declaration=True)
        second = self.run_host([
            {"op": "create", "instance": "b", "project": str(project)},
            {"op": "get", "instance": "b", "param": "contrastOptions"},
            {"op": "get", "instance": "b", "param": "contrastOptions", "props": "contrastOptions"},
        ], "second.json")
        index = second[1]["values"]["contrastOptions"]
        options = second[2]["values"]["props"]["OfxParamPropChoiceOption"]
        self.assertEqual(index, 3)
        self.assertEqual(options[index], chosen)
        # Nothing chosen: nothing stored.
        third = self.run_host([
            {"op": "create", "instance": "c"},
            {"op": "save", "instance": "c", "file": str(self.root / "empty.json")},
            {"op": "get", "instance": "c", "param": "choiceMatchParam"},
        ], "third.json")
        self.assertEqual(third[2]["values"]["choiceMatchParam"], "")


if __name__ == "__main__":
    unittest.main()
