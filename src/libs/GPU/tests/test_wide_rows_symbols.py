"""The colour kernels' AVX2 and AVX-512 files share no inline code with the rest.

They are compiled with -march for their instruction set. An inline function
they defined out of line would be a weak symbol, and the linker keeps one copy
of each: were it theirs, its wide instructions would run on every processor.
Their only weak symbols may be the instantiations tagged with their own
instruction set.
"""
import os
import pathlib
import shutil
import subprocess
import unittest

LIBRARY = pathlib.Path(os.environ.get("VXAI_BIN_DIR", ".")).parent / "lib" / "libvxai_gpu.a"
WIDE_FILES = {"ColorRowsAvx2.cpp.o": "IsaAvx2", "ColorRowsAvx512.cpp.o": "IsaAvx512"}


@unittest.skipUnless(LIBRARY.exists() and shutil.which("nm") and shutil.which("ar"),
                     "libvxai_gpu.a, nm or ar is missing")
class WideRowsSymbolsTest(unittest.TestCase):
    def test_only_their_own_instantiations_are_weak(self):
        members = subprocess.run(["ar", "t", str(LIBRARY)], capture_output=True, text=True, check=True,
                                 timeout=60).stdout.split()
        self.assertTrue(set(WIDE_FILES) <= set(members), "the library lacks a wide file's object")
        out = subprocess.run(["nm", "-A", "-C", "--defined-only", str(LIBRARY)],
                             capture_output=True, text=True, check=True, timeout=120).stdout
        for line in out.splitlines():
            # "library:member:address type name" (names hold "::" too)
            parts = line[len(str(LIBRARY)) + 1:].split(":", 1)
            if len(parts) != 2 or parts[0] not in WIDE_FILES:
                continue
            member, rest = parts
            fields = rest.split(" ", 2)
            if len(fields) < 3 or fields[1] not in ("W", "V", "u", "w", "v"):
                continue
            with self.subTest(member=member, symbol=fields[2]):
                self.assertIn(WIDE_FILES[member], fields[2], f"{member} defines a shared weak symbol")


if __name__ == "__main__":
    unittest.main()
