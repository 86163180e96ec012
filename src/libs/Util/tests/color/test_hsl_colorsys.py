"""HSL conversions against Python's colorsys on a grid (colorsys orders HLS)."""
import colorsys
import os
import subprocess
import unittest

TOOL = os.path.join(os.environ.get("VXAI_BIN_DIR", ""), "vxai-values")
STEPS = 12


def run(cmd):
    out = subprocess.run([TOOL, cmd, str(STEPS)], check=True, capture_output=True, text=True,
                         timeout=60).stdout
    return [tuple(float(x) for x in line.split()) for line in out.splitlines()]


def hue_distance(a, b):
    d = abs(a - b) % 1.0
    return min(d, 1.0 - d)


class HslAgainstColorsys(unittest.TestCase):
    def test_rgb_to_hsl(self):
        rows = run("hsl")
        self.assertEqual(len(rows), (STEPS + 1) ** 3)
        for r, g, b, h, s, l in rows:
            eh, el, es = colorsys.rgb_to_hls(r, g, b)
            where = f"rgb ({r}, {g}, {b})"
            self.assertAlmostEqual(l, el, delta=1e-6, msg=where)
            self.assertAlmostEqual(s, es, delta=2e-6, msg=where)
            if es > 0:
                self.assertLess(hue_distance(h, eh), 2e-6, msg=where)
            self.assertTrue(0.0 <= h <= 1.0 and 0.0 <= s <= 1.0, msg=where)

    def test_hsl_to_rgb(self):
        rows = run("rgb")
        self.assertEqual(len(rows), (STEPS + 1) ** 3)
        for h, s, l, r, g, b in rows:
            er, eg, eb = colorsys.hls_to_rgb(h, l, s)
            where = f"hsl ({h}, {s}, {l})"
            self.assertAlmostEqual(r, er, delta=2e-6, msg=where)
            self.assertAlmostEqual(g, eg, delta=2e-6, msg=where)
            self.assertAlmostEqual(b, eb, delta=2e-6, msg=where)


if __name__ == "__main__":
    unittest.main()
