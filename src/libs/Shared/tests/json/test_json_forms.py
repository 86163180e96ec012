"""The JSON forms as Python's json sees them: keys, value kinds, float digits,
and malformed documents refused with an error (exit status 2), never a crash."""
import json
import os
import struct
import subprocess
import unittest

TOOL = os.path.join(os.environ.get("VXAI_BIN_DIR", ""), "vxai-values")


def run(*args, stdin=None):
    return subprocess.run([TOOL, *args], input=stdin, capture_output=True, text=True, timeout=60)


def write(kind):
    p = run("write", kind)
    assert p.returncode == 0, p.stderr
    return p.stdout.strip()


def is_float32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0] == x


def number(x):
    return isinstance(x, (int, float)) and not isinstance(x, bool)


WHEEL_KEYS = {"rgb", "master"}
LIGHT_KEYS = {"luma", "cmy", "rgb"}
CDL_KEYS = {"plValue", "liftValue", "gammaValue", "gainValue", "temperature", "saturation",
            "contrast", "pivot"}
CM_KEYS = {
    "preProcessFlag", "preProcessMix", "preProcessUID", "crunchFlag", "crunchAmount",
    "exposureFlag", "modifiersFlag", "contrastFlag", "pivotFlag", "liftOffsets", "liftMaster",
    "gammaOffsets", "gammaMaster", "gainOffsets", "gainMaster", "cdl", "tempFlag", "temp",
    "pushPullFlag", "pushPull", "subtractiveFlag", "subtractiveC", "subtractiveM", "subtractiveY",
    "satFlag", "sat", "negativeFlag", "negativeGamutUID", "negativeGamutMix", "printContrastFlag",
    "printContrastUID", "printContrastMix", "printGamutFlag", "printGamutUID", "printGamutMix",
    "postProcessFlag", "postProcessUID", "postProcessMix", "globalFlag", "global"}


class WrittenForms(unittest.TestCase):
    def check_triple(self, v):
        self.assertIsInstance(v, list)
        self.assertEqual(len(v), 3)
        for x in v:
            self.assertTrue(number(x))
            self.assertTrue(is_float32(x), f"{x} is not a widened float")

    def check_cdl(self, cdl):
        self.assertEqual(set(cdl), CDL_KEYS)
        self.assertEqual(list(cdl), sorted(cdl), "members in byte order")
        for w in ("liftValue", "gammaValue", "gainValue"):
            self.assertEqual(set(cdl[w]), WHEEL_KEYS)
            self.check_triple(cdl[w]["rgb"])
            self.assertTrue(is_float32(cdl[w]["master"]))
        self.assertEqual(set(cdl["plValue"]), LIGHT_KEYS)
        self.check_triple(cdl["plValue"]["rgb"])
        self.check_triple(cdl["plValue"]["cmy"])
        for k in ("temperature", "saturation", "contrast", "pivot"):
            self.assertTrue(number(cdl[k]))

    def test_cdl(self):
        text = write("cdl")
        cdl = json.loads(text)
        self.check_cdl(cdl)
        self.assertEqual(cdl["pivot"], 0.4)  # a double, as it is
        self.assertIn("0.10000000149011612", text)  # float 0.1 widened
        self.assertEqual(cdl["plValue"]["luma"], 0.1)  # luma is a double

    def test_cmparams(self):
        cm = json.loads(write("cmparams"))
        self.assertEqual(set(cm), CM_KEYS)
        self.assertEqual(len(cm), 40)
        self.check_cdl(cm["cdl"])
        for k in CM_KEYS:
            if k.endswith("Flag"):
                self.assertIsInstance(cm[k], bool, k)
            elif k.endswith("UID"):
                self.assertTrue(cm[k] is None or isinstance(cm[k], str), k)
            elif k.endswith("Offsets"):
                self.assertEqual(set(cm[k]), LIGHT_KEYS)
            elif k != "cdl":
                self.assertTrue(number(cm[k]), k)
        self.assertEqual(cm["preProcessUID"], "PRE-UID")
        self.assertIsNone(cm["postProcessUID"])

    def test_rational_and_range(self):
        self.assertEqual(write("rational"), '{"den":1001,"num":24000}')
        r = json.loads(write("timerange"))
        self.assertEqual(r, {"begin": {"num": 1001, "den": 24000}, "end": {"num": 5, "den": 1}})

    def test_vec3(self):
        self.assertEqual(json.loads(write("vec3")),
                         [0.10000000149011612, 0.20000000298023224, 0.30000001192092896])


class ReadingForms(unittest.TestCase):
    def read(self, kind, doc):
        return run("read", kind, stdin=doc if isinstance(doc, str) else json.dumps(doc))

    def test_round_trip_through_python(self):
        for kind in ("cdl", "cmparams", "rational", "timerange", "lights", "vec3"):
            original = write(kind)
            # Python re-orders and re-indents; readers look members up by name.
            doc = json.loads(original)
            if isinstance(doc, dict):
                doc = dict(reversed(list(doc.items())))
                doc["unknownMember"] = [1, 2]
            p = self.read(kind, json.dumps(doc, indent=3))
            self.assertEqual(p.returncode, 0, p.stderr)
            self.assertEqual(p.stdout.strip(), original, kind)

    def test_rational_normalised(self):
        cases = [({"num": 48, "den": -4}, {"num": -12, "den": 1}),
                 ({"num": 2002, "den": 2000}, {"num": 1001, "den": 1000}),
                 ({"num": 0, "den": 5}, {"num": 0, "den": 1}),
                 ({"num": -7, "den": 0}, {"num": -1, "den": 0}),
                 ({"num": 0, "den": 0}, {"num": 0, "den": 0})]
        for doc, expected in cases:
            p = self.read("rational", doc)
            self.assertEqual(p.returncode, 0, p.stderr)
            self.assertEqual(json.loads(p.stdout), expected)

    def test_malformed_documents_are_refused(self):
        cm = json.loads(write("cmparams"))
        cdl = json.loads(write("cdl"))

        def without(d, key):
            d = json.loads(json.dumps(d))
            del d[key]
            return d

        def with_value(d, path, value):
            d = json.loads(json.dumps(d))
            node = d
            for k in path[:-1]:
                node = node[k]
            node[path[-1]] = value
            return d

        cases = [
            ("cmparams", without(cm, "global")),
            ("cmparams", without(cm, "postProcessUID")),
            ("cmparams", with_value(cm, ["satFlag"], 1)),
            ("cmparams", with_value(cm, ["cdl"], [])),
            ("cmparams", with_value(cm, ["cdl", "liftValue", "rgb"], [0.1, 0.2])),
            ("cdl", with_value(cdl, ["pivot"], True)),
            ("cdl", with_value(cdl, ["temperature"], "hot")),
            ("cdl", with_value(cdl, ["gainValue", "master"], 1e300)),
            ("cdl", []),
            ("cdl", None),
            ("rational", {"num": 1}),
            ("rational", {"num": "1", "den": 2}),
            ("timerange", {"begin": {"num": 1, "den": 2}}),
            ("vec3", {"x": 1}),
        ]
        for kind, doc in cases:
            p = self.read(kind, doc)
            self.assertEqual(p.returncode, 2, f"{kind} {doc}: {p.stderr}")
            self.assertIn("malformed input", p.stderr)
        for text in ("", "{", "[1, 2", "nan"):
            p = self.read("cdl", text)
            self.assertEqual(p.returncode, 2, repr(text))


if __name__ == "__main__":
    unittest.main()
