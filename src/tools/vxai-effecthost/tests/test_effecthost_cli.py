"""vxai-effecthost as a program: the VXx record's JSON form against Python's
json, the resource directory's binary forms against struct-made bytes, and
the effect's commands through the built "VX Engine" in private folders."""

import json
import os
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.environ.get("VXAI_SOURCE_DIR", "."), "tests", "pysupport"))
from vxai_folders import private_env  # noqa: E402

BIN = os.path.join(os.environ.get("VXAI_BIN_DIR", "build/bin"), "vxai-effecthost")
IDT = "BFE35400-B3CB-491B-AADC-EE5D980C1A5D"
ODT = "88181F53-F403-41D6-BC80-D199E01D0C62"
A = "5B7E0C1A-0D6A-4F0B-9C11-2E4D6A8B0001"
B = "5B7E0C1A-0D6A-4F0B-9C11-2E4D6A8B0002"

# The 220-byte record: 10 floats, three wheels of 4 floats, 3 floats, an
# int, a float, a byte and three 37-byte texts.
RECORD = struct.Struct("<10f4f4f4f3fif B37s37s37s".replace(" ", ""))


def record(**changes):
    fields = dict(gamut=[1.0, 1.0, 1.0], printer=[0.0] * 7, lift=[0.0] * 4, gamma=[1.0] * 4, gain=[1.0] * 4,
                  sat=1.0, con=1.0, piv=0.4, temp=0, blend=1.0, gt=0, ui=IDT, ul="", uo=ODT)
    fields.update(changes)
    f = fields
    return RECORD.pack(*f["gamut"], *f["printer"], *f["lift"], *f["gamma"], *f["gain"], f["sat"], f["con"],
                       f["piv"], f["temp"], f["blend"], f["gt"], f["ui"].encode(), f["ul"].encode(), f["uo"].encode())


def entry(uuid, name, path):
    return uuid.encode() + b"\0" + name.encode() + b"\0" + path.encode() + b"\0"


class EffectHostCli(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.env = private_env(cls.tmp.name)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def run_host(self, *args, status=0):
        p = subprocess.run([BIN, *args], env=self.env, capture_output=True, text=True, timeout=120)
        self.assertEqual(p.returncode, status, p.stderr)
        return json.loads(p.stdout)

    def test_record_json_round_trips_through_python(self):
        self.assertEqual(RECORD.size, 220)
        out = self.run_host("vxx-json", "{}")
        self.assertEqual(out["json"], "{}")
        self.assertEqual(bytes.fromhex(out["hex"]), record())
        text = json.dumps({"lb": 0.5, "ct": -300, "gt": 1, "li": {"a": 0.25, "r": 0.5}, "ul": A, "ui": "short"})
        out = self.run_host("vxx-json", text)
        self.assertEqual(bytes.fromhex(out["hex"]),
                         record(blend=0.5, temp=-300, gt=1, lift=[0.25, 0.5, 0.0, 0.0], ul=A))
        parsed = json.loads(out["json"])
        self.assertEqual(len(parsed), 22)
        self.assertEqual(parsed["li"], {"a": 0.25, "r": 0.5, "g": 0.0, "b": 0.0})
        self.assertEqual((parsed["ul"], parsed["ui"], parsed["gt"], parsed["ct"]), (A, IDT, 1, -300))
        # Python's own serialisation of that object reads back to the same record.
        again = self.run_host("vxx-json", json.dumps(parsed, indent=2))
        self.assertEqual(again["hex"], out["hex"])

    def test_directory_forms_equal_struct_made_bytes(self):
        doc = json.dumps([{"u": A, "n": "Look A", "p": "/tmp/a.x01"}])
        out = self.run_host("dir-binary", doc)
        body = entry(A, "Look A", "/tmp/a.x01")
        self.assertEqual(bytes.fromhex(out["hex"]), b"2" + struct.pack(">I", 5 + len(body)) + body)
        self.assertEqual(json.loads(out["json"]), [{"u": A, "n": "Look A", "p": "/tmp/a.x01"}])
        both = entry(A, "A", "/a.x01") + entry(B, "B", "/b.x01")
        for form in (b"2" + struct.pack(">I", 5 + len(both)) + both, b"1" + both):
            out = self.run_host("dir-read", form.hex())
            self.assertTrue(out["ok"])
            self.assertEqual(sorted(json.loads(out["json"]), key=lambda e: e["u"]),
                             [{"u": A, "n": "A", "p": "/a.x01"}, {"u": B, "n": "B", "p": "/b.x01"}])
        out = self.run_host("dir-read", (b"1" + both[:-3]).hex())  # cut inside the last path
        self.assertFalse(out["ok"])
        self.assertEqual(json.loads(out["json"]), [{"u": A, "n": "A", "p": "/a.x01"}])

    def test_effect_commands(self):
        params = self.run_host("params")
        self.assertEqual(len(params), 55)
        self.assertEqual([p["index"] for p in params], list(range(55)))
        self.assertEqual(params[3]["choices"], "Input Profile|(-|(-|Custom")  # an empty look folder
        self.assertEqual(bytes.fromhex(params[53]["default_hex"]), record())
        self.assertEqual(bytes.fromhex(params[49]["default_hex"]).decode("utf-16-le"), IDT)
        printed = self.run_host("arb", "53", "print")
        self.assertEqual((printed["text"], printed["print_size"]), ("{}", 3))
        scanned = self.run_host("arb", "53", "scan", '{"lb":0.5}')
        self.assertEqual(bytes.fromhex(scanned["hex"]), record(blend=0.5))
        flat = self.run_host("arb", "50", "flatten")
        self.assertEqual(bytes.fromhex(flat["hex"]).decode("utf-16-le"), "0" * 8 + "-0000-0000-0000-" + "0" * 12)
        # No look folder: the default profiles are missing.
        out = self.run_host("render", "--format", "ae32", status=1)
        self.assertEqual(out["err"], 512)
        self.assertEqual(out["message"], "VX Engine could not open a required X01 file (Output Profile).")
        nil = "00000000-0000-0000-0000-000000000000"
        out = self.run_host("render", "--format", "bgra", "--bottom-up", "--premiere", "--text", "49=" + nil,
                            "--text", "51=" + nil, "--set", "40=0")
        self.assertEqual(out["err"], 0)
        for r, g, b, a in out["pixels"]:
            self.assertAlmostEqual(r, g, delta=1 / 255)  # no saturation: grey
            self.assertAlmostEqual(g, b, delta=1 / 255)
        out = self.run_host("smart-render", "--text", "49=" + nil, "--text", "51=" + nil)
        self.assertEqual(out["err"], 0)
        out = self.run_host("change", "3", "--set", "3=1", "--text", "49=" + A)
        self.assertEqual(out["text49"], nil)
        self.assertEqual(out["changed"], [49])
        out = self.run_host("gpu-render", "--half", "--width", "1920", "--height", "2", status=1)
        self.assertEqual(out["err"], 0x80090003 - (1 << 32))
        out = self.run_host("gpu-render", "--text", "49=" + nil, "--text", "51=" + nil)
        self.assertEqual(out["err"], 0)
        p = subprocess.run([BIN, "render", "--width", "0"], env=self.env, capture_output=True, timeout=60)
        self.assertEqual(p.returncode, 2)


if __name__ == "__main__":
    unittest.main()
