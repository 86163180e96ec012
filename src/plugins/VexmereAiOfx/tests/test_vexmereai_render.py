"""The VexmereAi effect rendered by the test host: the grade against an
independent reference, the formats it refuses, an aborted render, frames with
their bounds away from the origin, no parameter set during a render, what the
snapshot makes of the parameters, and the film-look choices kept by name
across host processes."""
import json
import pathlib
import shutil
import subprocess
import sys
import unittest
import xml.etree.ElementTree as ET

sys.path.insert(0, str(pathlib.Path(__file__).parent))
from render_support import (BUILT, BUNDLE, HOST, LOOKS, HostCase, grade_steps,  # noqa: E402
                            kOfxStatErrUnsupported, kOfxStatErrValue, kOfxStatOK, picture)

REC709 = "REC 709 | Gamma 2.4"


@unittest.skipUnless(BUILT, "the host or the bundle is not built")
class RenderTest(HostCase):
    def test_grade_formats_abort_and_bounds(self):
        small = picture(24, 10, 1)
        moved = dict(small, origin=[100, 50])
        steps = self.run_host([{"op": "create", "instance": "a"}] + grade_steps() + [
            {"op": "render", "instance": "a", "input": small},
            {"op": "render", "instance": "a", "input": moved, "time": 8},
            {"op": "render", "instance": "a", "input": small, "outputDepth": "OfxBitDepthShort"},
            {"op": "render", "instance": "a", "input": small, "outputComponents": "OfxImageComponentRGB"},
            {"op": "render", "instance": "a", "input": small, "sourceDepth": "OfxBitDepthShort"},
            {"op": "render", "instance": "a", "input": small, "abortAfter": 0},
            {"op": "render", "instance": "a", "input": small, "abortAfter": 3},
            {"op": "render", "instance": "a", "input": picture(720, 4, 2), "pixels": False},
            {"op": "render", "instance": "a", "input": picture(64, 36, 3), "thumbnail": True, "pixels": False},
        ])
        renders = [s for s in steps if s["op"] == "render"]
        plain, away, short, rgb, mixed, aborted, partial, wide, thumb = renders
        self.assertEqual(plain["status"], kOfxStatOK)
        self.assertGraded(plain["pixels"], small["pixels"])
        # Bounds away from the origin: the same frame.
        self.assertEqual(away["status"], kOfxStatOK)
        self.assertEqual(away["pixels"], plain["pixels"])
        self.assertEqual(short["status"], kOfxStatErrUnsupported)
        self.assertEqual(rgb["status"], kOfxStatErrUnsupported)
        self.assertEqual(mixed["status"], kOfxStatErrValue)
        for r in (short, rgb, mixed):
            self.assertEqual(set(map(tuple, r["pixels"])), {(0.0, 0.0, 0.0, 0.0)})
        # Abort before the frame: nothing drawn; during it: the rows done stay.
        self.assertEqual(set(map(tuple, aborted["pixels"])), {(0.0, 0.0, 0.0, 0.0)})
        rows = [partial["pixels"][y * 24:(y + 1) * 24] for y in range(10)]
        done = [row for row in rows if row[0] != [0.0, 0.0, 0.0, 0.0]]
        self.assertLess(len(done), 10)
        for y, row in enumerate(rows):
            if row in done:
                self.assertGraded(row, small["pixels"][y * 24:(y + 1) * 24])
            else:
                self.assertEqual(set(map(tuple, row)), {(0.0, 0.0, 0.0, 0.0)})
        for r in (wide, thumb):
            self.assertEqual(r["status"], kOfxStatOK)
        # No parameter is set during any render.
        for r in renders:
            self.assertEqual(r["setInRender"], [], r)
            self.assertEqual(r["unreleasedImages"], 0)

    def test_parameters_into_the_snapshot(self):
        """What the snapshot makes of the parameters, seen in the frame: each
        case renders like the default instance or not."""
        frame = picture(12, 4, 4)
        cases = [
            ("a gamut limit at 100 keeps the colour", {"gamutRAdjust": True, "gamutRAdjustValue": 100.0}, True),
            ("a gamut limit at 0 is the limiting LUT", {"gamutRAdjust": True, "gamutRAdjustValue": 0.0}, False),
            ("the match gain", {"gainWhite": 1.5}, False),
            ("Showlook mode bypasses the match grade", {"gainWhite": 1.5, "pluginMode": 2}, True),
            ("Match Bypass", {"gainWhite": 1.5, "bypassMatch": True}, True),
            ("the look's gain", {"gain": 1.5}, False),
            ("VX Ai Tools mode switches the look off", {"gain": 1.5, "pluginMode": 1}, True),
            ("Showlook Bypass", {"gain": 1.5, "bypassShowlook": True}, True),
            ("VX Ai Tools mode keeps the match grade", {"gainWhite": 1.5, "pluginMode": 1}, False),
            ("an unknown input profile is the working space", {"inputProfile": 99}, True),
            ("a display output through its built-in LUT", {"outputProfile": 20}, False),
            ("a negative category with its stock on the placeholder", {"colorPaletteAOptions": 2}, True),
        ]
        steps = [{"op": "create", "instance": "base"}, {"op": "render", "instance": "base", "input": frame}]
        for i, (_, values, _) in enumerate(cases):
            name = "c%d" % i
            steps.append({"op": "create", "instance": name})
            steps += [{"op": "set", "instance": name, "param": k, "value": v} for k, v in values.items()]
            steps.append({"op": "render", "instance": name, "input": frame})
        renders = [s for s in self.run_host(steps) if s["op"] == "render"]
        base = renders[0]["pixels"]
        for (name, _, same), r in zip(cases, renders[1:]):
            self.assertEqual(r["status"], kOfxStatOK, name)
            worst = max(abs(a - b) for p, q in zip(base, r["pixels"]) for a, b in zip(p, q))
            if same:
                self.assertLessEqual(worst, 1e-6, name)
            else:
                self.assertGreater(worst, 1e-3, name)

    def test_the_panel_shows_the_profile_it_renders(self):
        """A new instance shows the profiles its hidden names hold and renders
        them, in the description already; choosing what the panel shows
        changes nothing; a project that kept only the names opens showing them."""
        frame = picture(12, 4, 5)
        result = subprocess.run([str(HOST), "describe", str(BUNDLE)], env=self.env, capture_output=True, text=True,
                                timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr)
        params = {p["name"]: p["props"] for p in json.loads(result.stdout)["contexts"]["OfxImageEffectContextFilter"]
                  ["params"]}
        project = self.root / "names.json"
        project.write_text(json.dumps({"params": {"inputSecret": REC709, "outputSecret": REC709}}))
        names = ("inputProfile", "outputProfile", "inputSecret", "outputSecret")
        steps = [{"op": "create", "instance": "new"}]
        steps += [{"op": "get", "instance": "new", "param": n} for n in names]
        steps += [{"op": "render", "instance": "new", "input": frame}, {"op": "create", "instance": "chosen"}]
        steps += [{"op": "set", "instance": "chosen", "param": n, "value": params[n]["OfxParamPropDefault"][0]}
                  for n in ("inputProfile", "outputProfile")]
        steps += [{"op": "render", "instance": "chosen", "input": frame},
                  {"op": "create", "instance": "old", "project": str(project)}]
        steps += [{"op": "get", "instance": "old", "param": n} for n in ("inputProfile", "outputProfile")]
        steps += [{"op": "render", "instance": "old", "input": frame}, {"op": "create", "instance": "display"}]
        steps += [{"op": "set", "instance": "display", "param": n, "value": 20} for n in ("inputProfile", "outputProfile")]
        steps += [{"op": "render", "instance": "display", "input": frame}]
        out = self.run_host(steps)
        shown = {n: out[1 + i]["values"][n] for i, n in enumerate(names)}
        options = params["inputProfile"]["OfxParamPropChoiceOption"]
        for choice, secret in (("inputProfile", "inputSecret"), ("outputProfile", "outputSecret")):
            # The description's default and the instance's value both name the hidden twin.
            self.assertEqual(options[params[choice]["OfxParamPropDefault"][0]], params[secret]["OfxParamPropDefault"][0])
            self.assertEqual(options[shown[choice]], shown[secret])
        new, chosen, old, display = [s for s in out if s["op"] == "render"]
        self.assertEqual(chosen["pixels"], new["pixels"])
        self.assertEqual([s["values"] for s in out if s["op"] == "get"][-2:],
                         [{"inputProfile": 20}, {"outputProfile": 20}])
        self.assertEqual(old["pixels"], display["pixels"])
        self.assertNotEqual(old["pixels"], new["pixels"])

    @unittest.skipUnless((LOOKS / "chromaloom_contrast").is_dir(), "the look library is not built")
    def test_contrast_choice_kept_by_name_across_processes(self):
        shared = pathlib.Path(self.env["VXAI_SHARED_DIR"]) / "vxai-shared" / "Vexmere_X01s"
        shutil.copytree(LOOKS / "chromaloom_contrast", shared / "chromaloom_contrast")
        docs = sorted((shared / "chromaloom_contrast").glob("*.x01"))
        self.assertGreaterEqual(len(docs), 2)
        names = sorted(ET.parse(d).getroot().findtext("NAME") for d in docs)
        chosen = names[1]
        project = self.root / "project.json"
        first = self.run_host([
            {"op": "create", "instance": "a"},
            {"op": "set", "instance": "a", "param": "contrastOptions", "value": 2},
            {"op": "set", "instance": "a", "param": "outputProfile", "value": 20},
            {"op": "save", "instance": "a", "file": str(project)},
            {"op": "get", "instance": "a", "param": "choiceMatchParam"},
        ], "first.json")
        stored = first[4]["values"]["choiceMatchParam"]
        self.assertEqual(stored, "g_contrastLUTs:%s\nsaved_with_version:Vexmere Ai 3.2.10\n" % chosen)
        # A document that sorts before every installed one.
        extra = ET.parse(docs[0])
        extra.getroot().find("NAME").text = "0000 First Curve"
        uid = extra.getroot().find("UID")
        if uid is not None:
            uid.text = "5D1E2F30-0000-4000-8000-000000000001"
        extra.write(shared / "chromaloom_contrast" / "first.x01", encoding="utf-8", xml_declaration=True)
        second = self.run_host([
            {"op": "create", "instance": "b", "project": str(project)},
            {"op": "get", "instance": "b", "param": "contrastOptions"},
            {"op": "get", "instance": "b", "param": "contrastOptions", "props": "contrastOptions"},
            {"op": "get", "instance": "b", "param": "outputProfile"},
        ], "second.json")
        # The output profile comes back from its name.
        self.assertEqual(second[3]["values"]["outputProfile"], 20)
        index = second[1]["values"]["contrastOptions"]
        options = second[2]["values"]["props"]["OfxParamPropChoiceOption"]
        self.assertEqual(index, 3)
        self.assertEqual(options[index], chosen)
        # Nothing chosen: nothing stored.
        third = self.run_host([
            {"op": "create", "instance": "c"},
            {"op": "save", "instance": "c", "file": str(self.root / "empty.json")},
            {"op": "get", "instance": "c", "param": "choiceMatchParam"},
        ], "third.json")
        self.assertEqual(third[2]["values"]["choiceMatchParam"], "")


if __name__ == "__main__":
    unittest.main()
