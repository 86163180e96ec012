"""The VexmereAi panel driven through the test host: the plug-in under a
host as strict as a conforming one (described twice, unmapped after unload
and loaded again, without the vendor extensions), the panel modes, the stage
choices, the test switches, Reset Showlook, Apply with a reference made from a
rendered frame, and a second instance learning of that reference."""
import pathlib
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).parent))
from render_support import BUILT, HostCase  # noqa: E402

SECRET, ENABLED = "OfxParamPropSecret", "OfxParamPropEnabled"
STOCKS = ["colorPaletteCinetoneSelections", "colorPaletteMajorSelections", "colorPaletteMinorSelections",
          "colorPaletteNegativeSelections", "colorPaletteNegativeGEN2Selections", "colorPalettePhotoStockSelections"]


def props(instance, param):
    return {"op": "get", "instance": instance, "param": "", "props": param}


def press(instance, param):
    return {"op": "press", "instance": instance, "param": param}


def put(instance, param, value):
    return {"op": "set", "instance": instance, "param": param, "value": value}


@unittest.skipUnless(BUILT, "vxai-ofxhost or the VexmereAi bundle is not built")
class PanelTest(HostCase):
    @staticmethod
    def flags(step):
        p = step["values"]["props"]
        return bool(p[SECRET][0]), bool(p[ENABLED][0])

    def test_load_describe_render_and_exit_under_a_strict_host(self):
        picture = {"width": 8, "height": 4, "ramp": True}
        for options in ((), ("--no-extensions",)):
            with self.subTest(options=options):
                out = self.run_whole([
                    {"op": "create", "instance": "a"},
                    {"op": "render", "instance": "a", "input": picture},
                    {"op": "reload"},
                    {"op": "create", "instance": "b"},
                    {"op": "render", "instance": "b", "input": picture},
                ], *options)
                self.assertEqual((out["load"], out["describeScan"], out["describe"]), (0, 0, 0))
                s = out["steps"]
                self.assertEqual((s[0]["status"], s[1]["status"], s[3]["status"], s[4]["status"]), (0, 0, 0, 0))
                self.assertEqual((s[2]["unload"], s[2]["dlclose"], s[2]["load"], s[2]["describe"]), (0, 0, 0, 0))
                # The same picture before and after the binary was unmapped and loaded again.
                self.assertEqual(s[1]["pixels"], s[4]["pixels"])
                self.assertEqual((out["destroyAtEnd"], out["unload"]), ([0], 0))

    def test_modes_stage_choices_and_test_switches(self):
        out = self.run_whole([
            {"op": "create", "instance": "a"},
            props("a", "colorPaletteNegativeSelections"),
            put("a", "colorPaletteAOptions", 4),          # "Negative Stock"
            *[props("a", name) for name in STOCKS],
            props("a", "colorPaletteAIntensity"),
            put("a", "pluginMode", 1),
            props("a", "showlookGroup"), props("a", "liftGroup"),
            put("a", "pluginMode", 2),
            props("a", "showlookGroup"), props("a", "liftGroup"),
            put("a", "pluginMode", 7),
            props("a", "showlookGroup"), props("a", "liftGroup"),
            put("a", "testRampToggle", True),
            props("a", "testSatToggle"), props("a", "testOVLUTToggle"),
            put("a", "testRampToggle", False),
            put("a", "testOVLUTToggle", True),
            props("a", "testRampToggle"), props("a", "testOVOverlayToggle"), props("a", "export65LUTButton"),
            put("a", "testOVLUTToggle", False),
            props("a", "testRampToggle"), props("a", "testOVOverlayToggle"), props("a", "export65LUTButton"),
        ])
        s = out["steps"]
        self.assertEqual(self.flags(s[1]), (True, False))  # hidden and disabled until its category is chosen
        stocks = dict(zip(STOCKS, (self.flags(x) for x in s[3:9])))
        self.assertEqual(stocks.pop("colorPaletteNegativeSelections"), (False, True))
        self.assertEqual(set(stocks.values()), {(True, False)})
        self.assertEqual(self.flags(s[9])[1], True)
        # Mode 1 hides the look groups, mode 2 the match groups, another value changes nothing.
        self.assertEqual((self.flags(s[11])[0], self.flags(s[12])[0]), (True, False))
        self.assertEqual((self.flags(s[14])[0], self.flags(s[15])[0]), (False, True))
        self.assertEqual((self.flags(s[17])[0], self.flags(s[18])[0]), (False, True))
        # The ramp test switches the others off; the zones test disables the LUT exports.
        self.assertEqual((self.flags(s[20])[1], self.flags(s[21])[1]), (False, False))
        self.assertEqual([self.flags(x)[1] for x in s[24:27]], [False, True, False])
        self.assertEqual([self.flags(x)[1] for x in s[28:31]], [True, False, True])

    def test_reset_showlook_gives_the_neutral_picture(self):
        picture = {"width": 16, "height": 8, "ramp": True}
        look = {"gain": 1.4, "temperature": 600.0, "C": 1.3, "lift": 0.05, "saturation": 0.2}
        out = self.run_whole([
            {"op": "create", "instance": "a"},
            {"op": "render", "instance": "a", "input": picture},
            *[put("a", name, value) for name, value in look.items()],
            {"op": "render", "instance": "a", "input": picture},
            press("a", "resetShowlook"),
            {"op": "get", "instance": "a"},
            {"op": "render", "instance": "a", "input": picture},
        ])
        s = out["steps"]
        neutral, graded, after = s[1]["pixels"], s[2 + len(look)]["pixels"], s[-1]["pixels"]
        self.assertNotEqual(neutral, graded)
        values = s[-2]["values"]
        self.assertEqual({name: values[name] for name in look},
                         {"gain": 1.0, "temperature": 0.0, "C": 1.0, "lift": 0.0, "saturation": 0.0})
        self.assertEqual(after, neutral)

    def test_apply_writes_the_references_match_grade_and_a_second_instance_learns_of_it(self):
        frame = {"width": 720, "height": 405, "ramp": True}
        out = self.run_whole([
            {"op": "create", "instance": "a"},
            {"op": "create", "instance": "b"},
            put("a", "liftWhite", 0.2),
            put("a", "gammaRed", 1.3),
            put("a", "gain", 1.4),
            {"op": "render", "instance": "a", "input": frame, "pixels": False},
            press("a", "saveReference"),
            press("a", "resetMatch"),
            put("a", "gain", 1.0),
            {"op": "get", "instance": "a", "param": "liftWhite"},
            press("a", "applyBtn"),
            {"op": "get", "instance": "a"},
            put("b", "gain", 1.1),
            {"op": "get", "instance": "b", "param": "matchReference", "props": "applyBtn"},
            {"op": "get", "instance": "a", "param": "matchReference"},
        ])
        s = out["steps"]
        self.assertEqual(s[9]["values"]["liftWhite"], 0.0)
        v = s[11]["values"]
        self.assertAlmostEqual(v["liftWhite"], 0.2, places=5)
        self.assertAlmostEqual(v["gammaRed"], 1.3, places=5)
        self.assertAlmostEqual(v["gain"], 1.4, places=5)
        self.assertEqual([v[n] for n in ("liftBypass", "gammaBypass", "gainBypass")], [0, 0, 0])
        name = s[14]["values"]["matchReference"]
        self.assertTrue(name)
        self.assertEqual(s[13]["values"]["matchReference"], name)
        self.assertEqual(s[13]["values"]["props"][ENABLED], [1])


if __name__ == "__main__":
    unittest.main()
