"""The VexmereAi render under the image layouts and questions a host may
use that the default host run does not: a window inside the picture, rows
padded or stored top-down (negative row bytes), a render scale below 1, and
the regions-of-interest and frames-needed questions, renders from the
host's render threads, a frame rendered as several render windows (tiles),
and all of these on the OpenCL path (pocl) as well."""
import json
import pathlib
import subprocess
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).parent))
from render_support import BUILT, HOST, BUNDLE, SLOWDOWN, HostCase, grade_steps, picture  # noqa: E402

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

    def assertWindowed(self, got, whole, window, origin, tol=0.0):
        """Inside the window (canonical coordinates) the whole render's pixels; outside it the host's zeros."""
        x1, y1, x2, y2 = window
        for y in range(H):
            for x in range(W):
                cx, cy = x + origin[0], y + origin[1]
                inside = x1 <= cx < x2 and y1 <= cy < y2
                want = whole[y * W + x] if inside else [0.0, 0.0, 0.0, 0.0]
                worst = max(abs(a - b) for a, b in zip(got[y * W + x], want))
                self.assertLessEqual(worst, tol, (cx, cy, got[y * W + x], want))

    def test_tiles_give_the_whole_render(self):
        origin = (3, -2)
        source = picture(W, H, seed=11, origin=origin)
        render = {"op": "render", "instance": "a", "input": source}
        # Uneven grids (edges that fall between pixels' shares), and tiles of a window.
        cases = [{}, {"tiles": [5, 3]}, {"tiles": [1, H]}, {"tiles": [W, 1]},
                 {"tiles": [3, 2], "rowPadding": 3, "negativeRows": True},
                 {"tiles": [2, 2], "window": [8, 0, 20, 6]}]
        steps = self.run_host([{"op": "create", "instance": "a"}] + grade_steps() +
                              [dict(render, **case) for case in cases])
        renders = [s for s in steps if s["op"] == "render"]
        whole = renders[0]["pixels"]
        self.assertGraded(whole, source["pixels"])
        for case, r in zip(cases[1:], renders[1:]):
            with self.subTest(case=case):
                cols, rows = case["tiles"]
                self.assertEqual(r["status"], 0)
                self.assertEqual(r["tileStatuses"], [0] * (cols * rows))
                self.assertEqual(r["setInRender"], [])
                if "rowPadding" in case:
                    self.assertTrue(r["paddingIntact"])
                # Every pixel, the tiles' edges among them, as the one whole render drew it.
                self.assertWindowed(r["pixels"], whole, case.get("window", [3, -2, 3 + W, -2 + H]), origin)

    def test_opencl_layouts_windows_and_tiles_equal_the_cpu_render(self):
        origin = (3, -2)
        source = picture(W, H, seed=5, origin=origin)
        render = {"op": "render", "instance": "a", "input": source}
        window = [8, 0, 20, 6]
        cases = [{}, {"rowPadding": 5}, {"negativeRows": True}, {"rowPadding": 3, "negativeRows": True},
                 {"window": window, "rowPadding": 1, "negativeRows": True},
                 {"tiles": [3, 2], "rowPadding": 2, "negativeRows": True}, {"tiles": [4, 5]}]
        steps = ([{"op": "create", "instance": "a"}] + grade_steps() + [render] +
                 [dict(render, opencl=True, **case) for case in cases])
        kernels = (("the plug-in's kernel", None),
                   ("a kernel that does not build, so the CPU draws from the buffers",
                    "__kernel void applyEffectKernel( {"))
        for name, kernel in kernels:
            with self.subTest(kernel=name):
                env = dict(self.env)
                if kernel:
                    (self.root / "broken.cl").write_text(kernel)
                    env["VXAI_OFX_TEST_KERNEL_FILE"] = str(self.root / "broken.cl")
                script = self.root / "opencl.json"
                script.write_text(json.dumps({"steps": steps}))
                result = subprocess.run([str(HOST), "--opencl", "run", str(BUNDLE), str(script)], env=env,
                                        capture_output=True, text=True, timeout=120 * SLOWDOWN)
                self.assertEqual(result.returncode, 0, result.stderr)
                out = [s for s in json.loads(result.stdout)["steps"] if s["op"] == "render"]
                if "error" in out[1] and "OpenCL" in out[1]["error"]:
                    self.skipTest(out[1]["error"])
                cpu = out[0]["pixels"]
                self.assertGraded(cpu, source["pixels"])
                for case, r in zip(cases, out[1:]):
                    with self.subTest(case=case):
                        self.assertNotIn("error", r)
                        self.assertNotIn("openCLError", r)
                        self.assertEqual(r["status"], 0)
                        self.assertIn("openCLDevice", r)
                        if "rowPadding" in case or "negativeRows" in case:
                            self.assertTrue(r["paddingIntact"])
                        self.assertWindowed(r["pixels"], cpu, case.get("window", [3, -2, 3 + W, -2 + H]), origin,
                                            tol=1e-4)


if __name__ == "__main__":
    unittest.main()
