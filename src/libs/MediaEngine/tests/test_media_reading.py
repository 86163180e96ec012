"""Media as the application reads them, held to ffprobe from outside.

- Clips of 24, 23.976 and 29.97 fps in MP4 and QuickTime, and one whose
  second third is noise, read with ffprobe's rate and with as many frames as
  ffprobe counts (its length times its rate); the damaged clip is read past
  its damage (at least the frames ffprobe decodes), not given up at its first
  damaged packet.
- A Matroska clip (its length is the file's, not the stream's) reads as long
  as ffprobe says, not as a default second.
- A file that cannot be read says why in the media reader's own words: the
  text ffprobe or ffmpeg print for it (a cut MP4, noise named .mov, a PNG of
  20000 x 20000), or that it holds no video stream.

The project is written by hand and read through `vxai-project summary`, the
application's own project model; the engine alone is read through vxai-probe.
"""

import json
import os
import random
import struct
import subprocess
import tempfile
import unittest
import uuid
import zlib
from fractions import Fraction

BIN = os.environ["VXAI_BIN_DIR"]
PROJECT = os.path.join(BIN, "vxai-project")
PROBE = os.path.join(BIN, "vxai-probe")


def run(args, timeout=120):
    return subprocess.run(args, capture_output=True, text=True, timeout=timeout)


def ffmpeg(*args):
    r = run(["ffmpeg", "-nostdin", "-v", "error", "-y", *args])
    assert r.returncode == 0, r.stderr


def ffprobe_stream(path, count=False):
    args = ["ffprobe", "-v", "error", "-select_streams", "v:0", "-of", "json",
            "-show_entries", "stream=avg_frame_rate,r_frame_rate,duration,nb_read_frames:format=duration"]
    if count:
        args.append("-count_frames")
    r = run(args + [path])
    assert r.returncode == 0, r.stderr
    j = json.loads(r.stdout)
    return j["streams"][0], j["format"]


def ffprobe_error(path):
    """The last line ffprobe prints for a file it cannot open, without the file's name."""
    r = run(["ffprobe", "-v", "error", path])
    assert r.returncode != 0
    return r.stderr.strip().splitlines()[-1].split(": ", 1)[-1]


def huge_png(path, side=20000):
    """A valid PNG of side x side black pixels (1 MiB on disk)."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    z = zlib.compressobj(9)
    row = bytes(1 + 3 * side)
    body = b"".join(z.compress(row) for _ in range(side)) + z.flush()
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", body) + chunk(b"IEND", b""))


class MediaReading(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="vxai-media-reading-")
        self.addCleanup(self.tmp.cleanup)
        self.dir = self.tmp.name

    def path(self, name):
        return os.path.join(self.dir, name)

    def clip(self, name, rate, seconds=3):
        out = self.path(name)
        ffmpeg("-f", "lavfi", "-i", "testsrc2=size=320x180:rate=%s" % rate, "-t", str(seconds),
               "-c:v", "libx264", "-pix_fmt", "yuv420p", out)
        return out

    def summary(self, media):
        """The assets of a project holding one shot per file, by path."""
        template = json.loads(run([PROJECT, "shot-template"]).stdout)
        shots, assets = [], {}
        for m in media:
            a = str(uuid.uuid4()).upper()
            s = json.loads(json.dumps(template))
            s.update(uuid=str(uuid.uuid4()).upper(), name=os.path.basename(m), assetUUID=a)
            shots.append(s)
            assets[a] = {"path": m, "uuid": a}
        doc = {"version": 1, "timeline": {"scenes": [{"name": "1", "shots": shots}]},
               "projectUUID": str(uuid.uuid4()).upper(), "assets": assets, "nextSceneNumber": 2,
               "currentDocIsFCPXML": False, "currentDocIsPremiere": False, "currentDocIsResolveSync": False}
        project = self.path("p.vx_ai")
        with open(project, "w", encoding="utf-8") as f:
            json.dump(doc, f)
        r = run([PROJECT, "summary", project])
        self.assertEqual(r.returncode, 0, r.stderr)
        return {a["path"]: a for a in json.loads(r.stdout)["assets"].values()}

    def test_rates_and_frame_counts_are_ffprobes(self):
        clips = [self.clip("a24.mp4", 24), self.clip("a24.mov", 24), self.clip("a23976.mp4", "24000/1001"),
                 self.clip("a2997.mov", "30000/1001")]
        # The second third overwritten with noise: ffprobe still reads the clip.
        damaged = self.path("damaged.mp4")
        with open(clips[0], "rb") as f:
            data = f.read()
        noise = random.Random(2).randbytes(len(data) // 3)
        with open(damaged, "wb") as f:
            f.write(data[:3000] + noise + data[3000 + len(noise):])
        assets = self.summary(clips + [damaged])
        for path in clips + [damaged]:
            with self.subTest(clip=os.path.basename(path)):
                stream, _ = ffprobe_stream(path, count=True)
                asset = assets[path]
                self.assertEqual(asset["code"], 1, asset)
                rate = Fraction(asset["rate"])
                self.assertEqual(rate, Fraction(stream["avg_frame_rate"]))
                begin, end = (Fraction(t) for t in asset["range"])
                self.assertEqual(end - begin, Fraction(stream["duration"]))
                if path != damaged:  # ffprobe counts only the frames it can decode
                    self.assertEqual((end - begin) * rate, int(stream["nb_read_frames"]))
        # Past the damage the clip goes on: at least the frames ffprobe decodes.
        stream, _ = ffprobe_stream(damaged, count=True)
        r = run([os.path.join(BIN, "vxai-rawprobe"), "--plugin-dir", self.path("no-plugins"), "--dump",
                 self.path("frames.rgb48"), damaged])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertGreaterEqual(json.loads(r.stdout.strip().splitlines()[-1])["dumped_frames"], int(stream["nb_read_frames"]))

    def test_a_matroska_clip_lasts_as_long_as_the_file_says(self):
        mkv = self.clip("a24.mkv", 24)
        _, container = ffprobe_stream(mkv)
        r = run([PROBE, mkv])
        self.assertEqual(r.returncode, 0, r.stderr)
        probed = json.loads(r.stdout)["probed"]
        duration = Fraction(probed["duration"]["num"], probed["duration"]["den"])
        self.assertEqual(duration, Fraction(container["duration"]))
        self.assertEqual(duration * Fraction(probed["frame_rate"]["num"], probed["frame_rate"]["den"]), 72)

    def test_unreadable_files_say_why_in_the_readers_words(self):
        whole = self.clip("whole.mp4", 24)
        cut = self.path("cut.mp4")
        with open(whole, "rb") as f:
            head = f.read(60000)
        with open(cut, "wb") as f:
            f.write(head)
        noise = self.path("noise.mov")
        with open(noise, "wb") as f:
            f.write(random.Random(3).randbytes(3000))
        huge = self.path("huge.png")
        huge_png(huge)
        sound = self.path("sound.mp4")
        ffmpeg("-f", "lavfi", "-i", "sine=f=440:r=48000:d=0.5", "-c:a", "aac", sound)
        decoded = run(["ffmpeg", "-nostdin", "-v", "error", "-i", huge, "-f", "null", "-"])
        expected = {
            cut: ["moov atom not found", ffprobe_error(cut)],
            noise: [ffprobe_error(noise)],
            huge: [line.split("] ")[-1] for line in decoded.stderr.splitlines() if "20000x20000" in line][:1],
            sound: ["no video stream"],
        }
        self.assertTrue(expected[huge], decoded.stderr)
        assets = self.summary(list(expected))
        for path, words in expected.items():
            with self.subTest(file=os.path.basename(path)):
                asset = assets[path]
                self.assertLess(asset["code"], 0, asset)
                for w in words:
                    self.assertIn(w, asset.get("reason", ""), asset)


if __name__ == "__main__":
    unittest.main()
