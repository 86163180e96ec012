"""The bytes a saved project file holds, checked from outside on the files
`vxai-project resave` writes (the application's own save, the same writer):

- fixtures/saved_bytes.vx_ai (a file of a newer version: unknown members at
  the top, in a scene and in a shot, a shot of a newer value type, names
  with non-ASCII and control characters, numbers of every form, two
  versions with their match records) is saved exactly as
  fixtures/saved_bytes.saved.vx_ai, the bytes the save wrote before each
  shot went to the writer as its compact text (commit c6f83b7e);
- every saved text is Python's json.dumps(value, indent=2, sort_keys=True,
  ensure_ascii=False) of its own value, and a second save gives the same
  bytes."""

import json
import os
import pathlib
import subprocess
import tempfile
import unittest

BIN = pathlib.Path(os.environ.get("VXAI_BIN_DIR", ".")) / "vxai-project"
FIXTURES = pathlib.Path(__file__).resolve().parent / "fixtures"


def resave(source, target):
    p = subprocess.run([str(BIN), "resave", str(source), str(target)], capture_output=True, timeout=300)
    assert p.returncode == 0, p.stderr
    return target.read_bytes()


def python_form(data):
    return json.dumps(json.loads(data.decode("utf-8")), indent=2, sort_keys=True, ensure_ascii=False).encode("utf-8")


class SavedBytesTest(unittest.TestCase):
    def setUp(self):
        tmp = tempfile.TemporaryDirectory(prefix="vxai_saved_bytes_")
        self.addCleanup(tmp.cleanup)
        self.dir = pathlib.Path(tmp.name)

    def test_the_fixture_is_saved_as_before(self):
        saved = resave(FIXTURES / "saved_bytes.vx_ai", self.dir / "a.vx_ai")
        self.assertEqual(saved, (FIXTURES / "saved_bytes.saved.vx_ai").read_bytes())
        self.assertEqual(saved, python_form(saved))
        self.assertEqual(resave(self.dir / "a.vx_ai", self.dir / "b.vx_ai"), saved)

    def test_a_large_project_is_saved_in_pythons_form(self):
        doc = json.loads((FIXTURES / "saved_bytes.vx_ai").read_text(encoding="utf-8"))
        readable = [s for sc in doc["timeline"]["scenes"] for s in sc["shots"] if s["name"] != "odd"]
        scenes = []
        for n in range(200):
            shots = []
            for i, base in enumerate(readable):
                shot = json.loads(json.dumps(base))
                shot["uuid"] = "%08X-0000-4000-8000-%012X" % (n, i)
                shot["name"] = "%s %d" % (base["name"], n)
                shot["exposure"] = n / 7.0
                shots.append(shot)
            scenes.append({"name": str(n + 1), "shots": shots})
        doc["timeline"]["scenes"] = scenes
        source = self.dir / "large.vx_ai"
        source.write_text(json.dumps(doc), encoding="utf-8")
        saved = resave(source, self.dir / "large_saved.vx_ai")
        self.assertEqual(saved, python_form(saved))
        self.assertEqual(len(json.loads(saved)["timeline"]["scenes"]), 200)
        self.assertEqual(resave(self.dir / "large_saved.vx_ai", self.dir / "again.vx_ai"), saved)


if __name__ == "__main__":
    unittest.main()
