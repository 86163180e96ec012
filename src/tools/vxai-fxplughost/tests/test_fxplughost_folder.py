"""The Final Cut Pro effect's start-up over a look folder of small documents
whose tables are large: ten 14 kB documents whose xz payloads (made by Python's
lzma) decode to 200^3 tables of 96,000,000 bytes each, beside a broken and a
sound document of one UID. Start-up must not decode them: its peak memory
(the kernel's account of the child, os.wait4) stays near an empty folder's,
the looks beyond the stated bound of LUT textures are named in the log, and
the broken document is refused while the sound one of its UID is kept."""
import base64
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

BIN = os.environ.get("VXAI_BIN_DIR", "")
HOST = os.path.join(BIN, "vxai-fxplughost")


def document(name, uid, dims, size, code, payload):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<x01Doc><NAME>%s</NAME><UID>%s</UID><INTENT>1</INTENT>'
            '<XLK3><XL_ND>%d</XL_ND><XL_S>%d</XL_S><XL_C>%d</XL_C><XL_LD>%s</XL_LD></XLK3></x01Doc>\n'
            % (name, uid, dims, size, code, base64.b64encode(payload).decode()))


class LookFolder(unittest.TestCase):
    def peak_of(self, shared):
        """The host's render over a shared folder: its peak RSS (bytes) and its log."""
        w, h = 16, 8
        source = self.dir / "in.rgba"
        source.write_bytes(struct.pack(f"<{w * h * 4}f", *([0.5] * (w * h * 4))))
        env = dict(os.environ, VXAI_SHARED_DIR=str(shared), LC_ALL="C.UTF-8")
        with open(self.dir / "log.txt", "wb") as log:
            p = subprocess.Popen([HOST, "render", "--defaults", "--width", str(w), "--height", str(h), "--in",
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


if __name__ == "__main__":
    unittest.main()
