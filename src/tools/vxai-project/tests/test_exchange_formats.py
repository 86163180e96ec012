"""vxai-project's exchange-format commands on media made by ffmpeg: FCPXML
import and export (checked with xmllint and by reading the project files with
Python's json), fetched host timelines (".vxx") and preferences files."""
import hashlib
import json
import os
import pathlib
import shutil
import subprocess
import tempfile
import unittest
import urllib.parse

BIN = pathlib.Path(os.environ.get("VXAI_BIN_DIR", ".")) / "vxai-project"


def ffmpeg(out, rate, seconds):
    subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                    f"testsrc=size=96x54:rate={rate}:duration={seconds}", "-c:v", "prores_ks", str(out)],
                   check=True, timeout=120)
    return out


def file_url(path):
    return "file://" + urllib.parse.quote(str(path))


def shots_of(project_file):
    project = json.loads(pathlib.Path(project_file).read_text(encoding="utf-8"))
    return [s for scene in project["timeline"]["scenes"] for s in (scene["shots"] or [])]


FIXTURES = pathlib.Path(__file__).resolve().parent / "fixtures"


def graded_exports(tool, folder):
    """The FCPXML texts that export-fcpxml writes for graded projects made from
    the fixtures, by case name. Every UUID and grade is set here, so the texts
    do not change from run to run: the stored fixtures were written this way by
    the exporter of the commit before the exporter stopped walking the whole
    document once per shot."""
    folder = pathlib.Path(folder)

    def run_tool(*args):
        r = subprocess.run([str(tool), *map(str, args)], capture_output=True, text=True, errors="replace",
                           timeout=300)
        assert r.returncode == 0, r.stderr
        return r

    def export(name, project):
        graded = folder / f"{name}.vx_ai"
        graded.write_text(json.dumps(project), encoding="utf-8")
        out = folder / f"{name}.fcpxml"
        run_tool("export-fcpxml", graded, out)
        return out.read_bytes()

    def imported(fixture):
        project_file = folder / (fixture + ".vx_ai")
        run_tool("import-fcpxml", FIXTURES / fixture, project_file)
        return json.loads(project_file.read_text(encoding="utf-8"))

    def grade(shot, i):
        shot["CDL"]["saturation"] = 1 + i / 8
        shot["CDL"]["gainValue"]["rgb"] = [1 + i / 16, 1.0, 0.75]
        shot["gamutR"] = i / 32

    out = {}
    kept = {"11111111-2222-4333-8444-555555555555", "12345678-1234-4234-8234-123456789abc"}
    project = imported("fcpxml_export_cases.fcpxml")
    shots = project["timeline"]["scenes"][0]["shots"]
    for i, shot in enumerate(shots):
        if shot["uuid"] not in kept:
            shot["uuid"] = f"{i + 1:08X}-0000-4000-8000-000000000000"
        grade(shot, i)

    def copy(of, uuid, ref):
        shot = json.loads(json.dumps(of))
        shot["uuid"], shot["fcpRef"] = uuid, ref
        return shot
    aaaa = "aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee"
    # A shot found by the UUID a clip's effect carries before, and after, other
    # grades moved that clip's filters; one found by the UUID an earlier grade
    # wrote; one whose clip number is past the end, and one without a clip.
    shots.insert(1, copy(shots[0], aaaa, 6))
    shots += [copy(shots[2], aaaa, 0), copy(shots[1], shots[6]["uuid"], 6),
              copy(shots[3], "00000099-0000-4000-8000-000000000000", 99),
              copy(shots[4], "000000FF-0000-4000-8000-000000000000", -1)]
    for i, shot in enumerate(shots):
        grade(shot, i)
    out["cases"] = export("cases", project)
    # Without the stored text: a new document with a resource for every asset.
    del project["fcpxml"]
    project["currentDocIsFCPXML"] = False
    first = next(iter(project["assets"].values()))
    for i in range(40):
        uid = f"UID-{i:03}"
        project["assets"][uid] = dict(first, uuid=uid, path=f"/nonexistent/n{i:03}.mov")
    out["new"] = export("new", project)

    project = imported("X1_fcpxml_1200_clips_export_quadratic.fcpxml")
    for i, shot in enumerate(project["timeline"]["scenes"][0]["shots"]):
        shot["uuid"] = f"{i + 1:08X}-0000-4000-8000-000000000000"
        grade(shot, i)
    out["1200_clips"] = export("1200_clips", project)
    return out


@unittest.skipUnless(BIN.exists(), "vxai-project is not built")
class ExchangeFormats(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls._tmp = tempfile.TemporaryDirectory(prefix="vxai_formats_")
        cls.dir = pathlib.Path(cls._tmp.name)
        cls.a = ffmpeg(cls.dir / "a clip.mov", "24000/1001", 2)
        cls.b = ffmpeg(cls.dir / "b.mov", 25, 2)

    @classmethod
    def tearDownClass(cls):
        cls._tmp.cleanup()

    def run_tool(self, *args):
        return subprocess.run([str(BIN), *map(str, args)], capture_output=True, text=True, errors="replace",
                              timeout=300)

    def fcpxml(self):
        return f"""<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE fcpxml>
<fcpxml version="1.10">
  <resources>
    <format id="r1" frameDuration="1001/24000s" width="96" height="54"/>
    <asset id="r2" name="a" uid="UID-A" start="0s" duration="2s" hasVideo="1" format="r1">
      <media-rep kind="original-media" src="{file_url(self.a)}"/>
    </asset>
    <asset id="r3" name="b" uid="UID-B" start="0s" duration="2s" hasVideo="1" format="r1">
      <media-rep kind="original-media" src="{file_url(self.b)}"/>
    </asset>
  </resources>
  <library><event name="E"><project name="P"><sequence format="r1"><spine>
    <asset-clip ref="r2" name="a" offset="0s" start="0s" duration="1s"/>
    <asset-clip ref="r3" name="b" offset="1s" start="1s" duration="1s"/>
  </spine></sequence></project></event></library>
</fcpxml>
"""

    def test_fcpxml_import_export_import(self):
        source = self.dir / "in.fcpxml"
        source.write_text(self.fcpxml(), encoding="utf-8")
        first = self.dir / "first.vx_ai"
        r = self.run_tool("import-fcpxml", source, first)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout, "")
        shots = shots_of(first)
        self.assertEqual([s["name"] for s in shots], ["a", "b"])
        # Grade the shots, then export and import again.
        project = json.loads(first.read_text(encoding="utf-8"))
        for i, shot in enumerate(project["timeline"]["scenes"][0]["shots"]):
            shot["CDL"]["saturation"] = 1.25 + i / 8
            shot["CDL"]["gainValue"]["rgb"] = [1.5, 1.0, 0.75 + i / 16]
        graded = self.dir / "graded.vx_ai"
        graded.write_text(json.dumps(project), encoding="utf-8")
        exported = self.dir / "out.fcpxml"
        r = self.run_tool("export-fcpxml", graded, exported)
        self.assertEqual(r.returncode, 0, r.stderr)
        if shutil.which("xmllint"):
            lint = subprocess.run(["xmllint", "--noout", str(exported)], capture_output=True, text=True)
            self.assertEqual(lint.returncode, 0, lint.stderr)
        again = self.dir / "again.vx_ai"
        r = self.run_tool("import-fcpxml", exported, again)
        self.assertEqual(r.returncode, 0, r.stderr)
        before, after = shots_of(graded), shots_of(again)
        self.assertEqual([s["uuid"] for s in after], [s["uuid"] for s in before])
        for b, a in zip(before, after):
            self.assertAlmostEqual(a["CDL"]["saturation"], b["CDL"]["saturation"], places=6)
            for x, y in zip(a["CDL"]["gainValue"]["rgb"], b["CDL"]["gainValue"]["rgb"]):
                self.assertAlmostEqual(x, y, places=6)

    def test_refusals_exit_1_with_a_message(self):
        bad = self.dir / "bad.fcpxml"
        bad.write_text("<notfcpxml/>", encoding="utf-8")
        deep = self.dir / "deep.vxx"
        deep.write_text("[" * 100000 + "]" * 100000, encoding="utf-8")
        for args in (("import-fcpxml", bad, self.dir / "x.vx_ai"), ("import-vxx", deep, self.dir / "y.vx_ai"),
                     ("export-fcpxml", self.dir / "missing.vx_ai", self.dir / "z.fcpxml"),
                     ("import-vxx", deep, self.dir / "y.vx_ai", "--host", "avid")):
            r = self.run_tool(*args)
            self.assertEqual(r.returncode, 1, args)
            self.assertEqual(r.stdout, "", args)
            self.assertTrue(r.stderr.strip(), args)
            self.assertFalse(pathlib.Path(args[2]).exists(), args)

    def test_vxx_with_a_bad_marker_key(self):
        def clip(path, tl_in, tl_out):
            return {"File Path": str(path), "Timeline In": tl_in, "Timeline Out": tl_out, "FPS": "25",
                    "In": "00:00:00:00", "Out": "00:00:01:00", "In Frame Count": 0, "Clip Name": path.stem}
        doc = {"Project Global": {"Created By": "Resolve", "Project FPS": "25", "Project Name": "Reel 5"},
               "Timeline": {"Video 1": {"0001": clip(self.a, "01:00:00:00", "01:00:01:00"),
                                        "0002": clip(self.b, "01:00:01:00", "01:00:02:00")}},
               "Scene Markers": {"1:00:01:00": "second scene", "240": "no timecode"}}
        vxx = self.dir / "fetched.vxx"
        vxx.write_text(json.dumps(doc), encoding="utf-8")
        out = self.dir / "fetched.vx_ai"
        r = self.run_tool("import-vxx", vxx, out, "--host", "resolve")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn('"240"', r.stderr)
        self.assertIn("1 tracks, clips or markers", r.stderr)
        project = json.loads(out.read_text(encoding="utf-8"))
        # The loose key "1:00:01:00" cuts the timeline before the second clip.
        self.assertEqual([[s["name"] for s in sc["shots"]] for sc in project["timeline"]["scenes"]],
                         [["a clip"], ["b"]])
        self.assertTrue(project["currentDocIsResolveSync"])
        self.assertEqual(sorted(a["path"] for a in project["assets"].values()), sorted([str(self.a), str(self.b)]))

    def test_a_deep_fetched_document_saves_in_proportion_to_its_size(self):
        # About 200 kB each: forty clips, each with one value nested `depth` deep.
        for depth in (50, 200, 480):
            def nested(level):
                value = [1, 2, 3]
                for i in range(1, depth):
                    value = [i % 10, value] + [7] * (1500 // depth)
                return value
            clips = {f"{i:04}": {"File Path": str(self.a), "Timeline In": f"01:00:{i:02}:00",
                                 "Timeline Out": f"01:00:{i + 1:02}:00", "FPS": "25", "In": "00:00:00:00",
                                 "Out": "00:00:01:00", "Deep": nested(depth)} for i in range(40)}
            doc = {"Project Global": {"Created By": "Resolve", "Project FPS": "25", "Project Name": "Deep"},
                   "Timeline": {"Video 1": clips}}
            vxx = self.dir / f"deep{depth}.vxx"
            vxx.write_text(json.dumps(doc), encoding="utf-8")
            out = self.dir / f"deep{depth}.vx_ai"
            r = self.run_tool("import-vxx", vxx, out)
            self.assertEqual(r.returncode, 0, r.stderr)
            # The document is held twice (as fetched, and clip by clip), both close to their compact size.
            size, saved = vxx.stat().st_size, out.stat().st_size
            self.assertLess(saved, 5 * size, (depth, size, saved))
            stored = json.loads(out.read_text(encoding="utf-8"))["resolveDoc"]
            self.assertEqual(json.loads(stored["zippedOriginal"]), doc)
            items = stored["tracks"][0]["items"]
            self.assertEqual({item["key"]: item["object"] for item in items}, clips)

    def test_prefs_out_of_range(self):
        prefs = self.dir / "in.prefs"
        prefs.write_text(json.dumps({"lastGeometry": {"x": 1e12, "y": 10, "z": 800, "w": 600},
                                     "showMaximized": True}), encoding="utf-8")
        out = self.dir / "out.prefs"
        r = self.run_tool("prefs", prefs, out)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout, "")
        self.assertIn('"x"', r.stderr)
        saved = json.loads(out.read_text(encoding="utf-8"))
        self.assertEqual(saved["lastGeometry"], {"x": 0, "y": 10, "z": 800, "w": 600})
        self.assertTrue(saved["showMaximized"])
        # A file that is no preferences file gives the defaults, with the error line.
        prefs.write_text("{not json", encoding="utf-8")
        r = self.run_tool("prefs", prefs, out)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("Error loading preferences", r.stderr)
        self.assertEqual(json.loads(out.read_text(encoding="utf-8"))["lastGeometry"]["z"], 1440)



@unittest.skipUnless(BIN.exists(), "vxai-project is not built")
class FcpxmlExportUnchanged(unittest.TestCase):
    def test_graded_exports_are_the_bytes_written_before(self):
        """The clip a grade goes to is found from counted clips now instead of a
        walk of the whole document per shot: the texts stay byte for byte."""
        with tempfile.TemporaryDirectory(prefix="vxai_fcp_export_") as folder:
            out = graded_exports(BIN, folder)
        self.assertEqual(out["cases"], (FIXTURES / "fcpxml_export_cases.expected.fcpxml").read_bytes())
        self.assertEqual(out["new"], (FIXTURES / "fcpxml_export_new.expected.fcpxml").read_bytes())
        self.assertEqual(hashlib.sha256(out["1200_clips"]).hexdigest(),
                         "4ba54c6a48a9f4af22eaa5d18c7bbf7f4f8758903fb61c2a1d563878ea7a3d76")
        if shutil.which("xmllint"):
            for name in ("cases", "new"):
                lint = subprocess.run(["xmllint", "--noout", "-"], input=out[name], capture_output=True)
                self.assertEqual(lint.returncode, 0, (name, lint.stderr))


if __name__ == "__main__":
    unittest.main(verbosity=2)
