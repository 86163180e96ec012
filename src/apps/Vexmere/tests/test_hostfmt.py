"""Host exchange formats against independent references: libavutil's SMPTE
labels, Python's fractions, urllib.parse and json, xmllint, and media made by
ffmpeg. Every check runs twice: in the C locale and in de_DE.UTF-8, whose
decimal separator is a comma."""
import json
import os
import shutil
import subprocess
import tempfile
import unittest
import urllib.parse
import xml.etree.ElementTree as ET
from fractions import Fraction
from pathlib import Path

BIN = os.environ.get("VXAI_BIN_DIR", "")
TOOL = os.path.join(BIN, "vxai-hostfmt")
AVTC = os.path.join(BIN, "vxai-avtimecode")
LOCALE = {"LC_ALL": "C.UTF-8"}

KEY = "9999/10003/10007/3/10010/{}"
# The parameters the writer produces (id: name); 57 is never written.
WRITTEN = {64: "idt_lut", 65: "odt_lut", 1: "shot_uid", 2: "shot_gamut_r", 3: "shot_gamut_g", 4: "shot_gamut_b",
           5: "shot_lift_r", 6: "shot_lift_g", 7: "shot_lift_b", 8: "shot_gamma_r", 9: "shot_gamma_g",
           10: "shot_gamma_b", 11: "shot_gain_r", 12: "shot_gain_g", 13: "shot_gain_b", 14: "shot_sat",
           15: "shot_con", 16: "shot_piv", 17: "shot_temp", 18: "shot_pl_r", 19: "shot_pl_g", 20: "shot_pl_b",
           21: "shot_pl_l", 22: "shot_pl_c", 23: "shot_pl_m", 24: "shot_pl_y", 25: "cm_slope_r", 26: "cm_slope_g",
           27: "cm_slope_b", 28: "cm_offset_r", 29: "cm_offset_g", 30: "cm_offset_b", 31: "cm_power_r",
           32: "cm_power_g", 33: "cm_power_b", 34: "cm_sop_sat", 35: "cm_prep_flag", 36: "cm_prep_mix",
           37: "cm_temp_flag", 38: "cm_temp_mix", 39: "cm_sub_flag", 40: "cm_sub_c", 41: "cm_sub_m",
           42: "cm_sub_y", 43: "cm_pushpull_flag", 44: "cm_pushpull_mix", 45: "cm_sat_flag", 46: "cm_sat_mix",
           47: "cm_neg_flag", 48: "cm_neg_mix", 49: "cm_crunch_flag", 50: "cm_crunch_mix", 51: "cm_con_flag",
           52: "cm_con_mix", 53: "cm_gamut_flag", 54: "cm_gamut_mix", 55: "cm_post_flag", 56: "cm_post_mix",
           58: "cm_global_mix", 59: "cm_contrast_lut", 60: "cm_preprocess_lut", 61: "cm_print_lut",
           62: "cm_negative_lut", 63: "cm_postprocess_lut"}


def run(*args, check=True):
    env = dict(os.environ, **LOCALE)
    p = subprocess.run([TOOL, *map(str, args)], capture_output=True, text=True, timeout=120, env=env)
    if check:
        assert p.returncode == 0, f"{args}: {p.returncode} {p.stderr}"
    return p


def python_dump(text):
    return json.dumps(json.loads(text), indent=2, sort_keys=True, ensure_ascii=False)


class Timecode(unittest.TestCase):
    def labels_against_libavutil(self, num, den, rate, count):
        ours = run("labels", count, rate, 1).stdout.split()
        ref = subprocess.run([AVTC, str(num), str(den), "1", str(count)], capture_output=True, text=True,
                             check=True).stdout.split()
        self.assertEqual(len(ours), count)
        for i, (a, b) in enumerate(zip(ours, ref)):
            # We write a full stop before the frames, libavutil a semicolon.
            if a != b.replace(";", "."):
                self.fail(f"frame {i} at {rate}: {a} != {b}")

    def test_drop_frame_2997_every_frame_of_an_hour(self):
        self.labels_against_libavutil(30000, 1001, "29.97", 107892)

    def test_drop_frame_5994(self):
        self.labels_against_libavutil(60000, 1001, "59.94", 40000)

    def test_frame_start_times(self):
        for index, rate, exact in [(86400, "23.976", Fraction(24000, 1001)), (1, "23.976", Fraction(24000, 1001)),
                                   (107892, "29.97", Fraction(30000, 1001)), (12345, "47.952", Fraction(5994, 125)),
                                   (999, "119.88", Fraction(2997, 25)), (90000, "25", Fraction(25))]:
            num, den = run("frametime", index, rate).stdout.strip().split("/")
            self.assertEqual(Fraction(int(num), int(den)), index / exact, (index, rate))
        self.assertEqual(run("frametime", 86400, "23.976").stdout.strip(), "18018/5")


class FileUrls(unittest.TestCase):
    NAMES = ["/Volumes/My Drive/clip 1.mov", "/media/Caf\u00e9 cr\u00e8me.mov", "/media/take #3.mov",
             "/media/100% final.mov", "/media/a%20b.mov", "/m/[x]?y;z=1&w.mp4"]

    def test_round_trip_with_urllib(self):
        for name in self.NAMES:
            url, back = run("url", name).stdout.rstrip("\n").split("\n")
            parts = urllib.parse.urlparse(url)
            self.assertEqual(parts.scheme, "file")
            self.assertEqual(parts.netloc, "")
            self.assertEqual(parts.query + parts.fragment, "", url)
            self.assertEqual(urllib.parse.unquote(parts.path), name)
            self.assertEqual(back, name)
            # Python's own file URIs read back to the same path.
            self.assertEqual(run("decode", Path(name).as_uri()).stdout.rstrip("\n"), name)
            self.assertEqual(run("decode", "file://localhost" + urllib.parse.quote(name)).stdout.rstrip("\n"), name)


FCPXML = """<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE fcpxml>
<fcpxml version="1.10">
  <resources>
    <format id="r1" name="FFVideoFormat640x360p25" frameDuration="100/2500s" width="64" height="64"/>
    <asset id="r2" name="one" uid="UID-ONE" start="0s" duration="2s" hasVideo="1" format="r1">
      <media-rep kind="original-media" src="{one}"/>
    </asset>
    <asset id="r3" name="two" uid="UID-TWO" start="0s" duration="2s" hasVideo="1" format="r1">
      <media-rep kind="original-media" src="{two}"/>
    </asset>
    <asset id="r4" name="three" uid="UID-THREE" start="0s" duration="2s" hasVideo="1" format="r1">
      <media-rep kind="original-media" src="{three}"/>
    </asset>
    <effect id="r5" name="VX Engine" uid="~/Effects.localized/Vexmere Ai/VX Engine/VX Engine.moef"/>
  </resources>
  <library>
    <event name="Event">
      <project name="Project">
        <sequence format="r1" duration="6s" tcStart="0s" tcFormat="NDF">
          <spine>
            <asset-clip ref="r2" offset="0s" name="one" start="0s" duration="2s" format="r1"/>
            <asset-clip ref="r3" offset="2s" name="two" start="0s" duration="2s" format="r1">
              <filter-video ref="r5" name="VX Engine">
                <param name="shot_uid" key="9999/10003/10007/3/10010/1" value="3F2504E0-4F89-41D3-9A0C-0305E82C3301"/>
                <param name="shot_sat" key="9999/10003/10007/3/10010/14" value="0.75"/>
              </filter-video>
              <metadata>
                <md key="com.apple.proapps.studio.reel" value="A001"/>
              </metadata>
            </asset-clip>
            <asset-clip ref="r4" offset="4s" name="three" start="0s" duration="2s" format="r1"/>
          </spine>
        </sequence>
      </project>
    </event>
  </library>
</fcpxml>
"""


class Fcpxml(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = Path(tempfile.mkdtemp(prefix="hostfmt_"))
        media = cls.dir / "media dir"
        media.mkdir()
        cls.media = []
        for name, codec in [("one #1.mov", ["-c:v", "mpeg4"]), ("two caf\u00e9.mp4", ["-c:v", "mpeg4"]),
                            ("three.mov", ["-c:v", "mpeg4"])]:
            path = media / name
            subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=64x64:rate=25",
                            "-t", "2", *codec, str(path)], check=True, timeout=120)
            cls.media.append(path)
        cls.fixture = cls.dir / "in.fcpxml"
        cls.fixture.write_text(FCPXML.format(one=cls.media[0].as_uri(), two=cls.media[1].as_uri(),
                                             three=cls.media[2].as_uri()), encoding="utf-8")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, ignore_errors=True)

    def xmllint(self, path):
        p = subprocess.run(["xmllint", "--noout", str(path)], capture_output=True, text=True)
        self.assertEqual(p.returncode, 0, p.stderr)

    def test_import_edit_export_reimport(self):
        self.xmllint(self.fixture)
        read = json.loads(run("fcp-read", self.fixture).stdout)
        self.assertEqual([c["assetUid"] for c in read["clips"]], ["UID-ONE", "UID-TWO", "UID-THREE"])
        self.assertEqual(read["clips"][1]["params"]["shot_uid"], "3F2504E0-4F89-41D3-9A0C-0305E82C3301")
        out = self.dir / "out.fcpxml"
        linked = json.loads(run("fcp-grade", self.fixture, out).stdout)
        self.assertEqual(len(linked), 3)
        self.xmllint(out)

        root = ET.parse(out).getroot()
        clips = root.findall(".//spine/asset-clip")
        self.assertEqual(len(clips), 3)
        for clip in clips:
            filters = [f for f in clip.findall("filter-video") if f.get("name") == "VX Engine"]
            self.assertEqual(len(filters), 1, clip.get("name"))
            self.assertEqual(filters[0].get("ref"), "r5")
            params = {p.get("name"): p.get("key") for p in filters[0].findall("param")}
            self.assertEqual(params, {n: KEY.format(i) for i, n in WRITTEN.items()})
            children = [c.tag for c in clip]
            if "metadata" in children:
                self.assertLess(children.index("filter-video"), children.index("metadata"))
        # Media resources were not added again.
        self.assertEqual(len(root.findall("./resources/asset")), 3)

        again = json.loads(run("fcp-read", out).stdout)
        self.assertEqual(again["failures"], 0)
        for entry, clip in zip(linked, again["clips"]):
            self.assertEqual(clip["params"]["shot_uid"], entry["shot_uid"])
            self.assertEqual(clip["params"]["shot_sat"], entry["shot_sat"])
            self.assertEqual(clip["params"]["cm_con_flag"], "1")
            self.assertEqual(float(clip["params"]["cm_con_mix"]), 0.75)
            self.assertEqual(float(clip["params"]["shot_gamut_g"]), 0.5)
        self.assertEqual(linked[1]["shot_uid"], "3F2504E0-4F89-41D3-9A0C-0305E82C3301")
        # A second round keeps the UUIDs and finds the same clips.
        out2 = self.dir / "out2.fcpxml"
        linked2 = json.loads(run("fcp-grade", out, out2).stdout)
        self.assertEqual([e["shot_uid"] for e in linked2], [e["shot_uid"] for e in linked])
        self.xmllint(out2)

    def test_new_document(self):
        out = self.dir / "new.fcpxml"
        run("fcp-new", out, self.media[0], self.media[1])
        self.xmllint(out)
        text = out.read_text(encoding="utf-8")
        self.assertTrue(text.startswith('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<!DOCTYPE fcpxml>\n'))
        root = ET.fromstring(text.split("\n", 2)[2])
        self.assertEqual(root.get("version"), "1.10")
        self.assertEqual([a.get("id") for a in root.findall("./resources/asset")], ["r1", "r2"])
        self.assertEqual([e.get("id") for e in root.findall("./resources/effect")], ["r3"])
        srcs = [m.get("src") for m in root.findall("./resources/asset/media-rep")]
        self.assertEqual([urllib.parse.unquote(urllib.parse.urlparse(s).path) for s in srcs],
                         [str(self.media[0]), str(self.media[1])])
        self.assertEqual([e.get("name") for e in root.findall("./event")], ["Untitled"])

    def test_bad_documents(self):
        bad = self.dir / "truncated.fcpxml"
        bad.write_text(self.fixture.read_text(encoding="utf-8")[:700], encoding="utf-8")
        p = run("fcp-read", bad, check=False)
        self.assertEqual(p.returncode, 2, p.stderr)
        p = run("fcp-read", self.dir / "missing.fcpxml", check=False)
        self.assertEqual(p.returncode, 2)


def vxx(media):
    clip = lambda path, tl_in, extra=None: dict({
        "File Path": path, "Timeline In": tl_in, "Timeline Out": "01:00:10:00", "In": "00:00:00:00",
        "Out": "00:00:01:00", "FPS": "23.976", "In Frame Count": 0, "Clip Name": "Caf\u00e9 \u00e9t\u00e9",
        "Clip ID": "id-" + tl_in, "Tag": -1, "Unknown Host Key": [1, 2, {"x": None}]}, **(extra or {}))
    return {
        "Project Global": {"Created By": "Resolve", "Project FPS": "23.976", "Project Name": "D\u00e9mo",
                           "Project DF": "false"},
        "Timeline": {"Video 1": {"0001": clip(media[0], "01:00:00:00"),
                                 "0002": clip(media[1], "01:00:04:00", {"Vexmere Ai": {"CDL": {"sat": 0.9}}}),
                                 "0003": clip("/no/such/file.mov", "01:00:08:00")}},
        "Scene Markers": {"01:00:04:00": "Scene two"},
    }


class ResolveDocument(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = Path(tempfile.mkdtemp(prefix="hostfmt_rd_"))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, ignore_errors=True)

    def test_save_load_save(self):
        fetched = self.dir / "fetch.vxx"
        fetched.write_text(json.dumps(vxx([str(self.dir / "a.mov"), str(self.dir / "b.mov")]), ensure_ascii=False),
                           encoding="utf-8")
        out = run("fetch", fetched).stdout
        saved, failures = out.rsplit("\n", 2)[0], out.rsplit("\n", 2)[1]
        self.assertEqual(failures, "failures 0")
        self.assertEqual(saved, python_dump(saved))
        doc = json.loads(saved)
        self.assertEqual(doc["projectFPS"], 23.976)
        self.assertEqual(len(doc["tracks"][0]["items"]), 3)
        item = doc["tracks"][0]["items"][0]
        self.assertEqual(len(item), 18)
        self.assertEqual(item["tag"], 4294967295)
        self.assertEqual(Fraction(item["startTime"]["num"], item["startTime"]["den"]), 86400 * Fraction(1001, 24000))
        self.assertEqual(doc["markers"][0]["time"], doc["tracks"][0]["items"][1]["startTime"])
        self.assertEqual(item["object"]["Unknown Host Key"], [1, 2, {"x": None}])
        stored = self.dir / "stored.json"
        stored.write_text(saved, encoding="utf-8")
        again = run("resave", stored).stdout
        self.assertEqual(again, saved)

    def test_project_file_round_trip(self):
        fetched = self.dir / "fetch2.vxx"
        media = []
        for name in ("a.mov", "b.mov"):
            path = self.dir / name
            subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=64x64:rate=24000/1001",
                            "-t", "1", "-c:v", "mpeg4", str(path)], check=True, timeout=120)
            media.append(str(path))
        doc = vxx(media)
        del doc["Scene Markers"]
        # Host values the project file writes through as fetched, in Python's layout.
        doc["Timeline"]["Video 1"]["0001"]["Host Values"] = {
            "numbers": [1e16, 1e-05, 0.1, -0.0, 2.5e-300, 100.0, 18446744073709551615, -7],
            "text": "tab\t \"quoted\" \\ \u2028 \u00e9\u0001", "nested": [[[{"x": [1.5, {}]}]], []]}
        fetched.write_text(json.dumps(doc, ensure_ascii=False), encoding="utf-8")
        first, second, third = (self.dir / n for n in ("p1.vx_ai", "p2.vx_ai", "p3.vx_ai"))
        shots = run("project-from-fetch", fetched, first).stdout.split()
        self.assertEqual(len(shots), 2)
        run("project-resave", first, second)
        run("project-resave", second, third)
        text = second.read_text(encoding="utf-8")
        self.assertEqual(text, python_dump(text))
        self.assertEqual(third.read_text(encoding="utf-8"), text)
        stored = json.loads(text)["resolveDoc"]
        # The scene marker made for the first scene keeps its scene across the loads.
        self.assertEqual(len(stored["markers"]), 1)
        self.assertIn("sceneUuid", stored["markers"][0])
        self.assertEqual(json.loads(first.read_text(encoding="utf-8"))["resolveDoc"]["markers"], stored["markers"])
        self.assertEqual([i["vxUID"] for i in stored["tracks"][0]["items"][:2]], shots)
        clips = doc["Timeline"]["Video 1"]
        self.assertEqual({i["key"]: i["object"] for i in stored["tracks"][0]["items"]},
                         {k: {n: v for n, v in c.items() if n != "Vexmere Ai"} for k, c in clips.items()})

    def test_bad_input(self):
        for name, text, code in [("notjson.vxx", "{\"Project Global\": ", 2),
                                 ("badglobal.vxx", json.dumps({"Project Global": {"Created By": 3}}), 2)]:
            path = self.dir / name
            path.write_text(text, encoding="utf-8")
            p = run("fetch", path, check=False)
            self.assertEqual(p.returncode, code, p.stderr)
            self.assertTrue(p.stderr.strip())
        doc = vxx(["/a.mov", "/b.mov"])
        doc["Timeline"]["Video 1"]["0004"] = "not a clip"
        doc["Timeline"]["Video 1"]["0005"] = {"File Path": "/c.mov", "FPS": "fast"}
        doc["Timeline"]["Video 2"] = [1, 2]
        doc["Scene Markers"]["01:00:09:00"] = 12
        path = self.dir / "partly.vxx"
        path.write_text(json.dumps(doc), encoding="utf-8")
        out = run("fetch", path).stdout
        self.assertTrue(out.endswith("failures 4\n"), out[-40:])


if __name__ == "__main__":
    for locale in ("C.UTF-8", "de_DE.UTF-8"):
        LOCALE["LC_ALL"] = locale
        print(f"--- LC_ALL={locale}", flush=True)
        result = unittest.main(exit=False, verbosity=2).result
        if not result.wasSuccessful():
            raise SystemExit(1)
