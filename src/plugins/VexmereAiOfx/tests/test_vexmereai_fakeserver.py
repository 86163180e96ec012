"""The plug-in in the test host against a scripted stand-in server: answers
before any request, a silent server, a late answer to a timed-out job that
arrives while the next job waits, a job that reports progress every 3 s for
15 s, and a job failure. Every wait is bounded."""

import base64
import io
import json
import math
import pathlib
import sys
import unittest
import xml.etree.ElementTree as ET

sys.path.insert(0, str(pathlib.Path(__file__).parent))
from matchserver_support import (BIN, BUILT, IDT, MATCH_DOUBLES, ODT, FakeServer, PluginHost,  # noqa: E402
                                 config_text, expected_match_group, values, vp)
from vxai_folders import sanitised  # noqa: E402

BALANCE = BIN.parent / "src" / "plugins" / "VexmereAiOfx" / "assets" / "balance.x02"


def grade(lift=0.0, gamma=1.0, gain=1.0, sat=1.0):
    wheel = lambda m, rgb: {"master": m, "rgb": rgb}  # noqa: E731
    return {"contrast": 1.0, "pivot": 0.4, "saturation": sat, "temperature": 0.0,
            "liftValue": wheel(lift, [lift + 0.02, lift, lift - 0.01]),
            "gammaValue": wheel(gamma, [gamma * 1.1, gamma, gamma * 0.9]),
            "gainValue": wheel(gain, [gain * 1.05, gain, gain * 0.8]),
            "plValue": {"cmy": [0.0, 0.0, 0.0], "luma": 0.0, "rgb": [0.0, 0.0, 0.0]}}


STRAY = grade(lift=0.3, gamma=0.6, gain=1.8)
LATE = grade(lift=-0.2, gamma=1.4, gain=0.7)
SECOND = grade(lift=0.05, gamma=1.2, gain=1.1)
SLOW = grade(lift=-0.04, gamma=0.9, gain=1.3)


def result(job, cdl):
    return {"cdl": cdl, "imgCdl": None, "imgPM": None, "lut": None, "jobId": job}


@unittest.skipUnless(BUILT, "vxai-ofxhost or the plug-in bundle is not built")
class FakeServerTest(unittest.TestCase):
    def test_silence_late_answers_slow_progress_and_failure(self):
        job_ids = []

        def on_job(index, msg_id, body, send):
            job_ids.append(body["jobId"])
            reply = vp.SV_AWB_PERFORMED if msg_id == vp.VX_PERFORM_AWB else vp.SV_MATCH_PERFORMED
            if index == 0:
                return  # silence
            if index == 1:
                # The answer to the timed-out job comes while this one waits.
                send(reply, result(job_ids[0], LATE))
                send(vp.NET_JOB_FAILED, {"jobId": job_ids[0], "errMsg": "late"})
                if server.stopping(0.5):
                    return
                send(vp.SV_SEND_JOB_STATUS, {"jobId": body["jobId"], "progress": 0.5})
                send(reply, result(body["jobId"], SECOND))
            elif index == 2:
                for step in range(5):
                    if server.stopping(3.0):
                        return
                    send(vp.SV_SEND_JOB_STATUS, {"jobId": body["jobId"], "progress": 0.15 * (step + 1)})
                send(reply, result(body["jobId"], SLOW))
            else:
                send(vp.NET_JOB_FAILED, {"jobId": body["jobId"], "errMsg": "no"})

        def greeting(send):
            # Results, progress and a failure before any request.
            send(vp.SV_MATCH_PERFORMED, result("nobody", STRAY))
            send(vp.SV_SEND_JOB_STATUS, {"jobId": "nobody", "progress": 0.4})
            send(vp.SV_AWB_PERFORMED, result("nobody", STRAY))
            send(vp.NET_JOB_FAILED, {"jobId": None, "errMsg": None})

        server = FakeServer(on_job, greeting)
        self.addCleanup(server.close)
        host = PluginHost()
        self.addCleanup(host.close)
        host.write_config(config_text("127.0.0.1", server.port))
        frame = {"op": "render", "instance": "a", "input": {"width": 960, "height": 540, "fill": [0.4, 0.3, 0.2, 1]},
                 "pixels": False}
        steps, took = host.run([
            {"op": "create", "instance": "a"},
            frame,
            {"op": "get", "instance": "a"},                               # 2
            {"op": "press", "instance": "a", "param": "whiteBalanceBtn"},  # silent
            {"op": "get", "instance": "a"},                               # 4
            {"op": "press", "instance": "a", "param": "balanceBtn"},       # late answer, then its own
            {"op": "get", "instance": "a"},                               # 6
            {"op": "press", "instance": "a", "param": "whiteBalanceBtn"},  # slow progress
            {"op": "get", "instance": "a"},                               # 8
            {"op": "press", "instance": "a", "param": "balanceBtn"},       # failure
            {"op": "get", "instance": "a"},                               # 10
            {"op": "press", "instance": "a", "param": "resetMatch"},
            {"op": "get", "instance": "a"},                               # 12
        ], timeout=90)
        log = host.log()
        self.assertEqual(len(job_ids), 4)
        self.assertEqual(len(set(job_ids)), 4)
        before = values(steps[2])
        self.assertEqual(values(steps[2])["connectStatus"], "Connected to: 127.0.0.1")
        # Nothing sent before a request changed the match group.
        for name in MATCH_DOUBLES:
            self.assertEqual(before[name], 1.0 if name[:4] in ("gamm", "gain") else 0.0, name)

        # Silence: "Failed to match" after 10 s, no change.
        self.assertEqual({n: values(steps[4])[n] for n in MATCH_DOUBLES}, {n: before[n] for n in MATCH_DOUBLES})
        self.assertIn("Failed to match", log)
        self.assertIn("White Balance failed.", log)

        # The late answer to the first job is ignored; the second job's grade is written.
        expected = expected_match_group(SECOND, grade_only=True)
        for name in MATCH_DOUBLES:
            self.assertTrue(math.isclose(values(steps[6])[name], expected[name], abs_tol=1e-5), name)
        self.assertIn("not the one waited for", log)

        # Progress every 3 s keeps the job alive past 10 s of silence.
        expected = expected_match_group(SLOW, grade_only=True)
        for name in MATCH_DOUBLES:
            self.assertTrue(math.isclose(values(steps[8])[name], expected[name], abs_tol=1e-5), name)

        # A failure changes nothing.
        self.assertEqual({n: values(steps[10])[n] for n in MATCH_DOUBLES}, {n: values(steps[8])[n] for n in MATCH_DOUBLES})
        self.assertIn("Balance failed.", log)

        # Reset Match.
        for name in MATCH_DOUBLES:
            self.assertEqual(values(steps[12])[name], before[name], name)
        # Silence 10 s + 0.5 s + 15 s, with the set-up: bounded. The set-up
        # (host start, instances, the OpenCL kernel's build on pocl) is many
        # times slower in the sanitised build on a loaded machine.
        setup = 90 if sanitised("address") else 15
        self.assertLess(took, 10 + 0.5 + 15 + setup)
        self.assertGreater(took, 10 + 15)


@unittest.skipUnless(BALANCE.exists(), "the balance reference is not built")
class BalanceReferenceTest(unittest.TestCase):
    """The document the build embeds, read with Python's XML, JSON, base64 and PIL."""

    def test_a_neutral_full_hd_reference(self):
        from PIL import Image
        import numpy as np
        root = ET.parse(BALANCE).getroot()
        self.assertEqual(root.tag, "x01Doc")
        self.assertEqual(root.findtext("NAME"), "Balance Reference")
        self.assertEqual(root.findtext("INTENT"), "2")
        flags = [e for e in root if e.tag.endswith("_F")]
        self.assertTrue(flags)
        for e in flags:
            self.assertEqual(e.text, "0", e.tag)
        ref = json.loads(root.findtext("XREF"))
        self.assertEqual((ref["idt"], ref["odt"]), (IDT, ODT))
        self.assertEqual(len(ref["dominantColors"]), 5)
        for colour in ref["dominantColors"]:
            self.assertEqual(len(set(colour)), 1, colour)
        for key, neutral in (("liftValue", 0.0), ("gammaValue", 1.0), ("gainValue", 1.0)):
            self.assertEqual(ref["cdl"][key]["rgb"], [neutral] * 3, key)
        picture = Image.open(io.BytesIO(base64.b64decode("".join(ref["fullHDImageData"].split()))))
        self.assertEqual(picture.format, "PNG")
        self.assertEqual(picture.size, (1920, 1080))
        rgb = np.asarray(picture.convert("RGB"), dtype=np.int32)
        self.assertTrue((rgb[..., 0] == rgb[..., 1]).all() and (rgb[..., 1] == rgb[..., 2]).all(), "not neutral")
        self.assertEqual((rgb.min(), rgb.max()), (0, 255), "black to white")
        self.assertLess(BALANCE.stat().st_size, 40000)


if __name__ == "__main__":
    unittest.main()
