"""The Final Cut Pro effect through its headless host: the plug-in state
against a block that Python's struct packs from the parameter table, for the
defaults and for an FCPXML the desktop wrote (read with ElementTree), and the
command line's answers to bad input."""
import json
import os
import shutil
import struct
import subprocess
import tempfile
import unittest
import uuid
import xml.etree.ElementTree as ET
from pathlib import Path

BIN = os.environ.get("VXAI_BIN_DIR", "")
HOST = os.path.join(BIN, "vxai-fxplughost")
HOSTFMT = os.path.join(BIN, "vxai-hostfmt")

IDT709 = "BFE35400-B3CB-491B-AADC-EE5D980C1A5D"
ODT709 = "88181F53-F403-41D6-BC80-D199E01D0C62"
NIL = "00000000-0000-0000-0000-000000000000"

# id: (name, kind, default, state offset); kinds f(loat), i(nt), t(oggle), u(uid).
TABLE = {
    1: ("shot_uid", "u", NIL, 272), 2: ("shot_gamut_r", "f", 1.0, 4), 3: ("shot_gamut_g", "f", 1.0, 12),
    4: ("shot_gamut_b", "f", 1.0, 20), 5: ("shot_lift_r", "f", 0.0, 24), 6: ("shot_lift_g", "f", 0.0, 28),
    7: ("shot_lift_b", "f", 0.0, 32), 8: ("shot_gamma_r", "f", 1.0, 36), 9: ("shot_gamma_g", "f", 1.0, 40),
    10: ("shot_gamma_b", "f", 1.0, 44), 11: ("shot_gain_r", "f", 1.0, 48), 12: ("shot_gain_g", "f", 1.0, 52),
    13: ("shot_gain_b", "f", 1.0, 56), 14: ("shot_sat", "f", 1.0, 60), 15: ("shot_con", "f", 1.0, 64),
    16: ("shot_piv", "f", 0.4, 68), 17: ("shot_temp", "f", 0.0, 72), 18: ("shot_pl_r", "f", 0.0, 76),
    19: ("shot_pl_g", "f", 0.0, 80), 20: ("shot_pl_b", "f", 0.0, 84), 21: ("shot_pl_l", "f", 0.0, 100),
    22: ("shot_pl_c", "f", 0.0, 88), 23: ("shot_pl_m", "f", 0.0, 92), 24: ("shot_pl_y", "f", 0.0, 96),
    25: ("cm_slope_r", "f", 0.0, 112), 26: ("cm_slope_g", "f", 0.0, 116), 27: ("cm_slope_b", "f", 0.0, 120),
    28: ("cm_offset_r", "f", 0.0, 128), 29: ("cm_offset_g", "f", 0.0, 132), 30: ("cm_offset_b", "f", 0.0, 136),
    31: ("cm_power_r", "f", 0.0, 144), 32: ("cm_power_g", "f", 0.0, 148), 33: ("cm_power_b", "f", 0.0, 152),
    34: ("cm_sop_sat", "f", 0.0, 160), 35: ("cm_prep_flag", "i", 0, 176), 36: ("cm_prep_mix", "f", 1.0, 180),
    37: ("cm_temp_flag", "i", 0, 184), 38: ("cm_temp_mix", "f", 0.0, 188), 39: ("cm_sub_flag", "i", 0, 192),
    40: ("cm_sub_c", "f", 1.0, 196), 41: ("cm_sub_m", "f", 1.0, 200), 42: ("cm_sub_y", "f", 1.0, 204),
    43: ("cm_pushpull_flag", "t", 0, 208), 44: ("cm_pushpull_mix", "f", 1.0, 212), 45: ("cm_sat_flag", "i", 0, 216),
    46: ("cm_sat_mix", "f", 0.0, 220), 47: ("cm_neg_flag", "i", 0, 224), 48: ("cm_neg_mix", "f", 0.5, 228),
    49: ("cm_crunch_flag", "i", 0, 232), 50: ("cm_crunch_mix", "f", 0.0, 236), 51: ("cm_con_flag", "i", 0, 240),
    52: ("cm_con_mix", "f", 0.5, 244), 53: ("cm_gamut_flag", "i", 0, 248), 54: ("cm_gamut_mix", "f", 0.5, 252),
    55: ("cm_post_flag", "i", 0, 256), 56: ("cm_post_mix", "f", 0.5, 260), 58: ("cm_global_mix", "f", 1.0, 268),
    59: ("cm_contrast_lut", "u", NIL, 320), 60: ("cm_preprocess_lut", "u", NIL, 288),
    61: ("cm_print_lut", "u", NIL, 336), 62: ("cm_negative_lut", "u", NIL, 304),
    63: ("cm_postprocess_lut", "u", NIL, 352), 64: ("idt_lut", "u", IDT709, 368), 65: ("odt_lut", "u", ODT709, 384),
}
BY_NAME = {name: i for i, (name, _, _, _) in TABLE.items()}
# Ids the desktop's FCPXML reader does not carry into its JSON (written only).
NOT_READ = set(range(25, 35)) | {65}


def uuid_bytes(text):
    try:
        return uuid.UUID(text).bytes if len(text) == 36 else bytes(16)
    except ValueError:
        return bytes(16)


def pack(values):
    """The 400-byte state of the values (id: value) over the defaults."""
    block = bytearray(400)
    for i, (name, kind, default, offset) in TABLE.items():
        v = values.get(i, default)
        if kind == "u":
            block[offset:offset + 16] = uuid_bytes(v)
        elif kind == "f":
            block[offset:offset + 4] = struct.pack("<f", float(v))
        else:
            block[offset:offset + 4] = struct.pack("<i", int(float(v)))
    return bytes(block)


FCPXML = """<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE fcpxml>
<fcpxml version="1.10">
  <resources>
    <format id="r1" name="FFVideoFormat640x360p25" frameDuration="100/2500s" width="64" height="64"/>
    <asset id="r2" name="one" uid="UID-ONE" start="0s" duration="2s" hasVideo="1" format="r1">
      <media-rep kind="original-media" src="file:///media/one.mov"/>
    </asset>
    <asset id="r3" name="two" uid="UID-TWO" start="0s" duration="2s" hasVideo="1" format="r1">
      <media-rep kind="original-media" src="file:///media/two.mov"/>
    </asset>
  </resources>
  <library>
    <event name="Event">
      <project name="Project">
        <sequence format="r1" duration="4s" tcStart="0s" tcFormat="NDF">
          <spine>
            <asset-clip ref="r2" offset="0s" name="one" start="0s" duration="2s" format="r1"/>
            <asset-clip ref="r3" offset="2s" name="two" start="0s" duration="2s" format="r1"/>
          </spine>
        </sequence>
      </project>
    </event>
  </library>
</fcpxml>
"""


class FxPlugHost(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = Path(tempfile.mkdtemp(prefix="fxplughost_"))
        # A look folder of its own, empty: the plug-in loads only its identity LUT.
        cls.env = dict(os.environ, VXAI_SHARED_DIR=str(cls.dir / "shared"), LC_ALL="C.UTF-8")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, ignore_errors=True)

    def host(self, *args, check=True):
        p = subprocess.run([HOST, *map(str, args)], capture_output=True, timeout=120, env=self.env)
        if check:
            self.assertEqual(p.returncode, 0, p.stderr.decode(errors="replace"))
        return p

    def hostfmt(self, *args):
        p = subprocess.run([HOSTFMT, *map(str, args)], capture_output=True, text=True, timeout=120, env=self.env)
        self.assertEqual(p.returncode, 0, p.stderr)
        return p.stdout

    def assert_same_state(self, ours, expected):
        self.assertEqual(len(ours), 400)
        for i, (name, _, _, offset) in TABLE.items():
            width = 16 if TABLE[i][1] == "u" else 4
            self.assertEqual(ours[offset:offset + width], expected[offset:offset + width], name)
        self.assertEqual(ours, expected)

    def test_default_state_is_the_reset_block(self):
        state = self.host("state", "--defaults").stdout
        self.assert_same_state(state, pack({}))
        # The unused words: gamut flags, padding, the look triples' fourth words, 264.
        for offset in (0, 8, 16, 104, 108, 124, 140, 156, 164, 168, 172, 264):
            self.assertEqual(state[offset:offset + 4], bytes(4), offset)

    def test_declared_parameters_follow_the_table(self):
        params = json.loads(self.host("params").stdout)
        self.assertEqual([p["id"] for p in params], sorted(TABLE))
        kinds = {"f": "float", "i": "int", "t": "toggle", "u": "uuid"}
        for p in params:
            name, kind, default, _ = TABLE[p["id"]]
            self.assertEqual((p["name"], p["kind"], p["flags"]), (name, kinds[kind], 258), name)
            if kind == "u":
                self.assertEqual(p["default"], default)
            else:
                self.assertAlmostEqual(p["default"], float(default), places=6)
            if kind in "fi":
                self.assertEqual((p["min"], p["max"], p["delta"]), (-1500, 1500, 0.1 if kind == "f" else 1))

    def desktop_fcpxml(self):
        source = self.dir / "in.fcpxml"
        source.write_text(FCPXML, encoding="utf-8")
        out = self.dir / "graded.fcpxml"
        linked = json.loads(self.hostfmt("fcp-grade", source, out))
        self.assertEqual(len(linked), 2)
        return out

    @staticmethod
    def filter_params(path):
        """shot_uid -> {name: value} of every VX Engine filter (ElementTree)."""
        result = {}
        for f in ET.parse(path).getroot().iter("filter-video"):
            if f.get("name") != "VX Engine":
                continue
            params = {p.get("name"): p.get("value") for p in f.findall("param")}
            result[params["shot_uid"].upper()] = params
        return result

    def state_from(self, values_document, clip=0):
        path = self.dir / f"values-{uuid.uuid4()}.json"
        path.write_text(json.dumps(values_document), encoding="utf-8")
        return self.host("state", "--values", path, "--clip", clip).stdout

    def test_desktop_fcpxml_through_the_desktop_reader(self):
        graded = self.desktop_fcpxml()
        written = self.filter_params(graded)
        read = json.loads(self.hostfmt("fcp-read", graded))
        self.assertEqual(len(read["clips"]), 2)
        for n, clip in enumerate(read["clips"]):
            params = written[clip["params"]["shot_uid"].upper()]
            # What the reader carries; the written-only ids keep the plug-in's defaults.
            values = {BY_NAME[k]: v for k, v in params.items() if k in BY_NAME and BY_NAME[k] not in NOT_READ}
            self.assert_same_state(self.state_from(read, n), pack(values))

    def test_every_written_parameter(self):
        graded = self.desktop_fcpxml()
        for shot, params in self.filter_params(graded).items():
            values = {BY_NAME[k]: v for k, v in params.items() if k in BY_NAME}
            expected = pack(values)
            # The look's grade travels: the baked SOP is not all zero.
            self.assertNotEqual(expected[112:124], bytes(12))
            # cm_global_flag is named but never read: its word stays 0.
            document = {"params": dict(params, cm_global_flag=1)}
            state = self.state_from(document)
            self.assert_same_state(state, expected)
            self.assertEqual(state[264:268], bytes(4))
            # A lower-case shot_uid gives the same bytes.
            lower = {"params": dict(params, shot_uid=params["shot_uid"].lower())}
            self.assertEqual(self.state_from(lower), state)

    def test_toggle_and_bad_uuid(self):
        state = self.state_from({"params": {"cm_pushpull_flag": 1, "cm_preprocess_lut": "not a uuid",
                                            "cm_neg_flag": "3"}})
        self.assertEqual(struct.unpack_from("<i", state, 208)[0], 1)
        self.assertEqual(struct.unpack_from("<i", state, 224)[0], 3)
        self.assertEqual(state[288:304], bytes(16))

    def test_keyframes_are_read_at_the_time(self):
        path = self.dir / "keys.json"
        path.write_text(json.dumps({"params": {"shot_sat": [[0, 0.5], [2, 1.5]], "cm_sat_flag": [[0, 0], [1, 1]]}}))
        at_one = self.host("state", "--values", path, "--time", "1").stdout
        self.assertEqual(struct.unpack_from("<f", at_one, 60)[0], 1.0)
        self.assertEqual(struct.unpack_from("<i", at_one, 216)[0], 1)
        at_half = self.host("state", "--values", path, "--time", "0.5").stdout
        self.assertEqual(struct.unpack_from("<f", at_half, 60)[0], 0.75)
        self.assertEqual(struct.unpack_from("<i", at_half, 216)[0], 0)

    def test_render_with_every_stage_off_is_the_input(self):
        w, h = 37, 5
        pixels = struct.pack(f"<{w * h * 4}f", *[((i * 37) % 101) / 100.0 for i in range(w * h * 4)])
        source = self.dir / "in.rgba"
        source.write_bytes(pixels)
        out = self.dir / "out.rgba"
        values = self.dir / "off.json"
        values.write_text(json.dumps({"params": {"idt_lut": NIL, "odt_lut": NIL}}))
        self.host("render", "--values", values, "--width", w, "--height", h, "--in", source, "--out", out)
        self.assertEqual(out.read_bytes(), pixels)

    def test_bad_input_is_refused(self):
        cases = [
            ("state",),
            ("state", "--values", self.dir / "missing.json"),
            ("render", "--defaults", "--width", "0", "--height", "4", "--in", "x", "--out", "y"),
            ("render", "--defaults", "--width", "4", "--height", "4", "--in", self.dir / "missing", "--out", "y"),
            ("state", "--defaults", "--plugin", self.dir / "no-plugin.so"),
            ("bogus",),
        ]
        bad = self.dir / "bad.json"
        bad.write_text('{"params": {"no_such_parameter": 1}}')
        cases.append(("state", "--values", bad))
        for args in cases:
            p = self.host(*args, check=False)
            self.assertEqual(p.returncode, 1, args)
            self.assertEqual(p.stdout, b"", args)
            self.assertIn(b"vxai-fxplughost:", p.stderr, args)


if __name__ == "__main__":
    unittest.main()
