"""The VexmereAi bundle in the test host: its exported symbols, its
description against a hand-written table of the effect and all 143
parameters (in each context and for the hosts with their own defaults), the
log that describe writes, and whole runs with two instances."""
import json
import os
import pathlib
import re
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.environ.get("PYTHONPATH", ""))
from vxai_folders import private_env, sanitised  # noqa: E402

BIN = pathlib.Path(os.environ.get("VXAI_BIN_DIR", "."))
HOST = BIN / "vxai-ofxhost"
BUNDLE = BIN.parent / "OFX" / "Plugins" / "VexmereAiOfx.ofx.bundle"
BINARY = BUNDLE / "Contents" / "Linux-x86-64" / "VexmereAiOfx.ofx"
GOLDEN = pathlib.Path(__file__).parent / "golden" / "description.json"

FILTER, GENERAL = "OfxImageEffectContextFilter", "OfxImageEffectContextGeneral"
KINDS = {"OfxParamTypeDouble": "double", "OfxParamTypeBoolean": "boolean", "OfxParamTypeChoice": "choice",
         "OfxParamTypeString": "string", "OfxParamTypePushButton": "pushButton", "OfxParamTypeGroup": "group"}
MAIN_THREAD = "VxaiUnverifiedFilmLightActionOnMainThread"
LOG_LINE = re.compile(r"^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\] \[VXAi OFX\] \[info\] ")


def first(props, key):
    values = props.get(key)
    return values[0] if values else None


class Normaliser:
    """Turns the host's property dump into the table's columns."""

    def __init__(self, test):
        self.test = test

    def param(self, entry):
        p, name = entry["props"], entry["name"]
        kind = KINDS[entry["type"]]
        out = {"name": name, "kind": kind}
        self.test.assertEqual(first(p, "OfxParamPropScriptName"), name)
        label = first(p, "OfxPropLabel")
        if label is not None:
            out["label"] = label
            for other in ("OfxPropShortLabel", "OfxPropLongLabel"):
                if other in p:
                    self.test.assertEqual(p[other], [label], name)
        if first(p, "OfxParamPropHint") is not None:
            out["hint"] = first(p, "OfxParamPropHint")
        if kind in ("double", "boolean", "choice", "string"):
            default = first(p, "OfxParamPropDefault")
            out["default"] = bool(default) if kind == "boolean" else default
        if kind == "double":
            out["range"] = [first(p, "OfxParamPropMin"), first(p, "OfxParamPropMax")]
            out["displayRange"] = [first(p, "OfxParamPropDisplayMin"), first(p, "OfxParamPropDisplayMax")]
            out["increment"] = first(p, "OfxParamPropIncrement")
            self.test.assertEqual(first(p, "OfxParamPropDoubleType"), "OfxParamDoubleTypeScale", name)
        if first(p, "OfxParamPropParent"):
            out["parent"] = first(p, "OfxParamPropParent")
        if kind == "choice":
            out["options"] = p.get("OfxParamPropChoiceOption", [])
        flags = []
        if first(p, "OfxParamPropSecret") == 1:
            flags.append("secret")
        if first(p, "OfxParamPropEnabled") == 0:
            flags.append("disabled")
        if kind != "group" and kind != "pushButton" and first(p, "OfxParamPropAnimates") == 0:
            flags.append("noAnim")
        if first(p, MAIN_THREAD) == 1:
            flags.append("mainThread")
        if kind == "group" and first(p, "OfxParamPropGroupOpen") == 1:
            flags.append("open")
        if flags:
            out["flags"] = sorted(flags)
        return out

    @staticmethod
    def clip(entry):
        p = entry["props"]
        out = {"name": entry["name"], "components": p.get("OfxImageEffectPropSupportedComponents")}
        for key, prop in (("temporalClipAccess", "OfxImageEffectPropTemporalClipAccess"),
                          ("tiles", "OfxImageEffectPropSupportsTiles"), ("isMask", "OfxImageClipPropIsMask"),
                          ("colourspace", "VxaiUnverifiedFilmLightCompatibleColourspaces")):
            if prop in p:
                out[key] = first(p, prop)
        return out

    @staticmethod
    def effect(p):
        keys = {"label": "OfxPropLabel", "grouping": "OfxImageEffectPluginPropGrouping",
                "description": "OfxPropPluginDescription", "singleInstance": "OfxImageEffectPluginPropSingleInstance",
                "renderThreadSafety": "OfxImageEffectPluginRenderThreadSafety",
                "hostFrameThreading": "OfxImageEffectPluginPropHostFrameThreading",
                "multiResolution": "OfxImageEffectPropSupportsMultiResolution",
                "tiles": "OfxImageEffectPropSupportsTiles", "temporalClipAccess": "OfxImageEffectPropTemporalClipAccess",
                "renderTwiceAlways": "OfxImageEffectPluginPropFieldRenderTwiceAlways",
                "multipleClipPARs": "OfxImageEffectPropSupportsMultipleClipPARs",
                "multipleClipDepths": "OfxImageEffectPropMultipleClipDepths",
                "vramRequirement": "VxaiUnverifiedFilmLightCanReportVramRequirement",
                "openCL": "OfxImageEffectPropOpenCLRenderSupported", "metal": "OfxImageEffectPropMetalRenderSupported",
                "cuda": "OfxImageEffectPropCudaRenderSupported"}
        out = {k: first(p, v) for k, v in keys.items()}
        out["contexts"] = p.get("OfxImageEffectPropSupportedContexts")
        out["pixelDepths"] = p.get("OfxImageEffectPropSupportedPixelDepths")
        for k in ("label",):
            assert p["OfxPropShortLabel"] == p["OfxPropLongLabel"] == [out[k]]
        return out


def golden_params(golden):
    params = []
    for entry in golden["params"]:
        entry = dict(entry)
        if entry.get("options") == "$colourSpaces":
            entry["options"] = golden["colourSpaces"]
        if "flags" in entry:
            entry["flags"] = sorted(entry["flags"])
        params.append(entry)
    return params


@unittest.skipUnless(HOST.exists() and BINARY.exists(), "vxai-ofxhost or the VexmereAi bundle is not built")
class VexmereAiBundleTest(unittest.TestCase):
    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory(prefix="vxai_vexmereai_")
        self.root = pathlib.Path(self._tmp.name)
        self.env = private_env(str(self.root / "env"))
        self.golden = json.loads(GOLDEN.read_text())

    def tearDown(self):
        self._tmp.cleanup()

    def host(self, *args, env=None):
        return subprocess.run([str(HOST), *args], env=env or self.env, capture_output=True, text=True,
                              timeout=60 * (4 if sanitised("address") else 1))

    def describe(self, *options, env=None):
        result = self.host(*options, "describe", str(BUNDLE), env=env)
        self.assertEqual(result.returncode, 0, result.stderr)
        return json.loads(result.stdout), result

    def test_only_the_two_entry_points_are_exported(self):
        out = subprocess.run(["nm", "-D", "--defined-only", str(BINARY)], capture_output=True, text=True,
                             timeout=60, check=True).stdout
        names = sorted(line.split()[-1] for line in out.splitlines() if line.strip())
        self.assertEqual(names, ["OfxGetNumberOfPlugins", "OfxGetPlugin"])
        self.assertTrue((BUNDLE / "Contents" / "Resources").is_dir())

    def test_description_equals_the_table(self):
        d, _ = self.describe()
        self.assertEqual((d["plugins"], d["identifier"], d["versionMajor"], d["versionMinor"]),
                         (1, self.golden["identifier"], self.golden["versionMajor"], self.golden["versionMinor"]))
        self.assertEqual((d["load"], d["describe"]), (0, 0))
        self.assertEqual(Normaliser.effect(d["effect"]), self.golden["effect"])
        self.assertEqual(d["effect"]["OfxPluginPropFilePath"], [str(BUNDLE.resolve())])
        self.assertEqual(list(d["contexts"]), [FILTER, GENERAL])
        n = Normaliser(self)
        expected = golden_params(self.golden)
        for context in (FILTER, GENERAL):
            with self.subTest(context=context):
                c = d["contexts"][context]
                self.assertEqual(c["status"], 0)
                self.assertEqual([Normaliser.clip(x) for x in c["clips"]], self.golden["clips"])
                got = [n.param(p) for p in c["params"]]
                self.assertEqual(len(got), 143)
                for g, e in zip(got, expected):
                    self.assertEqual(g, e)
        strip = [{k: v for k, v in x.items() if k != "status"} for x in d["contexts"].values()]
        self.assertEqual(strip[0], strip[1])

    def hosts_profiles(self, host_name):
        d, _ = self.describe("--host-name", host_name)
        n = Normaliser(self)
        return {p["name"]: n.param(p) for p in d["contexts"][FILTER]["params"]}, d

    def test_hosts_with_their_own_profile_defaults(self):
        expected = {p["name"]: p for p in golden_params(self.golden)}
        for host, index, name, secret in (("Baselight", 29, "ACES 2065-1 | AP0", True),
                                          ("uk.co.thefoundry.nuke", 28, "ACEScg | AP1", False)):
            with self.subTest(host=host):
                got, d = self.hosts_profiles(host)
                for choice in ("inputProfile", "outputProfile"):
                    want = dict(expected[choice], default=index)
                    if secret:
                        want["flags"] = sorted(want["flags"] + ["secret"])
                    self.assertEqual(got[choice], want)
                for string in ("inputSecret", "outputSecret"):
                    self.assertEqual(got[string], dict(expected[string], default=name))
                others = [p for p in got if p not in ("inputProfile", "outputProfile", "inputSecret", "outputSecret")]
                self.assertEqual([got[p] for p in others], [expected[p] for p in others])
                self.assertEqual(d["contexts"][FILTER]["params"], d["contexts"][GENERAL]["params"])

    def test_describe_logs_the_host(self):
        shared = pathlib.Path(self.env["VXAI_SHARED_DIR"])
        self.describe("--host-name", "DaVinciResolve", "--host-label", "DaVinci Resolve", "--host-version", "19.1.3",
                      "--version-label", "19.1.3b7")
        log = shared / "Logs" / "VexmereAi-OFX.log"
        lines = log.read_text().splitlines()
        for line in lines:
            self.assertRegex(line, LOG_LINE)
        texts = [LOG_LINE.sub("", line) for line in lines]
        self.assertEqual(texts[:5], ["Logging started", "API Version: 1.4", "Host: DaVinciResolve:DaVinci Resolve",
                                     "Version: 19.1.3", "Version Label: 19.1.3b7"])
        self.assertRegex(texts[5], r"^Build 3\.2\.10_[0-9a-z]{1,8}_2025-04-16$")
        # Where the bundle was taken from: the host said.
        self.assertEqual(texts[6], "Bundle: %s (the host's plug-in file path)" % os.path.normpath(os.path.abspath(BUNDLE)))
        self.assertEqual(len(texts), 7)

    def test_describe_without_a_writable_shared_folder_logs_to_stderr(self):
        blocker = self.root / "blocker"
        blocker.write_text("a file where the folders would go")
        logs_file = self.root / "shared2"
        (logs_file).mkdir()
        (logs_file / "Logs").write_text("a file named like the Logs folder")
        for shared in (blocker / "VexmereAi", logs_file):
            with self.subTest(shared=str(shared)):
                env = dict(self.env, VXAI_SHARED_DIR=str(shared))
                d, result = self.describe(env=env)
                self.assertEqual((d["load"], d["describe"]), (0, 0))
                self.assertEqual(len(d["contexts"][FILTER]["params"]), 143)
                self.assertIn("[VXAi OFX] [info] Logging started", result.stderr)
        self.assertEqual((logs_file / "Logs").read_text(), "a file named like the Logs folder")

    def test_a_whole_run_with_two_instances(self):
        picture = {"width": 5, "height": 3, "origin": [-2, 4], "ramp": True}
        project = self.root / "project.json"
        steps = [
            {"op": "create", "instance": "a", "context": "Filter"},
            {"op": "create", "instance": "b", "context": "General"},
            {"op": "set", "instance": "a", "param": "gainWhite", "value": 1.5},
            {"op": "set", "instance": "b", "param": "inputProfile", "value": 3},
            {"op": "render", "instance": "a", "input": picture},
            {"op": "render", "instance": "b", "input": picture, "thumbnail": True, "opencl": True},
            {"op": "press", "instance": "a", "param": "balanceBtn"},
            {"op": "action", "instance": "a", "action": "OfxActionNoSuchThing"},
            {"op": "action", "instance": "a", "action": "OfxImageEffectActionRender", "handle": "null"},
            {"op": "save", "instance": "a", "file": str(project)},
            {"op": "destroy", "instance": "b"},
        ]
        script = self.root / "script.json"
        script.write_text(json.dumps({"steps": steps}))
        result = self.host("--opencl", "run", str(BUNDLE), str(script))
        self.assertEqual(result.returncode, 0, result.stderr)
        out = json.loads(result.stdout)
        s = out["steps"]
        for step in s:
            self.assertNotIn("error", step)
        self.assertEqual([x["status"] for x in s[:4]], [0, 0, 0, 0])
        ramp = [[x / 5, y / 3, 0.5, 1.0] for y in range(3) for x in range(5)]
        for r in (s[4], s[5]):
            self.assertEqual((r["status"], r["unreleasedImages"], r["setInRender"]), (0, 0, []))
            self.assertEqual([px[3] for px in r["pixels"]], [1.0] * 15)
        # a: the match gain in the working space; b: an Apple Log input, on OpenCL.
        for got, px in zip(s[4]["pixels"], ramp):
            for c in range(3):
                self.assertAlmostEqual(got[c], min(1.0, 1.5 * px[c]), delta=1e-5)
        self.assertNotEqual(s[5]["pixels"], s[4]["pixels"])
        self.assertEqual((s[7]["status"], s[8]["status"]), (14, 9))
        saved = json.loads(project.read_text())["params"]
        self.assertEqual((saved["gainWhite"], saved["inputSecret"], len(saved)), (1.5, "Arri LogC3 | Arri Wide Gamut v3",
                                                                                  143 - 18 - 20))
        self.assertEqual((out["destroyAtEnd"], out["unload"]), ([0], 0))


if __name__ == "__main__":
    unittest.main()
