"""What reading a look document of the largest table costs beyond the table:
a 200^3 table (96,000,000 bytes decoded) in each codec, read by `vxai-x01
info`, its peak resident memory taken from the kernel's account of the child
(os.wait4) against the same program reading a 2^3 document. The reader may
hold the table and its compressed payload (the document keeps both), nothing
more: not the XML text beside them, nor the table twice."""
import base64
import os
import re
import shutil
import subprocess
import tempfile
import unittest

BIN = os.environ.get("VXAI_BIN_DIR", "")
X01 = os.path.join(BIN, "vxai-x01")
TABLE = 200 ** 3 * 12
MB = 1_000_000


class ReadMemory(unittest.TestCase):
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

    def test_reading_holds_the_table_and_its_payload_only(self):
        small = os.path.join(self.dir, "small.x01")
        self.peak("cube2x01", "identity3d:2", small)
        baseline = self.peak("info", small)
        beyond = {}
        for codec in ("lz4", "xz", "deflate"):
            path = os.path.join(self.dir, f"{codec}.x01")
            self.peak("cube2x01", "identity3d:200", path, "--codec", codec)
            beyond[codec] = self.peak("info", path) - baseline - TABLE
        # Read only now: a child forked from this process would start its peak
        # at this process's size.
        for codec, extra in beyond.items():
            with self.subTest(codec=codec):
                with open(os.path.join(self.dir, f"{codec}.x01")) as f:
                    text = re.search(r"<XL_LD>([^<]*)</XL_LD>", f.read()).group(1)
                payload = len(base64.b64decode(text))
                self.assertLessEqual(extra, 64 * MB, f"{codec}: {extra / MB:.1f} MB beyond the table")
                self.assertLessEqual(extra, payload + 8 * MB,
                                     f"{codec}: {extra / MB:.1f} MB beyond the table, payload {payload / MB:.1f} MB")

if __name__ == "__main__":
    unittest.main()
