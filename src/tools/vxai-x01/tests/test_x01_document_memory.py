"""What reading and writing a look document of the largest table costs beyond
the table: a 200^3 table (96,000,000 bytes decoded) in each codec, read by
`vxai-x01 info` and read and written again by `vxai-x01 rewrite`, the peak
resident memory taken from the kernel's account of the child (os.wait4)
against the same program on a 2^3 document. A document holds its table and
its compressed payload, nothing more: neither the XML text beside them nor
the table twice. The rewritten payload is decoded here (zlib, lzma) and
compared with NumPy's identity table."""
import base64
import lzma
import os
import re
import shutil
import subprocess
import tempfile
import unittest
import zlib

import numpy as np

BIN = os.environ.get("VXAI_BIN_DIR", "")
X01 = os.path.join(BIN, "vxai-x01")
N = 200
TABLE = N ** 3 * 12
MB = 1_000_000


def payload_of(path):
    with open(path) as f:
        return base64.b64decode(re.search(r"<XL_LD>([^<]*)</XL_LD>", f.read()).group(1))


class DocumentMemory(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="x01_memory_")
        cls.env = dict(os.environ, VXAI_SHARED_DIR=cls.dir, LC_ALL="C.UTF-8")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, ignore_errors=True)

    def peak(self, *args):
        """Peak RSS in bytes of one run of vxai-x01, which must succeed."""
        with open(os.path.join(self.dir, "err.txt"), "wb") as err:
            p = subprocess.Popen([X01, *args], stdout=subprocess.DEVNULL, stderr=err, env=self.env)
            _, status, usage = os.wait4(p.pid, 0)
        self.assertEqual(os.waitstatus_to_exitcode(status), 0, args)
        return usage.ru_maxrss * 1024

    def test_reading_and_writing_hold_the_table_and_its_payload_only(self):
        small = os.path.join(self.dir, "small.x01")
        self.peak("cube2x01", "identity3d:2", small)
        base_read = self.peak("info", small)
        base_write = self.peak("rewrite", small, small + ".again")
        beyond = {}
        for codec in ("lz4", "xz", "deflate"):
            path = os.path.join(self.dir, f"{codec}.x01")
            self.peak("cube2x01", f"identity3d:{N}", path, "--codec", codec)
            beyond[codec] = (self.peak("info", path) - base_read - TABLE,
                             self.peak("rewrite", path, path + ".again") - base_write - TABLE)
        # Files are read here only now: a child forked from this process would
        # start its peak at this process's size.
        ramp = np.arange(N, dtype=np.float32) / np.float32(N - 1)
        b, g, r = np.meshgrid(ramp, ramp, ramp, indexing="ij")
        identity = np.stack([r, g, b], axis=-1).astype("<f4").reshape(-1)
        for codec, (read, written) in beyond.items():
            with self.subTest(codec=codec):
                path = os.path.join(self.dir, f"{codec}.x01")
                payload = len(payload_of(path))
                for what, extra in (("read", read), ("read and written", written)):
                    self.assertLessEqual(extra, 64 * MB, f"{codec} {what}: {extra / MB:.1f} MB beyond the table")
                    self.assertLessEqual(extra, payload + 8 * MB,
                                         f"{codec} {what}: {extra / MB:.1f} MB beyond the table, "
                                         f"payload {payload / MB:.1f} MB")
                again = payload_of(path + ".again")
                self.assertEqual(again, payload_of(path))
                if codec != "lz4":
                    table = lzma.decompress(again) if codec == "xz" else zlib.decompress(again, -15)
                    np.testing.assert_allclose(np.frombuffer(table, "<f4"), identity, rtol=0, atol=1e-7)


if __name__ == "__main__":
    unittest.main()
