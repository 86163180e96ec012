"""vxaiserver -noUi as a real process, driven over 127.0.0.1 by the Python
protocol client: greeting, ping, match and white-balance jobs with their
progress steps, bad input that must end in a job failure or a closed
connection while the server keeps serving, and a bounded 20-client load."""

import io
import json
import os
import socket
import subprocess
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import server_harness as sh  # noqa: E402
from server_harness import vp  # noqa: E402

from PIL import Image  # noqa: E402

MATCH_PROGRESS = [0.1, 0.2, 0.35, 0.5]
AWB_PROGRESS = [0.25, 0.5]


def record_samples():
    """Default JSON forms of CDLValue, CMParams and X01Ref, as the echo tool writes them."""
    proc = subprocess.Popen([os.path.join(sh.BIN, "vxai-net-echo")], stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    try:
        port = int(proc.stdout.readline().decode().split()[1])
        with vp.Client("127.0.0.1", port) as c:
            c.handshake()
            c.recv_json()
            out = {}
            for name in ("CDLValue", "CMParams", "X01Ref"):
                c.send(1100, {"record": name})
                out[name] = c.recv_json()[1]
            return out
    finally:
        proc.stdin.close()
        proc.wait(timeout=20)
        proc.stdout.close()


def gradient_pixels(width, height, bars=0):
    """8-bit RGB rows with colour in every direction; `bars` black rows top and bottom."""
    data = bytearray()
    for y in range(height):
        for x in range(width):
            if y < bars or y >= height - bars:
                data += b"\0\0\0"
            else:
                data += bytes((40 + (x * 180) // width, 30 + (y * 200) // height, 200 - (x * 120) // width))
    return bytes(data)


def png_base64(width, height, bars=0, warm=True):
    img = Image.frombytes("RGB", (width, height), gradient_pixels(width, height, bars))
    if warm:
        r, g, b = img.split()
        img = Image.merge("RGB", (r.point(lambda v: min(255, v + 40)), g, b.point(lambda v: v * 3 // 4)))
    buf = io.BytesIO()
    img.save(buf, format="PNG")
    return vp.encode_bytes(buf.getvalue())


class JobServerTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.samples = record_samples()
        cls.server = sh.ServerProcess(ui=False).start(wait_for="[Server] - Listening on port")
        with cls.server.client() as c:
            state = c.server_state
        cls.idt = next(uid for uid, name in state["idts"].items() if name == "REC709 IDT")
        cls.odt = next(uid for uid, name in state["odts"].items() if name == "REC709")
        cls.state = state

    @classmethod
    def tearDownClass(cls):
        try:
            rc = cls.server.stop()
            assert rc == 0, "exit status %s" % rc
            assert sh.port_is_free(cls.server.port), "TCP port still taken after the stop"
        finally:
            cls.server.close()

    def assertAlive(self):
        self.assertIsNone(self.server.proc.poll(), "the server process ended")
        with self.server.client() as c:
            c.send(vp.NET_PING, {"clientTime": 5, "serverTime": 0})
            self.assertEqual(c.recv_json()[0], vp.NET_PING)

    def reference(self, bars=0, image=None):
        ref = dict(self.samples["X01Ref"])
        ref.update({"fullHDImageData": image if image is not None else png_base64(192, 108, bars),
                    "idt": self.idt, "odt": self.odt})
        return {"cmblend": 1.0, "cmparams": self.samples["CMParams"], "style": ref}

    def target(self, width=64, height=36, bars=0, data=None):
        pixels = data if data is not None else gradient_pixels(width, height, bars)
        return {"data": vp.encode_bytes(pixels), "width": width, "height": height,
                "grading": {"cdl": None, "cmparam": None, "idt": self.idt, "odt": self.odt}}

    def match_request(self, job_id, flags, **over):
        req = {"clientId": "test", "jobId": job_id, "flags": flags, "matchModel": None,
               "reference": self.reference(), "target": self.target()}
        req.update(over)
        return req

    def run_job(self, client, msg_id, request, timeout=300):
        """(progress values, final id, final body) of one job."""
        client.send(msg_id, request)
        progress = []
        deadline = time.time() + timeout
        while time.time() < deadline:
            got_id, body = client.recv_json()
            if got_id == vp.SV_SEND_JOB_STATUS:
                self.assertEqual(body["jobId"], request.get("jobId", body["jobId"]))
                progress.append(round(body["progress"], 3))
                continue
            return progress, got_id, body
        self.fail("job did not end")

    def test_greeting_and_ping(self):
        self.assertIsNone(self.state["httpPort"], "no web page, so no page port")
        self.assertIn("REC709 IDT", self.state["idts"].values())
        self.assertIn("REC709", self.state["odts"].values())
        with self.server.client() as c:
            self.assertRegex(c.session_id, r"^[0-9A-F-]{36}$")
            sent = int(time.time() * 1000)
            c.send(vp.NET_PING, {"clientTime": sent, "serverTime": 0})
            msg_id, ping = c.recv_json()
            self.assertEqual(msg_id, vp.NET_PING)
            self.assertEqual(ping["clientTime"], sent)
            self.assertLess(abs(ping["serverTime"] - time.time() * 1000), 10000)
            # A body that is no ping is still answered, with clientTime 0.
            c.send(vp.NET_PING, body=b"not json")
            msg_id, ping = c.recv_json()
            self.assertEqual((msg_id, ping["clientTime"]), (vp.NET_PING, 0))
            # Ids the server does not take get no answer; the next ping is the next reply.
            for msg_id in (1, 6, 8, 10, 11, 12, 13, 17, 999):
                c.send(msg_id, {"x": 1})
            c.send(vp.NET_PING, {"clientTime": 7, "serverTime": 0})
            msg_id, ping = c.recv_json()
            self.assertEqual((msg_id, ping["clientTime"]), (vp.NET_PING, 7))

    def test_match_flags(self):
        # flags -> (progress after 0.5, keys present in the result)
        table = [
            (0, [1.0], set()),
            (1, [0.75, 1.0], {"cdl"}),
            (2, [0.75, 1.0], {"cdl", "imgCdl"}),
            (4 | 16, [1.0], {"imgPM", "lut"}),
            (8 | 2, [0.75, 1.0], {"cdl", "imgCdl"}),
            (31, [0.75, 1.0], {"cdl", "imgCdl", "imgPM", "lut"}),
        ]
        with self.server.client() as c:
            for flags, tail, keys in table:
                with self.subTest(flags=flags):
                    bars = 4 if flags & 8 else 0
                    req = self.match_request("m%d" % flags, flags, target=self.target(bars=bars),
                                             reference=self.reference(bars=12 if bars else 0),
                                             matchModel="ignored-model")
                    progress, msg_id, result = self.run_job(c, vp.VX_PERFORM_MATCH, req)
                    self.assertEqual(msg_id, vp.SV_MATCH_PERFORMED, result)
                    self.assertEqual(progress, MATCH_PROGRESS + tail)
                    self.assertEqual(result["jobId"], "m%d" % flags)
                    present = {k for k in ("cdl", "imgCdl", "imgPM", "lut") if result.get(k) is not None}
                    self.assertEqual(present, keys)
                    for key in ("imgCdl", "imgPM"):
                        if result.get(key):
                            img = result[key]
                            self.assertEqual(len(vp.decode_bytes(img["data"])), img["width"] * img["height"] * 3)
                    if flags & 8 and result.get("imgCdl"):
                        # the black rows are cropped away before grading
                        self.assertLess(result["imgCdl"]["height"], 36)
                        self.assertGreaterEqual(result["imgCdl"]["height"], 36 - 2 * 4 - 2)
                    elif result.get("imgCdl"):
                        self.assertEqual((result["imgCdl"]["width"], result["imgCdl"]["height"]), (64, 36))
                    if result.get("cdl"):
                        self.assertEqual(set(result["cdl"]), set(self.samples["CDLValue"]))

    def test_white_balance_flags(self):
        table = [
            (0, [1.0], set()),
            (2, [0.75, 1.0], {"cdl", "imgCdl"}),
            (4 | 16, [1.0], {"imgPM", "lut"}),
        ]
        with self.server.client() as c:
            for flags, tail, keys in table:
                with self.subTest(flags=flags):
                    req = {"clientId": "t", "jobId": "w%d" % flags, "flags": flags, "target": self.target()}
                    progress, msg_id, result = self.run_job(c, vp.VX_PERFORM_AWB, req)
                    self.assertEqual(msg_id, vp.SV_AWB_PERFORMED, result)
                    self.assertEqual(progress, AWB_PROGRESS + tail)
                    present = {k for k in ("cdl", "imgCdl", "imgPM", "lut") if result.get(k) is not None}
                    self.assertEqual(present, keys)

    def test_bad_requests_fail_cleanly(self):
        good = self.match_request("bad", 1)
        no_model = dict(good)
        del no_model["matchModel"]
        cases = [
            # (message id, request, hello first, expected job id, expected text)
            (vp.VX_PERFORM_MATCH, good, False, "bad", "Client State not found, assumed disconnected!"),
            (vp.VX_PERFORM_MATCH, no_model, True, "---No Job Id---", "Failed to obtain match request job!"),
            (vp.VX_PERFORM_MATCH, dict(good, target=self.target(data=b"\1\2\3" * 10)), True, "bad",
             "Failed to convert target image: data length is not width x height x 3"),
            (vp.VX_PERFORM_MATCH, dict(good, target=self.target(width=1 << 20, height=1 << 20, data=b"\1\2\3")),
             True, "bad", "Failed to convert target image: data length is not width x height x 3"),
            (vp.VX_PERFORM_MATCH, dict(good, reference=self.reference(image=vp.encode_bytes(b"\x89PNG\r\n\x1a\nno"))),
             True, "bad", "Failed to load reference image"),
            (vp.VX_PERFORM_MATCH, dict(good, reference=self.reference(image="")), True, "bad",
             "Failed to load reference image"),
            (vp.VX_PERFORM_AWB, {"clientId": "t", "jobId": "a", "flags": 0}, True, "---No Job Id---",
             "Failed to obtain auto white balance job!"),
            (vp.VX_PERFORM_AWB, {"clientId": "t", "jobId": "a", "flags": 0, "target": self.target(data=b"")}, True,
             "a", "Failed to convert target image: data length is not width x height x 3"),
            (vp.VX_TARGET_CHANGE_REQ, {"clientId": "t", "jobId": "g", "image": self.target(data=b"\0" * 5)}, True,
             "g", "Failed to convert target image: data length is not width x height x 3"),
            (vp.VX_STYLE_CHANGE_REQ, {"clientId": "t", "jobId": "s", "refparam": self.reference(image="")}, True,
             "s", "Failed to load reference image"),
        ]
        for msg_id, req, hello, job_id, text in cases:
            with self.subTest(text=text, msg=msg_id), self.server.client(hello=hello) as c:
                c.send(msg_id, req)
                while True:
                    got_id, body = c.recv_json()
                    if got_id != vp.SV_SEND_JOB_STATUS:
                        break
                self.assertEqual(got_id, vp.NET_JOB_FAILED)
                self.assertEqual(body, {"jobId": job_id, "errMsg": text})
        self.assertAlive()

    def test_grade_and_reference_requests_answer(self):
        with self.server.client() as c:
            c.send(vp.VX_TARGET_CHANGE_REQ, {"clientId": "t", "jobId": "g", "image": self.target()})
            msg_id, img = c.recv_json()
            self.assertEqual(msg_id, vp.SV_TARGET_CHANGED, img)
            self.assertEqual((img["width"], img["height"]), (64, 36))
            self.assertEqual(len(vp.decode_bytes(img["data"])), 64 * 36 * 3)
            c.send(vp.VX_STYLE_CHANGE_REQ, {"clientId": "t", "jobId": "s", "refparam": self.reference()})
            msg_id, img = c.recv_json()
            self.assertEqual(msg_id, vp.SV_STYLE_CHANGED, img)
            self.assertEqual((img["width"], img["height"]), (1920, 1080))

    def test_hostile_connections_leave_the_server_serving(self):
        # A header announcing a huge body: the connection closes, nothing is allocated.
        with self.server.client() as c:
            c.send_raw(vp.encode_header(vp.VX_PERFORM_MATCH, 1 << 40))
            self.assertTrue(c.closed_by_peer())
        # A wrong handshake answer.
        with vp.Client("127.0.0.1", self.server.port, timeout=20) as c:
            challenge = c.handshake(answer=12345)
            self.assertTrue(c.closed_by_peer())
        # Half a header, then gone; a job, then gone before its result.
        with self.server.client() as c:
            c.send_raw(vp.encode_header(vp.NET_PING, 100)[:7])
        c = self.server.client()
        c.send(vp.VX_PERFORM_MATCH, self.match_request("gone", 31))
        c.close()
        time.sleep(1.0)
        self.assertAlive()

    def load_round(self, tag):
        """20 clients, two match jobs each, all at once; {job id: (answer id, echoed job id)}."""
        results = {}
        errors = []

        def worker(i):
            try:
                with self.server.client(ip="10.0.0.%d" % i, machine="load-%d" % i) as c:
                    for j in range(2):
                        job = "%s-%d-%d" % (tag, i, j)
                        _, msg_id, body = self.run_job(c, vp.VX_PERFORM_MATCH, self.match_request(job, 1),
                                                       timeout=600)
                        results[job] = (msg_id, body.get("jobId"))
            except Exception as e:  # noqa: BLE001 - reported below
                errors.append("%d: %r" % (i, e))

        threads = [threading.Thread(target=worker, args=(i,)) for i in range(20)]
        for t in threads:
            t.start()
        for t in threads:
            t.join(timeout=900)
        self.assertEqual(errors, [])
        self.assertEqual(len(results), 40)
        for job, (msg_id, job_id) in results.items():
            self.assertIn(msg_id, (vp.SV_MATCH_PERFORMED, vp.NET_JOB_FAILED))
            self.assertEqual(job_id, job)
        return results

    def test_twenty_clients_all_jobs_answered(self):
        # The first round sizes the pool threads' allocator arenas; the second
        # must not grow the server beyond that (jobs free their frames).
        first = self.load_round("warm")
        self.assertTrue(all(msg_id == vp.SV_MATCH_PERFORMED for msg_id, _ in first.values()))
        time.sleep(1.0)
        baseline = self.server.rss_kib()
        self.load_round("load")
        time.sleep(1.0)
        self.assertLess(self.server.rss_kib() - baseline, 64 * 1024)
        self.assertAlive()

if __name__ == "__main__":
    unittest.main()
