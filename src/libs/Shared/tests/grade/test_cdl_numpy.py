"""GenerateLUT against a NumPy implementation of the ASC CDL (v1.2) formulas,
applied to the SOP that the program derives from each random grade."""
import json
import os
import random
import subprocess
import unittest

import numpy as np

TOOL = os.path.join(os.environ.get("VXAI_BIN_DIR", ""), "vxai-values")
N = 7


def tool(*args, stdin):
    p = subprocess.run([TOOL, *args], input=stdin, capture_output=True, text=True, timeout=60)
    if p.returncode != 0:
        raise AssertionError(p.stderr)
    return p.stdout


def asc_cdl(rgb, slope, offset, power, sat):
    """ASC CDL: clamp(in * slope + offset) ** power, then saturation about Rec. 709 luma."""
    f = np.float32
    v = np.clip(rgb * slope.astype(f) + offset.astype(f), f(0), f(1)) ** power.astype(f)
    luma = (v * np.array([0.2126, 0.7152, 0.0722], dtype=f)).sum(axis=-1, keepdims=True)
    return np.clip(luma + f(sat) * (v - luma), f(0), f(1))


def random_grade(rng):
    def tri(lo, hi):
        return [rng.uniform(lo, hi) for _ in range(3)]

    def wheel(lo, hi):
        rgb = tri(lo, hi)
        return {"rgb": rgb, "master": (min(rgb) + max(rgb)) / 2}

    return {
        "plValue": {"luma": rng.uniform(-0.2, 0.2), "rgb": tri(-0.1, 0.1), "cmy": tri(-0.1, 0.1)},
        "liftValue": wheel(-0.3, 0.3),
        "gammaValue": wheel(0.4, 2.5),
        "gainValue": wheel(0.5, 2.0),
        "temperature": rng.choice([0.0, rng.uniform(-1500, 1500)]),
        "saturation": rng.uniform(0.0, 2.0),
        "contrast": rng.choice([1.0, rng.uniform(0.5, 1.6)]),
        "pivot": rng.uniform(0.1, 0.7),
    }


class CdlAgainstNumpy(unittest.TestCase):
    def test_random_grades(self):
        rng = random.Random(1217)
        grid = np.linspace(0.0, 1.0, N, dtype=np.float64).astype(np.float32)
        b, g, r = np.meshgrid(grid, grid, grid, indexing="ij")  # red fastest
        rgb = np.stack([r, g, b], axis=-1).reshape(-1, 3)
        for trial in range(25):
            grade = json.dumps(random_grade(rng))
            sop = json.loads(tool("sop", stdin=grade))
            expected = asc_cdl(rgb, np.array(sop["slope"]), np.array(sop["offset"]),
                               np.array(sop["power"]), sop["saturation"])
            lut = np.array([[float(x) for x in line.split()]
                            for line in tool("lut", str(N), stdin=grade).splitlines()])
            self.assertEqual(lut.shape, (N ** 3, 4))
            np.testing.assert_array_equal(lut[:, 3], 1.0)
            np.testing.assert_allclose(lut[:, :3], expected, atol=1e-5, rtol=0,
                                       err_msg=f"trial {trial}: {grade}")

    def test_identity_grade_is_the_grid(self):
        grade = json.dumps({
            "plValue": {"luma": 0, "rgb": [0, 0, 0], "cmy": [0, 0, 0]},
            "liftValue": {"rgb": [0, 0, 0], "master": 0},
            "gammaValue": {"rgb": [1, 1, 1], "master": 1},
            "gainValue": {"rgb": [1, 1, 1], "master": 1},
            "temperature": 0, "saturation": 1, "contrast": 1, "pivot": 0.4})
        lut = np.array([[float(x) for x in line.split()]
                        for line in tool("lut", "3", stdin=grade).splitlines()])
        grid = np.array([0.0, 0.5, 1.0])
        b, g, r = np.meshgrid(grid, grid, grid, indexing="ij")
        np.testing.assert_array_equal(lut[:, :3], np.stack([r, g, b], -1).reshape(-1, 3))


if __name__ == "__main__":
    unittest.main()
