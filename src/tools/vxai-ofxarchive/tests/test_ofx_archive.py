"""The OFX resource archive read by a reader written from the file format
alone: the built data.bin's table, its names, offsets and contents against the
generator's files; the archive tool's pack, list and extract; corrupt archives
refused without reading past the file; display LUTs loading in OpenColorIO."""
import os
import pathlib
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.environ.get("PYTHONPATH", ""))
from vxai_folders import private_env  # noqa: E402

BIN = pathlib.Path(os.environ.get("VXAI_BIN_DIR", "."))
TOOL = BIN / "vxai-ofxarchive"
DATA_BIN = BIN.parent / "OFX" / "Plugins" / "VexmereAiOfx.ofx.bundle" / "Contents" / "Resources" / "data.bin"

# The archive's fixed scrambling key (obfuscation, not a secret).
# Its length, 144 bytes, is part of the format.
KEY = (b"Vexmere grades film: light, shadow and colour 01"
       b"The archive key only keeps casual eyes away. 234"
       b"Nothing secret lives here; LUTs and pictures 456")
assert len(KEY) == 144
DESC = 264

DISPLAY_LUTS = [
    "InputLUTs/REC709-IDT-65.cube", "OutputLUTs/REC709-ODT-65.cube",
    "InputLUTs/rec2020_24_to_logc3_x65.cube", "OutputLUTs/logc3_rec2020_24_x65.cube",
    "InputLUTs/p3d65_26_to_logc3_x65.cube", "OutputLUTs/logc3_p3d65_26_x65.cube",
    "InputLUTs/SRGB-IDT-65.cube", "OutputLUTs/sRGB-ODT-65.cube",
    "InputLUTs/rec2020_pq_to_logc3_x65.cube", "OutputLUTs/logc3_rec2020_pq_x65.cube",
    "InputLUTs/p3d65_pq_to_logc3_x65.cube", "OutputLUTs/logc3_p3d65_pq_x65.cube",
]
# The desktop's shaped transforms (all but the two PQ spaces) bring their
# shapers, each a 1D table beside its 3D table.
SHAPERS = [name.replace(".cube", "-shaper.cube") for name in DISPLAY_LUTS if "_pq_" not in name]
EXPECTED = sorted(DISPLAY_LUTS + SHAPERS + [
    "GAMUT LIMIT/R_Gamut_LImit.cube", "GAMUT LIMIT/G_Gamut_Limit.cube", "GAMUT LIMIT/B_Gamut_Limit.cube",
    "OV/OV_ZONES_000.cube",
    "test_images/LightnesRamp.png", "test_images/SaturationRamp.png", "test_images/tonemap.png",
    "test_images/ovzones.png",
], key=lambda s: s.encode())


def scramble(block, key=KEY):
    """Byte i XOR key[i mod len(key)] (as one big-integer XOR, for speed)."""
    if not block:
        return b""
    stream = (key * (len(block) // len(key) + 1))[:len(block)]
    return (int.from_bytes(block, "little") ^ int.from_bytes(stream, "little")).to_bytes(len(block), "little")


def read_archive(data):
    """{name: bytes} and the table's records, from the format alone."""
    (t,) = struct.unpack_from("<I", data, 0)
    table = scramble(data[4:4 + t])
    records = []
    for i in range(t // DESC):
        rec = table[i * DESC:(i + 1) * DESC]
        name = rec[:256].split(b"\0", 1)[0].decode()
        offset, size = struct.unpack_from("<II", rec, 256)
        records.append((name, offset, size))
    files = {name: scramble(data[off:off + size]) for name, off, size in records}
    return t, records, files


def write_archive(entries, t=None, key=KEY):
    """An archive of {name(bytes): data} written by hand (for corrupt cases)."""
    names = sorted(entries)
    t = DESC * len(names) if t is None else t
    table, body, offset = b"", b"", 4 + DESC * len(names)
    for name in names:
        rec = name.ljust(256, b"\0")[:256] + struct.pack("<II", offset, len(entries[name]))
        table += rec
        body += entries[name]
        offset += len(entries[name])
    return struct.pack("<I", t) + scramble(table, key) + b"".join(scramble(entries[n], key) for n in names)


class ArchiveTest(unittest.TestCase):
    def setUp(self):
        self.tmp = pathlib.Path(tempfile.mkdtemp(prefix="vxai-ofxarchive-"))
        self.env = private_env(self.tmp)

    def tearDown(self):
        shutil.rmtree(self.tmp, ignore_errors=True)

    def tool(self, *args):
        return subprocess.run([str(TOOL), *map(str, args)], capture_output=True, text=True, timeout=120,
                              env=self.env)

    def test_built_data_bin_holds_exactly_the_plugin_entries(self):
        data = DATA_BIN.read_bytes()
        t, records, files = read_archive(data)
        self.assertEqual(t, DESC * len(records))
        self.assertEqual([r[0] for r in records], EXPECTED)  # ascending byte-wise, spellings kept
        self.assertEqual(records[0][1], 4 + t)
        for (_, off, size), (_, nxt, _) in zip(records, records[1:]):
            self.assertEqual(off + size, nxt)
        self.assertEqual(records[-1][1] + records[-1][2], len(data))
        # The generator's files, byte for byte.
        gen = self.tmp / "gen"
        r = self.tool("generate", gen)
        self.assertEqual(r.returncode, 0, r.stderr)
        for name in EXPECTED:
            self.assertEqual(files[name], (gen / name).read_bytes(), name)
        # Nothing readable in the raw file: the entries are scrambled.
        self.assertNotIn(b"LUT_3D_SIZE", data)
        cube = files["InputLUTs/REC709-IDT-65.cube"].decode()
        self.assertTrue(cube.startswith("LUT_3D_SIZE 65\n\n"))
        self.assertEqual(len(cube.splitlines()), 2 + 65 ** 3)
        shaper = files["InputLUTs/REC709-IDT-65-shaper.cube"].decode()
        self.assertTrue(shaper.startswith("LUT_1D_SIZE 65536\n\n"))
        self.assertEqual(len(shaper.splitlines()), 2 + 65536)
        png = files["test_images/LightnesRamp.png"]
        self.assertEqual(png[:8], b"\x89PNG\r\n\x1a\n")
        self.assertEqual(png[24:26], b"\x10\x06")  # 16-bit RGBA

    @unittest.skipUnless(shutil.which("ociobakelut"), "opencolorio-tools missing")
    def test_display_luts_load_in_opencolorio(self):
        out = self.tmp / "x"
        r = self.tool("extract", DATA_BIN, out)
        self.assertEqual(r.returncode, 0, r.stderr)
        for name in DISPLAY_LUTS + SHAPERS[:1] + ["OV/OV_ZONES_000.cube", "GAMUT LIMIT/R_Gamut_LImit.cube"]:
            with self.subTest(name):
                baked = self.tmp / "baked.cube"
                r = subprocess.run(["ociobakelut", "--lut", str(out / name), "--cubesize", "5", "--format",
                                    "resolve_cube", str(baked)], capture_output=True, text=True, timeout=120)
                self.assertEqual(r.returncode, 0, r.stderr + r.stdout)

    def test_pack_list_extract_round_trip(self):
        src = self.tmp / "src"
        (src / "sub").mkdir(parents=True)
        (src / "b").write_bytes(b"bee bytes")
        (src / "a").write_bytes(b"0123456789")
        long_name = "n" * 300
        (src / "sub" / long_name[:200]).write_bytes(b"long")
        archive = self.tmp / "t.bin"
        r = self.tool("pack", archive, src)
        self.assertEqual(r.returncode, 0, r.stderr)
        t, records, files = read_archive(archive.read_bytes())
        self.assertEqual(t, 3 * DESC)
        self.assertEqual(records[0], ("a", 4 + 3 * DESC, 10))
        self.assertEqual(records[1], ("b", 4 + 3 * DESC + 10, 9))
        self.assertEqual(files["b"], b"bee bytes")
        r = self.tool("list", archive)
        self.assertEqual(r.stdout.split("\n")[:2], ["a", "b"])
        out = self.tmp / "out"
        r = self.tool("extract", archive, out)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual((out / "a").read_bytes(), b"0123456789")
        self.assertEqual((out / "sub" / long_name[:200]).read_bytes(), b"long")

    def test_long_names_are_cut_and_escaping_names_refused(self):
        archive = self.tmp / "long.bin"
        archive.write_bytes(write_archive({b"x" * 255: b"cut", b"../evil": b"no"}))
        r = self.tool("list", archive)
        self.assertEqual(r.returncode, 0, r.stdout)
        self.assertIn("x" * 255, r.stdout)
        r = self.tool("extract", archive, self.tmp / "out")
        self.assertEqual(r.returncode, 1)
        self.assertIn("refused", r.stderr)
        self.assertFalse((self.tmp / "evil").exists())

    def test_corrupt_archives_are_refused(self):
        good = write_archive({b"a": b"alpha", b"b": b"beta"})
        unterminated = bytearray(write_archive({b"a": b"alpha"}))
        plain = bytearray(scramble(bytes(unterminated[4:4 + DESC])))
        plain[:256] = b"z" * 256
        unterminated[4:4 + DESC] = scramble(bytes(plain))
        past_end = bytearray(good)
        table = bytearray(scramble(bytes(past_end[4:4 + 2 * DESC])))
        struct.pack_into("<I", table, DESC + 260, 1 << 20)  # b's size far past the end
        past_end[4:4 + 2 * DESC] = scramble(bytes(table))
        other_key = write_archive({b"a": b"alpha"}, key=bytes(reversed(KEY)))
        cases = {
            "truncated": good[:-3],
            "T past the end": struct.pack("<I", 100 * DESC) + good[4:],
            "entry past the end": bytes(past_end),
            "unterminated name": bytes(unterminated),
            "another key": other_key,
        }
        for label, data in cases.items():
            with self.subTest(label):
                path = self.tmp / "bad.bin"
                path.write_bytes(data)
                r = self.tool("list", path)
                self.assertEqual(r.returncode, 1, r.stdout)
                # The reason goes to standard error (the plug-in's reader never writes to a host's output).
                self.assertIn("Archive is corrupted", r.stderr)
        # Missing, and shorter than a table entry: the missing one names the path.
        r = self.tool("list", self.tmp / "missing.bin")
        self.assertEqual(r.returncode, 1)
        self.assertIn("Cannot open archive - " + str(self.tmp / "missing.bin") + ", error: 2", r.stderr)
        for label, data in {"T = 0": struct.pack("<I", 0), "T below one entry": struct.pack("<I", 100),
                            "shorter than T": b"\x01\x02"}.items():
            with self.subTest(label):
                (self.tmp / "empty.bin").write_bytes(data)
                r = self.tool("list", self.tmp / "empty.bin")
                self.assertEqual((r.returncode, r.stdout), (0, ""))


if __name__ == "__main__":
    unittest.main()
