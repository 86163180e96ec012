"""What the test host's tests share: the host, the toy bundle, the OpenFX
statuses and a test case that runs the host in a private environment."""
import json
import os
import pathlib
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.environ.get("PYTHONPATH", ""))
from vxai_folders import private_env  # noqa: E402

BIN = pathlib.Path(os.environ.get("VXAI_BIN_DIR", "."))
HOST = BIN / "vxai-ofxhost"
TOY = BIN.parent / "ofx-test" / "VxaiToyEffect.ofx.bundle"

kOfxStatOK, kOfxStatFailed, kOfxStatErrUnknown = 0, 1, 3
kOfxStatErrMissingHostFeature, kOfxStatErrBadHandle, kOfxStatReplyDefault = 4, 9, 14

BUILT = HOST.exists() and TOY.exists()


class ToyHostCase(unittest.TestCase):
    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory(prefix="vxai_ofxhost_")
        self.root = pathlib.Path(self._tmp.name)
        self.env = private_env(str(self.root / "env"))

    def tearDown(self):
        self._tmp.cleanup()

    def host(self, *args):
        result = subprocess.run([str(HOST), *args], env=self.env, capture_output=True, text=True, timeout=60)
        return result

    def run_script(self, steps, *options):
        script = self.root / "script.json"
        script.write_text(json.dumps({"steps": steps}))
        result = self.host(*options, "run", str(TOY), str(script))
        self.assertEqual(result.returncode, 0, result.stderr)
        out = json.loads(result.stdout)
        for step in out.get("steps", []):
            self.assertNotIn("error", step, step)
        return out

