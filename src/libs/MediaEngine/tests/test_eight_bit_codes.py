"""Pictures of 8-bit codes reach the system as the codes they hold: each code
v is read as v * 257 of 65535 (255 as white, not 0.4 % short of it as the
scaler's own 8-to-16-bit widening gives), for packed RGB with and without
alpha, grey and paletted PNGs, an 8-bit TIFF and every frame of an rgb24
movie, and a 16-bit PNG keeps its codes. The pictures are made by PIL (the
movie by ffmpeg, its codes read back by ffmpeg as rgb24) and read through
vxai-rawprobe's frame dump."""

import os
import subprocess
import tempfile
import unittest

import numpy as np
from PIL import Image

BIN = os.environ["VXAI_BIN_DIR"]
PROBE = os.path.join(BIN, "vxai-rawprobe")


def chart():
    """Every 8-bit code once in each channel, with the channels apart."""
    codes = np.arange(256, dtype=np.uint8)
    rgb = np.stack([codes, codes[::-1], np.roll(codes, 85)], axis=-1)  # 256 pixels
    return np.tile(rgb.reshape(16, 16, 3), (2, 2, 1))  # 32 x 32


class EightBitCodes(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="vxai-eightbit-")

    def read(self, path, shape):
        dump = os.path.join(self.dir, "dump.rgb48")
        r = subprocess.run([PROBE, "--plugin-dir", os.path.join(self.dir, "no-plugins"), "--dump", dump, path],
                           capture_output=True, text=True, timeout=120)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        h, w = shape
        return np.fromfile(dump, "<u2")[:h * w * 3].reshape(h, w, 3).astype(np.int64)

    def test_codes_widen_exactly(self):
        rgb = chart()
        grey = rgb[..., 0]
        cases = {
            "rgb": (Image.fromarray(rgb, "RGB"), rgb),
            "rgba": (Image.fromarray(np.dstack([rgb, np.full(rgb.shape[:2], 200, np.uint8)]), "RGBA"), rgb),
            "grey": (Image.fromarray(grey, "L"), np.dstack([grey] * 3)),
            "palette": (Image.fromarray(rgb[:16, :16], "RGB").quantize(colors=256, method=Image.Quantize.MAXCOVERAGE),
                        None),
            "tiff": (Image.fromarray(rgb, "RGB"), rgb),
        }
        for name, (picture, expected) in cases.items():
            with self.subTest(picture=name):
                path = os.path.join(self.dir, name + (".tif" if name == "tiff" else ".png"))
                picture.save(path)
                if expected is None:  # the palette's own colours, as PIL maps them
                    expected = np.asarray(picture.convert("RGB"))
                got = self.read(path, expected.shape[:2])
                np.testing.assert_array_equal(got, expected.astype(np.int64) * 257)

    def test_every_frame_of_an_rgb24_movie_widens_exactly(self):
        movie = os.path.join(self.dir, "rgb24.mov")
        subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                        "testsrc2=s=48x32:r=25:d=0.2,format=rgb24", "-c:v", "png", "-pix_fmt", "rgb24", movie],
                       check=True, timeout=120)
        codes = subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-i", movie, "-f", "rawvideo", "-pix_fmt",
                                "rgb24", "-"], capture_output=True, check=True, timeout=120).stdout
        expected = np.frombuffer(codes, np.uint8).astype(np.int64) * 257
        self.assertEqual(expected.size, 5 * 48 * 32 * 3)
        self.assertEqual(expected.max(), 65535)
        got = self.read(movie, (5 * 32, 48))
        np.testing.assert_array_equal(got.reshape(-1), expected)

    def test_sixteen_bit_codes_stay(self):
        import cv2
        codes = (np.arange(32 * 32 * 3, dtype=np.int64) * 61).reshape(32, 32, 3) % 65536
        codes[0, 0] = (65535, 0, 65535)
        path = os.path.join(self.dir, "sixteen.png")
        cv2.imwrite(path, codes[..., ::-1].astype(np.uint16))  # OpenCV writes BGR
        np.testing.assert_array_equal(self.read(path, (32, 32)), codes)


if __name__ == "__main__":
    unittest.main()
