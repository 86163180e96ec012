"""What converting between a .cube file of the largest table and a look
document costs beyond the table: a 200^3 table (96,000,000 bytes as float
RGB) written as .cube text by NumPy (about 290 MB), turned into a document in
each codec by `vxai-x01 cube2x01` and back into .cube text by `vxai-x01
x012cube`. The peak resident memory is the kernel's account of each child
(os.wait4), against the same command on a 2^3 table; neither the text nor a
second copy of the table may be held. The documents' payloads are decoded here
(zlib, lzma) and the written .cube text is read back with NumPy, both against
NumPy's own table."""
import base64
import lzma
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import zlib

import numpy as np

BIN = os.environ.get("VXAI_BIN_DIR", "")
X01 = os.path.join(BIN, "vxai-x01")
N = 200
TABLE = N ** 3 * 12
MB = 1_000_000
CODECS = ("lz4", "deflate", "xz")

# Written by a child of its own: a child forked from this process after NumPy
# has held the table would start its peak at this process's size.
WRITE_CUBE = r"""
import sys
import numpy as np
n = int(sys.argv[2])
ramp = np.arange(n, dtype=np.float64) / (n - 1)
b, g, r = np.meshgrid(ramp, ramp, ramp, indexing="ij")
# A table that is not the identity: every channel bent its own way.
table = np.stack([r ** 2, 0.25 + 0.5 * g, np.sqrt(b) * 0.9], axis=-1).reshape(-1, 3)
with open(sys.argv[1], "w") as f:
    f.write(f"# made by NumPy\nLUT_3D_SIZE {n}\n")
    np.savetxt(f, table, fmt="%.9f")
"""


def expected_table(n):
    ramp = np.arange(n, dtype=np.float64) / (n - 1)
    b, g, r = np.meshgrid(ramp, ramp, ramp, indexing="ij")
    return np.stack([r ** 2, 0.25 + 0.5 * g, np.sqrt(b) * 0.9], axis=-1).reshape(-1)


def payload_of(path):
    with open(path) as f:
        return base64.b64decode(re.search(r"<XL_LD>([^<]*)</XL_LD>", f.read()).group(1))


class CubeConversionMemory(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="cube_memory_")
        cls.env = dict(os.environ, VXAI_SHARED_DIR=cls.dir, LC_ALL="C.UTF-8")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.dir, name)

    def peak(self, *args):
        """Peak RSS in bytes of one run of vxai-x01, which must succeed."""
        with open(self.path("err.txt"), "wb") as err:
            p = subprocess.Popen([X01, *args], stdout=subprocess.DEVNULL, stderr=err, env=self.env)
            _, status, usage = os.wait4(p.pid, 0)
            p.returncode = os.waitstatus_to_exitcode(status)
        with open(self.path("err.txt"), "rb") as err:
            self.assertEqual(os.waitstatus_to_exitcode(status), 0, (args, err.read()))
        return usage.ru_maxrss * 1024

    def test_conversions_hold_one_table_and_never_the_text(self):
        for n, name in ((2, "small.cube"), (N, "large.cube")):
            subprocess.run([sys.executable, "-c", WRITE_CUBE, self.path(name), str(n)], check=True)
        base_in = self.peak("cube2x01", self.path("small.cube"), self.path("small.x01"))
        base_out = self.peak("x012cube", self.path("small.x01"), self.path("small.back.cube"))
        beyond = {}
        for codec in CODECS:
            doc = self.path(f"{codec}.x01")
            made = self.peak("cube2x01", self.path("large.cube"), doc, "--codec", codec) - base_in - TABLE
            back = self.peak("x012cube", doc, self.path(f"{codec}.cube"), "--title", "Bent") - base_out - TABLE
            beyond[codec] = (made, back)
        for codec, (made, back) in beyond.items():
            with self.subTest(codec=codec):
                self.assertLessEqual(made, 64 * MB, f"cube2x01 {codec}: {made / MB:.1f} MB beyond the table")
                self.assertLessEqual(back, 64 * MB, f"x012cube {codec}: {back / MB:.1f} MB beyond the table")

        # The documents hold the file's values: the nearest floats to its
        # nine-decimal text, within float rounding of NumPy's table.
        want = expected_table(N)
        decoded = {}
        for codec in ("deflate", "xz"):
            with self.subTest(codec=codec, what="payload"):
                raw = payload_of(self.path(f"{codec}.x01"))
                table = lzma.decompress(raw) if codec == "xz" else zlib.decompress(raw, -15)
                decoded[codec] = np.frombuffer(table, "<f4").astype(np.float64)
                np.testing.assert_allclose(decoded[codec], want, rtol=0, atol=1e-7)
        # Every codec gives the same .cube text; its values are the table's
        # floats at ten decimals.
        with open(self.path("deflate.cube"), "rb") as f:
            text = f.read()
        for codec in ("lz4", "xz"):
            with open(self.path(f"{codec}.cube"), "rb") as f:
                self.assertEqual(f.read(), text, codec)
        head = b'TITLE "Bent"\nLUT_3D_SIZE 200\n\n'
        self.assertTrue(text.startswith(head), text[:80])
        body = text[len(head):]
        self.assertEqual(body.count(b"\n"), N ** 3)
        lines = body[:4096].split(b"\n")
        self.assertTrue(all(re.fullmatch(rb"-?\d+\.\d{10}", v) for v in lines[1].split(b" ")), lines[1])
        values = np.fromstring(body.decode("ascii"), dtype=np.float64, sep=" ")
        del body, text
        self.assertEqual(values.size, want.size)
        np.testing.assert_allclose(values, want, rtol=0, atol=1e-7)
        # Ten decimals hold each of the document's floats to half a unit of the tenth.
        self.assertLessEqual(np.max(np.abs(values - decoded["deflate"])), 5e-11 + 1e-16)


if __name__ == "__main__":
    unittest.main()
