"""The generated look documents read with Python's own XML, base64 and zlib,
and their grey axes checked against the camera makers' published curves,
written here independently of the C++ colour code."""

import base64
import math
import os
import pathlib
import struct
import unittest
import xml.etree.ElementTree as ET
import zlib

FOLDER = pathlib.Path(os.environ.get("VXAI_BUILD_RESOURCE_DIR", "")) / "Vexmere_X01s"


def read_lut(path, element="XLK3"):
    root = ET.parse(path).getroot()
    lut = root.find(element)
    dims = int(lut.find("XL_ND").text)
    size = int(lut.find("XL_S").text)
    codec = int(lut.find("XL_C").text)
    assert codec == 4, "documents are written with raw deflate"
    raw = zlib.decompress(base64.b64decode(lut.find("XL_LD").text), -15)
    values = struct.unpack("<%df" % (len(raw) // 4), raw)
    entries = [values[i:i + 3] for i in range(0, len(values), 3)]
    return root, dims, size, entries


def grey_nodes(size, entries):
    """(input code, output triple) along the grey axis of a 3D table."""
    for k in range(size):
        yield k / (size - 1), entries[k + size * (k + size * k)]


def linear_lookup(column, x):
    """A 1D table's column at x (0..1), linearly interpolated."""
    t = min(max(x, 0.0), 1.0) * (len(column) - 1)
    i = min(int(t), len(column) - 2)
    return column[i] + (column[i + 1] - column[i]) * (t - i)


def grey_transform(path):
    """The document's transform of a grey code value (one channel): its 3D
    table on the grey axis, between the two columns of its shaper (XPLK3)
    when it has one; and the table's size."""
    root, dims, size, entries = read_lut(path)
    diagonal = [out[0] for _, out in grey_nodes(size, entries)]
    if root.find("XPLK3") is None:
        return (lambda code: linear_lookup(diagonal, code)), size
    _, shaper_dims, _, shaper = read_lut(path, "XPLK3")
    assert shaper_dims == 1
    before, after = [e[0] for e in shaper], [e[1] for e in shaper]
    return (lambda code: linear_lookup(after, linear_lookup(diagonal, linear_lookup(before, code)))), size


# Published curves: code value -> scene linear (18% grey = 0.18).
def logc3_encode(x):  # ARRI LogC3, EI 800
    cut, a, b, c, d, e, f = 0.010591, 5.555556, 0.052272, 0.247190, 0.385537, 5.367655, 0.092809
    return c * math.log10(a * x + b) + d if x > cut else e * x + f


def logc3_decode(v):
    cut, a, b, c, d, e, f = 0.010591, 5.555556, 0.052272, 0.247190, 0.385537, 5.367655, 0.092809
    return (10 ** ((v - d) / c) - b) / a if v > e * cut + f else (v - f) / e


def vlog_decode(v):  # Panasonic V-Log
    b, c, d = 0.00873, 0.241514, 0.598206
    return (v - 0.125) / 5.6 if v < 0.181 else 10 ** ((v - d) / c) - b


def slog3_decode(v):  # Sony S-Log3
    if v >= 171.2102946929 / 1023.0:
        return 10 ** ((v * 1023.0 - 420.0) / 261.5) * (0.18 + 0.01) - 0.01
    return (v * 1023.0 - 95.0) * 0.01125 / (171.2102946929 - 95.0)


def logc4_decode(v):  # ARRI LogC4
    a = (2 ** 18 - 16) / 117.45
    b = (1023 - 95) / 1023
    c = 95 / 1023
    s = (7 * math.log(2) * 2 ** (7 - 14 * c / b)) / (a * b)
    t = (2 ** (14 * (-c / b) + 6) - 64) / a
    return v * s + t if v < 0 else (2 ** (14 * (v - c) / b + 6) - 64) / a


def log3g10_decode(v):  # RED Log3G10 (v3)
    a, b, c, g = 0.224282, 155.975327, 0.01, 15.1927
    return v / g - c if v < 0 else (10 ** (v / a) - 1) / b - c


def acescct_decode(v):  # ACEScct, S-2016-001
    if v <= 0.155251141552511:
        return (v - 0.0729055341958355) / 10.5402377416545
    return 2 ** (v * 17.52 - 9.72)


def rec709_display_decode(v):  # the system's display scale: white at 3.5
    return 3.5 * max(v, 0.0) ** 2.4


IDT_CURVES = {
    "REC709 IDT.x01": rec709_display_decode,
    "Automatic REC709.x01": rec709_display_decode,
    "Panasonic VLog.x01": vlog_decode,
    "SONY SLog3 SGamut Cine.x01": slog3_decode,
    "Arri LogC4 - Arri Wide Gamut v4.x01": logc4_decode,
    "RED IPP2 RWG LOG3G10.x01": log3g10_decode,
    "ACESCCT.x01": acescct_decode,
    "ARRI LOG-C.x01": logc3_decode,
    "Automatic LOG.x01": logc3_decode,
}


STAGE_GROUPS = {
    "chromaloom_negative_gamut": {"Negative", "Major", "Minor", "Phototone", "Cinetone"},
    "chromaloom_contrast": {"Contrast"},
    "chromaloom_print_gamut": {"Print"},
    "chromaloom_postprocess": {"Post-Process"},
}


def read_cover(root):
    """The album cover: base64 text of a size-prefixed LZ4 block holding the picture."""
    import io
    import lz4.block
    from PIL import Image
    image = Image.open(io.BytesIO(lz4.block.decompress(base64.b64decode(root.find("XAK2").text))))
    image.load()
    return image


class LookDocumentsTest(unittest.TestCase):
    def test_stage_documents_carry_one_group_and_a_cover_graded_through_them(self):
        covers = {}
        for folder, groups in STAGE_GROUPS.items():
            files = sorted((FOLDER / folder).glob("*.x01"))
            self.assertTrue(files, folder)
            for path in files:
                with self.subTest(path.name):
                    root = ET.parse(path).getroot()
                    self.assertIn(root.find("CATS").text, groups)  # one name, no commas
                    image = read_cover(root)
                    self.assertGreater(image.size[0], 0)
                    covers[path.name] = image.convert("RGB").tobytes()
        # Each cover shows its own stage: no two stages give the same picture.
        self.assertEqual(len(set(covers.values())), len(covers))

    def test_every_document_holds_a_complete_finite_table(self):
        # Every table: the balance reference beside them is a picture, not a table.
        files = sorted(f for f in FOLDER.glob("*/*.x01") if f.parent.name != "Balance")
        self.assertGreater(len(files), 40)
        uids = set()
        for path in files:
            with self.subTest(path.name):
                root, dims, size, entries = read_lut(path)
                self.assertIn(dims, (1, 3))
                self.assertEqual(len(entries), size ** dims)
                self.assertTrue(all(math.isfinite(c) for e in entries for c in e))
                uid = root.find("UID").text
                self.assertRegex(uid, r"^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$")
                self.assertNotIn(uid, uids)
                uids.add(uid)

    def test_identity_tables_are_exact(self):
        _, dims, size, entries = read_lut(FOLDER / "UtilityX01s" / "Identity 3D.x01")
        self.assertEqual(dims, 3)
        for i, e in enumerate(entries):
            r, g, b = i % size, (i // size) % size, i // (size * size)
            expected = (r / (size - 1), g / (size - 1), b / (size - 1))
            for got, want in zip(e, expected):
                self.assertAlmostEqual(got, want, delta=1e-7)
        _, dims, size, entries = read_lut(FOLDER / "UtilityX01s" / "Identity 1D.x01")
        self.assertEqual(dims, 1)
        for i, e in enumerate(entries):
            for got in e:
                self.assertAlmostEqual(got, i / (size - 1), delta=1e-7)

    def test_input_transforms_follow_the_published_curves_on_grey(self):
        for name, decode in IDT_CURVES.items():
            transform, size = grey_transform(FOLDER / "IDT" / name)
            with self.subTest(name):
                for k in range(size):  # the table's grid codes
                    code = k / (size - 1)
                    linear = decode(code)
                    if linear > 60.0:  # beyond LogC3's range
                        continue
                    self.assertAlmostEqual(transform(code), logc3_encode(linear), delta=2e-4, msg="code %g" % code)

    def test_rec709_output_transform_on_grey(self):
        transform, _ = grey_transform(FOLDER / "ODT" / "REC709.x01")
        # Black and the codes below it show as 0, display white and above as 1;
        # the steep start of the display curve within a fraction of a code.
        for k in range(257):
            code = k / 256
            want = min(1.0, max(0.0, logc3_decode(code) / 3.5) ** (1 / 2.4))
            self.assertAlmostEqual(transform(code), want, delta=1e-3, msg="code %g" % code)
        self.assertAlmostEqual(transform(logc3_encode(0.0)), 0.0, delta=1e-4)  # black stays black


class BalanceReferenceTest(unittest.TestCase):
    def test_the_balance_reference_is_a_neutral_full_hd_reference_of_the_applications_uid(self):
        import io
        import json
        import re
        from PIL import Image
        header = (pathlib.Path(os.environ.get("VXAI_SOURCE_DIR", "")) /
                  "src/apps/Vexmere/src/project-state/ProjectIntegrity.h")
        uid = re.search(r'kBalanceReferenceUUID\[\] = "([0-9A-F-]+)"', header.read_text()).group(1)
        root = ET.parse(FOLDER / "Balance" / "Balance Reference.x01").getroot()
        self.assertEqual(root.find("UID").text, uid)
        record = json.loads(root.find("XREF").text)
        self.assertEqual(sorted(record), ["cdl", "dominantColors", "fullHDImageData", "idt", "odt", "originalMedia"])
        self.assertTrue(record["dominantColors"])
        image = Image.open(io.BytesIO(base64.b64decode(record["fullHDImageData"])))
        self.assertEqual(image.size, (1920, 1080))
        # Neutral: every sampled pixel grey; tones from shadow to highlight.
        rgb = image.convert("RGB")
        samples = [rgb.getpixel((x, y)) for x in range(0, 1920, 97) for y in range(0, 1080, 53)]
        self.assertTrue(all(max(p) - min(p) <= 1 for p in samples))
        self.assertLess(min(p[0] for p in samples), 40)
        self.assertGreater(max(p[0] for p in samples), 215)


if __name__ == "__main__":
    unittest.main()
