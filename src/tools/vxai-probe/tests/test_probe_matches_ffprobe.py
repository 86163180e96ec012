"""vxai-probe's stream data against `ffprobe -of json` on fixtures made here with ffmpeg."""

import json
import os
import shutil
import subprocess
import tempfile
import unittest
from fractions import Fraction

BIN = os.environ.get("VXAI_BIN_DIR", ".")
PROBE = os.path.join(BIN, "vxai-probe")

# name, ffmpeg input and encoding arguments
FIXTURES = [
    ("bframes.mp4", "-f lavfi -i testsrc2=s=96x64:r=25:d=2 -c:v libx264 -bf 3 -g 12 -pix_fmt yuv420p "
                    "-color_primaries bt709 -color_trc bt709 -colorspace bt709"),
    ("ntsc.mp4", "-f lavfi -i testsrc2=s=64x48:r=30000/1001:d=1 -c:v libx264 -pix_fmt yuv420p"),
    ("hq.mov", "-f lavfi -i testsrc2=s=64x48:r=24:d=0.5 -c:v prores_ks -profile:v 3 -pix_fmt yuv422p10le"),
    ("4444.mov", "-f lavfi -i testsrc2=s=64x48:r=24000/1001:d=0.5 -c:v prores_ks -profile:v 4 -pix_fmt yuv444p10le"),
    ("rgb.mov", "-f lavfi -i testsrc2=s=67x41:r=25:d=0.4 -c:v png -pix_fmt rgb24"),
    ("fullrange.mp4", "-f lavfi -i testsrc2=s=64x48:r=25:d=0.4 -c:v libx264 -pix_fmt yuvj420p"),
    ("anamorphic.mp4", "-f lavfi -i testsrc2=s=64x48:r=25:d=0.4,setsar=4/3 -c:v libx264 -pix_fmt yuv420p"),
    ("av.mov", "-f lavfi -i testsrc2=s=32x32:r=25:d=1 -f lavfi -i sine=f=440:r=44100:d=1 "
               "-c:v mpeg4 -c:a pcm_s16le -ac 2"),
    ("still.png", "-f lavfi -i testsrc2=s=40x30 -frames:v 1"),
]


def ffprobe(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-show_streams", "-show_format", "-of", "json", path],
                         check=True, capture_output=True, text=True).stdout
    return json.loads(out)


def vxai_probe(path, *args):
    run = subprocess.run([PROBE, *args, path], capture_output=True, text=True)
    return run.returncode, (json.loads(run.stdout) if run.stdout.strip() else None)


def known(name):
    # FFmpeg names an unspecified value "unknown" / "unspecified"; ffprobe leaves it out.
    return None if name in ("", "unknown", "unspecified") else name


def frac(text):
    if text in (None, "0/0", "0:1", "N/A"):
        return None
    return Fraction(text.replace(":", "/"))


def rational(obj):
    return Fraction(obj["num"], obj["den"]) if obj and obj["den"] else None


class ProbeMatchesFfprobe(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="vxai_probe_")
        for name, args in FIXTURES:
            subprocess.run(f"ffmpeg -nostdin -v error -y {args} '{os.path.join(cls.dir, name)}'",
                           shell=True, check=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, ignore_errors=True)

    def test_video_streams_agree(self):
        for name, _ in FIXTURES:
            with self.subTest(name):
                path = os.path.join(self.dir, name)
                ref = ffprobe(path)
                code, ours = vxai_probe(path)
                self.assertEqual(code, 0)
                v = next(s for s in ref["streams"] if s["codec_type"] == "video")
                container = next(s for s in ours["streams"] if s["index"] == v["index"])
                p = ours["probed"]
                # What the container header says (no decoding): codec, time base, count, start.
                for probed in (container, p):
                    self.assertEqual(probed["codec_name"], v["codec_name"])
                    self.assertEqual(probed["codec_long_name"], v["codec_long_name"])
                    self.assertEqual(rational(probed["time_base"]), frac(v["time_base"]))
                    self.assertEqual(int(probed["nb_frames"]), int(v.get("nb_frames", 0)))
                    if v.get("start_time") is not None and probed["start_time"] is not None:
                        self.assertAlmostEqual(float(rational(probed["start_time"])), float(v["start_time"]),
                                               places=5)
                # What the decoder delivers (ffprobe decodes too): size, rate, format, colour.
                self.assertEqual((p["width"], p["height"]), (v["width"], v["height"]))
                self.assertEqual(rational(p["frame_rate"]), frac(v["r_frame_rate"]))
                self.assertEqual(p["pix_fmt"], v["pix_fmt"])
                for key in ("color_primaries", "color_transfer", "color_space", "color_range", "chroma_location"):
                    self.assertEqual(known(p[key]), v.get(key), key)
                sar = frac(v.get("sample_aspect_ratio"))
                if sar:
                    self.assertEqual(rational(p["sample_aspect_ratio"]), sar)

    def test_audio_stream_agrees(self):
        path = os.path.join(self.dir, "av.mov")
        ref = ffprobe(path)
        a = next(s for s in ref["streams"] if s["codec_type"] == "audio")
        code, ours = vxai_probe(path)
        self.assertEqual(code, 0)
        audio = next(s for s in ours["streams"] if s["index"] == a["index"])
        self.assertEqual(audio["codec_name"], a["codec_name"])
        self.assertEqual(audio["sample_rate"], int(a["sample_rate"]))
        self.assertEqual(audio["channels"], a["channels"])
        self.assertEqual(ours["best_audio_stream"], a["index"])

    def test_container_metadata_agrees(self):
        path = os.path.join(self.dir, "bframes.mp4")
        ref = ffprobe(path)["format"].get("tags", {})
        _, ours = vxai_probe(path)
        self.assertEqual(ours["metadata"], ref)

    def test_invalid_utf8_metadata_becomes_replacement_characters(self):
        # FFmpeg stores tag bytes as given; the JSON dump must still be valid
        # UTF-8. Python's decoder with "replace" is the reference (one U+FFFD
        # per stray byte here).
        path = os.path.join(self.dir, "badtags.mov")
        title = b"ab\xffcd\xc3"
        subprocess.run([b"ffmpeg", b"-nostdin", b"-v", b"error", b"-y", b"-f", b"lavfi", b"-i",
                        b"testsrc2=s=32x32:r=25:d=0.2", b"-c:v", b"mpeg4", b"-metadata", b"title=" + title,
                        b"-metadata", "comment=ok \u00e9".encode(), path.encode()], check=True)
        for args in ((), ("--facade",)):
            with self.subTest(args=args):
                code, ours = vxai_probe(path, *args)
                self.assertEqual(code, 0)
                self.assertEqual(ours["metadata"]["title"], title.decode("utf-8", "replace"))
                self.assertEqual(ours["metadata"]["comment"], "ok \u00e9")

    def test_unreadable_files_fail_cleanly(self):
        empty = os.path.join(self.dir, "empty.mp4")
        open(empty, "wb").close()
        truncated = os.path.join(self.dir, "cut.mp4")
        with open(os.path.join(self.dir, "bframes.mp4"), "rb") as f:
            data = f.read()
        with open(truncated, "wb") as f:
            f.write(data[: len(data) // 3])
        for path in (empty, os.path.join(self.dir, "missing.mp4")):
            code, ours = vxai_probe(path)
            self.assertEqual(code, 1)
            self.assertIn("error", ours)
        code, _ = vxai_probe(truncated)
        self.assertIn(code, (0, 1))  # whatever it can read, but no crash

    def test_facade_falls_back_for_audio_only(self):
        audio = os.path.join(self.dir, "audio.mp4")
        subprocess.run(f"ffmpeg -nostdin -v error -y -f lavfi -i sine=d=0.2 '{audio}'", shell=True, check=True)
        code, ours = vxai_probe(audio, "--facade")
        # No placeholder media is set in the tool: the facade answers with its error text.
        self.assertEqual(code, 1)
        self.assertEqual(ours["error"], "Failed to create engine for format: .mp4: it holds no video stream")
        code, ours = vxai_probe(os.path.join(self.dir, "hq.mov"), "--facade")
        self.assertEqual(code, 0)
        self.assertFalse(ours["fallback"])
        self.assertEqual(ours["probed"]["pix_fmt"], "yuv422p10le")


if __name__ == "__main__":
    unittest.main()
