"""The protocol seen from outside: an independent Python client (struct, socket,
json) against vxai-net-echo on 127.0.0.1. Every expected body is written by
Python's json module (indent 0, sorted keys, raw UTF-8), never by our code."""

import json
import os
import random
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.environ.get("VXAI_SOURCE_DIR", "."), "tests", "pysupport"))
import vxai_protocol as vp  # noqa: E402

SAMPLE_REQUEST = 1100


class EchoServerTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        exe = os.path.join(os.environ["VXAI_BIN_DIR"], "vxai-net-echo")
        cls.log = tempfile.TemporaryFile()
        cls.proc = subprocess.Popen([exe], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=cls.log)
        line = cls.proc.stdout.readline().decode()
        if not line.startswith("port "):
            cls.proc.kill()
            raise RuntimeError("echo server did not start: %r" % line)
        cls.port = int(line.split()[1])

    @classmethod
    def tearDownClass(cls):
        cls.proc.stdin.close()  # the server ends when its standard input does
        try:
            cls.proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            cls.proc.kill()
            cls.proc.wait()
        cls.proc.stdout.close()
        cls.log.close()

    def connect(self):
        client = vp.Client("127.0.0.1", self.port)
        client.handshake()
        msg_id, state = client.recv_json()
        self.assertEqual(msg_id, vp.NET_SEND_SERVER_STATE)
        return client

    def sample(self, client, name):
        client.send(SAMPLE_REQUEST, {"record": name})
        msg_id, value = client.recv_json()
        self.assertEqual(msg_id, SAMPLE_REQUEST)
        return value

    def assertAlive(self):
        self.assertIsNone(self.proc.poll(), "the server process ended")

    def test_handshake_then_server_state_first_in_indent_zero_text(self):
        with vp.Client("127.0.0.1", self.port) as client:
            challenge = client.handshake()
            self.assertGreater(challenge, 0)
            msg_id, body = client.recv()
            self.assertEqual(msg_id, vp.NET_SEND_SERVER_STATE)
            state = json.loads(body.decode("utf-8"))
            self.assertEqual(body, vp.encode_body(state))
            self.assertIn("\n\"httpPort\": 8181,\n", body.decode("utf-8"))
            self.assertEqual(state, {
                "httpPort": 8181,
                "idts": {"IDT-0": "Camera Log", "IDT-1": "Rec.709 \u00e9"},
                "models": {"none": None, "style": "/models/style.onnx"},
                "odts": {"ODT-0": "sRGB Display"},
            })

    def test_wrong_answer_closes_the_socket(self):
        for wrong in (lambda c: vp.scramble(c) ^ 1, lambda c: c, lambda c: 0):
            with vp.Client("127.0.0.1", self.port) as client:
                challenge = vp.U64.unpack(client.read_exact(8))[0]
                client.send_raw(vp.U64.pack(wrong(challenge) & vp.MASK64))
                self.assertTrue(client.closed_by_peer())
        self.assertAlive()

    def test_every_message_kind_round_trips_byte_exact(self):
        with self.connect() as client:
            cdl = self.sample(client, "CDLValue")
            cm = self.sample(client, "CMParams")
            ref = self.sample(client, "X01Ref")
            ref["idt"] = "IDT-1"
            ref["fullHDImageData"] = "iVBORw0KGgo="
            pixels = bytes(random.Random(3).randrange(256) for _ in range(40 * 3 * 3))
            image = {"data": vp.encode_bytes(pixels), "height": 3, "width": 40,
                     "grading": {"cdl": cdl, "cmparam": cm, "idt": "IDT-0", "odt": None}}
            bare_image = {"data": vp.encode_bytes(b"\x01\x02\x03"), "height": 1, "width": 1,
                          "grading": {"cdl": None, "cmparam": None, "idt": None, "odt": None}}
            refparam = {"cmblend": 0.5, "cmparams": cm, "style": ref}
            job = {"clientId": "8C2C1E7A-0000-4000-8000-000000000001", "jobId": "job-\u00fc"}
            result = {"cdl": cdl, "imgCdl": image, "imgPM": None, "jobId": "job", "lut": "LUT_3D_SIZE 2\n"}
            kinds = [
                (vp.NET_SEND_SERVER_STATE, {"httpPort": None, "idts": {}, "models": {}, "odts": {"a": "b"}}),
                (vp.NET_SEND_CLIENT_STATE, {"sessionId": "S"}),
                (vp.NET_SEND_CLIENT_HELLO, {"ipAddress": "10.1.2.3", "machineName": "host \u6f22"}),
                (vp.NET_PING, {"clientTime": int(time.time() * 1000), "serverTime": 0}),
                (vp.NET_PING, {"clientTime": 2 ** 64 - 1, "serverTime": 1}),
                (vp.VX_STYLE_CHANGE_REQ, dict(job, refparam=refparam)),
                (vp.SV_STYLE_CHANGED, image),
                (vp.VX_TARGET_CHANGE_REQ, dict(job, image=bare_image)),
                (vp.SV_TARGET_CHANGED, bare_image),
                (vp.VX_PERFORM_MATCH, dict(job, flags=31, matchModel=None, reference=refparam, target=image)),
                (vp.VX_PERFORM_MATCH, dict(job, flags=0, matchModel="m", reference=refparam, target=bare_image)),
                (vp.SV_MATCH_PERFORMED, result),
                (vp.SV_SEND_JOB_STATUS, {"jobId": None, "progress": 0.25}),
                (vp.VX_PERFORM_AWB, dict(job, flags=8, target=image)),
                (vp.SV_AWB_PERFORMED, {"cdl": None, "imgCdl": None, "imgPM": None, "jobId": None, "lut": None}),
                (vp.NET_JOB_FAILED, {"errMsg": "Failed to obtain job!", "jobId": "---No Job Id---"}),
            ]
            for msg_id, payload in kinds:
                client.send(msg_id, payload)
                got_id, body = client.recv()
                self.assertEqual(got_id, msg_id, body[:200])
                self.assertEqual(body, vp.encode_body(payload), "message %d" % msg_id)

            # A result without "lut" is read and written back with "lut": null.
            client.send(vp.SV_MATCH_PERFORMED, {"cdl": None, "imgCdl": None, "imgPM": None, "jobId": "j"})
            self.assertEqual(client.recv_json(), (vp.SV_MATCH_PERFORMED, {
                "cdl": None, "imgCdl": None, "imgPM": None, "jobId": "j", "lut": None}))

    def test_image_data_without_line_feeds_reads_the_same(self):
        with self.connect() as client:
            pixels = bytes(range(256)) * 3
            flat = vp.encode_bytes(pixels).replace("\n", "")
            image = {"data": flat, "height": 16, "width": 16,
                     "grading": {"cdl": None, "cmparam": None, "idt": None, "odt": None}}
            client.send(vp.SV_TARGET_CHANGED, image)
            msg_id, back = client.recv_json()
            self.assertEqual(msg_id, vp.SV_TARGET_CHANGED)
            self.assertEqual(vp.decode_bytes(back["data"]), pixels)
            self.assertEqual(back["data"], vp.encode_bytes(pixels))

    def test_other_ids_are_echoed_byte_for_byte(self):
        rng = random.Random(11)
        with self.connect() as client:
            cases = [(vp.NET_ERROR_GENERIC, b""), (vp.NET_UNDEFINED, b"{}"), (vp.VX_CANCEL_JOB, b""),
                     (vp.VX_QUERY_JOB_STATUS, b"\x00\xff"), (0, b"x"), (14, b""), (15, b"[1]"),
                     (1000, bytes(rng.randrange(256) for _ in range(100000))), (-2 ** 31, b"min"),
                     (2 ** 31 - 1, b"max")]
            for msg_id, body in cases:
                client.send(msg_id, body=body, filler=rng.randrange(2 ** 32))
                self.assertEqual(client.recv(), (msg_id, body))

    def test_large_body_is_delivered_whole(self):
        body = os.urandom(30 * 1024 * 1024)
        with self.connect() as client:
            client.sock.settimeout(60)
            client.send(1001, body=body)
            self.assertEqual(client.recv(), (1001, body))

    def test_unreadable_payloads_are_answered_and_the_connection_stays(self):
        with self.connect() as client:
            missing_model = {"clientId": "c", "jobId": "j", "flags": 1, "reference": {}, "target": {}}
            bad = [(vp.VX_PERFORM_MATCH, b"{"), (vp.NET_PING, b""), (vp.NET_PING, b"not json"),
                   (vp.NET_PING, b'{"clientTime": "1", "serverTime": 0}'),
                   (vp.VX_PERFORM_MATCH, vp.encode_body(missing_model)),
                   (vp.NET_SEND_CLIENT_HELLO, b'{"machineName": "x"}'),
                   (vp.NET_SEND_CLIENT_STATE, b"[" * 100000 + b"]" * 100000)]
            for msg_id, body in bad:
                client.send(msg_id, body=body)
                got_id, answer = client.recv_json()
                self.assertEqual(got_id, vp.NET_ERROR_GENERIC)
                self.assertEqual(answer, {"error": "unreadable payload", "id": msg_id})
            client.send(vp.NET_SEND_CLIENT_STATE, {"sessionId": "still here", "extra": [1]})
            self.assertEqual(client.recv_json(), (vp.NET_SEND_CLIENT_STATE, {"sessionId": "still here"}))

    def test_hostile_peers_never_disturb_a_good_client(self):
        good = self.connect()
        stop = threading.Event()
        errors = []

        def pinger():
            n = 0
            try:
                while not stop.is_set():
                    good.send(vp.NET_PING, {"clientTime": n, "serverTime": 0})
                    self.assertEqual(good.recv_json(), (vp.NET_PING, {"clientTime": n, "serverTime": 0}))
                    n += 1
            except Exception as e:  # reported below
                errors.append(e)

        thread = threading.Thread(target=pinger)
        thread.start()
        rng = random.Random(5)
        try:
            for round_ in range(40):
                kind = round_ % 5
                with vp.Client("127.0.0.1", self.port, timeout=5) as bad:
                    if kind == 0:  # filler before any handshake
                        bad.send_raw(bytes(rng.randrange(256) for _ in range(rng.randrange(1, 40))))
                    elif kind == 1:  # a body above the bound: that socket closes
                        bad.handshake()
                        bad.recv()
                        bad.send_raw(vp.encode_header(vp.NET_PING, vp.MAX_BODY + 1 + rng.randrange(2 ** 40)))
                        self.assertTrue(bad.closed_by_peer())
                    elif kind == 2:  # truncated header, then gone
                        bad.handshake()
                        bad.send_raw(vp.encode_header(vp.NET_PING, 10)[:rng.randrange(1, 16)])
                    elif kind == 3:  # half a body, then gone
                        bad.handshake()
                        bad.send_raw(vp.encode_header(vp.VX_PERFORM_MATCH, 1000) + b"{" * 300)
                    else:  # random filler after the handshake
                        bad.handshake()
                        bad.send_raw(bytes(rng.randrange(256) for _ in range(rng.randrange(1, 200))))
                    # and an abrupt close (with unread data pending: a reset)
                    bad.sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\x01\x00\x00\x00\x00\x00\x00\x00")
        finally:
            time.sleep(0.2)
            stop.set()
            thread.join(timeout=30)
            good.close()
        self.assertEqual(errors, [])
        self.assertAlive()


if __name__ == "__main__":
    unittest.main()
