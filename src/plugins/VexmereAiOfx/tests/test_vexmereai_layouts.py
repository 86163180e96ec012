"""The VexmereAi render under the image layouts and questions a host may
use that the default host run does not: a window inside the picture, rows
padded or stored top-down (negative row bytes), a render scale below 1, and
the regions-of-interest and frames-needed questions, and renders from the
host's render threads."""
import pathlib
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).parent))
from render_support import BUILT, HostCase, grade_steps, picture  # noqa: E402

W, H = 24, 10


@unittest.skipUnless(BUILT, "vxai-ofxhost or the VexmereAi bundle is not built")
class LayoutTest(HostCase):
    def test_windows_row_layouts_and_scales_give_the_same_picture(self):
        source = picture(W, H, seed=7, origin=(3, -2))
        render = {"op": "render", "instance": "a", "input": source}
        window = [8, 0, 20, 6]  # canonical coordinates inside the picture (x 3..27, y -2..8)
        layouts = [{}, {"window": window}, {"rowPadding": 5}, {"negativeRows": True},
                   {"rowPadding": 3, "negativeRows": True}, {"scale": 0.5}]
        steps = self.run_host([{"op": "create", "instance": "a"}] + grade_steps() +
                              [dict(render, **layout) for layout in layouts] +
                              [{"op": "regionsOfInterest", "instance": "a", "region": [3, -2, 27, 8]},
                               {"op": "framesNeeded", "instance": "a", "time": 4}])
        renders = [s for s in steps if s["op"] == "render"]
        whole = renders[0]["pixels"]
        for layout, r in zip(layouts, renders):
            with self.subTest(layout=layout):
                self.assertEqual(r["status"], 0)
                if "rowPadding" in layout or "negativeRows" in layout:
                    self.assertTrue(r["paddingIntact"])
                if "window" not in layout:
                    self.assertEqual(r["pixels"], whole)
                    continue
                # Inside the window the whole render's pixels; outside it the host's zeros.
                x1, y1, x2, y2 = window
                for y in range(H):
                    for x in range(W):
                        cx, cy = x + 3, y - 2
                        inside = x1 <= cx < x2 and y1 <= cy < y2
                        want = whole[y * W + x] if inside else [0.0, 0.0, 0.0, 0.0]
                        self.assertEqual(r["pixels"][y * W + x], want, (cx, cy))
        roi, frames = steps[-2], steps[-1]
        # The effect needs of its source what it renders, at the frame it renders.
        self.assertIn(roi["status"], (0, 14))
        self.assertEqual(roi["values"]["OfxImageClipPropRoI_Source"], [3.0, -2.0, 27.0, 8.0])
        self.assertIn(frames["status"], (0, 14))
        self.assertEqual(frames["values"]["OfxImageClipPropFrameRange_Source"], [4.0, 4.0])


    def test_renders_from_the_hosts_render_threads(self):
        # Declared unsafe: the host runs them one at a time, each on a thread of its own.
        sources = [picture(W, H, seed=s) for s in (1, 2, 3)]
        steps = self.run_host([{"op": "create", "instance": n} for n in "abc"] +
                              [s for n in "abc" for s in grade_steps(n)] +
                              [{"op": "render", "instance": n, "input": p} for n, p in zip("abc", sources)] +
                              [{"op": "renders", "renders": [{"op": "render", "instance": n, "input": p}
                                                             for n, p in zip("abc", sources)]}])
        alone = [s for s in steps if s["op"] == "render"]
        together = steps[-1]
        self.assertEqual(together["safety"], "OfxImageEffectRenderUnsafe")
        for a, t in zip(alone, together["results"]):
            self.assertEqual((t["status"], t["setInRender"]), (0, []))
            self.assertEqual(t["pixels"], a["pixels"])


if __name__ == "__main__":
    unittest.main()
