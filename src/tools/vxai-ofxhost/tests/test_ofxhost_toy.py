"""The test host against the toy effect bundle: description, identity and
gain renders, parameter changes with the plug-in's own edits fed back,
projects, pictures in EXR files and OpenCL renders on buffers."""
import json
import pathlib
import subprocess
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).parent))
from ofxhost_support import BUILT, TOY, ToyHostCase, kOfxStatFailed, kOfxStatOK, kOfxStatReplyDefault  # noqa: E402


@unittest.skipUnless(BUILT, "vxai-ofxhost or the toy bundle is not built")
class ToyBundleTest(ToyHostCase):
    def test_description(self):
        result = self.host("describe", str(TOY))
        self.assertEqual(result.returncode, 0, result.stderr)
        d = json.loads(result.stdout)
        self.assertEqual((d["plugins"], d["identifier"], d["versionMajor"], d["versionMinor"]),
                         (1, "org.vxai.test.toy", 1, 4))
        # Described twice on one descriptor, as hosts do when they scan and then load.
        self.assertEqual((d["pluginApi"], d["apiVersion"], d["load"], d["describeScan"], d["describe"]),
                         ("OfxImageEffectPluginAPI", 1, kOfxStatOK, kOfxStatOK, kOfxStatOK))
        effect = d["effect"]
        self.assertEqual(effect["OfxPropLabel"], ["Toy Gain"])
        self.assertEqual(effect["OfxPropShortLabel"], ["Toy"])
        self.assertEqual(effect["OfxImageEffectPropSupportedPixelDepths"], ["OfxBitDepthFloat"])
        self.assertEqual(effect["OfxPluginPropFilePath"], [str(TOY.resolve())])
        self.assertEqual(list(d["contexts"]), ["OfxImageEffectContextFilter"])
        ctx = d["contexts"]["OfxImageEffectContextFilter"]
        self.assertEqual(ctx["status"], kOfxStatOK)
        self.assertEqual([c["name"] for c in ctx["clips"]], ["Source", "Output"])
        self.assertEqual([(p["name"], p["type"]) for p in ctx["params"]], [
            ("controls", "OfxParamTypeGroup"), ("gain", "OfxParamTypeDouble"),
            ("writeInRender", "OfxParamTypeBoolean"), ("mode", "OfxParamTypeChoice"),
            ("note", "OfxParamTypeString"), ("reset", "OfxParamTypePushButton"),
            ("fetchMissing", "OfxParamTypePushButton"), ("setMisspeltProperty", "OfxParamTypePushButton"),
            ("askSuites", "OfxParamTypePushButton")])
        gain = ctx["params"][1]["props"]
        self.assertEqual((gain["OfxParamPropDefault"], gain["OfxParamPropMin"], gain["OfxParamPropMax"],
                          gain["OfxParamPropParent"]), ([1.0], [0.0], [4.0], ["controls"]))
        self.assertEqual(ctx["params"][3]["props"]["OfxParamPropChoiceOption"], ["First", "Second"])

    def test_identity_and_gain_renders_with_an_origin(self):
        picture = {"width": 3, "height": 2, "origin": [5, -1], "ramp": True}
        out = self.run_script([
            {"op": "create", "instance": "a"},
            {"op": "render", "instance": "a", "input": picture},
            {"op": "render", "instance": "a", "input": picture, "forceRender": True},
            {"op": "set", "instance": "a", "param": "gain", "value": 2.0},
            {"op": "render", "instance": "a", "input": picture},
        ])
        ramp = [[x / 3, y / 2, 0.5, 1.0] for y in range(2) for x in range(3)]
        identity, forced, _, gained = out["steps"][1:]
        self.assertEqual((identity["isIdentity"], identity["identityClip"], identity["rendered"]),
                         (kOfxStatOK, "Source", False))
        for got in (identity["pixels"], forced["pixels"]):
            for a, b in zip(got, ramp):
                self.assertEqual([round(v, 6) for v in a], [round(v, 6) for v in b])
        self.assertEqual((forced["status"], forced["unreleasedImages"]), (kOfxStatOK, 0))
        self.assertEqual((gained["isIdentity"], gained["status"]), (kOfxStatReplyDefault, kOfxStatOK))
        # An effect that states no clip preferences leaves the host's, and one
        # that does not claim the GPU-memory answer is not asked.
        self.assertEqual((gained["clipPreferences"], gained["clipPreferencesSet"]), (kOfxStatReplyDefault, {}))
        self.assertNotIn("vramRequirement", gained)
        for a, b in zip(gained["pixels"], ramp):
            self.assertEqual([round(v, 6) for v in a], [round(2 * b[0], 6), round(2 * b[1], 6), 1.0, 1.0])

    def test_changes_feed_back_the_plugins_own_edits(self):
        out = self.run_script([
            {"op": "create", "instance": "a"},
            {"op": "set", "instance": "a", "param": "gain", "value": 3.0},
            {"op": "get", "instance": "a", "param": "note"},
            {"op": "press", "instance": "a", "param": "reset"},
            {"op": "get", "instance": "a"},
            {"op": "set", "instance": "a", "param": "writeInRender", "value": True},
            {"op": "render", "instance": "a", "input": {"width": 2, "height": 2}, "forceRender": True},
            {"op": "get", "instance": "a", "param": "note"},
        ])
        s = out["steps"]
        self.assertEqual(s[1]["status"], kOfxStatOK)
        self.assertEqual([e["param"] for e in s[1]["pluginEdits"]], ["note"])
        self.assertEqual(s[2]["values"], {"note": "bright"})
        # The button sets gain; that edit comes back as a plug-in edit, which sets note.
        self.assertEqual([e["param"] for e in s[3]["pluginEdits"]], ["gain", "note"])
        self.assertEqual((s[4]["values"]["gain"], s[4]["values"]["note"]), (1.0, "reset by plug-in"))
        # A value set inside a render is refused: the render fails and the value stays.
        self.assertEqual(s[6]["setInRender"], [{"param": "note", "value": "written in render"}])
        self.assertEqual((s[6]["status"], s[6]["pluginEdits"]), (kOfxStatFailed, []))
        self.assertEqual(s[7]["values"], {"note": "reset by plug-in"})

    def test_values_per_time_and_projects(self):
        project = self.root / "project.json"
        out = self.run_script([
            {"op": "create", "instance": "a"},
            {"op": "set", "instance": "a", "param": "gain", "value": {"keys": {"0": 1.0, "10": 2.0}}},
            {"op": "set", "instance": "a", "param": "mode", "value": 1},
            {"op": "render", "instance": "a", "time": 12, "input": {"width": 1, "height": 1, "fill": [1, 1, 1, 1]}},
            {"op": "save", "instance": "a", "file": str(project)},
            {"op": "create", "instance": "b", "project": str(project)},
            {"op": "get", "instance": "b"},
        ])
        s = out["steps"]
        self.assertEqual(s[3]["pixels"], [[2.0, 2.0, 2.0, 1.0]])
        self.assertEqual(s[4]["sync"], kOfxStatOK)
        saved = json.loads(project.read_text())
        self.assertEqual(saved["params"]["gain"], {"keys": {"0.0": 1.0, "10.0": 2.0}})
        self.assertEqual(s[5]["status"], kOfxStatOK)
        self.assertEqual(s[6]["values"]["gain"], {"keys": {"0.0": 1.0, "10.0": 2.0}})
        self.assertEqual(s[6]["values"]["mode"], 1)
        self.assertEqual(out["destroyAtEnd"], [kOfxStatOK, kOfxStatOK])
        self.assertEqual(out["unload"], kOfxStatOK)

    def test_the_sparse_host_ends_without_unloading(self):
        # As MLT's melt does: the instances are destroyed, the plug-in is left loaded.
        for options, unload in (((), [kOfxStatOK]), (("--sparse",), [])):
            with self.subTest(options=options):
                out = self.run_script([{"op": "create", "instance": "a"}], *options)
                self.assertEqual(out["destroyAtEnd"], [kOfxStatOK])
                self.assertEqual([out[k] for k in ("unload",) if k in out], unload)

    def test_exr_pictures_in_and_out(self):
        try:
            subprocess.run(["oiiotool", "--pattern", "constant:color=0.25,0.5,0.75,1", "4x3", "4", "-d", "float",
                            "-o", str(self.root / "in.exr")], check=True, capture_output=True, timeout=60)
        except (OSError, subprocess.CalledProcessError):
            self.skipTest("oiiotool is not available")
        out = self.run_script([
            {"op": "create", "instance": "a"},
            {"op": "set", "instance": "a", "param": "gain", "value": 2.0},
            {"op": "render", "instance": "a", "input": {"file": str(self.root / "in.exr")},
             "output": str(self.root / "out.exr"), "pixels": False},
        ])
        self.assertEqual(out["steps"][2]["status"], kOfxStatOK)
        stats = subprocess.run(["oiiotool", "--stats", str(self.root / "out.exr")], capture_output=True, text=True,
                               timeout=60, check=True).stdout
        line = next(l for l in stats.splitlines() if "Stats Avg" in l)
        avg = [float(v) for v in line.split(":")[1].split("(")[0].split()]
        self.assertEqual(avg, [0.5, 1.0, 1.5, 1.0])
        self.assertFalse(list(self.root.glob("*.tmp*")))

    def test_opencl_renders_on_buffers(self):
        picture = {"width": 4, "height": 3, "origin": [2, -3], "ramp": True}
        steps = [
            {"op": "create", "instance": "a"},
            {"op": "set", "instance": "a", "param": "gain", "value": 2.0},
            {"op": "render", "instance": "a", "input": picture},
            {"op": "render", "instance": "a", "input": picture, "opencl": True},
        ]
        out = self.run_script(steps[:3])
        cpu = out["steps"][2]["pixels"]
        script = self.root / "script.json"
        script.write_text(json.dumps({"steps": steps}))
        result = self.host("--opencl", "run", str(TOY), str(script))
        self.assertEqual(result.returncode, 0, result.stderr)
        steps_out = json.loads(result.stdout)["steps"]
        if "error" in steps_out[3] and "OpenCL:" in steps_out[3]["error"]:
            self.skipTest("no OpenCL device: " + steps_out[3]["error"])
        self.assertEqual(steps_out[3]["status"], kOfxStatOK, steps_out[3])
        self.assertTrue(steps_out[3]["openCLDevice"])
        self.assertEqual(steps_out[3]["pixels"], cpu)
        # Without the host's OpenCL mode the step is refused; so is it by a
        # sparse host, which renders on the CPU as MLT's module does (its
        # buffers are the host's memory, not device buffers).
        plain = self.host("run", str(TOY), str(script))
        self.assertIn("--opencl", json.loads(plain.stdout)["steps"][3]["error"])
        sparse = self.host("--sparse", "--opencl", "run", str(TOY), str(script))
        self.assertEqual(sparse.returncode, 0, sparse.stderr)
        self.assertIn("CPU only", json.loads(sparse.stdout)["steps"][3]["error"])


if __name__ == "__main__":
    unittest.main()
