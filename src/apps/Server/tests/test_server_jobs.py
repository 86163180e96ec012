"""vxaiserver -noUi as a real process, driven over 127.0.0.1 by the Python
protocol client: greeting, ping, match and white-balance jobs with their
progress steps, bad input that must end in a job failure or a closed
connection while the server keeps serving, and a bounded 20-client load."""

import io
import json
import os
import struct
import zlib
import socket
import subprocess
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import server_harness as sh  # noqa: E402
import vxai_numpy_road as road  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "libs", "Core", "tests",
                                "matching"))
import test_matching as tm  # noqa: E402
from server_harness import vp  # noqa: E402

import numpy as np  # noqa: E402
from PIL import Image  # noqa: E402

MATCH_PROGRESS = [0.1, 0.2, 0.35, 0.5]

# Natural photographs of Debian's python3-skimage.
PHOTO_DIR = "/usr/lib/python3/dist-packages/skimage/data"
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


def warm_grey_pixels(width, height):
    """8-bit RGB rows of a grey ramp under a warm cast, with colourful marks:
    a picture whose cast the white balance has grey surfaces to measure on."""
    yy, xx = np.mgrid[0:height, 0:width]
    grey = 0.15 + 0.7 * (0.6 * xx / width + 0.4 * yy / height)
    img = grey[..., None] * np.array([1.12, 1.0, 0.82])
    img[::9, ::7] = [0.6, 0.3, 0.2]
    return np.round(np.clip(img, 0, 1) * 255).astype(np.uint8).tobytes()


def png_base64(width, height, bars=0, warm=True):
    img = Image.frombytes("RGB", (width, height), gradient_pixels(width, height, bars))
    if warm:
        r, g, b = img.split()
        img = Image.merge("RGB", (r.point(lambda v: min(255, v + 40)), g, b.point(lambda v: v * 3 // 4)))
    buf = io.BytesIO()
    img.save(buf, format="PNG")
    return vp.encode_bytes(buf.getvalue())


def image_array(img):
    """A wire image as an H x W x 3 uint8 array."""
    data = vp.decode_bytes(img["data"])
    return np.frombuffer(data, dtype=np.uint8).reshape(img["height"], img["width"], 3)


def photograph(name, w, h):
    """A photograph of python3-skimage's cropped to w:h about its centre and
    resized to w x h: RGB values 0..1."""
    img = Image.open(os.path.join(PHOTO_DIR, name)).convert("RGB")
    iw, ih = img.size
    cw, ch = (iw, iw * h // w) if iw * h <= ih * w else (ih * w // h, ih)
    left, top = (iw - cw) // 2, (ih - ch) // 2
    img = img.crop((left, top, left + cw, top + ch)).resize((w, h), Image.LANCZOS)
    return np.asarray(img, np.float64) / 255.0


def in_carried_range(cdl):
    """Whether a grade lies inside the range the grade's carriers take
    unchanged: lift -1..1, gamma 0.1..2, gain above 0 up to 2, saturation
    strictly inside 0..2."""
    lift, gamma, gain = (np.array(cdl[k]["rgb"]) for k in ("liftValue", "gammaValue", "gainValue"))
    return bool(np.all(np.abs(lift) <= 1) and np.all((gamma >= 0.1) & (gamma <= 2))
                and np.all((gain > 0) & (gain <= 2)) and 0 < cdl["saturation"] < 2)


def asc_cdl(rgb8, cdl):
    """`cdl` (the JSON form of a CDLValue) applied to 8-bit RGB pixels as the ASC
    CDL, written here from the ASC formula and the grade's SOP form: the wheels
    give slope (1 - lift) x gain, offset lift x gain (+ printer lights) and
    power 1 / gamma; then clamp, Rec. 709 luma and saturation. Floats in 0..1."""
    lift = np.array(cdl["liftValue"]["rgb"], dtype=np.float64)
    gamma = np.array(cdl["gammaValue"]["rgb"], dtype=np.float64)
    gain = np.array(cdl["gainValue"]["rgb"], dtype=np.float64)
    pl = cdl["plValue"]
    r, g, b = pl["rgb"]
    c, m, y = pl["cmy"]
    slope = (1.0 - lift) * gain
    power = 1.0 / gamma
    offset = lift * gain + pl["luma"] + np.array([r + y + m, g + c + y, b + m + c])
    if cdl["temperature"] != 0:
        t = (cdl["temperature"] + 1500.0) / 3000.0
        slope = slope * np.array([0.93 + 0.14 * t, 1.01 - 0.02 * t, 1.14 - 0.28 * t]) ** (1.0 / power)
    if cdl["contrast"] != 1:
        k = np.tan(min(max(cdl["contrast"], 0.0), 1.99999) * np.pi * 0.25)
        slope, offset = slope * k, offset * k + (1 - k) * cdl["pivot"]
    v = np.clip(rgb8.astype(np.float64) / 255.0 * slope + offset, 0.0, None) ** power
    v = np.clip(v, 0.0, 1.0)
    luma = (v @ np.array([0.2126, 0.7152, 0.0722]))[..., None]
    return np.clip(luma + (v - luma) * cdl["saturation"], 0.0, 1.0)


def max_cdl_error(rgb8, cdl, graded8):
    return float(np.max(np.abs(asc_cdl(rgb8, cdl) - graded8.astype(np.float64) / 255.0)))


# A grade with every wheel off neutral, in the JSON form of CDLValue.
TEST_CDL = {"contrast": 1.0, "pivot": 0.4, "saturation": 0.8, "temperature": 0.0,
            "liftValue": {"master": 0.0, "rgb": [0.03, 0.0, -0.02]},
            "gammaValue": {"master": 1.0, "rgb": [1.15, 0.9, 1.0]},
            "gainValue": {"master": 1.0, "rgb": [1.1, 1.0, 0.85]},
            "plValue": {"cmy": [0.0, 0.0, 0.0], "luma": 0.0, "rgb": [0.0, 0.0, 0.0]}}

# 1/255 for the 8-bit wire image, and a little for the float pipeline.
CDL_TOLERANCE = 1.0 / 255 + 1e-4


class OfxClientReading:
    """What the OpenFX plug-in's client makes of the messages it drains while it
    waits for one match or white-balance result: -498 ends the wait as a
    failure, a result with "cdl" as a success, 13 moves the progress, and every
    other id is logged and skipped."""

    def __init__(self):
        self.progress = 0.0
        self.response = False
        self.grade = None

    def feed(self, msg_id, body):
        if msg_id == vp.NET_JOB_FAILED:
            self.progress, self.response = -1.0, True
        elif msg_id in (vp.SV_MATCH_PERFORMED, vp.SV_AWB_PERFORMED):
            if body.get("cdl") is not None:
                self.grade, self.response, self.progress = body["cdl"], True, 1.0
        elif msg_id == vp.SV_SEND_JOB_STATUS:
            self.progress = body["progress"]


def huge_png(width=16384, height=16384):
    """A valid 16-bit RGBA PNG of zeros: 2 GiB decoded, about 9 MB as a file."""
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    comp = zlib.compressobj(1)
    row = b"\0" * (1 + width * 8)
    idat = b"".join([comp.compress(row) for _ in range(height)] + [comp.flush()])
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 16, 6, 0, 0, 0)) +
            chunk(b"IDAT", idat) + chunk(b"IEND", b""))


def run_in_threads(work, count, timeout):
    """Runs work(i) for i in range(count) on threads at once; the exceptions raised."""
    errors = []

    def guarded(i):
        try:
            work(i)
        except Exception as e:  # noqa: BLE001 - returned to the caller
            errors.append("%d: %r" % (i, e))

    threads = [threading.Thread(target=guarded, args=(i,)) for i in range(count)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(timeout=timeout)
    return errors


def peak_rss_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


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

    def match_pictures(self, job_id, frame, reference, transforms):
        """The answer of a match job (flags 2 | 4) of a frame (8-bit codes) to
        the look of a reference picture, with no transforms or with the
        Rec.709 ones; its grade inside the range the carriers take."""
        idt, odt = (self.idt, self.odt) if transforms else (None, None)
        buf = io.BytesIO()
        Image.fromarray(reference).save(buf, format="PNG")
        style = dict(self.samples["X01Ref"], fullHDImageData=vp.encode_bytes(buf.getvalue()), idt=idt, odt=odt)
        req = self.match_request(
            job_id, 2 | 4, reference={"cmblend": 1.0, "cmparams": self.samples["CMParams"], "style": style},
            target={"data": vp.encode_bytes(frame.tobytes()), "width": frame.shape[1], "height": frame.shape[0],
                    "grading": {"cdl": None, "cmparam": None, "idt": idt, "odt": odt}})
        with self.server.client() as c:
            _, got_id, result = self.run_job(c, vp.VX_PERFORM_MATCH, req)
        self.assertEqual(got_id, vp.SV_MATCH_PERFORMED, result)
        self.assertTrue(in_carried_range(result["cdl"]), result["cdl"])
        return result

    def run_job(self, client, msg_id, request, timeout=300, heard=None):
        """(progress values, final id, final body) of one job; a value the
        server says again while a step lasts is counted once. `heard` gets the
        time of the request and of every message of the job."""
        client.send(msg_id, request)
        if heard is not None:
            heard.append(time.monotonic())
        progress = []
        deadline = time.time() + timeout
        while time.time() < deadline:
            got_id, body = client.recv_json()
            if heard is not None:
                heard.append(time.monotonic())
            if got_id == vp.SV_SEND_JOB_STATUS:
                self.assertEqual(body["jobId"], request.get("jobId", body["jobId"]))
                value = round(body["progress"], 3)
                if not progress or progress[-1] != value:
                    progress.append(value)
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
                        brightest_per_row = image_array(result["imgCdl"]).max(axis=(1, 2))
                        self.assertGreater(int(brightest_per_row.min()), 16, "a black row survived the crop")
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

    def test_failed_image_requests_leave_the_waiting_match_alone(self):
        """Failures of messages 5 and 7 get no answer: a -498 would end the
        plug-in's wait for its running match as a failure."""
        with self.server.client() as c:
            c.send(vp.VX_PERFORM_MATCH, self.match_request("waiting", 1))
            c.send(vp.VX_TARGET_CHANGE_REQ, {"clientId": "t", "jobId": "g", "image": self.target(data=b"\0" * 5)})
            c.send(vp.VX_STYLE_CHANGE_REQ, {"clientId": "t", "jobId": "s", "refparam": self.reference(image="")})
            c.send(vp.VX_TARGET_CHANGE_REQ, body=b"{}")
            c.send(vp.VX_STYLE_CHANGE_REQ, body=b"not json")
            client = OfxClientReading()
            seen = []
            while not client.response:
                msg_id, body = c.recv_json()
                seen.append(msg_id)
                client.feed(msg_id, body)
            self.assertEqual(client.progress, 1.0, seen)
            self.assertIsNotNone(client.grade)
            self.assertNotIn(vp.NET_JOB_FAILED, seen)
            # Nothing else is on its way: the next answer is the ping's.
            c.send(vp.NET_PING, {"clientTime": 9, "serverTime": 0})
            self.assertEqual(c.recv_json()[0], vp.NET_PING)
        out = self.server.output()
        self.assertIn("Invalid 'ApplyStyleFromRefJob' parameters", out)
        self.assertIn("with job id failed to convert to graded imgage,: s", out)

    def test_image_requests_are_answered_in_request_order(self):
        big = png_base64(1920, 1081)
        with self.server.client() as c:
            requests = [
                (vp.VX_STYLE_CHANGE_REQ, {"clientId": "t", "jobId": "s1", "refparam": self.reference(image=big)}),
                (vp.VX_TARGET_CHANGE_REQ, {"clientId": "t", "jobId": "g1", "image": self.target(16, 8)}),
                (vp.VX_STYLE_CHANGE_REQ, {"clientId": "t", "jobId": "s2", "refparam": self.reference()}),
                (vp.VX_TARGET_CHANGE_REQ, {"clientId": "t", "jobId": "g2", "image": self.target(32, 8)}),
            ]
            for msg_id, req in requests:
                c.send(msg_id, req)
            answers = [c.recv_json() for _ in requests]
        self.assertEqual([(i, b["width"], b["height"]) for i, b in answers],
                         [(vp.SV_STYLE_CHANGED, 1920, 1080), (vp.SV_TARGET_CHANGED, 16, 8),
                          (vp.SV_STYLE_CHANGED, 1920, 1080), (vp.SV_TARGET_CHANGED, 32, 8)])

    def test_graded_images_match_an_independent_cdl(self):
        plain = {"cdl": None, "cmparam": None, "idt": None, "odt": None}
        pixels = gradient_pixels(64, 36)
        source = np.frombuffer(pixels, dtype=np.uint8).reshape(36, 64, 3)
        with self.server.client() as c:
            # Message 7: the grade the image carries.
            image = dict(self.target(), grading=dict(plain, cdl=TEST_CDL))
            c.send(vp.VX_TARGET_CHANGE_REQ, {"clientId": "t", "jobId": "g", "image": image})
            msg_id, img = c.recv_json()
            self.assertEqual(msg_id, vp.SV_TARGET_CHANGED)
            self.assertLessEqual(max_cdl_error(source, TEST_CDL, image_array(img)), CDL_TOLERANCE)
            # Message 5 grades with the reference's own input transform, CDL and
            # output transform (flag word 11), never its Chromaloom parameters.
            ref = dict(self.samples["X01Ref"], fullHDImageData=png_base64(1920, 1080, warm=False), cdl=TEST_CDL)
            cm = dict(self.samples["CMParams"])
            for size in ((1920, 1080), (1920, 1081)):
                with self.subTest(size=size):
                    ref["fullHDImageData"] = png_base64(*size, warm=False)
                    c.send(vp.VX_STYLE_CHANGE_REQ, {"clientId": "t", "jobId": "s", "refparam": {
                        "cmblend": 1.0, "cmparams": cm, "style": ref}})
                    msg_id, img = c.recv_json()
                    self.assertEqual((msg_id, img["width"], img["height"]), (vp.SV_STYLE_CHANGED, 1920, 1080))
                    if size == (1920, 1080):
                        # Not resampled: pixel for pixel the file graded with its CDL.
                        frame = np.frombuffer(gradient_pixels(1920, 1080), dtype=np.uint8).reshape(1080, 1920, 3)
                        self.assertLessEqual(max_cdl_error(frame, TEST_CDL, image_array(img)), CDL_TOLERANCE)

    def test_reference_sent_again_with_another_grade_is_graded_again(self):
        # The same picture with one CDL, another, and the first again: each
        # answer is the picture graded with the CDL of its own request.
        frame = np.frombuffer(gradient_pixels(1920, 1080), dtype=np.uint8).reshape(1080, 1920, 3)
        picture = png_base64(1920, 1080, warm=False)
        other = dict(TEST_CDL, saturation=1.2, gainValue={"master": 1.0, "rgb": [0.9, 1.0, 1.1]})
        with self.server.client() as c:
            for n, cdl in enumerate((TEST_CDL, other, TEST_CDL, TEST_CDL)):
                with self.subTest(request=n):
                    ref = dict(self.samples["X01Ref"], fullHDImageData=picture, cdl=cdl)
                    c.send(vp.VX_STYLE_CHANGE_REQ, {"clientId": "t", "jobId": "s%d" % n, "refparam": {
                        "cmblend": 1.0, "cmparams": self.samples["CMParams"], "style": ref}})
                    msg_id, img = c.recv_json()
                    self.assertEqual(msg_id, vp.SV_STYLE_CHANGED)
                    self.assertLessEqual(max_cdl_error(frame, cdl, image_array(img)), CDL_TOLERANCE)

    def test_fitted_cdl_reproduces_the_graded_results(self):
        """The CDL of a job moves the prepared frame's statistics toward the
        model's output, and "imgCdl" is the frame graded with it."""
        plain = {"cdl": None, "cmparam": None, "idt": None, "odt": None}
        # The white balance's frame has a cast on grey surfaces: a frame without
        # any (the gradient) it leaves as it is.
        awb_frame = warm_grey_pixels(64, 36)
        cases = [
            (vp.VX_PERFORM_MATCH, vp.SV_MATCH_PERFORMED, gradient_pixels(64, 36),
             self.match_request("v-match", 2 | 4, target=dict(self.target(), grading=plain))),
            (vp.VX_PERFORM_AWB, vp.SV_AWB_PERFORMED, awb_frame,
             {"clientId": "t", "jobId": "v-awb", "flags": 2 | 4,
              "target": dict(self.target(data=awb_frame), grading=plain)}),
        ]
        with self.server.client() as c:
            for msg_id, answer_id, pixels, req in cases:
                source = np.frombuffer(pixels, dtype=np.uint8).reshape(36, 64, 3)
                with self.subTest(job=req["jobId"]):
                    _, got_id, result = self.run_job(c, msg_id, req)
                    self.assertEqual(got_id, answer_id, result)
                    modelled = image_array(result["imgPM"]).astype(np.float64) / 255.0
                    graded = asc_cdl(source, result["cdl"])
                    before = np.abs(source.reshape(-1, 3).mean(0) / 255.0 - modelled.reshape(-1, 3).mean(0)).sum()
                    after = np.abs(graded.reshape(-1, 3).mean(0) - modelled.reshape(-1, 3).mean(0)).sum()
                    self.assertGreater(before, 0.01, "the model left the frame as it was")
                    self.assertLess(after, before)
                    self.assertLessEqual(max_cdl_error(source, result["cdl"], image_array(result["imgCdl"])),
                                         CDL_TOLERANCE)

    @unittest.skipUnless(os.path.exists(PHOTO_DIR), "python3-skimage's photographs missing")
    def test_white_balance_takes_a_cast_out_and_keeps_contrast_and_black_level(self):
        """A photograph under a warm cast, balanced by the white-balance job:
        the grade, applied here in NumPy to the frame, stays inside the range
        the grade's carriers take (gammas near neutral: the contrast is
        kept), its black level (1st-percentile luma of the 8-bit codes) is
        within 4 codes of the frame's, and it shows no more pure black or
        white than the frame does, give or take 0.2 % of the picture."""
        plain = {"cdl": None, "cmparam": None, "idt": None, "odt": None}
        luma = lambda img: (np.round(np.clip(img, 0, 1) * 255)) @ np.array([0.2126, 0.7152, 0.0722])
        ends = lambda img: float(np.mean(np.all(img <= 0.5 / 255, -1) | np.all(img >= 254.5 / 255, -1)))
        for name in ("coffee.png", "chelsea.png"):
            with self.subTest(photo=name):
                photo = np.asarray(Image.open(os.path.join(PHOTO_DIR, name)).convert("RGB").resize((192, 144)),
                                   np.float64) / 255.0
                warm = np.clip(photo * np.array([1.12, 1.0, 0.82]) + np.array([0.02, 0.0, -0.01]), 0, 1)
                frame = np.round(warm * 255).astype(np.uint8)
                req = {"clientId": "t", "jobId": "awb-" + name, "flags": 2,
                       "target": {"data": vp.encode_bytes(frame.tobytes()), "width": 192, "height": 144,
                                  "grading": plain}}
                with self.server.client() as c:
                    _, got_id, result = self.run_job(c, vp.VX_PERFORM_AWB, req)
                self.assertEqual(got_id, vp.SV_AWB_PERFORMED, result)
                cdl = result["cdl"]
                self.assertTrue(in_carried_range(cdl), cdl)
                gamma = np.array(cdl["gammaValue"]["rgb"])
                self.assertTrue(np.all(np.abs(np.log(gamma)) < np.log(1.25)), cdl)
                graded = asc_cdl(frame, cdl)
                shown = frame / 255.0
                self.assertLessEqual(abs(np.percentile(luma(graded), 1) - np.percentile(luma(shown), 1)), 4.0, cdl)
                self.assertLessEqual(ends(graded), ends(shown) + 0.002, cdl)

    @unittest.skipUnless(os.path.exists(PHOTO_DIR), "python3-skimage's photographs missing")
    def test_match_to_another_scene_keeps_the_references_black_level(self):
        """A photograph of a cup matched to the look of a photograph of a cat
        (another scene: the style model's picture lifts the cup's shadows to
        the cat's black level, its colours ask for a raised floor), with no
        transforms and with the Rec.709 ones: the grade stays inside the
        range the grade's carriers take, and the frame graded with it here
        in NumPy (on the display values, or between NumPy models of the
        transforms) has its black level (1st-percentile luma of the 8-bit
        codes) within 8 codes of the reference's as it is shown, with no more
        pure black than the reference shows, give or take 0.2 % of the
        picture. A fit whose every start lifted the blacks milky ended 31
        codes above the reference's black level on both roads."""
        luma = lambda img: (np.round(np.clip(img, 0, 1) * 255)) @ np.array([0.2126, 0.7152, 0.0722])
        black = lambda img: float(np.mean(np.all(np.round(np.clip(img, 0, 1) * 255) <= 0, -1)))
        rows = lambda f: lambda v: f(v.reshape(-1, 3)).reshape(v.shape)
        photo = lambda name, w, h: np.round(photograph(name, w, h) * 255).astype(np.uint8)
        frame, reference = photo("coffee.png", 320, 180), photo("chelsea.png", 1920, 1080)
        for transforms in (False, True):
            with self.subTest(transforms=transforms):
                cdl = self.match_pictures("cup-to-cat", frame, reference, transforms)["cdl"]
                if transforms:
                    # The grade acts on the input transform's values (asc_cdl
                    # takes them in code units).
                    working = rows(road.rec709_to_working)(frame / 255.0)
                    graded = rows(road.working_to_rec709)(asc_cdl(working * 255.0, cdl))
                    shown = rows(road.neutral_road)(reference[::4, ::4] / 255.0)
                else:
                    graded, shown = asc_cdl(frame, cdl), reference / 255.0
                level, want = np.percentile(luma(graded), 1), np.percentile(luma(shown), 1)
                self.assertLessEqual(abs(level - want), 8.0, (level, want, cdl))
                self.assertLessEqual(black(graded), black(shown) + 0.002, cdl)

    @unittest.skipUnless(os.path.exists(PHOTO_DIR), "python3-skimage's photographs missing")
    def test_match_to_another_scene_comes_as_close_as_an_independent_search(self):
        """A photograph of a rocket matched to the look of a photograph of a
        motorcycle (another scene, no transforms): the frame graded here in
        NumPy with the job's grade comes within 0.3 mean CIEDE2000 of the
        style image ("imgPM") as close as the best grade a simplex search
        here finds inside the carriers' range that keeps to the clipping and
        black-level goals (at most 0.5 % of the picture shown black or white
        beyond the reference's share, the 1st-percentile luma within 8 codes
        of the reference's), searched from no grade, from the per-channel
        mean and deviation transfer and from the job's own grade. The look
        lies where the red channel's curve is bent against the range's
        bounds; a fit that searched only near its starts ended 1.2 farther."""
        luma = lambda img: (np.round(np.clip(img, 0, 1) * 255)) @ np.array([0.2126, 0.7152, 0.0722])
        ends = lambda img: float(np.mean(np.all(img <= 0.5 / 255, -1) | np.all(img >= 254.5 / 255, -1)))
        photo = lambda name, w, h: np.round(photograph(name, w, h) * 255).astype(np.uint8)
        frame, reference = photo("rocket.jpg", 640, 360), photo("motorcycle_left.png", 1920, 1080)
        result = self.match_pictures("rocket-to-motorcycle", frame, reference, False)
        cdl = result["cdl"]
        look = image_array(result["imgPM"]) / 255.0
        shown = lambda img: np.round(np.clip(img, 0, 1) * 255) / 255
        fitted = tm.displayed_de(shown(asc_cdl(frame, cdl))[::2, ::2], look[::2, ::2])

        # The search, on every 5th pixel each way.
        sub, target = frame[::5, ::5] / 255.0, look[::5, ::5]
        allowed = ends(reference / 255.0) + 0.005
        level = np.percentile(luma(reference / 255.0), 1)

        def graded(x):
            return tm.lgg_apply(sub, x[0:3], x[3:6], x[6:9], x[9])

        def cost(x):
            g = graded(x)
            return (tm.displayed_de(g, target) + 1000.0 * max(0.0, ends(g) - allowed)
                    + max(0.0, abs(np.percentile(luma(g), 1) - level) - 8.0))

        lower = np.array([-1.0] * 3 + [0.1] * 3 + [0.01] * 3 + [0.02])
        upper = np.array([1.0] * 3 + [2.0] * 3 + [2.0] * 3 + [1.98])
        a, b = sub.reshape(-1, 3), target.reshape(-1, 3)
        slope = b.std(0) / (a.std(0) + 1e-9)
        offset = b.mean(0) - slope * a.mean(0)
        gain = np.clip(slope + offset, 0.01, 2.0)
        line = np.concatenate([offset / gain, [1, 1, 1], gain, [1.0]])
        own = np.concatenate([np.array(cdl[k]["rgb"], float) for k in ("liftValue", "gammaValue", "gainValue")]
                             + [[cdl["saturation"]]])
        best = None
        for start in (np.array([0, 0, 0, 1, 1, 1, 1, 1, 1, 1.0]), line, own):
            x = np.clip(start, lower, upper)
            for scale in (1.0, 0.3):
                x, v = tm.nelder_mead(cost, x, np.array([0.03] * 3 + [0.1] * 7) * scale, 400, lower, upper)
            if best is None or v < best[1]:
                best = (x, v)
        x = best[0]
        best_grade = {"liftValue": {"rgb": list(x[0:3])}, "gammaValue": {"rgb": list(x[3:6])},
                      "gainValue": {"rgb": list(x[6:9])}, "saturation": x[9]}
        searched = tm.displayed_de(shown(tm.lgg_apply(frame / 255.0, x[0:3], x[3:6], x[6:9], x[9]))[::2, ::2],
                                   look[::2, ::2])
        self.assertLessEqual(fitted, searched + 0.3, (fitted, searched, cdl, best_grade))

    def test_fitted_grade_reproduces_the_style_image_on_every_path(self):
        """The grade is fitted where it is rendered: with no transforms named
        (the grade acts on the display values), with the Rec.709 input and
        output transforms (it acts between them), and for the white balance
        (it grades the prepared frame as it is). On every path "imgCdl" comes
        much closer to the model's own image than the prepared frame is."""
        plain = {"cdl": None, "cmparam": None, "idt": None, "odt": None}
        rec709 = dict(plain, idt=self.idt, odt=self.odt)
        h, w = 108, 192
        yy, xx = np.mgrid[0:h, 0:w]
        shot = np.stack([0.15 + 0.55 * xx / w, 0.2 + 0.5 * yy / h, 0.25 + 0.3 * (1 - xx / w)], -1)
        shot[::9, ::7] = [0.6, 0.3, 0.2]  # a few saturated marks
        colourful = np.round(np.clip(shot, 0, 1) * 255).astype(np.uint8).tobytes()
        cases = [("match, no transforms", vp.VX_PERFORM_MATCH, vp.SV_MATCH_PERFORMED, plain, colourful),
                 ("match, Rec.709 transforms", vp.VX_PERFORM_MATCH, vp.SV_MATCH_PERFORMED, rec709, colourful),
                 ("white balance, Rec.709 transforms", vp.VX_PERFORM_AWB, vp.SV_AWB_PERFORMED, rec709,
                  warm_grey_pixels(w, h))]
        with self.server.client() as c:
            for name, msg_id, answer_id, grading, pixels in cases:
                target = lambda grading: {"data": vp.encode_bytes(pixels), "width": w, "height": h,
                                          "grading": grading}
                with self.subTest(path=name):
                    if msg_id == vp.VX_PERFORM_MATCH:
                        req = self.match_request("q", 2 | 4, target=target(grading))
                    else:
                        req = {"clientId": "t", "jobId": "q", "flags": 2 | 4, "target": target(grading)}
                    _, got_id, result = self.run_job(c, msg_id, req)
                    self.assertEqual(got_id, answer_id, result)
                    c.send(vp.VX_TARGET_CHANGE_REQ, {"clientId": "t", "jobId": "g", "image": target(grading)})
                    msg, prepared = c.recv_json()
                    self.assertEqual(msg, vp.SV_TARGET_CHANGED)
                    style = image_array(result["imgPM"]).astype(np.float64)
                    graded = image_array(result["imgCdl"]).astype(np.float64)
                    before = np.abs(image_array(prepared).astype(np.float64) - style).mean()
                    after = np.abs(graded - style).mean()
                    self.assertGreater(before, 4.0, "the model left the frame as it was")
                    self.assertLess(after, 0.35 * before, (before, after, result["cdl"]))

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

    def load_round(self, tag, jobs_each=2):
        """20 clients, `jobs_each` match jobs each, all at once; {job id: (answer id, echoed job id)}."""
        results = {}

        def worker(i):
            # A job queued behind the others hears nothing until it starts:
            # under the sanitizers that is longer than a reply's usual bound.
            with self.server.client(ip="10.0.0.%d" % i, machine="load-%d" % i, timeout=600) as c:
                for j in range(jobs_each):
                    job = "%s-%d-%d" % (tag, i, j)
                    _, msg_id, body = self.run_job(c, vp.VX_PERFORM_MATCH, self.match_request(job, 1), timeout=600)
                    results[job] = (msg_id, body.get("jobId"))

        self.assertEqual(run_in_threads(worker, 20, 900), [])
        self.assertEqual(len(results), 20 * jobs_each)
        for job, (msg_id, job_id) in results.items():
            self.assertIn(msg_id, (vp.SV_MATCH_PERFORMED, vp.NET_JOB_FAILED))
            self.assertEqual(job_id, job)
        return results

    def test_a_job_waiting_its_turn_hears_from_the_server(self):
        # Sixteen full-HD matches at once: the later ones wait for the style
        # model and for memory, a step with nothing to report. The server says
        # again how far each has come every 2 s; a client gives up on a job
        # after 10 s without a word (the OpenFX plug-in does).
        width, height = 1920, 1080
        pixels = gradient_pixels(width, height)
        silences, answers = {}, {}

        def worker(i):
            with self.server.client(ip="10.0.1.%d" % i, machine="turn-%d" % i, timeout=600) as c:
                heard = []
                job = "turn-%d" % i
                _, msg_id, body = self.run_job(c, vp.VX_PERFORM_MATCH,
                                               self.match_request(job, 1, target=self.target(width, height, data=pixels)),
                                               timeout=600, heard=heard)
                answers[job] = msg_id
                # From the server's first word on the job: before it, the
                # request is on its way and read (the requests one after
                # another, a second or more each under the sanitizers).
                spoken = heard[1:]
                silences[job] = (max(b - a for a, b in zip(spoken, spoken[1:])), heard[-1] - heard[0])

        self.assertEqual(run_in_threads(worker, 16, 900), [])
        self.assertEqual(set(answers.values()), {vp.SV_MATCH_PERFORMED}, answers)
        longest = max(took for _, took in silences.values())
        worst = max(silence for silence, _ in silences.values())
        print("longest job %.1f s, longest silence %.1f s" % (longest, worst))
        self.assertLess(worst, 4.0, silences)

    def test_twenty_clients_all_jobs_answered(self):
        # The first round sizes the pool threads' allocator arenas; the second
        # must not grow the server beyond that (jobs free their frames). Jobs
        # queued by the memory budget can land on other pool threads in the
        # second round, whose arenas then grow once: a leak of one frame per
        # job (40 jobs of several MiB each) still exceeds the bound.
        # Under AddressSanitizer the resident size says nothing (its quarantine
        # keeps freed blocks), and a sanitised match takes many times as long:
        # there the twenty clients send one job each, and the second round,
        # which only measures the size, is left out.
        sanitised = sh.vf.under_address_sanitizer(self.server.proc.pid)
        first = self.load_round("warm", 1 if sanitised else 2)
        self.assertTrue(all(msg_id == vp.SV_MATCH_PERFORMED for msg_id, _ in first.values()))
        if not sanitised:
            time.sleep(1.0)
            baseline = self.server.rss_kib()
            self.load_round("load")
            time.sleep(1.0)
            self.assertLess(self.server.rss_kib() - baseline, 192 * 1024)
        self.assertAlive()

def minor_faults(pid):
    with open("/proc/%d/stat" % pid) as f:
        return int(f.read().rsplit(")", 1)[1].split()[7])


class IdleMemoryTest(unittest.TestCase):
    """Full-HD matches in a row reuse the allocator's free pages (a fresh page
    costs a page fault), and those pages go back to the system once the server
    has been idle for a while. A server of its own, so that nothing else runs
    a job during the idle spell."""

    IDLE_BEFORE_RELEASE = 10  # seconds, as the server has it

    def test_pages_kept_between_jobs_and_released_when_idle(self):
        samples = record_samples()
        server = sh.ServerProcess(ui=False).start(wait_for="[Server] - Listening on port")
        self.addCleanup(server.close)
        if sh.vf.under_address_sanitizer(server.proc.pid):
            self.skipTest("AddressSanitizer's allocator keeps freed blocks in its quarantine")
        ref = dict(samples["X01Ref"], fullHDImageData=png_base64(1920, 1080))
        request = {"clientId": "t", "flags": 7, "matchModel": None,
                   "reference": {"cmblend": 1.0, "cmparams": samples["CMParams"], "style": ref},
                   "target": {"data": vp.encode_bytes(gradient_pixels(1920, 1080)), "width": 1920, "height": 1080,
                              "grading": {"cdl": None, "cmparam": None, "idt": None, "odt": None}}}
        faults = []
        with server.client() as c:
            for job in range(4):
                before = minor_faults(server.proc.pid)
                c.send(vp.VX_PERFORM_MATCH, dict(request, jobId="m%d" % job))
                while True:
                    msg_id, _ = c.recv_json()
                    if msg_id != vp.SV_SEND_JOB_STATUS:
                        break
                self.assertEqual(msg_id, vp.SV_MATCH_PERFORMED)
                faults.append(minor_faults(server.proc.pid) - before)
        # The first job maps its buffers, and later jobs find them free. The
        # allocator keeps two arenas and a job runs on either, so of the
        # first three jobs two share one: a later job faults far less.
        self.assertLess(min(faults[1:]), faults[0] / 2, "page faults per job: %s" % faults)
        busy = server.rss_kib()
        deadline = time.time() + self.IDLE_BEFORE_RELEASE + 30
        while time.time() < deadline and server.rss_kib() > busy - 64 * 1024:
            time.sleep(0.5)
        self.assertLess(server.rss_kib(), busy - 64 * 1024, "resident KiB after the jobs: %d" % busy)
        self.assertEqual(server.stop(), 0)


class HugeReferenceTest(unittest.TestCase):
    """A 2 MB-class PNG that decodes to 2 GiB, sent by three clients at once as
    the reference of a match and of message 5: refused from its header, so
    the server's peak memory barely moves. A server of its own, so that the
    peak measured is this test's."""

    def test_refused_before_decoding(self):
        samples = record_samples()
        server = sh.ServerProcess(ui=False).start(wait_for="[Server] - Listening on port")
        self.addCleanup(server.close)
        huge = vp.encode_bytes(huge_png())
        ref = dict(samples["X01Ref"], fullHDImageData=huge)
        refparam = {"cmblend": 1.0, "cmparams": samples["CMParams"], "style": ref}
        target = {"data": vp.encode_bytes(gradient_pixels(64, 36)), "width": 64, "height": 36,
                  "grading": {"cdl": None, "cmparam": None, "idt": None, "odt": None}}
        # One ordinary job first, so that the models and pools are loaded.
        with server.client() as c:
            c.send(vp.VX_TARGET_CHANGE_REQ, {"clientId": "t", "jobId": "warm", "image": target})
            self.assertEqual(c.recv_json()[0], vp.SV_TARGET_CHANGED)
        baseline = peak_rss_kib(server.proc.pid)
        answers = []

        def worker(i):
            with server.client(ip="10.9.0.%d" % i) as c:
                c.send(vp.VX_STYLE_CHANGE_REQ, {"clientId": "t", "jobId": "s%d" % i, "refparam": refparam})
                c.send(vp.VX_PERFORM_MATCH, {"clientId": "t", "jobId": "m%d" % i, "flags": 1,
                                             "matchModel": None, "reference": refparam, "target": target})
                while True:
                    msg_id, body = c.recv_json()
                    if msg_id != vp.SV_SEND_JOB_STATUS:
                        answers.append((msg_id, body))
                        break

        self.assertEqual(run_in_threads(worker, 3, 300), [])
        # No image for message 5 (not answered); each match fails on its reference.
        self.assertEqual(sorted(b["errMsg"] for _, b in answers), ["Failed to load reference image"] * 3)
        self.assertEqual({i for i, _ in answers}, {vp.NET_JOB_FAILED})
        self.assertIn("beyond the accepted bounds", server.output())
        grown_mib = (peak_rss_kib(server.proc.pid) - baseline) / 1024
        self.assertLess(grown_mib, 400, "the server's peak memory grew by %d MiB" % grown_mib)
        self.assertEqual(server.stop(), 0)


if __name__ == "__main__":
    unittest.main()
