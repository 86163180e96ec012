"""Every path of the source tree that the sources name in a string literal
("src/...", as the assertion lines of a file name the file) exists: as it is
written, or with a file extension added (a source file names itself without
one). A file that moved and still names its old place fails here."""

import glob
import os
import re
import unittest

SOURCE = os.environ.get("VXAI_SOURCE_DIR", os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
LITERAL = re.compile(r'"(src/[A-Za-z0-9_./-]+)"')


def named_paths():
    found = {}
    for pattern in ("src/**/*.cpp", "src/**/*.h", "src/**/*.c", "src/**/*.hpp"):
        for path in glob.glob(os.path.join(SOURCE, pattern), recursive=True):
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    for named in LITERAL.findall(line):
                        found.setdefault(named, "%s:%d" % (os.path.relpath(path, SOURCE), number))
    return found


class SourcePaths(unittest.TestCase):
    def test_named_paths_exist(self):
        named = named_paths()
        self.assertTrue(named, "no source names a path: the pattern no longer matches")
        for path, where in sorted(named.items()):
            with self.subTest(path=path):
                full = os.path.join(SOURCE, path)
                self.assertTrue(os.path.exists(full) or glob.glob(glob.escape(full) + ".*"),
                                "%s names %s, which does not exist" % (where, path))


if __name__ == "__main__":
    unittest.main()
