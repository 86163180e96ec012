"""Look documents written by vxai-x01, read by independent tools.

- Python's ElementTree sees the root's children in the order of the format's table.
- `xmllint --noout` accepts every written document, also with awkward names.
- The XL_LD payload decodes with Python's zlib (raw deflate), lzma (xz) and
  lz4.block (the "bv41" frame of LZ4 blocks) to the float32 triples of the
  table, red index fastest.
- Reading and writing a document again gives the same bytes.
"""

import base64
import lzma
import os
import shutil
import struct
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ET
import zlib

import lz4.block
import numpy as np

BIN = os.environ.get("VXAI_BIN_DIR", ".")
TOOL = os.path.join(BIN, "vxai-x01")

# Element order of a document, as the format fixes it (optional ones included).
ORDER = """MWCM NAME UID HOST ARW NOTE INTENT TAGS CATS PRPR_F PRPR_M CRNCH_F CRNCH MOD_F
OFF_R OFF_G OFF_B OFF_C OFF_M OFF_Y LIFT_MASTER LIFT_R LIFT_G LIFT_B LIFT_C LIFT_M LIFT_Y
GAMMA_MASTER GAMMA_R GAMMA_G GAMMA_B GAMMA_C GAMMA_M GAMMA_Y GAIN_MASTER GAIN_R GAIN_G GAIN_B
GAIN_C GAIN_M GAIN_Y OFF_RGB_F OFF_RGB CONTRAST_F CONTRAST PIVOT PIVOT_F TMP_F TMP PP_F PP SUB_F
SUB_C SUB_M SUB_Y SAT_F SAT N_F N_G_N N_G_M P_C_F P_C_N P_C_M P_G_F P_G_N P_G_M PPR_F PPR_N PPR_M
GLBL_F GLBL XAK2 XLK3 XPLK3 FAV LOCKED IMPORTED LIB CM_BLEND PROJ PROJ_N VISTOALL XREF""".split()
OPTIONAL = {"HOST", "N_G_N", "P_C_N", "P_G_N", "PPR_N", "XAK2", "XLK3", "XPLK3", "FAV", "LOCKED",
            "IMPORTED", "LIB", "CM_BLEND", "PROJ", "PROJ_N", "VISTOALL", "XREF"}


def run(*args):
    return subprocess.run([TOOL, *args], capture_output=True, timeout=120)


def lz4_frame_decode(data):
    """The "bv41"/"bv4-" block frame; compressed blocks refer back into earlier output."""
    out, pos = bytearray(), 0
    while True:
        magic = data[pos:pos + 4]
        if magic == b"bv4$":
            return bytes(out)
        if magic == b"bv41":
            decoded, encoded = struct.unpack_from("<II", data, pos + 4)
            block = data[pos + 12:pos + 12 + encoded]
            out += lz4.block.decompress(block, uncompressed_size=decoded, dict=bytes(out[-65536:]))
            pos += 12 + encoded
        elif magic == b"bv4-":
            (size,) = struct.unpack_from("<I", data, pos + 4)
            out += data[pos + 8:pos + 8 + size]
            pos += 8 + size
        else:
            raise ValueError("bad LZ4 frame magic %r" % magic)


DECODERS = {
    "1": lz4_frame_decode,
    "3": lzma.decompress,
    "4": lambda b: zlib.decompressobj(-15).decompress(b),
}


class X01Documents(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="vxai_x01_")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.dir, name)

    def cube_with_index_colours(self, n, name="idx.cube"):
        """Entry (r, g, b) holds (r, g, b) / (n - 1) warped per channel, so
        that both the order and the values can be checked."""
        rows = []
        for b in range(n):
            for g in range(n):
                for r in range(n):
                    rows.append((r / (n - 1), (g / (n - 1)) ** 2, 1.0 - b / (n - 1)))
        with open(self.path(name), "w") as f:
            f.write("LUT_3D_SIZE %d\n" % n)
            for row in rows:
                f.write("%.9g %.9g %.9g\n" % row)
        return self.path(name), np.array(rows, dtype=np.float32)

    def test_payload_decodes_with_python_codecs(self):
        # Size 33 makes the LZ4 frame span several dependent 64 KiB blocks.
        for n in (5, 33):
            cube, expected = self.cube_with_index_colours(n)
            for codec, code in (("lz4", "1"), ("xz", "3"), ("deflate", "4")):
                with self.subTest(n=n, codec=codec):
                    out = self.path("look_%d_%s.x01" % (n, codec))
                    r = run("cube2x01", cube, out, "--codec", codec, "--name", "Index")
                    self.assertEqual(r.returncode, 0, r.stderr)
                    lut = ET.parse(out).getroot().find("XLK3")
                    self.assertEqual([c.tag for c in lut], ["XL_ND", "XL_S", "XL_C", "XL_LD"])
                    self.assertEqual(lut.find("XL_ND").text, "3")
                    self.assertEqual(lut.find("XL_S").text, str(n))
                    self.assertEqual(lut.find("XL_C").text, code)
                    text = lut.find("XL_LD").text
                    self.assertTrue(all(len(line) <= 76 for line in text.split("\n")))
                    raw = DECODERS[code](base64.b64decode(text))
                    self.assertEqual(len(raw), 12 * n ** 3)
                    triples = np.frombuffer(raw, "<f4").reshape(-1, 3)
                    np.testing.assert_array_equal(triples, expected)
                    # Red fastest: entry r + n*(g + n*b).
                    r_, g_, b_ = 1, 2, 3
                    np.testing.assert_allclose(triples[r_ + n * (g_ + n * b_)],
                                               [r_ / (n - 1), (g_ / (n - 1)) ** 2, 1 - b_ / (n - 1)], rtol=1e-6)

    def test_one_dimensional_payload(self):
        with open(self.path("ramp.cube"), "w") as f:
            f.write("LUT_1D_SIZE 1024\n")
            for i in range(1024):
                v = i / 1023
                f.write("%.9g %.9g %.9g\n" % (v, v * v, 1 - v))
        out = self.path("ramp.x01")
        self.assertEqual(run("cube2x01", self.path("ramp.cube"), out, "--preprocess").returncode, 0)
        root = ET.parse(out).getroot()
        self.assertIsNone(root.find("XLK3"))
        lut = root.find("XPLK3")
        self.assertEqual((lut.find("XL_ND").text, lut.find("XL_S").text), ("1", "1024"))
        raw = DECODERS[lut.find("XL_C").text](base64.b64decode(lut.find("XL_LD").text))
        self.assertEqual(len(raw), 12288)
        triples = np.frombuffer(raw, "<f4").reshape(-1, 3)
        self.assertEqual(triples[1023].tolist(), [1.0, 1.0, 0.0])

    def test_element_order_and_well_formedness(self):
        cube, _ = self.cube_with_index_colours(3)
        names = [
            ("plain", "Warm"),
            ("markup", 'A & B <x> "q"'),
            ("controls and bad UTF-8", b"bell\x07 \xff\xfe caf\xc3\xa9"),
        ]
        for label, name in names:
            with self.subTest(label):
                out = self.path("order_%d.x01" % len(label))
                r = run("cube2x01", cube, out, "--name", name, "--tags", "b,a", "--lib", "Showlooks",
                        "--intent", "2")
                self.assertEqual(r.returncode, 0, r.stderr)
                lint = subprocess.run(["xmllint", "--noout", out], capture_output=True, text=True, timeout=60)
                self.assertEqual(lint.returncode, 0, lint.stderr)
                root = ET.parse(out).getroot()
                self.assertEqual(root.tag, "x01Doc")
                tags = [c.tag for c in root]
                present = [t for t in ORDER if t not in OPTIONAL or t in ("XLK3", "LIB")]
                self.assertEqual(tags, present)
                self.assertEqual(root.find("TAGS").text, "a,b")
                self.assertEqual(root.find("INTENT").text, "2")
                with open(out, "rb") as f:
                    data = f.read()
                self.assertTrue(data.startswith(b'<?xml version="1.0" encoding="UTF-8"?>\n<x01Doc>\n    <MWCM>'))
                self.assertTrue(data.endswith(b"    </XLK3>\n    <LIB>Showlooks</LIB>\n</x01Doc>\n"))

    def test_rewrite_is_byte_identical_and_info_reads(self):
        cube, _ = self.cube_with_index_colours(4)
        first, second = self.path("a.x01"), self.path("b.x01")
        self.assertEqual(run("cube2x01", cube, first, "--codec", "lz4", "--name", "Round",
                             "--categories", "Film,Day", "--note", "two\nlines").returncode, 0)
        r = run("rewrite", first, second)
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(first, "rb") as a, open(second, "rb") as b:
            self.assertEqual(a.read(), b.read())
        info = run("info", first)
        self.assertEqual(info.returncode, 0, info.stderr)
        text = info.stdout.decode()
        self.assertIn("name: Round\n", text)
        self.assertIn("categories: Day,Film\n", text)
        self.assertIn("lookLUT: 3D size 4 codec lz4", text)
        # Every stored document also survives an independent XML round trip.
        tree = ET.parse(first)
        self.assertEqual(tree.getroot().find("NOTE").text, "two\nlines")

    def test_generated_identity_and_empty_documents(self):
        out = self.path("id.x01")
        r = run("cube2x01", "identity3d:3", out, "--codec", "xz", "--uid", "11111111-2222-4333-8444-555555555555")
        self.assertEqual(r.returncode, 0, r.stderr)
        root = ET.parse(out).getroot()
        self.assertEqual(root.find("UID").text, "11111111-2222-4333-8444-555555555555")
        self.assertEqual(root.find("NAME").text, "Identity 3D 3")
        lut = root.find("XLK3")
        triples = np.frombuffer(lzma.decompress(base64.b64decode(lut.find("XL_LD").text)), "<f4").reshape(-1, 3)
        g = np.array([0.0, 0.5, 1.0], dtype=np.float32)
        b, gg, r_ = np.meshgrid(g, g, g, indexing="ij")
        np.testing.assert_array_equal(triples, np.stack([r_, gg, b], -1).reshape(-1, 3))
        empty = self.path("none.x01")
        self.assertEqual(run("cube2x01", "none", empty, "--name", "Empty").returncode, 0)
        root = ET.parse(empty).getroot()
        self.assertIsNone(root.find("XLK3"))
        self.assertEqual(root.find("NAME").text, "Empty")
        self.assertEqual(run("cube2x01", "identity3d:1", self.path("x.x01")).returncode, 2)
        self.assertEqual(run("cube2x01", "identity3d:250", self.path("big.x01")).returncode, 1)

    def test_long_payload_texts_read_in_every_layout(self):
        # A reader takes a long payload text from the file apart from the rest
        # of the XML: every layout of the same XML must give the same table
        # (checked against the .cube's values), and a cut or broken one the
        # XML reader's own error.
        cube, expected = self.cube_with_index_colours(33)
        for codec in ("lz4", "xz", "deflate"):
            doc = self.path("long_%s.x01" % codec)
            self.assertEqual(run("cube2x01", cube, doc, "--codec", codec).returncode, 0)
            with open(doc, "rb") as f:
                data = f.read()
            start = data.index(b"<XL_LD>") + len(b"<XL_LD>")
            end = data.index(b"</XL_LD>")
            text = data[start:end]
            self.assertGreater(len(text), 4096)  # texts of 4 kB and more are left in the file
            mid = start + text.index(b"\n", len(text) // 2) + 1
            layouts = {
                "as written": data,
                "CR LF line ends": data.replace(b"\n", b"\r\n"),
                "a comment inside the text": data[:mid] + b"<!-- x -->" + data[mid:],
                "a character reference in the text": data[:mid] + b"&#%d;" % data[mid] + data[mid + 1:],
                "a second payload in a comment": data.replace(
                    b"<NAME>", b"<!-- <XL_LD>" + text + b"</XL_LD> --><NAME>"),
                "a payload in a note's CDATA": data.replace(
                    b"<NOTE></NOTE>", b"<NOTE><![CDATA[<XL_LD>" + text + b"</XL_LD>]]></NOTE>"),
                "the reader's own mark in a note": data.replace(
                    b"<NOTE></NOTE>", b'<NOTE>vxai-left-text="0"</NOTE>'),
            }
            for label, variant in layouts.items():
                with self.subTest(codec=codec, layout=label):
                    path = self.path("variant.x01")
                    with open(path, "wb") as f:
                        f.write(variant)
                    back = self.path("variant.cube")
                    r = run("x012cube", path, back)
                    self.assertEqual(r.returncode, 0, r.stderr)
                    values = np.loadtxt(back, skiprows=2, dtype=np.float64)
                    np.testing.assert_allclose(values, expected, rtol=0, atol=1e-7)
                    if "note" in label:
                        note = ET.parse(path).getroot().find("NOTE").text
                        self.assertIn(note, run("info", path).stdout.decode())
            for label, variant, error in (
                ("cut inside the text", data[:mid], b"XML_ERROR"),
                ("cut after the text", data[:end + 3], b"XML_ERROR"),
                ("an unclosed LUT element", data.replace(b"</XLK3>", b""), b"XML_ERROR"),
            ):
                with self.subTest(codec=codec, layout=label):
                    path = self.path("broken.x01")
                    with open(path, "wb") as f:
                        f.write(variant)
                    r = run("info", path)
                    self.assertEqual(r.returncode, 1, r.stdout)
                    self.assertIn(error, r.stderr)

    def test_tool_failures(self):
        bad = self.path("bad.x01")
        with open(bad, "w") as f:
            f.write("<x01Doc><INTENT>9</INTENT></x01Doc>")
        r = run("info", bad)
        self.assertEqual(r.returncode, 1)
        self.assertIn(b"XML_ERROR_PARSING_ELEMENT", r.stderr)
        self.assertEqual(run("info").returncode, 2)
        cube, _ = self.cube_with_index_colours(2)
        r = run("cube2x01", cube, self.path("missing/dir/x.x01"))
        self.assertEqual(r.returncode, 1)
        self.assertIn(b"Failed to open file", r.stderr)


class LegacyFixtureTest(unittest.TestCase):
    """Old documents (XLK2/XPLK2 payloads, P_F) written by `vxai-x01 legacy`."""

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="vxai_legacy_")

    def tearDown(self):
        shutil.rmtree(self.tmp)

    def path(self, name):
        return os.path.join(self.tmp, name)

    def test_rewrite_stores_the_current_form(self):
        n = 4
        values = [((r / 3) ** 2, 0.5 * g / 3 + 0.1, 1 - b / 3) for b in range(n) for g in range(n) for r in range(n)]
        with open(self.path("look.cube"), "w") as f:
            f.write("TITLE \"old\"\nLUT_3D_SIZE 4\n")
            f.writelines("%.6f %.6f %.6f\n" % v for v in values)
        with open(self.path("pre.cube"), "w") as f:
            f.write("LUT_1D_SIZE 2\n0 0 0\n1 1 1\n")
        made = run("legacy", self.path("look.cube"), self.path("pre.cube"), self.path("old.x01"), "--p-f")
        self.assertEqual(made.returncode, 0, made.stderr)
        old = ET.parse(self.path("old.x01")).getroot()
        self.assertIsNotNone(old.find("P_F"))
        self.assertIsNone(old.find("P_C_F"))
        # The payload is python-lz4's block with its size, over scrambled text.
        packed = lz4.block.decompress(base64.b64decode(old.find("XLK2").text))
        with open(self.path("look.cube"), "rb") as f:
            cube_bytes = f.read()
        self.assertEqual(len(packed), len(cube_bytes))
        self.assertNotEqual(packed, cube_bytes)

        info = run("info", self.path("old.x01"))
        self.assertEqual(info.returncode, 0, info.stderr)
        self.assertIn("needsToBeUpdated: 1", info.stdout.decode())
        self.assertIn("old LUT path detected", info.stderr.decode())

        rewritten = run("rewrite", self.path("old.x01"), self.path("new.x01"))
        self.assertEqual(rewritten.returncode, 0, rewritten.stderr)
        lint = subprocess.run(["xmllint", "--noout", self.path("new.x01")], capture_output=True)
        self.assertEqual(lint.returncode, 0, lint.stderr)
        new = ET.parse(self.path("new.x01")).getroot()
        tags = [c.tag for c in new]
        for gone in ("XLK2", "XPLK2", "P_F"):
            self.assertNotIn(gone, tags)
        self.assertEqual(new.find("P_C_F").text, "1")
        lut = new.find("XLK3")
        self.assertEqual([lut.find(t).text for t in ("XL_ND", "XL_S", "XL_C")], ["3", "4", "4"])
        raw = zlib.decompress(base64.b64decode(lut.find("XL_LD").text), -15)
        got = np.frombuffer(raw, dtype="<f4").reshape(-1, 3)
        written = [[float("%.6f" % x) for x in v] for v in values]  # what the file says
        np.testing.assert_array_equal(got, np.array(written, dtype=np.float32))
        self.assertEqual(new.find("XPLK3").find("XL_ND").text, "1")
        info = run("info", self.path("new.x01"))
        self.assertIn("needsToBeUpdated: 0", info.stdout.decode())


if __name__ == "__main__":
    unittest.main()
