"""The VexmereAi effect rendered by the test host on the CPU: the frame cut
into row bands by its size and the host's CPU count, bit-identical to the
frame drawn on one thread, and what the effect answers to the host's
questions before a render (clip preferences, GPU memory)."""
import pathlib
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).parent))
from render_support import BUILT, HostCase, grade_steps, kOfxStatOK, picture  # noqa: E402


@unittest.skipUnless(BUILT, "the host or the bundle is not built")
class BandsTest(HostCase):
    def test_host_questions_and_cpu_bands(self):
        # One band per 4096 pixels (rows counted up to 4096 wide), at most one
        # per CPU; the frame is the same to the bit as on one thread.
        cases = [  # width, height, bands with 8 CPUs (0: drawn on the render thread)
            (24, 10, 0),
            (64, 64, 0),      # exactly one band's pixels
            (64, 128, 2),
            (128, 100, 3),    # whole bands only
            (256, 130, 8),    # more pixels than the CPUs share out
            (5000, 3, 3),     # rows wider than a band count as 4096
        ]
        steps = [{"op": "create", "instance": "a"}] + grade_steps()
        for w, h, _ in cases:
            for cpus in (8, 1):
                steps.append({"op": "render", "instance": "a", "input": picture(w, h, w + h), "time": 1,
                              "cpus": cpus})
        renders = [s for s in self.run_host(steps) if s["op"] == "render"]
        # Before every render: the clip preferences ask for a frame-varying
        # output and nothing else; the GPU-memory answer is passed on as given.
        for r in renders:
            self.assertEqual(r["clipPreferences"], kOfxStatOK)
            self.assertEqual(r["clipPreferencesSet"], {"OfxImageEffectFrameVarying": [1]})
            self.assertEqual(r["vramRequirement"], {"status": kOfxStatOK, "values": [100000000.0, 0.0]})
        for (w, h, bands), many, one in zip(cases, renders[0::2], renders[1::2]):
            with self.subTest(width=w, height=h):
                self.assertEqual(many["status"], kOfxStatOK)
                self.assertEqual(one["status"], kOfxStatOK)
                self.assertEqual(many["threadsAsked"], bands)
                self.assertEqual(one["threadsAsked"], 0)
                self.assertEqual(many["pixels"], one["pixels"])
                self.assertEqual(many["setInRender"], [])


if __name__ == "__main__":
    unittest.main()
