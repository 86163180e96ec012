"""The effect plug-ins' default road, read from outside and held to the road
computed with numpy from the published formulas (vxai_numpy_road.neutral_road,
the one the desktop's neutral-road test holds the desktop to), never to the
plug-ins' own tables.

With the built-in look library installed and no grade at all, the effect in
the video hosts (After Effects 32-, 16- and 8-bit renders and its smart
render, Premiere's CPU render in 8-bit B, G, R, A, the GPU filter in 32- and
16-bit float frames) and the third host's service (vxai-fxplughost render
--defaults) render one table of 8-bit colours: black, near-black 1..16,
greys to white, and colours that the gamut compression leaves alone. Each
within 1 code of 255 of the numpy road on every colour, black within 0.5.

`vxai-x01 apply` of the built-in Rec.709 input then output transform gives
the same road within 1 code; `vxai-x01 x012cube` of a shaped transform refuses
with a message and writes nothing (a .cube of its 3D table alone would give
another picture)."""

import json
import os
import subprocess
import sys
import tempfile
import unittest

import numpy as np

sys.path.insert(0, os.path.join(os.environ.get("VXAI_SOURCE_DIR", "."), "tests", "pysupport"))
import vxai_folders  # noqa: E402
from vxai_numpy_road import REC709_TO_AP1, gamut_compress, neutral_road  # noqa: E402

BIN = os.environ.get("VXAI_BIN_DIR", "")
RESOURCES = os.environ.get("VXAI_BUILD_RESOURCE_DIR", "")
LIMIT = 120


def held_colours():
    """8-bit colours: black, near-black, greys, white, and the colours of a
    chart whose AP1 values the numpy gamut compression leaves as they are."""
    greys = [0] + list(range(1, 17)) + [20, 24, 32, 48, 64, 96, 128, 160, 192, 224, 235, 240, 254, 255]
    c = [(k, k, k) for k in greys]
    candidates = [(200, 30, 10), (20, 40, 180), (230, 200, 60), (255, 128, 0), (128, 255, 0), (0, 128, 255),
                  (30, 10, 5), (5, 20, 8), (8, 6, 20), (64, 32, 16), (16, 32, 64), (180, 140, 120), (90, 60, 50),
                  (255, 230, 210), (40, 80, 40), (250, 250, 240), (123, 136, 230), (30, 183, 107), (192, 64, 64),
                  (64, 192, 64), (64, 64, 192), (255, 255, 5), (3, 1, 0), (100, 20, 60)]
    for rgb in candidates:
        linear = 3.5 * (np.array(rgb, dtype=float) / 255.0) ** 2.4
        ap1 = linear @ REC709_TO_AP1.T
        if np.max(np.abs(gamut_compress(ap1[None, :])[0] - ap1)) <= 1e-9 * max(1.0, ap1.max()):
            c.append(rgb)
    return np.array(c, dtype=float)


class EffectNeutralRoad(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="vxai_effect_road_")
        cls.env = vxai_folders.private_env(cls.tmp.name)
        cls.out = vxai_folders.output_dir(cls.tmp.name)
        subprocess.run([os.path.join(BIN, "vxai-looklib"), "install", os.path.join(RESOURCES, "Vexmere_X01s")],
                       env=cls.env, check=True, stdout=subprocess.DEVNULL, timeout=LIMIT)
        cls.looks = os.path.join(cls.env["VXAI_SHARED_DIR"], "vxai-shared", "Vexmere_X01s")
        cls.colours = held_colours()
        cls.expected = np.clip(neutral_road(cls.colours / 255.0), 0.0, 1.0) * 255.0
        cls.report = {}

    @classmethod
    def tearDownClass(cls):
        with open(os.path.join(cls.out, "road.json"), "w", encoding="utf-8") as f:
            json.dump(cls.report, f, indent=1)
        cls.tmp.cleanup()

    def path(self, name):
        return os.path.join(self.tmp.name, name)

    def frame(self):
        """The colours as one row of R, G, B, A floats."""
        rgba = np.ones((len(self.colours), 4), dtype=np.float32)
        rgba[:, :3] = self.colours / 255.0
        rgba.tofile(self.path("in.raw"))
        return len(self.colours), 1

    def hold(self, name, got):
        codes = np.clip(got, 0.0, 1.0) * 255.0
        error = np.abs(codes - self.expected).max(axis=1)
        worst = int(np.argmax(error))
        self.report[name] = {"worst": float(error[worst]), "at": self.colours[worst].tolist(),
                             "got": codes[worst].tolist(), "road": self.expected[worst].tolist(),
                             "black": float(error[0])}
        self.assertLessEqual(error[worst], 1.0, "%s: %s gives %s, the road %s" % (
            name, self.colours[worst], codes[worst], self.expected[worst]))
        self.assertLessEqual(error[0], 0.5, "%s: black gives %s" % (name, codes[0]))

    def test_every_host_mode_renders_the_numpy_road(self):
        w, h = self.frame()
        effect = os.path.join(BIN, "vxai-effecthost")
        modes = {
            "After Effects 32-bit": [effect, "render", "--format", "ae32"],
            "After Effects 16-bit": [effect, "render", "--format", "ae16"],
            "After Effects 8-bit": [effect, "render", "--format", "argb"],
            "After Effects smart render": [effect, "smart-render", "--format", "ae32"],
            "Premiere 8-bit BGRA": [effect, "render", "--premiere", "--format", "bgra"],
            "Premiere GPU filter 32-bit float": [effect, "gpu-render"],
            "Premiere GPU filter 16-bit float": [effect, "gpu-render", "--half"],
            "third host's service": [os.path.join(BIN, "vxai-fxplughost"), "render", "--defaults"],
        }
        for name, command in modes.items():
            with self.subTest(mode=name):
                out = self.path("out.raw")
                if os.path.exists(out):
                    os.remove(out)
                p = subprocess.run(command + ["--width", str(w), "--height", str(h), "--in", self.path("in.raw"),
                                              "--out", out], env=self.env, capture_output=True, text=True,
                                   timeout=LIMIT)
                self.assertEqual(p.returncode, 0, p.stdout + p.stderr)
                got = np.fromfile(out, dtype=np.float32).reshape(-1, 4)
                self.assertEqual(len(got), w * h)
                np.testing.assert_array_equal(got[:, 3], 1.0)  # alpha passes through
                self.hold(name, got[:, :3])

    def x01(self, *args, status=0):
        p = subprocess.run([os.path.join(BIN, "vxai-x01"), *args], env=self.env, capture_output=True, text=True,
                           timeout=LIMIT)
        self.assertEqual(p.returncode, status, p.stderr)
        return p

    def test_the_document_tool_applies_the_shaped_transforms_and_exports_no_half(self):
        idt = os.path.join(self.looks, "IDT", "REC709 IDT.x01")
        odt = os.path.join(self.looks, "ODT", "REC709.x01")
        (self.colours * 257).round().astype("<u2").tofile(self.path("in.rgb48le"))
        self.x01("apply", idt, self.path("in.rgb48le"), self.path("log.rgb48le"))
        self.x01("apply", odt, self.path("log.rgb48le"), self.path("out.rgb48le"))
        got = np.fromfile(self.path("out.rgb48le"), dtype="<u2").reshape(-1, 3) / 65535.0
        self.hold("vxai-x01 apply", got)
        for transform in (idt, odt):
            cube = self.path("half.cube")
            p = self.x01("x012cube", transform, cube, status=1)
            self.assertIn("shaped transform", p.stderr)
            self.assertFalse(os.path.exists(cube))


if __name__ == "__main__":
    unittest.main()
