"""The Final Cut Pro effect's start-up over a look folder of small documents
whose tables are large: ten 14 kB documents whose xz payloads (made by Python's
lzma) decode to 200^3 tables of 96,000,000 bytes each, beside a broken and a
sound document of one UID. Start-up must not decode them: its peak memory
(the kernel's account of the child, os.wait4) stays near an empty folder's,
the looks beyond the stated bound of LUT textures are named in the log, and
the broken document is refused while the sound one of its UID is kept. A
look's first use holds its texture and little beside it."""
import base64
import json
import lzma
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import uuid
from pathlib import Path

import numpy as np

BIN = os.environ.get("VXAI_BIN_DIR", "")
HOST = os.path.join(BIN, "vxai-fxplughost")
NIL = "00000000-0000-0000-0000-000000000000"


def document(name, uid, dims, size, code, payload):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<x01Doc><NAME>%s</NAME><UID>%s</UID><INTENT>1</INTENT>'
            '<XLK3><XL_ND>%d</XL_ND><XL_S>%d</XL_S><XL_C>%d</XL_C><XL_LD>%s</XL_LD></XLK3></x01Doc>\n'
            % (name, uid, dims, size, code, base64.b64encode(payload).decode()))


class LookFolder(unittest.TestCase):
    def peak_of(self, shared, params=None, pixels=None):
        """The host's render over a shared folder (its defaults, or `params`) of
        16 x 8 pixels: its peak RSS (bytes) and its log; the picture in out.rgba."""
        w, h = 16, 8
        source = self.dir / "in.rgba"
        source.write_bytes(pixels if pixels is not None else struct.pack(f"<{w * h * 4}f", *([0.5] * (w * h * 4))))
        values = ["--defaults"]
        if params is not None:
            (self.dir / "values.json").write_text(json.dumps({"params": params}))
            values = ["--values", str(self.dir / "values.json")]
        env = dict(os.environ, VXAI_SHARED_DIR=str(shared), LC_ALL="C.UTF-8")
        with open(self.dir / "log.txt", "wb") as log:
            p = subprocess.Popen([HOST, "render", *values, "--width", str(w), "--height", str(h), "--in",
                                  str(source), "--out", str(self.dir / "out.rgba")],
                                 stdout=subprocess.DEVNULL, stderr=log, env=env)
            _, status, usage = os.wait4(p.pid, 0)
        text = (self.dir / "log.txt").read_text(errors="replace")
        self.assertEqual(os.waitstatus_to_exitcode(status), 0, text[-2000:])
        return usage.ru_maxrss * 1024, text

    def setUp(self):
        self.dir = Path(tempfile.mkdtemp(prefix="fxplug_folder_"))

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def test_small_documents_with_large_tables(self):
        empty = self.dir / "empty"
        (empty / "vxai-shared" / "Vexmere_X01s" / "IDT").mkdir(parents=True)
        baseline, _ = self.peak_of(empty)

        shared = self.dir / "shared"
        idt = shared / "vxai-shared" / "Vexmere_X01s" / "IDT"
        idt.mkdir(parents=True)
        # Made in a process of its own: xz's encoder at preset 9 takes 674 MiB, and
        # a child forked from a process that large starts its own peak there.
        zeros = subprocess.run([sys.executable, "-c", "import lzma, sys; sys.stdout.buffer.write("
                                "lzma.compress(bytes(200 ** 3 * 12), preset=9))"],
                               capture_output=True, check=True, timeout=120).stdout
        self.assertLess(len(zeros), 20000)
        names = []
        for i in range(10):
            name = f"big{i}.x01"
            (idt / name).write_text(document(f"Big {i}", str(uuid.uuid4()).upper(), 3, 200, 3, zeros))
            names.append(name)
        # One UID, a broken table first in path order (its xz stream cut short,
        # which only its footer shows) and a sound one after it.
        dup = str(uuid.uuid4()).upper()
        small = lzma.compress(bytes(9 ** 3 * 12), preset=6, check=lzma.CHECK_SHA256)
        (idt / "a_dup.x01").write_text(document("Dup A", dup, 3, 9, 3, small[:-12]))
        (idt / "b_dup.x01").write_text(document("Dup B", dup, 3, 9, 3, small))

        peak, log = self.peak_of(shared)
        # Nothing decoded at start-up: an empty folder's peak and some tens of MB.
        self.assertLess(peak, baseline + 100 * 2 ** 20, f"peak {peak / 2**20:.0f} MiB, empty {baseline / 2**20:.0f}")
        bound = re.search(r"their textures take at most (\d+) bytes \(bound (\d+) bytes\)", log)
        self.assertTrue(bound, log[-3000:])
        taken, limit = int(bound.group(1)), int(bound.group(2))
        self.assertLessEqual(taken, limit)
        # Each 200^3 table is 128,000,000 bytes of RGBA floats; those beyond the bound are named.
        left = re.search(r"(\d+) LUTs left out, their textures beyond the bound of \d+ bytes: (.*)", log)
        self.assertTrue(left, log[-3000:])
        expected_out = 10 - (limit - 65 ** 3 * 16 - 9 ** 3 * 16) // 128_000_000
        self.assertEqual(int(left.group(1)), expected_out)
        for name in names[-expected_out:]:
            self.assertIn(name, left.group(2))
        self.assertIn("a_dup.x01", log)   # refused, said
        self.assertNotIn("b_dup.x01 is already loaded", log)
        self.assertIn(f"Parsed {1 + 10 - expected_out + 1} LUTS", log)

    def test_first_use_of_a_large_look(self):
        # A 200^3 input look (raw deflate, made by zlib) of the affine map
        # (r, g, b) -> (1 - b, r, g / 2 + 1 / 4), which the tetrahedral lookup
        # gives exactly; every other stage off, so the picture is the map's.
        n = 200
        shared = self.dir / "shared"
        idt = shared / "vxai-shared" / "Vexmere_X01s" / "IDT"
        idt.mkdir(parents=True)
        uid = str(uuid.uuid4()).upper()
        # Made in a process of its own, so that the host's peak starts at none of its memory.
        maker = (
            "import numpy as np, sys, zlib\n"
            "n = int(sys.argv[1])\n"
            "axis = np.arange(n, dtype=np.float32) / np.float32(n - 1)\n"
            "b, g, r = np.meshgrid(axis, axis, axis, indexing='ij')  # red fastest\n"
            "table = np.stack([1 - b, r, g * np.float32(0.5) + np.float32(0.25)], axis=-1).astype('<f4')\n"
            "packer = zlib.compressobj(1, zlib.DEFLATED, -15)\n"
            "sys.stdout.buffer.write(packer.compress(table.tobytes()) + packer.flush())\n")
        payload = subprocess.run([sys.executable, "-c", maker, str(n)], capture_output=True, check=True,
                                 timeout=120).stdout
        (idt / "large.x01").write_text(document("Large", uid, 3, n, 4, payload))
        del payload
        rng = np.random.default_rng(4)
        pixels = rng.uniform(0.0, 1.0, (8, 16, 4)).astype("<f4")

        unused, _ = self.peak_of(shared, {"idt_lut": NIL, "odt_lut": NIL}, pixels.tobytes())
        self.assertEqual((self.dir / "out.rgba").read_bytes(), pixels.tobytes())
        used, log = self.peak_of(shared, {"idt_lut": uid, "odt_lut": NIL}, pixels.tobytes())
        self.assertNotIn("cannot be made a texture", log)
        out = np.frombuffer((self.dir / "out.rgba").read_bytes(), "<f4").reshape(8, 16, 4)
        expected = np.stack([1 - pixels[..., 2], pixels[..., 0], pixels[..., 1] * 0.5 + 0.25], axis=-1)
        np.testing.assert_allclose(out[..., :3], expected, atol=2e-5)
        np.testing.assert_array_equal(out[..., 3], pixels[..., 3])
        # The texture's RGBA floats, and at most 64 MiB beside them (the
        # table's triples and an RGBA copy of them took 224 MB more).
        texture = n ** 3 * 16
        self.assertLess(used - unused, texture + 64 * 2 ** 20,
                        f"first use {(used - unused) / 2**20:.0f} MiB, texture {texture / 2**20:.0f} MiB")


if __name__ == "__main__":
    unittest.main()
