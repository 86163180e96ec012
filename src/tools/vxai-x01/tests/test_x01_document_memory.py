"""What reading and writing a look document of the largest table costs beyond
the table: a 200^3 table (96,000,000 bytes decoded) in each codec, read by
`vxai-x01 info` and read and written again by `vxai-x01 rewrite`, the peak
resident memory taken from the kernel's account of the child (os.wait4)
against the same program on a 2^3 document. A document holds its table and
its compressed payload, nothing more: neither the XML text beside them nor
the table twice. The rewritten payload is decoded here (zlib, lzma) and
compared with NumPy's identity table.

The same account for writing and reading documents of a rough table (noise
of 1e-4 on every value, so that no codec packs it to much less than the
table): made by `cube2x01` in each codec from NumPy's .cube text and read by
`info`, each within 64 MB beyond the table, or, where the document's payload
alone is larger, within a few MB beyond table and payload (against the same
commands on a 2^3 table); the xz table written back as .cube text is NumPy's.

The same account for converting between a .cube file of that size and a
document: a table written as .cube text by NumPy (about 290 MB) turned into a
document in each codec by `cube2x01` and back into .cube text by `x012cube`,
against the same commands on a 2^3 table; neither the text nor a second copy
of the table may be held. The payloads are decoded here and the written .cube
text read back with NumPy, both against NumPy's own table."""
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

sys.path.insert(0, os.path.join(os.environ.get("VXAI_SOURCE_DIR", "."), "tests", "pysupport"))
from vxai_folders import sanitised  # noqa: E402

BIN = os.environ.get("VXAI_BIN_DIR", "")
X01 = os.path.join(BIN, "vxai-x01")
TIME = "/usr/bin/time"
N = 200
TABLE = N ** 3 * 12
MB = 1_000_000
# AddressSanitizer keeps freed blocks in quarantine and shadows every byte: a
# sanitised program's peak measures the sanitiser, so there only the contents
# are checked.
SANITISED = sanitised("address")


CODECS = ("lz4", "deflate", "xz")


def expected_table(n, rough=False):
    """A table that is not the identity: every channel bent its own way;
    rough, with noise of up to 1e-4 on every value."""
    ramp = np.arange(n, dtype=np.float64) / (n - 1)
    b, g, r = np.meshgrid(ramp, ramp, ramp, indexing="ij")
    table = np.stack([r ** 2, 0.25 + 0.5 * g, np.sqrt(b) * 0.9], axis=-1).reshape(-1)
    if rough:
        table += np.random.default_rng(11).uniform(-1e-4, 1e-4, table.size)
    return table


# Written by a child of its own: a child forked from this process after NumPy
# has held the table would start its peak at this process's size.
WRITE_CUBE = r"""
import sys
import numpy as np
sys.path.insert(0, sys.argv[3])
from test_x01_document_memory import expected_table
n = int(sys.argv[2])
with open(sys.argv[1], "w") as f:
    f.write(f"# made by NumPy\nLUT_3D_SIZE {n}\n")
    np.savetxt(f, expected_table(n, len(sys.argv) > 4).reshape(-1, 3), fmt="%.9f")
"""

# A document of a rough table made from a small one of this program's
# (template, output, size), in a child of its own as WRITE_CUBE; prints the
# document's and the payload's sizes.
WRITE_ROUGH_DOCUMENT = r"""
import base64, re, sys, zlib
import numpy as np
sys.path.insert(0, sys.argv[4])
from test_x01_document_memory import expected_table
n = int(sys.argv[3])
table = expected_table(n) + np.random.default_rng(7).uniform(-1e-4, 1e-4, n ** 3 * 3)
c = zlib.compressobj(1, zlib.DEFLATED, -15)
payload = c.compress(table.astype("<f4").tobytes()) + c.flush()
text = base64.encodebytes(payload).decode()
with open(sys.argv[1]) as f:
    doc = f.read()
doc = re.sub(r"<XL_S>\d+</XL_S>", f"<XL_S>{n}</XL_S>", doc)
doc = re.sub(r"<XL_LD>[^<]*</XL_LD>", lambda _: f"<XL_LD>{text}</XL_LD>", doc)
with open(sys.argv[2], "w") as f:
    f.write(doc)
print(len(doc), len(payload))
"""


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
            p.returncode = os.waitstatus_to_exitcode(status)
        with open(os.path.join(self.dir, "err.txt"), "rb") as err:
            self.assertEqual(p.returncode, 0, (args, err.read()))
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
                for what, extra in (("read", read), ("read and written", written)) if not SANITISED else ():
                    self.assertLessEqual(extra, 64 * MB, f"{codec} {what}: {extra / MB:.1f} MB beyond the table")
                    self.assertLessEqual(extra, payload + 8 * MB,
                                         f"{codec} {what}: {extra / MB:.1f} MB beyond the table, "
                                         f"payload {payload / MB:.1f} MB")
                again = payload_of(path + ".again")
                self.assertEqual(again, payload_of(path))
                if codec != "lz4":
                    table = lzma.decompress(again) if codec == "xz" else zlib.decompress(again, -15)
                    np.testing.assert_allclose(np.frombuffer(table, "<f4"), identity, rtol=0, atol=1e-7)


    def path(self, name):
        return os.path.join(self.dir, name)

    def own_peak(self, *args):
        """Peak RSS in bytes of one run of vxai-x01 started by /usr/bin/time:
        a child of this process would start its peak at this process's size
        (some 30 MB with NumPy), and hide that much of what it holds."""
        report = self.path("time.txt")
        with open(self.path("err.txt"), "wb") as err:
            r = subprocess.run([TIME, "-f", "%M", "-o", report, X01, *args], stdout=subprocess.DEVNULL,
                               stderr=err, env=self.env)
        with open(self.path("err.txt"), "rb") as err:
            self.assertEqual(r.returncode, 0, (args, err.read()))
        with open(report) as f:
            return int(f.read().split()[-1]) * 1024

    def test_conversions_hold_one_table_and_never_the_text(self):
        for n, name in ((2, "small.cube"), (N, "large.cube")):
            subprocess.run([sys.executable, "-c", WRITE_CUBE, self.path(name), str(n),
                            os.path.dirname(os.path.abspath(__file__))], check=True)
        base_in = self.peak("cube2x01", self.path("small.cube"), self.path("small.x01"))
        base_out = self.peak("x012cube", self.path("small.x01"), self.path("small.back.cube"))
        beyond = {}
        for codec in CODECS:
            doc = self.path(f"{codec}.x01")
            made = self.peak("cube2x01", self.path("large.cube"), doc, "--codec", codec) - base_in - TABLE
            back = self.peak("x012cube", doc, self.path(f"{codec}.cube"), "--title", "Bent") - base_out - TABLE
            beyond[codec] = (made, back)
        for codec, (made, back) in beyond.items() if not SANITISED else ():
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

    def test_rough_documents_are_written_and_read_beside_their_table_and_payload_only(self):
        for n, name, rough in ((2, "small.cube", ()), (N, "rough.cube", ("rough",))):
            subprocess.run([sys.executable, "-c", WRITE_CUBE, self.path(name), str(n),
                            os.path.dirname(os.path.abspath(__file__)), *rough], check=True)
        small = self.path("small.x01")
        base_write = self.own_peak("cube2x01", self.path("small.cube"), small)
        base = self.own_peak("info", small)
        beyond, written = {}, {}
        for codec in CODECS:
            doc = self.path(f"rough.{codec}.x01")
            written[codec] = self.own_peak("cube2x01", self.path("rough.cube"), doc, "--codec", codec) - base_write - TABLE
            beyond[codec] = self.own_peak("info", doc) - base - TABLE
        self.peak("x012cube", self.path("rough.xz.x01"), self.path("back.cube"))
        os.remove(self.path("rough.cube"))
        # Files are read here only now, as above.
        want = expected_table(N, rough=True)
        for codec, extra in beyond.items():
            with self.subTest(codec=codec):
                raw = payload_of(self.path(f"rough.{codec}.x01"))
                if codec != "lz4":
                    table = lzma.decompress(raw) if codec == "xz" else zlib.decompress(raw, -15)
                    np.testing.assert_allclose(np.frombuffer(table, "<f4"), want, rtol=0, atol=1e-7)
                if SANITISED:
                    continue
                # The document keeps its payload beside the table: of a payload
                # beyond 60 MB only that, and the reader's or the writer's few
                # MB (neither a compressed stream given up nor one copied whole).
                # The threaded xz encoder's own memory (up to 64 MB, that every
                # core may work) comes beside its stream.
                bound = max(64 * MB, len(raw) + 4 * MB)
                costs = (("read", extra),) + ((("written", written[codec]),) if codec != "xz" else ())
                for what, cost in costs:
                    self.assertLessEqual(cost, bound, f"{codec} {what}: {cost / MB:.1f} MB beyond the table, "
                                                      f"payload {len(raw) / MB:.1f} MB")
        with open(self.path("back.cube"), "rb") as f:
            text = f.read()
        values = np.fromstring(text[text.index(b"\n\n") + 2:].decode("ascii"), dtype=np.float64, sep=" ")
        del text
        np.testing.assert_allclose(values, want, rtol=0, atol=1e-7)

    def test_a_rough_payload_is_read_with_its_text_held_once(self):
        # A 200^3 table with noise of 1e-4 on every value, deflated by zlib:
        # its payload (about 70 MB) and text (about 100 MB) are nearly the
        # size of the table. Reading holds the text or the table beside the
        # payload, never a second copy of the text.
        small = self.path("template.x01")
        self.peak("cube2x01", "identity3d:2", small, "--codec", "deflate")
        path = self.path("rough.x01")
        sizes = subprocess.run([sys.executable, "-c", WRITE_ROUGH_DOCUMENT, small, path, str(N),
                                os.path.dirname(os.path.abspath(__file__))],
                               capture_output=True, text=True, check=True).stdout.split()
        text_size, payload_size = int(sizes[0]), int(sizes[1])
        out = subprocess.run([X01, "info", path], capture_output=True, text=True, env=self.env, check=True).stdout
        self.assertIn(f"codec deflate compressed {payload_size} bytes, {N ** 3} entries", out)
        if SANITISED:
            return
        # The whole peak, the program's own few megabytes in the allowance: a
        # small document's peak here would be this process's size at the fork.
        peak = self.peak("info", path)
        bound = max(text_size, TABLE) + payload_size + 16 * MB
        self.assertLessEqual(peak, bound, f"{peak / MB:.1f} MB for a text of {text_size / MB:.1f} MB and a "
                                          f"payload of {payload_size / MB:.1f} MB")

if __name__ == "__main__":
    unittest.main()
