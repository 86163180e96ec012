"""What a project file holds that this version cannot read or does not know
survives a read and a save, checked from outside with Python's json on the
files `vxai-project` (the project code's command-line door) writes:

- a file of a newer version ("version": 99, members this version does not
  know at the top, in the timeline, a scene, a shot, inside a shot's object
  and in an asset) keeps every one of them through `resave`;
- a shot whose value has a newer type (exposure an object) and a scene
  without a name are written back exactly as read, at their places, and the
  shots around them stay;
- a second `resave` gives the same bytes (nothing grows or moves);
- an FCPXML value "NaN" or "inf" is refused at the import with a message, and
  the saved project holds only finite numbers (no null where a number was);
- an FCPXML asset uid with an invalid UTF-8 byte imports, gets a fresh UUID
  with its media kept, and the project can be saved."""

import json
import math
import os
import pathlib
import re
import subprocess
import tempfile
import unittest
import uuid as uuidlib

BIN = pathlib.Path(os.environ.get("VXAI_BIN_DIR", ".")) / "vxai-project"
HERE = pathlib.Path(__file__).resolve().parent
UUID_FORM = re.compile(r"^[0-9a-f]{8}-[0-9a-f]{4}-[0-5][0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$", re.I)


def run(*args):
    return subprocess.run([str(BIN), *map(str, args)], capture_output=True, timeout=120)


def shot_template():
    p = run("shot-template")
    assert p.returncode == 0, p.stderr
    return json.loads(p.stdout)


def stored_versions(folder, media):
    """The versions of a shot as this version writes them (two, each with its match record)."""
    project = pathlib.Path(folder) / "versions.vx_ai"
    made = subprocess.run([str(BIN.parent / "vxai-versions-project"), project, media, "fine-lut"],
                          capture_output=True, timeout=120)
    assert made.returncode == 0, made.stderr
    return json.loads(project.read_text(encoding="utf-8"))["timeline"]["scenes"][0]["shots"][0]["versions"]


# Where a newer version puts members inside the elements of a shot's lists:
# (list, element, path inside the element, key).
LIST_MEMBERS = [("versions", 0, (), "laterVersionKey"),
                ("versions", 0, ("cmParam",), "laterParamKey"),
                ("versions", 1, ("matchInfo",), "laterMatchKey"),
                ("frameMostSimilar", 0, (), "laterSimilarKey"),
                ("frameMostSimilar", 1, (), "laterSecondSimilarKey")]


def newer_project(media, folder):
    """A project file as a newer version might write it: (document, the unread shot, the unread scene)."""
    base = shot_template()
    asset = str(uuidlib.uuid4()).upper()
    shots = []
    for name in ("a", "odd", "c"):
        s = json.loads(json.dumps(base))
        s.update(uuid=str(uuidlib.uuid4()).upper(), name=name, assetUUID=asset)
        shots.append(s)
    shots[0]["laterShotKey"] = {"deep": [1, 2, {"x": True}]}
    objects = [k for k, v in shots[0].items() if isinstance(v, dict) and k != "laterShotKey"]
    assert objects, "the shot template has no object member"
    shots[0][objects[0]]["laterNestedKey"] = 5
    shots[1]["exposure"] = {"ev": 1.5, "mode": "later"}  # a newer type of a known value
    # Lists of objects: versions (each with its UUID) and match records (none),
    # two equal records among them, each with a member of its own.
    shots[0]["versions"] = stored_versions(folder, media)
    record = shots[0]["versions"][0]["matchInfo"]
    shots[0]["frameMostSimilar"] = [dict(record), dict(record)]
    for name, index, path, key in LIST_MEMBERS:
        target = shots[0][name][index]
        for step in path:
            target = target[step]
        target[key] = [name, index]
    unread_scene = {"shots": [shots[2]], "note": "no name"}
    doc = {
        "version": 99,
        "laterTopKey": {"a": 1},
        "timeline": {"scenes": [{"name": "1", "shots": shots[:2] + [json.loads(json.dumps(base))], "laterSceneKey": "s"},
                                unread_scene],
                     "laterTimelineKey": [1, 2]},
        "projectUUID": str(uuidlib.uuid4()).upper(),
        "assets": {asset: {"path": str(media), "uuid": asset, "laterAssetKey": "kept"}},
        "nextSceneNumber": 1,
        "currentDocIsFCPXML": False,
        "currentDocIsPremiere": False,
        "currentDocIsResolveSync": False,
    }
    doc["timeline"]["scenes"][0]["shots"][2].update(uuid=str(uuidlib.uuid4()).upper(), name="b")
    return doc, shots[1], unread_scene, objects[0]


def numbers(value):
    """Every number and null of a JSON value, depth first."""
    if isinstance(value, dict):
        for v in value.values():
            yield from numbers(v)
    elif isinstance(value, list):
        for v in value:
            yield from numbers(v)
    elif value is None or (isinstance(value, (int, float)) and not isinstance(value, bool)):
        yield value


FCPXML = """<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE fcpxml>
<fcpxml version="1.10">
  <resources>
    <format id="r1" name="FFVideoFormat1080p24" frameDuration="1/24s" width="1920" height="1080"/>
    <asset id="r2" name="one" uid="UID-ONE" start="0s" duration="2s" hasVideo="1" format="r1">
      <media-rep kind="original-media" src="{media}"/>
    </asset>
    <effect id="r5" name="VX Engine" uid="~/Effects.localized/Vexmere Ai/VX Engine/VX Engine.moef"/>
  </resources>
  <library><event name="Event"><project name="Project">
    <sequence format="r1" duration="6s" tcStart="0s" tcFormat="NDF"><spine>
      <asset-clip ref="r2" offset="0s" name="plain" start="0s" duration="1s" format="r1"/>
      <asset-clip ref="r2" offset="1s" name="not a number" start="0s" duration="1s" format="r1">
        <filter-video ref="r5" name="VX Engine">
          <param name="shot_lift_r" key="9999/10003/10007/3/10010/5" value="{bad}"/>
        </filter-video>
      </asset-clip>
    </spine></sequence>
  </project></event></library>
</fcpxml>
"""


class ProjectKeepingTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="vxai_keeping_")
        self.addCleanup(self.tmp.cleanup)
        self.dir = pathlib.Path(self.tmp.name)
        self.media = self.dir / "clip.mov"
        subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                        "testsrc2=size=160x90:rate=24", "-t", "2", "-pix_fmt", "yuv420p", str(self.media)],
                       check=True, timeout=120)

    def test_newer_members_and_unread_entries_survive_a_save(self):
        doc, odd_shot, unread_scene, nested = newer_project(self.media, self.dir)
        source = self.dir / "newer.vx_ai"
        source.write_text(json.dumps(doc, indent=1), encoding="utf-8")
        out = self.dir / "out.vx_ai"
        p = run("resave", source, out)
        self.assertEqual(p.returncode, 0, p.stderr)
        saved = json.loads(out.read_text(encoding="utf-8"))
        self.assertEqual(saved["version"], 99)
        self.assertEqual(saved["laterTopKey"], {"a": 1})
        self.assertEqual(saved["timeline"]["laterTimelineKey"], [1, 2])
        scene = saved["timeline"]["scenes"][0]
        self.assertEqual(scene["laterSceneKey"], "s")
        self.assertEqual([s["name"] for s in scene["shots"]], ["a", "odd", "b"])
        self.assertEqual(scene["shots"][0]["laterShotKey"], {"deep": [1, 2, {"x": True}]})
        self.assertEqual(scene["shots"][0][nested]["laterNestedKey"], 5)
        for name, index, path, key in LIST_MEMBERS:
            with self.subTest(list=name, element=index, path=path):
                target = scene["shots"][0][name][index]
                for step in path:
                    target = target[step]
                self.assertEqual(target.get(key), [name, index])
        self.assertEqual(scene["shots"][1], odd_shot, "the unread shot is written back as it was read")
        self.assertEqual(saved["timeline"]["scenes"][1], unread_scene, "the unread scene is written back")
        self.assertEqual(len(saved["timeline"]["scenes"]), 2)
        (asset,) = saved["assets"].values()
        self.assertEqual(asset["laterAssetKey"], "kept")
        # A second save changes nothing: what is kept neither grows nor moves.
        again = self.dir / "again.vx_ai"
        p = run("resave", out, again)
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertEqual(again.read_bytes(), out.read_bytes())

    def test_a_file_of_this_version_saves_as_it_was(self):
        doc, _, _, _ = newer_project(self.media, self.dir)
        for key in ("version", "laterTopKey"):
            del doc[key]
        del doc["timeline"]["laterTimelineKey"]
        del doc["timeline"]["scenes"][1]
        scene = doc["timeline"]["scenes"][0]
        del scene["laterSceneKey"]
        scene["shots"] = [scene["shots"][2]]
        del doc["assets"][next(iter(doc["assets"]))]["laterAssetKey"]
        source = self.dir / "plain.vx_ai"
        source.write_text(json.dumps(doc), encoding="utf-8")
        first, second = self.dir / "first.vx_ai", self.dir / "second.vx_ai"
        self.assertEqual(run("resave", source, first).returncode, 0)
        self.assertEqual(run("resave", first, second).returncode, 0)
        self.assertEqual(first.read_bytes(), second.read_bytes())
        saved = json.loads(first.read_text(encoding="utf-8"))
        self.assertNotIn("version", saved)
        self.assertEqual(sorted(saved["timeline"]), ["scenes"])
        self.assertEqual(sorted(saved["timeline"]["scenes"][0]), ["name", "shots"])

    def test_a_failed_save_says_why_and_a_crashed_save_leaves_nothing(self):
        doc, _, _, _ = newer_project(self.media, self.dir)
        source = self.dir / "p.vx_ai"
        source.write_text(json.dumps(doc), encoding="utf-8")
        for target, reason in (("/dev/full", b"No space left on device"),
                               (self.dir / ("n" * 300 + ".vx_ai"), b"File name too long")):
            with self.subTest(target=str(target)[:20]):
                p = run("resave", source, target)
                self.assertNotEqual(p.returncode, 0)
                self.assertIn(b"Failed to write project file", p.stderr)
                self.assertIn(reason, p.stderr)
        # What a save ended by a crash left beside the file goes at the next
        # save; the temporary file of a save that still runs stays.
        dead = 4194000
        while os.path.exists("/proc/%d" % dead):
            dead -= 1
        out = self.dir / "out.vx_ai"
        leftover = self.dir / (".out.vx_ai.tmp-%d-0-0000abcd" % dead)
        running = self.dir / (".out.vx_ai.tmp-%d-0-0000abcd" % os.getpid())
        for path in (leftover, running):
            path.write_bytes(b"{" * 1000)
        self.assertEqual(run("resave", source, out).returncode, 0)
        self.assertFalse(leftover.exists())
        self.assertTrue(running.exists())
        self.assertEqual(sorted(p.name for p in self.dir.iterdir() if p.name.startswith(".")), [running.name])

    def test_non_finite_fcpxml_values_are_refused_at_the_import(self):
        for bad in ("NaN", "nan", "inf", "-Infinity"):
            with self.subTest(value=bad):
                source = self.dir / "bad.fcpxml"
                source.write_text(FCPXML.format(media=self.media.as_uri(), bad=bad), encoding="utf-8")
                out = self.dir / "bad.vx_ai"
                p = run("import-fcpxml", source, out)
                self.assertEqual(p.returncode, 0, p.stderr)
                self.assertIn(b"could not be read", p.stderr)
                text = out.read_text(encoding="utf-8")
                saved = json.loads(text, parse_constant=lambda c: self.fail("non-finite %s written" % c))
                shots = saved["timeline"]["scenes"][0]["shots"]
                values = [v for s in shots for v in numbers(s) if v is not None]
                self.assertTrue(all(math.isfinite(v) for v in values))
                lifts = [s["CDL"]["liftValue"] for s in shots if "CDL" in s]
                self.assertNotIn(None, [v for lift in lifts for v in numbers(lift)], lifts)
                # Read and written again, every shot is still there.
                again = self.dir / "again.vx_ai"
                self.assertEqual(run("resave", out, again).returncode, 0)
                self.assertEqual(len(json.loads(again.read_text())["timeline"]["scenes"][0]["shots"]), len(shots))

    def test_an_asset_uid_with_an_invalid_byte_gets_a_fresh_uuid_and_saves(self):
        fixture = (HERE / "fixtures" / "F1_fcpxml_asset_uid_invalid_utf8.fcpxml").read_bytes()
        self.assertIn(b"\x81", fixture)
        # The fixture's media, made here under the paths it names.
        text = fixture.replace(b"file:///vxfixtures/wave2/media/", (self.dir.as_uri() + "/").encode())
        for name in ("A001 Café #1.mov", "B002 100% grade.mp4", "C003_plain.mov"):
            (self.dir / name).write_bytes(self.media.read_bytes())
        source = self.dir / "f1.fcpxml"
        source.write_bytes(text)
        out = self.dir / "f1.vx_ai"
        p = run("import-fcpxml", source, out)
        self.assertEqual(p.returncode, 0, p.stderr)
        saved = json.loads(out.read_bytes().decode("utf-8"))
        paths = {pathlib.Path(a["path"]).name: key for key, a in saved["assets"].items()}
        self.assertIn("A001 Café #1.mov", paths)
        self.assertRegex(paths["A001 Café #1.mov"], UUID_FORM)
        self.assertEqual(paths["B002 100% grade.mp4"], "23EE9E5E8C9F5CE687A9B052E25B4D28")
        shots = saved["timeline"]["scenes"][0]["shots"]
        self.assertIn("A001 second use", [s["name"] for s in shots])
        self.assertTrue(all(s["assetUUID"] in saved["assets"] for s in shots))
        again = self.dir / "again.vx_ai"
        self.assertEqual(run("resave", out, again).returncode, 0)


if __name__ == "__main__":
    unittest.main()
