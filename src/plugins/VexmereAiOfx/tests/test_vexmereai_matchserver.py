"""The plug-in in the test host as a client of the real vxaiserver (-noUi, a
private folder tree, a free port on 127.0.0.1), with a recorder between the
two that decodes every message: connecting at instance creation, the
settings file, Connect and Disconnect, Balance and White Balance written
back into the match group, Match before any render, and the connection
controls following a server that ends and comes back without a user's change."""

import base64
import json
import math
import socket
import subprocess
import sys
import pathlib
import time
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).parent))
from matchserver_support import (BUILT, BUNDLE, HOST, IDT, MATCH_DOUBLES, ODT, PRINTER_LIGHTS,  # noqa: E402
                                 PluginHost, Recorder, config_text, expected_match_group, free_port, label, values,
                                 vp)
import server_harness as sh  # noqa: E402


def get(instance, param=None, props=None):
    step = {"op": "get", "instance": instance}
    if param:
        step["param"] = param
    if props:
        step["props"] = props
    return step


def press(instance, param):
    return {"op": "press", "instance": instance, "param": param}


@unittest.skipUnless(BUILT, "vxai-ofxhost or the plug-in bundle is not built")
class RealServerTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = sh.ServerProcess(ui=False).start(wait_for="[Server] - Listening on port")
        cls.recorder = Recorder(cls.server.port)

    @classmethod
    def tearDownClass(cls):
        cls.recorder.close()
        try:
            cls.server.stop()
        finally:
            cls.server.close()

    def setUp(self):
        self.host = PluginHost()
        self.addCleanup(self.host.close)

    def assertMatchGroup(self, after, cdl, grade_only):
        expected = expected_match_group(cdl, grade_only)
        for name in MATCH_DOUBLES:
            self.assertTrue(math.isclose(after[name], expected[name], abs_tol=1e-5), (name, after[name], expected[name]))
        for name in PRINTER_LIGHTS:
            self.assertEqual(after[name], 0.0, name)
        for name in ("liftBypass", "gammaBypass", "gainBypass", "matchSaturationBypass"):
            self.assertFalse(after[name], name)

    def test_connect_balance_white_balance_and_reconnect(self):
        rec = self.recorder
        self.host.write_config(config_text("127.0.0.1", rec.port, name="Old name"))
        hellos_before = len(rec.messages(vp.NET_SEND_CLIENT_HELLO, "out"))
        jobs_before = len(rec.messages(vp.VX_PERFORM_MATCH, "out"))
        steps, _ = self.host.run([
            {"op": "create", "instance": "a"},
            # The first instance connects in the background, without holding up the
            # host; the user's next change shows the connection made meanwhile.
            {"op": "wait", "seconds": 1.0},
            {"op": "set", "instance": "a", "param": "addressField", "value": "127.0.0.1"},
            get("a", "connectStatus", props="frameButton"),
            {"op": "create", "instance": "b"},
            get("b", "connectStatus"),
            press("a", "matchBtn"),
            {"op": "render", "instance": "a", "input": {"width": 1920, "height": 1080, "ramp": True},
             "pixels": False},
            get("a"),
            press("a", "balanceBtn"),
            get("a"),
            {"op": "set", "instance": "a", "param": "gammaWhite", "value": 1.7},
            press("a", "whiteBalanceBtn"),
            get("a"),
            press("a", "frameButton"),
            get("a", "connectStatus", props="frameButton"),
            press("a", "frameButton"),
            get("a", "connectStatus", props="frameButton"),
        ])
        self.assertEqual(values(steps[3])["connectStatus"], "Connected to: 127.0.0.1")
        self.assertEqual(label(steps[3]), "Disconnect")
        self.assertEqual(values(steps[5])["connectStatus"], "Connected to: 127.0.0.1")
        # The Match before any render leaves the match group neutral.
        neutral = {n: (1.0 if n.startswith(("gamma", "gain")) else 0.0) for n in MATCH_DOUBLES + PRINTER_LIGHTS}
        self.assertEqual({n: values(steps[8])[n] for n in neutral}, neutral)

        # The settings file names the server of the connection, whatever it held before.
        self.assertEqual(self.host.config.read_text(), config_text("127.0.0.1", rec.port))
        self.assertEqual(self.host.config.stat().st_mode & 0o777, 0o600)

        # One hello for two instances, with the host name; one more after Disconnect and Connect.
        hellos = rec.messages(vp.NET_SEND_CLIENT_HELLO, "out")[hellos_before:]
        self.assertEqual(len(hellos), 2)
        self.assertEqual(hellos[0][2]["machineName"], socket.gethostname())
        session = rec.messages(vp.NET_SEND_CLIENT_STATE, "in")[hellos_before][2]["sessionId"]
        self.assertEqual(values(steps[15])["connectStatus"], "Disconnected")
        self.assertEqual(label(steps[15]), "Connect")
        self.assertEqual(values(steps[17])["connectStatus"], "Connected to: 127.0.0.1")
        self.assertEqual(label(steps[17]), "Disconnect")

        # Match before any render sends nothing.
        log = self.host.log()
        self.assertIn("Empty internal image data. Cannot match!", log)
        self.assertIn("Match failed.", log)

        # Balance: one grade request for the frame fitted into 480 x 270.
        jobs = rec.messages(vp.VX_PERFORM_MATCH, "out")[jobs_before:]
        self.assertEqual(len(jobs), 1)
        job = jobs[0][2]
        target = job["target"]
        self.assertEqual(job["flags"], 1)
        self.assertEqual((target["width"], target["height"]), (480, 270))
        self.assertEqual(len(base64.b64decode("".join(target["data"].split()))), 480 * 270 * 3)
        self.assertEqual(target["grading"]["idt"], IDT)
        self.assertEqual(target["grading"]["odt"], ODT)
        self.assertEqual(job["clientId"], session)
        self.assertEqual(job["reference"]["style"]["idt"], IDT)
        results = [m for m in rec.messages(vp.SV_MATCH_PERFORMED, "in") if m[2].get("jobId") == job["jobId"]]
        self.assertEqual(len(results), 1, rec.messages(vp.NET_JOB_FAILED, "in"))
        self.assertMatchGroup(values(steps[10]), results[0][2]["cdl"], grade_only=True)
        self.assertTrue(rec.messages(vp.SV_SEND_JOB_STATUS, "in"))

        # White Balance: its own job id; the grade replaces the hand-set gamma.
        wb = rec.messages(vp.VX_PERFORM_AWB, "out")[-1][2]
        self.assertEqual(wb["flags"], 1)
        self.assertNotEqual(wb["jobId"], job["jobId"])
        self.assertEqual(wb["clientId"], session)
        wb_results = [m for m in rec.messages(vp.SV_AWB_PERFORMED, "in") if m[2].get("jobId") == wb["jobId"]]
        self.assertEqual(len(wb_results), 1)
        self.assertMatchGroup(values(steps[13]), wb_results[0][2]["cdl"], grade_only=True)

    def test_bad_settings_and_a_server_that_is_not_there(self):
        # An address the panel refuses, then an empty port: "Unable to connect".
        closed = free_port()
        self.host.write_config(config_text("127.0.0.1", closed))
        steps, took = self.host.run([
            {"op": "create", "instance": "a"},
            get("a", "connectStatus", props="frameButton"),
            {"op": "set", "instance": "a", "param": "addressField", "value": "1.2.3"},
            get("a", "addrChangeBool"),
            press("a", "frameButton"),
            get("a", "connectStatus"),
            {"op": "set", "instance": "a", "param": "addressField", "value": "127.0.0.1"},
            get("a", "addrChangeBool"),
            get("a", "dummyVariable"),                                       # 8
            {"op": "set", "instance": "a", "param": "gainWhite", "value": 1.2},
            get("a", "dummyVariable"),                                       # 10
            press("a", "showReference"),
            get("a", "showRefBool", props="showReference"),                  # 12
            press("a", "showReference"),
            get("a", "showRefBool", props="showReference"),                  # 14
        ])
        self.assertEqual(values(steps[1])["connectStatus"], "Unable to connect")
        self.assertEqual(label(steps[1]), "Connect")
        self.assertTrue(values(steps[3])["addrChangeBool"])
        self.assertEqual(values(steps[5])["connectStatus"], "Invalid server address")
        self.assertFalse(values(steps[7])["addrChangeBool"])
        # Every change nudges dummyVariable by 0.000001 (its own changes do not).
        self.assertGreater(values(steps[8])["dummyVariable"], 0)
        self.assertAlmostEqual(values(steps[10])["dummyVariable"] - values(steps[8])["dummyVariable"], 1e-6, places=9)
        self.assertTrue(values(steps[12])["showRefBool"])
        self.assertEqual(label(steps[12]), "Hide Reference")
        self.assertFalse(values(steps[14])["showRefBool"])
        self.assertEqual(label(steps[14]), "Show Reference")
        # The wait is 3.2 s; the host's own start and the steps come on top,
        # many times slower in the sanitised builds (the OpenCL kernel's build
        # on pocl among them), the more so on a loaded machine.
        slack = 60.0 if sh.vf.sanitised() else 2.0
        self.assertLess(took, 3.2 + slack)
        self.assertIn("Invalid IP Address entered for connection: 1.2.3", self.host.log())
        self.assertEqual(self.host.config.read_text(), config_text("127.0.0.1", closed), "no session: not rewritten")


def wait_for_file(path, proc, timeout=120):
    deadline = time.monotonic() + timeout
    while not path.exists():
        if proc.poll() is not None:
            raise AssertionError("the host ended early: %s" % proc.stderr.read()[-3000:])
        if time.monotonic() > deadline:
            raise AssertionError("the host never reached %s" % path.name)
        time.sleep(0.05)


@unittest.skipUnless(BUILT, "vxai-ofxhost or the plug-in bundle is not built")
class ServerGoesAwayTest(unittest.TestCase):
    def test_controls_follow_a_server_that_ends_and_comes_back(self):
        first = sh.ServerProcess(ui=False).start(wait_for="[Server] - Listening on port")
        self.addCleanup(first.close)
        # The same server again later, on the same port.
        second = sh.ServerProcess(ui=False, config=sh.config_text(first.port, first.http_port))
        self.addCleanup(second.close)
        host = PluginHost()
        self.addCleanup(host.close)
        host.write_config(config_text("127.0.0.1", first.port))
        mark = {name: host.root / name for name in ("connected", "ended", "shown", "back")}

        def sync(action="OfxActionSyncPrivateData"):
            return {"op": "action", "instance": "a", "action": action}

        status = get("a", "connectStatus", props="frameButton")
        script = host.root / "script.json"
        # Nothing but the host's own actions: no user change after the create.
        script.write_text(json.dumps({"steps": [
            {"op": "create", "instance": "a"},
            {"op": "wait", "seconds": 1.0},
            sync(), status,                                                          # 2, 3
            {"op": "touch", "file": str(mark["connected"])},
            {"op": "waitFile", "file": str(mark["ended"]), "seconds": 60},
            {"op": "wait", "seconds": 0.5},
            sync(), status,                                                          # 7, 8
            {"op": "touch", "file": str(mark["shown"])},
            {"op": "waitFile", "file": str(mark["back"]), "seconds": 90},
            {"op": "wait", "seconds": 2.5},                                          # past the retry interval
            sync("OfxActionBeginInstanceEdit"),                                      # 12
            {"op": "wait", "seconds": 1.0},
            sync(), status,                                                          # 14, 15
        ]}))
        proc = subprocess.Popen([str(HOST), "run", str(BUNDLE), str(script)], env=host.env, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True)
        self.addCleanup(lambda: proc.poll() is None and (proc.kill(), proc.wait()))
        wait_for_file(mark["connected"], proc)
        first.stop()
        mark["ended"].touch()
        wait_for_file(mark["shown"], proc)
        second.start(wait_for="[Server] - Listening on port")
        mark["back"].touch()
        out, err = proc.communicate(timeout=120)
        self.assertEqual(proc.returncode, 0, err)
        steps = json.loads(out)["steps"]
        for step in steps:
            self.assertNotIn("error", step, step)
        self.assertEqual([steps[i]["status"] for i in (2, 7, 12, 14)], [0] * 4)
        self.assertEqual(values(steps[3])["connectStatus"], "Connected to: 127.0.0.1")
        self.assertEqual(label(steps[3]), "Disconnect")
        # The server ended: the next action that takes writes says so (and
        # what became of the first attempt to find it again, when it ended).
        self.assertIn(values(steps[8])["connectStatus"], ("Disconnected", "Unable to connect"))
        self.assertEqual(label(steps[8]), "Connect")
        self.assertTrue(steps[10]["found"])
        # It came back: sought again in the background, and shown.
        self.assertEqual(values(steps[15])["connectStatus"], "Connected to: 127.0.0.1")
        self.assertEqual(label(steps[15]), "Disconnect")
        self.assertIn("[CLIENT] The server closed the connection", host.log())


if __name__ == "__main__":
    unittest.main()
