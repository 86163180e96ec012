"""The test host refuses what a conforming host refuses: property names the
OpenFX standard does not define, suite versions it does not offer; and it
unmaps a binary after unloading it and can load it again in the same process."""
import json
import pathlib
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).parent))
from ofxhost_support import BUILT, TOY, ToyHostCase, kOfxStatErrUnknown, kOfxStatOK  # noqa: E402


@unittest.skipUnless(BUILT, "vxai-ofxhost or the toy bundle is not built")
class StrictHostTest(ToyHostCase):
    def test_unknown_names_and_suite_versions_are_refused(self):
        out = self.run_script([
            {"op": "create", "instance": "a"},
            {"op": "press", "instance": "a", "param": "setMisspeltProperty"},
            {"op": "press", "instance": "a", "param": "askSuites"},
            {"op": "get", "instance": "a", "param": "note"},
        ])
        s = out["steps"]
        # The misspelling the standard's multiple-clip-depths name invites.
        self.assertEqual(s[1]["status"], kOfxStatErrUnknown)
        # The property suite exists in version 1 only.
        self.assertEqual(s[3]["values"], {"note": "v1 -"})

    def test_unload_unmap_and_load_again(self):
        picture = {"width": 2, "height": 1, "fill": [0.25, 0.5, 0.75, 1.0]}
        out = self.run_script([
            {"op": "create", "instance": "a"},
            {"op": "set", "instance": "a", "param": "gain", "value": 2.0},
            {"op": "reload"},
            {"op": "create", "instance": "b"},
            {"op": "set", "instance": "b", "param": "gain", "value": 2.0},
            {"op": "render", "instance": "b", "input": picture},
        ])
        reload = out["steps"][2]
        self.assertEqual((reload["destroyed"], reload["unload"], reload["dlclose"], reload["load"], reload["describe"]),
                         ([kOfxStatOK], kOfxStatOK, 0, kOfxStatOK, kOfxStatOK))
        render = out["steps"][5]
        self.assertEqual(render["status"], kOfxStatOK)
        self.assertEqual(render["pixels"], [[0.5, 1.0, 1.5, 1.0]] * 2)
        self.assertEqual(out["unload"], kOfxStatOK)

    def test_renders_on_threads_of_their_own(self):
        pictures = [{"width": 3, "height": 2, "fill": [0.1 * (i + 1), 0.2, 0.3, 1.0]} for i in range(4)]
        steps = [{"op": "create", "instance": n} for n in "abcd"]
        steps += [{"op": "set", "instance": n, "param": "gain", "value": 2.0} for n in "abcd"]
        steps.append({"op": "renders", "renders": [{"op": "render", "instance": n, "input": p}
                                                   for n, p in zip("abcd", pictures)]})
        out = self.run_script(steps)
        together = out["steps"][-1]
        self.assertEqual(together["safety"], "OfxImageEffectRenderFullySafe")
        for i, r in enumerate(together["results"]):
            self.assertEqual(r["status"], kOfxStatOK)
            got = [[round(v, 6) for v in px] for px in r["pixels"]]
            self.assertEqual(got, [[round(0.2 * (i + 1), 6), 0.4, 0.6, 1.0]] * 6)

    def test_a_host_without_the_vendor_extensions(self):
        result = self.host("--no-extensions", "describe", str(TOY))
        self.assertEqual(result.returncode, 0, result.stderr)
        d = json.loads(result.stdout)
        self.assertEqual((d["load"], d["describe"]), (kOfxStatOK, kOfxStatOK))


if __name__ == "__main__":
    unittest.main()
