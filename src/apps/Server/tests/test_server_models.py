"""A model file missing from the resources must not end the server: start-up
names it, and every match and white-balance job fails with that text while the
rest of the protocol keeps working."""

import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import server_harness as sh  # noqa: E402
from server_harness import vp  # noqa: E402

MISSING = "V2ePluginAWBSNCMPerformer.onnx"  # a model of the white balance


class MissingModelTest(unittest.TestCase):
    def setUp(self):
        self.res = tempfile.mkdtemp(prefix="vxai_server_res_")
        self.addCleanup(shutil.rmtree, self.res, True)
        for name in os.listdir(sh.RES):
            src = os.path.join(sh.RES, name)
            if name == "Onnx":
                os.mkdir(os.path.join(self.res, name))
                for model in os.listdir(src):
                    if model != MISSING:
                        os.symlink(os.path.join(src, model), os.path.join(self.res, name, model))
            else:
                os.symlink(src, os.path.join(self.res, name))
        self.assertTrue(os.path.exists(os.path.join(sh.RES, "Onnx", MISSING)))
        self.server = sh.ServerProcess(ui=False, extra_env={"VXAI_RESOURCE_DIR": self.res})
        self.addCleanup(self.server.close)
        self.server.start(wait_for="[Server] - Listening on port")

    def test_jobs_fail_and_the_server_lives_on(self):
        self.assertIn("Model files missing:", self.server.output())
        self.assertIn(MISSING.rsplit(".", 1)[0], self.server.output())
        target = {"data": vp.encode_bytes(bytes(range(48)) * 4), "width": 8, "height": 8,
                  "grading": {"cdl": None, "cmparam": None, "idt": None, "odt": None}}
        with self.server.client() as c:
            c.send(vp.VX_PERFORM_AWB, {"clientId": "c", "jobId": "awb", "flags": 31, "target": target})
            got_id, body = c.recv_json()
            self.assertEqual(got_id, vp.NET_JOB_FAILED)
            self.assertEqual(body["jobId"], "awb")
            self.assertIn("Model files missing:", body["errMsg"])
            c.send(vp.NET_PING, {"clientTime": 3, "serverTime": 0})
            self.assertEqual(c.recv_json()[0], vp.NET_PING)
        self.assertEqual(self.server.stop(), 0)


if __name__ == "__main__":
    unittest.main()
