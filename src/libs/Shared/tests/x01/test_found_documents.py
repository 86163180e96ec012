"""Look documents and .cube files found by fuzzing (src/libs/Shared/tests/fixtures),
through vxai-x01, checked by Python alone.

- A 2-point .cube on DOMAIN 0 0 0 .. 1 2 3 (one corner changed) becomes a
  document whose raw deflate payload (Python's zlib) is a small table on 0..1
  that holds, at its grid points, the file's own tetrahedral interpolation
  (numpy, written here from the .cube format); its old-form twin reads to the
  same table.
- An old-form document whose LZ4 payload expands to 100 MB of .cube text is
  read without its LUT, with a message naming the table it claims.
- Payloads holding NaN or +inf give no table and no .cube; one holding 1e30
  gives a .cube whose numbers Python reads as finite and within -1e6..1e6,
  and which vxai-x01 reads back.
- An old-form document of 256 kB (made here with python-lz4) whose text is a
  200^3 table, nearly all "0 0 0" lines with other numbers, comments and
  signed forms spread through it, is written again with each entry where the
  text puts it; a bad number near the end of such a text is named with its
  line number.
"""

import base64
import os
import re
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ET
import zlib

import lz4.block
import numpy as np

from vxai_cube import on_domain, read_cube

BIN = os.environ.get("VXAI_BIN_DIR", ".")
TOOL = os.path.join(BIN, "vxai-x01")
FIXTURES = os.path.join(os.environ.get("VXAI_SOURCE_DIR", "."), "src", "libs", "Shared", "tests", "fixtures")


def run(*args):
    return subprocess.run([TOOL, *args], capture_output=True, text=True, timeout=120)


def fixture(name):
    return os.path.join(FIXTURES, name)


def tetrahedral(size, lo, hi, table, x):
    """The .cube table applied to the input x (3 values) as the file means it."""
    return on_domain(table.reshape(size, size, size, 3), lo, hi, np.asarray(x, dtype=np.float64)[None])[0]


def look_table(doc_path):
    """(size, entries) of the XLK3 payload of a document written with raw deflate."""
    lut = ET.parse(doc_path).getroot().find("XLK3")
    assert lut is not None, doc_path
    assert lut.find("XL_C").text == "4"
    size = int(lut.find("XL_S").text)
    raw = zlib.decompress(base64.b64decode(lut.find("XL_LD").text), -15)
    return size, np.frombuffer(raw, dtype="<f4").reshape(-1, 3)


def scrambled(data):
    """The byte scrambling of old-form payloads: each byte xor 0xA7, rotated left by 3."""
    table = bytes(((b ^ 0xA7) << 3 | (b ^ 0xA7) >> 5) & 0xFF for b in range(256))
    return data.translate(table)


def legacy_document(template, cube_text):
    """`template` (a document without LUT) with an XLK2 element holding `cube_text`."""
    with open(template) as f:
        doc = f.read()
    packed = lz4.block.compress(scrambled(cube_text.encode()), store_size=True, mode="high_compression",
                                compression=12)
    element = "<XLK2>%s</XLK2>\n" % base64.b64encode(packed).decode()
    at = doc.rindex("</x01Doc>")
    return doc[:at] + element + doc[at:]


# Lines placed through the text of the large table, by entry: plain numbers,
# a sign and an exponent (read by the general reader), tabs and CRLF.
SPREAD_LINES = {
    0: "0.25 0.5 0.75",
    1: "+1 -0.125 1e-3",
    999_999: "0.1\t0.2\t0.3\r",
    2_500_000: "-0.5 2 3.25",
    4_000_001: "1.5E+2 -7 0.0009765625",
    6_123_457: "+.5 +0.25 -.75",
    7_999_999: "1 1 1",
}


def large_table_text(n, spread, bad_entry=None):
    """LUT_3D_SIZE n and n^3 lines, "0 0 0" but for `spread`, with comment
    lines before some of them; line `bad_entry` (when given) reads "0 0 zz"."""
    parts, at = ["# a large old look\nLUT_3D_SIZE %d\n" % n], 0
    lines = dict(spread)
    if bad_entry is not None:
        lines[bad_entry] = "0 0 zz"
    for entry in sorted(lines):
        parts.append("0 0 0\n" * (entry - at))
        parts.append("# entry %d\n%s\n" % (entry, lines[entry]))
        at = entry + 1
    parts.append("0 0 0\n" * (n ** 3 - at))
    return "".join(parts)


class FoundDocuments(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="found-")

    def test_small_table_on_another_domain_is_stored_small_and_exact_at_its_grid(self):
        cube = fixture("H3_cube_corner_aniso_domain.cube")
        size, lo, hi, table = read_cube(cube)
        out = os.path.join(self.tmp, "h3.x01")
        r = run("cube2x01", cube, out)
        self.assertEqual(r.returncode, 0, r.stderr)
        n, entries = look_table(out)
        self.assertEqual(entries.shape, (n ** 3, 3))
        self.assertLessEqual(n, 17, "one cell of the file on 0..1 warrants a few points, not 129")
        for i, got in enumerate(entries):
            x = np.array([i % n, i // n % n, i // (n * n)]) / (n - 1)
            np.testing.assert_allclose(got, tetrahedral(size, lo, hi, table, x), atol=1e-6, err_msg=str(i))
        # The old-form twin reads to the same table, written out as .cube.
        back = os.path.join(self.tmp, "h3-legacy.cube")
        r = run("x012cube", fixture("H3_legacy_corner_aniso_domain.x01"), back)
        self.assertEqual(r.returncode, 0, r.stderr)
        m, _, _, legacy = read_cube(back)
        self.assertEqual(m, n)
        np.testing.assert_allclose(legacy, entries, atol=1e-6)

    def test_legacy_text_larger_than_its_table_allows_is_refused(self):
        r = run("info", fixture("H2_legacy_lz4_payload_100MB_text.x01"))
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("lookLUT: none", r.stdout)
        self.assertIn("legacy LUT payload refused: a 3D table of size 256 is larger than a look document holds",
                      r.stderr)

    def test_large_legacy_table_is_read_entry_for_entry(self):
        n = 200
        template = os.path.join(self.tmp, "none.x01")
        self.assertEqual(run("cube2x01", "none", template).returncode, 0)
        old = os.path.join(self.tmp, "large-old.x01")
        with open(old, "w") as f:
            f.write(legacy_document(template, large_table_text(n, SPREAD_LINES)))
        self.assertLess(os.path.getsize(old), 1 << 20)
        new = os.path.join(self.tmp, "large-new.x01")
        r = run("rewrite", old, new)
        self.assertEqual(r.returncode, 0, r.stderr)
        size, entries = look_table(new)
        self.assertEqual(size, n)
        expected = np.zeros((n ** 3, 3), dtype=np.float32)
        for entry, line in SPREAD_LINES.items():
            expected[entry] = [float(w) for w in line.split()]
        np.testing.assert_array_equal(entries, expected)

    def test_bad_number_deep_in_a_large_legacy_table_is_named_by_its_line(self):
        n = 200
        template = os.path.join(self.tmp, "none.x01")
        self.assertEqual(run("cube2x01", "none", template).returncode, 0)
        # Each spread line and the bad one follow a comment line, after the two header lines.
        for bad in (3, 5_000_000, n ** 3 - 2):
            with self.subTest(bad=bad):
                old = os.path.join(self.tmp, "bad.x01")
                with open(old, "w") as f:
                    f.write(legacy_document(template, large_table_text(n, SPREAD_LINES, bad)))
                before = sum(1 for e in SPREAD_LINES if e < bad)
                line = 2 + bad + before + 2
                r = run("info", old)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertIn("lookLUT: none", r.stdout)
                self.assertIn("XLK2: legacy LUT payload is no .cube text: line %d: 'zz' is not a number" % line,
                              r.stderr)

    def test_non_finite_values_give_no_table_and_huge_ones_a_readable_cube(self):
        for name in ("N2_look_payload_nan.x01", "N2_look_payload_inf.x01"):
            with self.subTest(name):
                out = os.path.join(self.tmp, name + ".cube")
                r = run("x012cube", fixture(name), out)
                self.assertEqual(r.returncode, 1)
                self.assertIn("which is no colour value; LUT not read", r.stderr)
                self.assertFalse(os.path.exists(out))
        out = os.path.join(self.tmp, "big.cube")
        r = run("x012cube", fixture("N2_look_payload_big.x01"), out)
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(out) as f:
            numbers = [float(w) for w in re.findall(r"-?\d+\.\d+", f.read())]
        self.assertTrue(numbers)
        self.assertTrue(all(np.isfinite(numbers)))
        self.assertEqual(max(abs(v) for v in numbers), 1e6)
        r = run("cube2x01", out, os.path.join(self.tmp, "big.x01"))
        self.assertEqual(r.returncode, 0, r.stderr)


if __name__ == "__main__":
    unittest.main()
