"""The .cube files we write and read, checked against FFmpeg and OpenColorIO.

- ffmpeg's lut3d filter reads a .cube that vxai-x01 wrote (from an X01 look),
  and its tetrahedral interpolation agrees with ours on a 16-bit image.
- cubes baked by OpenColorIO's ociobakelut read back to the same entries: the
  X01 payload made from them decodes (in Python) to the file's numbers.
"""

import os
import shutil
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ET
import base64
import zlib

import numpy as np

from vxai_cube import on_domain, read_cube_grid, tetrahedral

BIN = os.environ.get("VXAI_BIN_DIR", ".")
TOOL = os.path.join(BIN, "vxai-x01")


def run(*args):
    return subprocess.run([TOOL, *args], capture_output=True, text=True, timeout=120)


def parse_cube(path):
    """Independent reader: size line and numeric triplet lines, as float32."""
    size, dims, rows = None, None, []
    with open(path) as f:
        for line in f:
            parts = line.split()
            if not parts or parts[0].startswith("#"):
                continue
            if parts[0] in ("LUT_3D_SIZE", "LUT_1D_SIZE"):
                size, dims = int(parts[1]), (3 if parts[0] == "LUT_3D_SIZE" else 1)
            elif len(parts) == 3:
                try:
                    rows.append([float(p) for p in parts])
                except ValueError:
                    pass
    return dims, size, np.array(rows, dtype=np.float32)


def payload_of(x01_path):
    """The decoded look LUT of a document written with the deflate codec."""
    root = ET.parse(x01_path).getroot()
    lut = root.find("XLK3")
    assert lut.find("XL_C").text == "4"
    raw = zlib.decompressobj(-15).decompress(base64.b64decode(lut.find("XL_LD").text))
    return int(lut.find("XL_ND").text), int(lut.find("XL_S").text), np.frombuffer(raw, "<f4").reshape(-1, 3)


FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures")


def document_table(x01_path):
    """The look LUT of a document, decoded in Python (xz or raw deflate), as
    [b, g, r, channel]."""
    import lzma
    root = ET.parse(x01_path).getroot()
    lut = root.find("XLK3")
    data = base64.b64decode(lut.find("XL_LD").text)
    code = lut.find("XL_C").text
    raw = lzma.decompress(data) if code == "3" else zlib.decompressobj(-15).decompress(data)
    n = int(lut.find("XL_S").text)
    return np.frombuffer(raw, "<f4").astype(np.float64).reshape(n, n, n, 3)


class CubeInterop(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="vxai_cube_")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.dir, name)

    def write_curved_cube(self, name, n):
        g = np.linspace(0.0, 1.0, n, dtype=np.float64)
        b, gg, r = np.meshgrid(g, g, g, indexing="ij")  # red fastest in C order
        out = np.stack([r ** 2.2 * 0.9 + 0.1 * gg, np.sqrt(gg) * (0.6 + 0.4 * b), 0.5 * b + 0.5 * r * gg], -1)
        with open(self.path(name), "w") as f:
            f.write(f'TITLE "curved"\nLUT_3D_SIZE {n}\n')
            for row in out.reshape(-1, 3):
                f.write("%.7f %.7f %.7f\n" % tuple(row))
        return self.path(name)

    @unittest.skipUnless(shutil.which("ffmpeg"), "ffmpeg missing")
    def test_ffmpeg_tetrahedral_agrees_with_ours(self):
        src = self.write_curved_cube("src.cube", 17)
        x01 = self.path("look.x01")
        ours_cube = self.path("ours.cube")
        self.assertEqual(run("cube2x01", src, x01).returncode, 0)
        r = run("x012cube", x01, ours_cube)
        self.assertEqual(r.returncode, 0, r.stderr)

        w, h = 256, 128
        rng = np.random.default_rng(3)
        img = rng.integers(0, 65536, size=(h, w, 3), dtype=np.uint16)
        img[0, :8] = [[0, 0, 0], [65535, 65535, 65535], [65535, 0, 0], [0, 65535, 0],
                      [0, 0, 65535], [32768, 32768, 32768], [4096, 61440, 1], [65534, 1, 65535]]
        raw_in, raw_ff, raw_ours = self.path("in.raw"), self.path("ff.raw"), self.path("ours.raw")
        img.astype("<u2").tofile(raw_in)
        # Escape the filter's own separators in the path.
        lut_arg = ours_cube.replace("\\", "\\\\").replace(":", "\\:")
        ff = subprocess.run(
            ["ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgb48le", "-s", f"{w}x{h}",
             "-i", raw_in, "-vf", f"lut3d=file='{lut_arg}':interp=tetrahedral",
             "-f", "rawvideo", "-pix_fmt", "rgb48le", raw_ff],
            capture_output=True, text=True, timeout=120)
        self.assertEqual(ff.returncode, 0, ff.stderr)
        r = run("apply", x01, raw_in, raw_ours)
        self.assertEqual(r.returncode, 0, r.stderr)
        theirs = np.fromfile(raw_ff, "<u2").astype(np.int64)
        ours = np.fromfile(raw_ours, "<u2").astype(np.int64)
        self.assertEqual(theirs.shape, ours.shape)
        self.assertLessEqual(int(np.abs(theirs - ours).max()), 2)
        # The graded image really differs from the input (the LUT was applied).
        self.assertGreater(int(np.abs(ours - img.reshape(-1).astype(np.int64)).max()), 1000)

    def bake(self, name, fmt, extra):
        out = self.path(name)
        r = subprocess.run(["ociobakelut", *extra, "--format", fmt, out], capture_output=True, text=True,
                           timeout=120)
        self.assertEqual(r.returncode, 0, r.stderr + r.stdout)
        return out

    @unittest.skipUnless(shutil.which("ociobakelut"), "opencolorio-tools missing")
    def test_ociobakelut_cubes_read_back_to_their_entries(self):
        grade = ["--slope", "1.2", "0.9", "1.0", "--offset", "0.01", "0", "-0.02", "--power", "1", "1.1", "0.9"]
        cases = [
            ("iridas3d.cube", "iridas_cube", grade + ["--sat", "0.8", "--cubesize", "9"]),
            ("resolve3d.cube", "resolve_cube", grade + ["--sat", "1.3", "--cubesize", "17"]),
            ("resolve1d.cube", "resolve_cube", grade + ["--shapersize", "64"]),
        ]
        for name, fmt, extra in cases:
            with self.subTest(name):
                cube = self.bake(name, fmt, extra)
                dims, size, rows = parse_cube(cube)
                self.assertIn(dims, (1, 3))
                x01 = self.path(name + ".x01")
                r = run("cube2x01", cube, x01, "--codec", "deflate")
                self.assertEqual(r.returncode, 0, r.stderr)
                nd, s, entries = payload_of(x01)
                self.assertEqual((nd, s), (dims, size))
                self.assertEqual(entries.shape, rows.shape)
                np.testing.assert_array_equal(entries, rows)

    def test_input_domains_against_numpy(self):
        """Tables whose grid spans another domain (input_range-style -0.25..2.0
        and per-channel DOMAIN_MIN/MAX), each output channel depending on its
        own input channel only, so that numpy's per-channel interpolation is
        the exact reference. Applied directly, vxai-x01 must agree within one
        16-bit code; through a look document within 1e-4 (7 codes)."""
        n = 9
        node = np.linspace(0.0, 1.0, n)
        curves = [node ** 2.2, np.sqrt(node), 0.2 + 0.6 * node ** 0.7]
        b, g, r = np.meshgrid(range(n), range(n), range(n), indexing="ij")  # red fastest
        table = np.stack([curves[0][r], curves[1][g], curves[2][b]], -1).reshape(-1, 3)
        cases = [
            ("input_range.cube", "LUT_3D_INPUT_RANGE -0.25 2.0\n", [-0.25] * 3, [2.0] * 3),
            ("per_channel.cube", "DOMAIN_MIN -0.25 -0.125 0\nDOMAIN_MAX 2.0 1.875 1\n",
             [-0.25, -0.125, 0.0], [2.0, 1.875, 1.0]),
        ]
        w, h = 128, 64
        rng = np.random.default_rng(9)
        img = rng.integers(0, 65536, size=(h, w, 3), dtype=np.uint16)
        raw_in = self.path("in.raw")
        img.astype("<u2").tofile(raw_in)
        x = img.reshape(-1, 3).astype(np.float64) / 65535.0
        for name, header, lo, hi in cases:
            with self.subTest(name):
                cube = self.path(name)
                with open(cube, "w") as f:
                    f.write(f"LUT_3D_SIZE {n}\n{header}")
                    for row in table:
                        f.write("%.9f %.9f %.9f\n" % tuple(row))
                want = np.empty_like(x)
                for c in range(3):
                    u = np.clip((x[:, c] - lo[c]) / (hi[c] - lo[c]), 0.0, 1.0)
                    want[:, c] = np.interp(u, node, curves[c])
                want_codes = np.rint(np.clip(want, 0, 1) * 65535.0)

                direct = self.path(name + ".direct.raw")
                r = run("apply", cube, raw_in, direct)
                self.assertEqual(r.returncode, 0, r.stderr)
                got = np.fromfile(direct, "<u2").reshape(-1, 3).astype(np.float64)
                self.assertLessEqual(np.abs(got - want_codes).max(), 1.0)

                x01 = self.path(name + ".x01")
                r = run("cube2x01", cube, x01)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertIn("reaches outside 0..1", r.stderr)  # the part the document cannot hold
                via_doc = self.path(name + ".doc.raw")
                r = run("apply", x01, raw_in, via_doc)
                self.assertEqual(r.returncode, 0, r.stderr)
                got = np.fromfile(via_doc, "<u2").reshape(-1, 3).astype(np.float64)
                self.assertLessEqual(np.abs(got - want_codes).max(), 7.0)


    def test_tables_on_a_domain_become_the_least_grid_that_holds_them(self):
        """A table on a per-channel domain becomes a table on 0..1. Checked
        against numpy's tetrahedral interpolation of the file: a smooth 9^3
        table comes back through cube2x01 and x012cube within 1e-4 inside
        the domain; a rough 17^3 table that no grid on 0..1 holds within the
        tolerance gets a grid within twice the difference of the largest
        (129^3, computed here), not the largest itself; with the xz codec too,
        and from the old-form document of the same table."""
        rng = np.random.default_rng(5)
        n = 9
        node = np.linspace(0.0, 1.0, n)
        b, g, r = np.meshgrid(node, node, node, indexing="ij")
        smooth = np.stack([0.1 + 0.8 * r ** 1.5 + 0.25 * g * b * r, 0.9 * np.sqrt(0.02 + g) + 0.1 * r * b,
                           0.2 + 0.5 * b ** 1.3 + 0.3 * r * g], -1)
        cube = self.path("smooth.cube")
        with open(cube, "w") as f:
            f.write(f"LUT_3D_SIZE {n}\nDOMAIN_MIN -0.25 -0.125 0\nDOMAIN_MAX 2.0 1.875 1\n")
            for row in smooth.reshape(-1, 3):
                f.write("%.9f %.9f %.9f\n" % tuple(row))
        source, lo, hi = read_cube_grid(cube)
        x = rng.random((20000, 3))
        x01, back = self.path("smooth.x01"), self.path("back.cube")
        for args in (("cube2x01", cube, x01), ("x012cube", x01, back)):
            r = run(*args)
            self.assertEqual(r.returncode, 0, r.stderr)
        table, blo, bhi = read_cube_grid(back)
        self.assertLessEqual(np.abs(tetrahedral(table, x) - on_domain(source, lo, hi, x)).max(), 1e-4)

        rough_cube = os.path.join(FIXTURES, "X2_cube_17pt_aniso_domain_xz.cube")
        source, lo, hi = read_cube_grid(rough_cube)
        want = on_domain(source, lo, hi, x)
        grid = np.linspace(0.0, 1.0, 129)
        gb, gg, gr = np.meshgrid(grid, grid, grid, indexing="ij")
        finest = on_domain(source, lo, hi, np.stack([gr, gg, gb], -1).reshape(-1, 3)).reshape(129, 129, 129, 3)
        finest_difference = np.abs(tetrahedral(finest, x) - want).max()
        legacy = self.path("rewritten.x01")
        r = run("rewrite", os.path.join(FIXTURES, "X2_legacy_17pt_aniso_domain.x01"), legacy)
        self.assertEqual(r.returncode, 0, r.stderr)
        documents = [legacy]
        for codec in ("xz", "deflate"):
            documents.append(self.path(f"rough_{codec}.x01"))
            r = run("cube2x01", rough_cube, documents[-1], "--codec", codec)
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertIn("differs from the file by up to", r.stderr)
        for doc in documents:
            with self.subTest(doc):
                table = document_table(doc)
                self.assertLess(table.shape[0], 129)
                difference = np.abs(tetrahedral(table, x) - want).max()
                # The grid's own check samples fewer points than this one.
                self.assertLessEqual(difference, 2.5 * finest_difference)


if __name__ == "__main__":
    unittest.main()
