"""The effect plug-ins' packed forms of a look's parameters, checked against
Python's struct.pack of the published layouts and Python's "%0.5f".

- The look-parameter block (176 bytes): flags one byte, numbers little-endian
  float32, the SOP block of the baked grade (64 bytes) at offset 16.
- createCDLValsDict: slope, offset and power of the grade with five decimals.

Documents are made with vxai-x01 and edited with ElementTree; `vxai-x01 block`
prints the block raw, with its padding as zeros.
"""

import math
import os
import shutil
import struct
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ET

TOOL = os.path.join(os.environ.get("VXAI_BIN_DIR", "."), "vxai-x01")


def sop_block(slope, offset, power, sat):
    return (struct.pack("<3ff", *slope, 0.0) + struct.pack("<3ff", *offset, 0.0) +
            struct.pack("<3ff", *power, 0.0) + struct.pack("<f12x", sat))


def look_block(p, sop):
    """The layout of the look-parameter block, field by field."""
    out = struct.pack("<B3xf8x", p["pef"], p["pem"])
    out += sop
    out += struct.pack("<B3xf", p["tmf"], p["tm"])
    out += struct.pack("<B3x3f", p["sbf"], p["sbc"], p["sbm"], p["sby"])
    out += struct.pack("<B3xf", p["ppf"], p["pp"])
    out += struct.pack("<B3xf", p["saf"], p["sa"] if p["saf"] else 0.0)
    out += struct.pack("<B3xf", p["ngf"], p["ngm"])
    out += struct.pack("<B3xf", p["crf"], p["cram"])
    out += struct.pack("<B3xf", p["pcf"], p["pcm"])
    out += struct.pack("<B3xf", p["pgf"], p["pgm"])
    out += struct.pack("<B3xf", p["pof"], p["pom"])
    out += struct.pack("<f12x", p["go"])
    assert len(out) == 176
    return out


DEFAULTS = {"pef": 0, "pem": 1.0, "tmf": 0, "tm": 0.0, "sbf": 0, "sbc": 1.0, "sbm": 1.0, "sby": 1.0,
            "ppf": 0, "pp": 1.0, "saf": 0, "sa": 0.0, "ngf": 0, "ngm": 0.5, "crf": 0, "cram": 0.0,
            "pcf": 0, "pcm": 0.5, "pgf": 0, "pgm": 0.5, "pof": 0, "pom": 0.5, "go": 1.0}
NEUTRAL_SOP = sop_block((1, 1, 1), (0, 0, 0), (1, 1, 1), 1.0)


class EffectBlocks(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="vxai_blocks_")

    def tearDown(self):
        shutil.rmtree(self.tmp)

    def document(self, elements):
        """A look document with the given element texts replaced."""
        path = os.path.join(self.tmp, "look.x01")
        made = subprocess.run([TOOL, "cube2x01", "none", path], capture_output=True, timeout=60)
        self.assertEqual(made.returncode, 0, made.stderr)
        tree = ET.parse(path)
        for name, text in elements.items():
            tree.getroot().find(name).text = text
        tree.write(path, encoding="UTF-8", xml_declaration=True)
        return path

    def block(self, elements):
        out = subprocess.run([TOOL, "block", self.document(elements)], capture_output=True, timeout=60)
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertEqual(len(out.stdout), 176)
        return out.stdout

    def test_default_block(self):
        self.assertEqual(self.block({}), look_block(DEFAULTS, NEUTRAL_SOP))

    def test_saturation_needs_its_flag(self):
        self.assertEqual(self.block({"SAT_F": "0", "SAT": "0.4"}), look_block(DEFAULTS, NEUTRAL_SOP))
        on = dict(DEFAULTS, saf=1, sa=0.4)
        self.assertEqual(self.block({"SAT_F": "1", "SAT": "0.4"}), look_block(on, NEUTRAL_SOP))

    def test_luma_needs_the_exposure_flag(self):
        self.assertEqual(self.block({"OFF_RGB_F": "0", "OFF_RGB": "0.2"}), look_block(DEFAULTS, NEUTRAL_SOP))
        sop = sop_block((1, 1, 1), (0.2, 0.2, 0.2), (1, 1, 1), 1.0)
        self.assertEqual(self.block({"OFF_RGB_F": "1", "OFF_RGB": "0.2"}), look_block(DEFAULTS, sop))

    def test_modifiers_move_the_lift_wheel(self):
        # Lift red 0.125 (exact in binary), master 0: slope 1 - 0.125, offset 0.125 x gain 1.
        sop = sop_block((0.875, 1, 1), (0.125, 0, 0), (1, 1, 1), 1.0)
        self.assertEqual(self.block({"MOD_F": "1", "LIFT_R": "0.125"}), look_block(DEFAULTS, sop))
        # Lift red 0.1: the wheel's slider domain (0.5 + 0.1, then back) works in
        # float, which may move the result by a few units in the last place.
        got = struct.unpack("<44f", self.block({"MOD_F": "1", "LIFT_R": "0.1"}))
        want = struct.unpack("<44f", look_block(DEFAULTS, sop_block((0.9, 1, 1), (0.1, 0, 0), (1, 1, 1), 1.0)))
        for i, (a, b) in enumerate(zip(got, want)):
            self.assertAlmostEqual(a, b, delta=abs(b) * 4e-7, msg=f"float {i}")
        # Without the flag the offsets do not count.
        self.assertEqual(self.block({"MOD_F": "0", "LIFT_R": "0.1"}), look_block(DEFAULTS, NEUTRAL_SOP))

    def test_stage_values_land_at_their_offsets(self):
        elements = {"PRPR_F": "1", "PRPR_M": "0.25", "TMP_F": "1", "TMP": "-300", "SUB_F": "1",
                    "SUB_C": "0.75", "SUB_M": "1.25", "SUB_Y": "0.5", "PP_F": "1", "PP": "2",
                    "N_F": "1", "N_G_M": "0.125", "CRNCH_F": "1", "CRNCH": "0.375", "P_C_F": "1",
                    "P_C_M": "0.625", "P_G_F": "1", "P_G_M": "0.875", "PPR_F": "1", "PPR_M": "0.0625",
                    "GLBL": "0.5"}
        p = dict(DEFAULTS, pef=1, pem=0.25, tmf=1, tm=-300, sbf=1, sbc=0.75, sbm=1.25, sby=0.5,
                 ppf=1, pp=2, ngf=1, ngm=0.125, crf=1, cram=0.375, pcf=1, pcm=0.625, pgf=1, pgm=0.875,
                 pof=1, pom=0.0625, go=0.5)
        self.assertEqual(self.block(elements), look_block(p, NEUTRAL_SOP))

    def test_cdl_texts_have_five_decimals(self):
        # Printer lights and contrast of the embedded grade: offsets take the
        # lights, contrast scales slope and offset about the pivot.
        lights = {"OFF_RGB": 0.02, "OFF_R": 0.031, "OFF_G": -0.012, "OFF_B": 0.0043, "OFF_C": 0.011,
                  "OFF_M": 0.0071, "OFF_Y": -0.0052}
        contrast, pivot = 1.3, 0.45
        elements = {k: repr(v) for k, v in lights.items()}
        elements.update({"CONTRAST": repr(contrast), "PIVOT": repr(pivot)})
        out = subprocess.run([TOOL, "cdlvals", self.document(elements)], capture_output=True, timeout=60)
        self.assertEqual(out.returncode, 0, out.stderr)
        got = dict(line.split(": ", 1) for line in out.stdout.decode().splitlines())
        f32 = lambda v: struct.unpack("<f", struct.pack("<f", v))[0]  # the file holds floats
        l = {k: f32(v) for k, v in lights.items()}
        offsets = [l["OFF_RGB"] + l["OFF_R"] + l["OFF_M"] + l["OFF_Y"],
                   l["OFF_RGB"] + l["OFF_G"] + l["OFF_C"] + l["OFF_Y"],
                   l["OFF_RGB"] + l["OFF_B"] + l["OFF_C"] + l["OFF_M"]]
        k = math.tan(contrast * math.pi * 0.25)
        slope = [k, k, k]
        offsets = [pivot * (1 - k) + o * k for o in offsets]
        self.assertEqual(got["Slope"], "%0.5f %0.5f %0.5f" % tuple(slope))
        self.assertEqual(got["Offset"], "%0.5f %0.5f %0.5f" % tuple(offsets))
        self.assertEqual(got["Power"], "%0.5f %0.5f %0.5f" % (1, 1, 1))
        self.assertEqual(got["Saturation"], "%0.5f" % 1)


if __name__ == "__main__":
    unittest.main()
