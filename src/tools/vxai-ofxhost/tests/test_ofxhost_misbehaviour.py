"""The toy effect bundle in a host that misbehaves: unknown actions, bad
handles, actions out of order, missing suites, bad command lines."""
import json
import pathlib
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).parent))
from ofxhost_support import (BUILT, TOY, ToyHostCase, kOfxStatErrBadHandle, kOfxStatErrMissingHostFeature,
                             kOfxStatErrUnknown, kOfxStatFailed, kOfxStatOK, kOfxStatReplyDefault)  # noqa: E402


@unittest.skipUnless(BUILT, "vxai-ofxhost or the toy bundle is not built")
class MisbehavingHostTest(ToyHostCase):
    def test_a_misbehaving_host_gets_statuses(self):
        out = self.run_script([
            {"op": "create", "instance": "a"},
            {"op": "create", "instance": "b"},
            {"op": "action", "instance": "a", "action": "OfxActionNoSuchThing"},
            {"op": "action", "instance": "a", "action": "OfxImageEffectActionRender", "handle": "null"},
            {"op": "action", "instance": "a", "action": "OfxActionInstanceChanged", "handle": "stale"},
            {"op": "action", "instance": "a", "action": "OfxImageEffectActionRender", "handle": "descriptor"},
            {"op": "action", "instance": "a", "action": "OfxImageEffectActionRender"},
            {"op": "action", "instance": "a", "action": "OfxActionInstanceChanged",
             "args": {"OfxPropType": "OfxTypeParameter", "OfxPropName": "nope", "OfxPropTime": 0.0,
                      "OfxPropChangeReason": "OfxChangeUserEdited"}},
            {"op": "press", "instance": "a", "param": "fetchMissing"},
            {"op": "render", "instance": "b", "input": {"width": 2, "height": 3}, "forceRender": True,
             "abortAfter": 0},
            {"op": "action", "instance": "a", "action": "OfxActionUnload", "handle": "null"},
            {"op": "action", "instance": "a", "action": "OfxActionPurgeCaches"},
        ])
        s = [step.get("status") for step in out["steps"]]
        self.assertEqual(s[:2], [kOfxStatOK, kOfxStatOK])
        self.assertEqual(s[2], kOfxStatReplyDefault)       # unknown action
        self.assertEqual(s[3:6], [kOfxStatErrBadHandle] * 3)  # null, stale and descriptor handles
        self.assertNotEqual(s[6], kOfxStatOK)             # render without its arguments
        self.assertEqual(s[7], kOfxStatOK)                # a name the effect does not know is ignored
        self.assertEqual(s[8], kOfxStatErrUnknown)        # the effect asked for a parameter that is not there
        self.assertEqual(out["steps"][9]["status"], kOfxStatOK)  # aborted at once: rows left as they were
        self.assertEqual(out["steps"][9]["pixels"], [[0.0, 0.0, 0.0, 0.0]] * 6)
        self.assertEqual(s[10], kOfxStatOK)               # unloaded early ...
        self.assertEqual(s[11], kOfxStatFailed)           # ... then nothing but destroy is served
        self.assertEqual(out["destroyAtEnd"], [kOfxStatOK, kOfxStatOK])

    def test_a_required_argument_left_out_is_named(self):
        # A render whose arguments lack the render window: refused, and the
        # effect's log (standard error for the toy) names what was missing;
        # the properties with a default (scale, field, flags) cost not a word.
        script = self.root / "script.json"
        script.write_text(json.dumps({"steps": [
            {"op": "create", "instance": "a"},
            {"op": "action", "instance": "a", "action": "OfxImageEffectActionRender", "args": {"OfxPropTime": 0.0}},
        ]}))
        for options in ((), ("--sparse",)):
            with self.subTest(options=options):
                result = self.host(*options, "run", str(TOY), str(script))
                self.assertEqual(result.returncode, 0, result.stderr)
                steps = json.loads(result.stdout)["steps"]
                self.assertEqual([s["status"] for s in steps], [kOfxStatOK, kOfxStatErrUnknown])
                self.assertEqual(result.stderr.strip().splitlines(),
                                 ["OfxImageEffectActionRender: the host gave no usable "
                                  "OfxImageEffectPropRenderWindow (kOfxStatErrUnknown)"])

    def test_a_missing_suite_fails_the_load(self):
        for suite in ("OfxMessageSuite", "OfxMultiThreadSuite", "OfxParameterSuite", "OfxPropertySuite"):
            with self.subTest(suite=suite):
                out = self.run_script([{"op": "create", "instance": "a"}], "--omit-suite", suite)
                self.assertEqual(out["load"], kOfxStatErrMissingHostFeature)
                self.assertEqual(out["steps"], [])

    def test_bad_command_lines_and_scripts(self):
        (self.root / "bad.json").write_text("{not json")
        self.assertEqual(self.host("run", str(TOY), str(self.root / "bad.json")).returncode, 2)
        self.assertEqual(self.host("describe").returncode, 2)
        self.assertEqual(self.host("--host-version", "x.1", "describe", str(TOY)).returncode, 2)
        missing = self.host("describe", str(self.root / "Nothing.ofx.bundle"))
        self.assertEqual(missing.returncode, 1)
        self.assertIn("cannot load", json.loads(missing.stdout)["error"])


if __name__ == "__main__":
    unittest.main()
