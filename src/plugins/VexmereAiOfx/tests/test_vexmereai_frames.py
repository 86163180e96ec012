"""Whole frames of the VexmereAi effect through the test host: a full-HD
frame against the reference, and OpenCL renders on pocl against the CPU's
(and a kernel that does not build, whose frames the CPU draws)."""
import json
import os
import pathlib
import subprocess
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).parent))
from render_support import (BUILT, BUNDLE, HOST, SLOWDOWN, HostCase, grade_steps, kOfxStatOK,  # noqa: E402
                            picture, reference)


@unittest.skipUnless(BUILT, "the host or the bundle is not built")
class FrameTest(HostCase):
    def test_full_hd_frame_written_to_exr(self):
        os.environ.setdefault("OPENCV_IO_ENABLE_OPENEXR", "1")
        import numpy as np
        import cv2
        width, height = 1920, 1080
        rng = np.random.default_rng(5)
        source = rng.uniform(0.05, 0.95, size=(height, width, 4)).astype(np.float32)
        source[..., 3] = 1.0
        src_file = self.root / "source.exr"
        # OpenCV writes BGR(A) rows from the top; the host reads the file as an RGBA picture.
        cv2.imwrite(str(src_file), cv2.cvtColor(source, cv2.COLOR_RGBA2BGRA))
        out_file = self.root / "out.exr"
        steps = self.run_host([{"op": "create", "instance": "a"}] + grade_steps() + [
            {"op": "render", "instance": "a", "input": {"file": str(src_file)}, "pixels": False,
             "output": str(out_file)}])
        self.assertEqual(steps[-1]["status"], kOfxStatOK)
        self.assertEqual(steps[-1]["setInRender"], [])
        got = cv2.cvtColor(cv2.imread(str(out_file), cv2.IMREAD_UNCHANGED), cv2.COLOR_BGRA2RGBA)
        self.assertEqual(got.shape, (height, width, 4))
        # A sample of pixels against the reference (each pixel of the frame goes through the same code).
        for y, x in [(0, 0), (height - 1, width - 1), (540, 960), (17, 1901), (1000, 3)]:
            want = reference([float(v) for v in source[y, x]])
            for c in range(3):
                self.assertAlmostEqual(float(got[y, x, c]), want[c], delta=1e-4, msg=(y, x, c))

    def test_opencl_render_equals_the_cpu_render(self):
        frame = picture(1000, 3, 9)
        steps = [{"op": "create", "instance": "a"}] + grade_steps() + [
            {"op": "set", "instance": "a", "param": "outputProfile", "value": 20},
            {"op": "render", "instance": "a", "input": frame},
            {"op": "render", "instance": "a", "input": frame, "opencl": True},
            {"op": "render", "instance": "a", "input": frame, "opencl": True}]
        script = self.root / "opencl.json"
        script.write_text(json.dumps({"steps": steps}))
        cases = (("the plug-in's kernel", None), ("a kernel that does not build", "__kernel void applyEffectKernel( {"))
        for name, kernel in cases:
            env = dict(self.env)
            if kernel:
                (self.root / "broken.cl").write_text(kernel)
                env["VXAI_OFX_TEST_KERNEL_FILE"] = str(self.root / "broken.cl")
            result = subprocess.run([str(HOST), "--opencl", "run", str(BUNDLE), str(script)], env=env,
                                    capture_output=True, text=True, timeout=120 * SLOWDOWN)
            self.assertEqual(result.returncode, 0, result.stderr)
            out = json.loads(result.stdout)["steps"]
            if "error" in out[-1] and "OpenCL" in out[-1]["error"]:
                self.skipTest(out[-1]["error"])
            cpu, gpu, again = [s for s in out if s["op"] == "render"]
            self.assertIn("openCLDevice", gpu)
            for r in (gpu, again):
                self.assertEqual(r["status"], kOfxStatOK, name)
                self.assertEqual(r["setInRender"], [], name)
                worst = max(abs(a - b) for p, q in zip(cpu["pixels"], r["pixels"]) for a, b in zip(p, q))
                self.assertLessEqual(worst, 1e-4, name)
        logs = list(pathlib.Path(self.env["VXAI_SHARED_DIR"]).rglob("VexmereAi-OFX.log"))
        self.assertTrue(logs)
        text = "".join(p.read_text() for p in logs)
        # The failed build is logged once for its queue, the frames drawn on the CPU.
        self.assertEqual(text.count("Unable to build program"), 1, text)
        self.assertEqual(text.count("Skipping OpenCL processing due to invalid kernel"), 1, text)



if __name__ == "__main__":
    unittest.main()
