"""Material of the desktop application's real-window runs: ffmpeg-made clips
and what a saved project (.vx_ai, JSON) holds, read with Python's json."""

import os
import subprocess

import vxai_folders

# Three slight casts (ffmpeg's colorbalance: shadows of red, green, blue).
CASTS = ["colorbalance=rs=0.3:gs=-0.1:bs=-0.2", "colorbalance=rs=-0.2:gs=0.1:bs=0.3",
         "colorbalance=rs=0.1:gs=0.3:bs=-0.1"]
# Three strong ones that a glance tells apart: warm, cool, green.
STRONG_CASTS = ["colorchannelmixer=rr=1:gg=0.8:bb=0.55", "colorchannelmixer=rr=0.55:gg=0.8:bb=1",
                "colorchannelmixer=rr=0.6:gg=1:bb=0.6"]


def make_clips(folder, casts=CASTS, seconds=3, size="640x360"):
    """Three clips (clip1.mov ...) of a moving test pattern at 24 fps with
    the colour casts `casts`; the second with sound (a 440 Hz sine in AAC)."""
    paths = []
    for i, cast in enumerate(casts):
        path = os.path.join(folder, "clip%d.mov" % (i + 1))
        cmd = ["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=%s:rate=24" % size]
        if i == 1:
            cmd += ["-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000"]
        cmd += ["-t", str(seconds), "-vf", cast, "-pix_fmt", "yuv420p"]
        if i == 1:
            cmd += ["-c:a", "aac", "-shortest"]
        subprocess.run(cmd + [path], check=True, timeout=120)
        paths.append(path)
    return paths


def fresh_clip(out, size, seconds):
    """out/a.mov: `seconds` of the moving test pattern at 24 fps and `size`,
    with no project (T.vx_ai) or clip left from an earlier run beside it."""
    for name in ("T.vx_ai", "a.mov"):
        if os.path.exists(os.path.join(out, name)):
            os.remove(os.path.join(out, name))
    subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                    "testsrc2=size=%s:rate=24" % size, "-t", str(seconds), "-pix_fmt", "yuv420p",
                    os.path.join(out, "a.mov")], check=True, timeout=120)


def project_shots(path):
    """The shots' media file names of a saved project, or None while it is not readable JSON."""
    doc = vxai_folders.read_json(path)
    found = {os.path.basename(v) for r in vxai_folders.json_records(doc) for v in r.values()
             if isinstance(v, str) and v.endswith(".mov")}
    return sorted(found) or None
