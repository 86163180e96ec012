"""vxai-project against independent references: Python's json for the file text,
fractions.Fraction for start times, ffprobe for media ranges and rates, and a
re-implementation of the shot hash written here from its description."""
import json
import os
import pathlib
import struct
import subprocess
import tempfile
import unittest
from fractions import Fraction

BIN = pathlib.Path(os.environ.get("VXAI_BIN_DIR", ".")) / "vxai-project"
MASK = (1 << 64) - 1

# ---- CityHash64 of version 1.0 with the 4-8 byte difference (texts up to 64 bytes) ----
K0, K1, K2, K3 = 0xc3a5c85c97cb3127, 0xb492b66fbe98f273, 0x9ae16a3b2f90404f, 0xc949d7c7509e6557


def f64(s, i):
    return struct.unpack_from("<Q", s, i)[0]


def f32(s, i):
    return struct.unpack_from("<I", s, i)[0]


def rot(v, n):
    return v if n == 0 else ((v >> n) | (v << (64 - n))) & MASK


def mix(v):
    return v ^ (v >> 47)


def h16(u, v):
    kmul = 0x9ddfea08eb382d69
    a = ((u ^ v) * kmul) & MASK
    a ^= a >> 47
    b = ((v ^ a) * kmul) & MASK
    b ^= b >> 47
    return (b * kmul) & MASK


def text_hash(text):
    s = text.encode("utf-8")
    n = len(s)
    assert n <= 64
    if n > 32:
        z = f64(s, 24)
        a = (f64(s, 0) + (n + f64(s, n - 16)) * K0) & MASK
        b = rot((a + z) & MASK, 52)
        c = rot(a, 37)
        a = (a + f64(s, 8)) & MASK
        c = (c + rot(a, 7)) & MASK
        a = (a + f64(s, 16)) & MASK
        vf = (a + z) & MASK
        vs = (b + rot(a, 31) + c) & MASK
        a = (f64(s, 16) + f64(s, n - 32)) & MASK
        z = f64(s, n - 8)
        b = rot((a + z) & MASK, 52)
        c = rot(a, 37)
        a = (a + f64(s, n - 24)) & MASK
        c = (c + rot(a, 7)) & MASK
        a = (a + f64(s, n - 16)) & MASK
        wf = (a + z) & MASK
        ws = (b + rot(a, 31) + c) & MASK
        r = mix(((vf + ws) * K2 + (wf + vs) * K0) & MASK)
        return (mix((r * K0 + vs) & MASK) * K2) & MASK
    if n > 16:
        a = (f64(s, 0) * K1) & MASK
        b = f64(s, 8)
        c = (f64(s, n - 8) * K2) & MASK
        d = (f64(s, n - 16) * K0) & MASK
        return h16((rot((a - b) & MASK, 43) + rot(c, 30) + d) & MASK, (a + rot(b ^ K3, 20) - c + n) & MASK)
    if n > 8:
        a, b = f64(s, 0), f64(s, n - 8)
        return h16(a, rot((b + n) & MASK, n)) ^ b
    if n >= 4:
        first = (f32(s, 0) << 3) & 0xFFFFFFFF  # the 32-bit shift of this system's text hash
        return h16(n + first, f32(s, n - 4))
    if n > 0:
        y = (s[0] + (s[n >> 1] << 8)) & 0xFFFFFFFF
        z = (n + (s[n - 1] << 2)) & 0xFFFFFFFF
        return (mix(((y * K2) ^ (z * K3)) & MASK) * K2) & MASK
    return K2


def combine(h, v):
    return (h ^ ((v + 0x9E3779B9 + ((h << 6) & MASK) + (h >> 2)) & MASK)) & MASK


def float_bits(x):
    return 0 if x == 0 else struct.unpack("<I", struct.pack("<f", x))[0]


def shot_hash(shot):
    h = text_hash(shot["uuid"])
    for key in ("assetUUID", "idtUUID"):
        value = shot.get(key)
        h = combine(h, text_hash(value) if value is not None else 0)
    h = combine(h, float_bits(shot["anamorphicSqueezeX"]))
    zero = combine(1, 0)  # a time range never opened: 0/1 to 0/1
    h = combine(h, combine(zero, zero))
    if "inOut" in shot:
        for v in shot["inOut"]:
            h = combine(h, v & MASK)
    return h


# ---- Media made here, measured by ffprobe ----

def ffmpeg(out, *args):
    subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", *args, str(out)], check=True, timeout=120)
    return out


def ffprobe_video(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                          "stream=time_base,start_pts,duration_ts,r_frame_rate", "-of", "json", str(path)],
                         check=True, capture_output=True, text=True).stdout
    s = json.loads(out)["streams"][0]
    tb = Fraction(s["time_base"])
    start = s["start_pts"] * tb
    return start, start + s["duration_ts"] * tb, Fraction(s["r_frame_rate"])


def python_text(text):
    return json.dumps(json.loads(text), indent=2, sort_keys=True, ensure_ascii=False)


def shot(uuid, name, asset, **extra):
    s = {"uuid": uuid, "name": name, "assetUUID": asset, "offline": False, "gamutR": 1.0, "gamutG": 1.0,
         "gamutB": 1.0, "gamutEnabled": False, "showLookIntensity": 1.0, "anamorphicSqueezeX": 1.0,
         "isSelected": False, "brightestFrame": None, "darkestFrame": None, "frameMostSimilar": [],
         "versions": []}
    s.update(extra)
    return s


@unittest.skipUnless(BIN.exists(), "vxai-project is not built")
class VxaiProjectTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls._tmp = tempfile.TemporaryDirectory(prefix="vxai_project_")
        cls.dir = pathlib.Path(cls._tmp.name)
        cls.ntsc = ffmpeg(cls.dir / "ntsc.mov", "-f", "lavfi", "-i",
                          "testsrc=size=96x54:rate=24000/1001:duration=2", "-c:v", "prores_ks")
        cls.pal = ffmpeg(cls.dir / "pal.mov", "-f", "lavfi", "-i", "testsrc=size=96x54:rate=25:duration=1.2",
                         "-c:v", "prores_ks")
        cls.still = ffmpeg(cls.dir / "still.png", "-f", "lavfi", "-i", "testsrc=size=64x36", "-frames:v", "1")
        cls.unknown = cls.dir / "notes.xyz"
        cls.unknown.write_text("text")
        cls.missing = cls.dir / "missing.mov"

    @classmethod
    def tearDownClass(cls):
        cls._tmp.cleanup()

    @staticmethod
    def run_tool(*args):
        return subprocess.run([str(BIN), *map(str, args)], capture_output=True, text=True, errors="replace",
                              timeout=300)

    def project(self):
        assets = {
            "A-NTSC": {"path": str(self.ntsc), "uuid": "A-NTSC", "isImageHint": False, "autoIdt": None},
            "A-PAL": {"uuid": "A-PAL", "path": str(self.pal), "isImageHint": False, "autoIdt": None},
            "A-STILL": {"path": str(self.still), "uuid": "A-STILL", "isImageHint": True, "autoIdt": "X"},
            "A-UNKNOWN": {"path": str(self.unknown), "uuid": "A-UNKNOWN", "isImageHint": False, "autoIdt": None},
            "A-MISSING": {"path": str(self.missing), "uuid": "A-MISSING", "isImageHint": False, "autoIdt": None},
        }
        return {"assets": assets, "projectUUID": "P-1", "nextSceneNumber": 3}

    def make_project(self, shots, **top):
        text = json.dumps(dict(self.project(), timeline={"scenes": [{"name": "x", "shots": shots}]}, **top),
                          separators=(",", ":"), ensure_ascii=True)
        path = self.dir / "in.vx_ai"
        path.write_text(text)
        return path

    def shots(self, cdl, cm):
        common = {"CDL": cdl, "cmParam": cm}
        return [
            shot("11111111-2222-4333-8444-555555555555", "Ärger Ω", "A-NTSC", **common),
            shot("sh-1a", "pal", "A-PAL", **common, fpsAsRational={"num": 25, "den": 1}),
            shot("33333333-2222-4333-8444-555555555555", "in/out", "A-NTSC", **common, inOut=[250000, 1250000],
                 vxxInfo={"tlStart": "a", "tlEnd": "b", "in": "c", "out": "d"}),
            shot("44444444-2222-4333-8444-555555555555", "still", "A-STILL", **common, idtUUID=None),
            shot("55555555-2222-4333-8444-555555555555", "gone", "A-MISSING", **common),
            shot("66666666-2222-4333-8444-555555555555", "after", "A-PAL", **common,
                 frameMostSimilar=[{"refUuid": "R", "shotHash": 18446744073709551615, "refHash": 3,
                                    "timeStamp": 0.1, "fromShotAnalysis": True, "awb": False}]),
        ]

    def default_grades(self):
        # The grade objects of a new shot, as the application writes them.
        r = self.run_tool("shot-template")
        self.assertEqual(r.returncode, 0, r.stderr)
        template = json.loads(r.stdout)
        return template["CDL"], template["cmParam"]

    def test_resaved_file_is_python_canonical(self):
        cdl, cm = self.default_grades()
        src = self.make_project(self.shots(cdl, cm))
        out = self.dir / "out.vx_ai"
        r = self.run_tool("resave", src, out)
        self.assertEqual(r.returncode, 0, r.stderr)
        raw = out.read_bytes()
        text = raw.decode("utf-8")
        self.assertEqual(text, python_text(text))
        self.assertFalse(text.endswith("\n"))
        self.assertIn("Ärger Ω".encode("utf-8"), raw)
        data = json.loads(text)
        shots = data["timeline"]["scenes"][0]["shots"]
        self.assertEqual([s["name"] for s in shots][:2], ["Ärger Ω", "pal"])
        self.assertEqual(shots[5]["frameMostSimilar"][0]["shotHash"], 18446744073709551615)
        self.assertEqual(shots[3]["idtUUID"], "BFE35400-B3CB-491B-AADC-EE5D980C1A5D")
        self.assertEqual(set(data["assets"]), {"A-NTSC", "A-PAL", "A-STILL", "A-UNKNOWN", "A-MISSING"})
        # A second pass changes nothing.
        again = self.dir / "again.vx_ai"
        self.assertEqual(self.run_tool("resave", out, again).returncode, 0)
        self.assertEqual(again.read_bytes(), raw)

    def test_summary_matches_ffprobe_fractions_and_hashes(self):
        cdl, cm = self.default_grades()
        shots = self.shots(cdl, cm)
        src = self.make_project(shots)
        r = self.run_tool("summary", src)
        self.assertEqual(r.returncode, 0, r.stderr)
        summary = json.loads(r.stdout)
        assets = summary["assets"]
        codes = {k: v["code"] for k, v in assets.items()}
        self.assertEqual(codes, {"A-NTSC": 1, "A-PAL": 1, "A-STILL": 0, "A-UNKNOWN": -500, "A-MISSING": -497})
        media = {}
        for key, path in (("A-NTSC", self.ntsc), ("A-PAL", self.pal)):
            begin, end, rate = ffprobe_video(path)
            media[key] = (begin, end, rate)
            self.assertEqual([Fraction(x) for x in assets[key]["range"]], [begin, end], key)
            self.assertEqual(Fraction(assets[key]["rate"]), rate, key)
        self.assertEqual(media["A-NTSC"][2], Fraction(24000, 1001))
        self.assertEqual([Fraction(x) for x in assets["A-STILL"]["range"]], [0, 1])

        # Start times: one hour, rounded up to a whole second at every change of
        # rate and for every shot without usable media.
        def ceil(t):
            return Fraction(-((-t.numerator) // t.denominator))

        time, rate = Fraction(3600), Fraction(1)
        expected = {}
        for s in shots:
            asset = s["assetUUID"]
            if asset in media or asset == "A-STILL":
                begin, end, arate = media.get(asset, (Fraction(0), Fraction(1), Fraction(1)))
                if asset == "A-STILL":
                    arate = None  # a still's stream rate, as probed; taken from the summary
                length = end - begin
                srate = Fraction(s["fpsAsRational"]["num"], s["fpsAsRational"]["den"]) if "fpsAsRational" in s \
                    else (arate if arate is not None else Fraction(assets["A-STILL"]["rate"]))
                if "inOut" in s and s["inOut"][1] > s["inOut"][0]:
                    length = Fraction(int((s["inOut"][1] / 1e6 - s["inOut"][0] / 1e6) * 1e6), 1000000)
                if srate != rate:
                    time, rate = ceil(time), srate
            else:
                time, rate, length = ceil(time), Fraction(1), None
            expected[s["uuid"]] = (time, rate)
            if length is not None:
                time += length
        got = {s["uuid"]: (Fraction(s["start"]["time"]), Fraction(s["start"]["rate"]))
               for s in summary["scenes"][0]["shots"]}
        self.assertEqual(got, expected)
        self.assertEqual(got[shots[0]["uuid"]], (Fraction(3600), Fraction(24000, 1001)))

        for s, reported in zip(shots, summary["scenes"][0]["shots"]):
            s = dict(s)
            s.setdefault("idtUUID", "BFE35400-B3CB-491B-AADC-EE5D980C1A5D")
            if s["idtUUID"] is None:
                s["idtUUID"] = "BFE35400-B3CB-491B-AADC-EE5D980C1A5D"
            self.assertEqual(reported["hash"], shot_hash(s), s["uuid"])

    def test_summary_walks_the_timeline_once(self):
        """Each shot whose asset the project lacks is reported once, whatever
        its place: the start times come from one walk of the timeline, where
        they were looked up from its top shot by shot (12,000 shots took 5.7 s;
        a shot n from the top was reported n times). A UUID that two shots
        carry gives both the first one's start."""
        cdl, cm = self.default_grades()
        shots = []
        for i in range(30):
            asset = "GONE" if i % 3 == 0 else "A-PAL"
            shots.append(shot(f"{i:08X}-2222-4333-8444-555555555555", f"s{i}", asset, CDL=cdl, cmParam=cm))
        shots.append(dict(shots[1], name="copy"))
        r = self.run_tool("summary", self.make_project(shots))
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stderr.count("it != _assets.end()"), 10)
        reported = json.loads(r.stdout)["scenes"][0]["shots"]
        self.assertEqual(len(reported), 31)
        self.assertEqual(reported[30]["start"], reported[1]["start"])
        self.assertNotEqual(reported[2]["start"], reported[1]["start"])

    def test_bad_files_fail_cleanly_and_change_nothing(self):
        cdl, cm = self.default_grades()
        good = json.dumps(dict(self.project(), timeline={"scenes": [{"name": "1", "shots": self.shots(cdl, cm)}]}))
        cases = {
            "truncated": good[: len(good) // 2],
            "empty": "",
            "not an object": "[1, 2]",
            "no timeline": json.dumps({"projectUUID": "x"}),
            "timeline not object": json.dumps({"timeline": 3}),
            "uuid not text": json.dumps({"timeline": {"scenes": []}, "projectUUID": 3}),
            "flag not boolean": json.dumps({"timeline": {"scenes": []}, "currentDocIsFCPXML": "yes"}),
            "invalid utf-8": None,
        }
        for what, text in cases.items():
            path = self.dir / "bad.vx_ai"
            if text is None:
                path.write_bytes(b'{"timeline": {"scenes": []}, "projectUUID": "\xff\xfe"}')
            else:
                path.write_text(text)
            before = path.read_bytes()
            r = self.run_tool("resave", path)
            self.assertEqual(r.returncode, 1, what)
            self.assertIn("Failed to parse project file", r.stderr, what)
            self.assertEqual(path.read_bytes(), before, what)

    def test_verify_keeps_shots_and_reports(self):
        cdl, cm = self.default_grades()
        src = self.make_project(self.shots(cdl, cm))
        before = src.read_bytes()
        r = self.run_tool("verify", src)
        self.assertEqual(r.returncode, 2, r.stderr)
        report = json.loads(r.stdout)
        self.assertEqual(report["missingMediaPaths"], [str(self.missing)])
        self.assertEqual(report["missingReferences"], ["R"])
        self.assertIn("55555555-2222-4333-8444-555555555555", report["shotsWithMissingMedia"])
        self.assertIn("66666666-2222-4333-8444-555555555555", report["shotsWithUnknownReferences"])
        self.assertEqual(src.read_bytes(), before)

        # With a data folder beside the file, the missing clip is found there.
        data = self.dir / "in_data"
        data.mkdir(exist_ok=True)
        (data / "missing.mov").write_bytes(self.pal.read_bytes())
        r = self.run_tool("verify", src)
        report = json.loads(r.stdout)
        self.assertEqual(report["missingMediaPaths"], [])
        self.assertEqual(report["shotsWithMissingMedia"], [])
        (data / "missing.mov").unlink()
        data.rmdir()


if __name__ == "__main__":
    unittest.main()
