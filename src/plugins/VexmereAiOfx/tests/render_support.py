"""What the render tests of the VexmereAi effect share: the test host and
bundle, a grade with its reference written here, random pictures, and a test
case that runs the host in a private environment."""
import json
import os
import pathlib
import random
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.environ.get("PYTHONPATH", ""))
from vxai_folders import private_env, sanitised  # noqa: E402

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


def reference(pixel, grade=None):
    """The grade of stages 6 to 10 with `grade` (GRADE unless given; the keys
    of GRADE, absent ones neutral), every other stage neutral."""
    g = dict(gain=1.0, liftR=0.0, gammaG=1.0, temperature=0.0, C=1.0, PushPullLight=1.0, matchSaturation=0.0)
    g.update(GRADE if grade is None else grade)
    t = (g["temperature"] + 1500.0) / 3000.0
    temperature = (0.93 + 0.14 * t, 1.01 - 0.02 * t, 1.14 - 0.28 * t)
    lift = (g["liftR"], 0.0, 0.0)
    gamma = (1.0, g["gammaG"], 1.0)
    cmy = (g["C"], 1.0, 1.0)
    out = []
    for ch in range(3):
        x = pixel[ch]
        x = x + (1.0 - x) * lift[ch]
        x = clamp(clamp(x) * g["gain"])
        x = clamp(power(x, 1.0 / gamma[ch]))
        x = clamp(x * temperature[ch])
        x = 1.0 - clamp((1.0 - x) * cmy[ch])
        out.append(clamp(power(x, 1.0 / g["PushPullLight"])))
    y = 0.2126 * out[0] + 0.7152 * out[1] + 0.0722 * out[2]
    factor = 1.0 + g["matchSaturation"]
    return [clamp(y + factor * (c - y)) for c in out] + [pixel[3]]


def picture(width, height, seed, origin=(0, 0)):
    rng = random.Random(seed)
    pixels = [[rng.uniform(0.05, 0.95), rng.uniform(0.05, 0.95), rng.uniform(0.05, 0.95), rng.uniform(0.2, 1.0)]
              for _ in range(width * height)]
    return {"width": width, "height": height, "origin": list(origin), "pixels": pixels}


def grade_steps(instance="a"):
    return [{"op": "set", "instance": instance, "param": k, "value": v} for k, v in GRADE.items()]


BUILT = HOST.exists() and BUNDLE.exists()
# The sanitised builds run everything several times slower.
SLOWDOWN = 4 if sanitised("address") else 1


class HostCase(unittest.TestCase):
    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory(prefix="vxai_ofxrender_")
        self.root = pathlib.Path(self._tmp.name)
        self.env = private_env(str(self.root / "env"))

    def tearDown(self):
        self._tmp.cleanup()

    def run_whole(self, steps, *options, name="script.json"):
        """The host's whole answer to the steps, run with the host's options."""
        script = self.root / name
        script.write_text(json.dumps({"steps": steps}))
        result = subprocess.run([str(HOST), *options, "run", str(BUNDLE), str(script)], env=self.env,
                                capture_output=True, text=True, timeout=120 * SLOWDOWN)
        self.assertEqual(result.returncode, 0, result.stderr)
        out = json.loads(result.stdout)
        for step in out["steps"]:
            self.assertNotIn("error", step, step)
        return out

    def run_host(self, steps, name="script.json"):
        return self.run_whole(steps, name=name)["steps"]

    def assertGraded(self, got, source, tol=1e-4):
        worst = 0.0
        for g, s in zip(got, source):
            want = reference(s)
            worst = max(worst, max(abs(a - b) for a, b in zip(g[:3], want[:3])))
            self.assertAlmostEqual(g[3], s[3], delta=1e-7)
        self.assertLessEqual(worst, tol)

