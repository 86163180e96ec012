#!/usr/bin/python3
"""Balance quality: how well Balance and Auto White Balance take a cast out of
a photograph and leave the rest alone, through the real match server
(vxaiserver -noUi over 127.0.0.1, the protocol client) and the desktop
application's own Balance (vxai-desktop-match).

Pictures: natural photographs of Debian's python3-skimage (coffee, a warm
still life; chelsea; astronaut; rocket; motorcycle_left), cropped to 16:9,
each as it is and under a cast made here as a known ASC CDL in display values
(warm, cool, green, magenta), and a made sunset (warm by nature, no grey in
it) as it is. The neutral surfaces are chosen here, in the photograph without
the cast (test_server_balance.neutral_surfaces): pixels of CIELab chroma below
8 and lightness 25..95 on a surface of even colour, not on the edge between
two colours. A photograph whose neutral surfaces cover less than 0.2 % of it
has none (the dusk rocket): its casts are shown, and counted apart from the
others. Per picture and road:
  neutral  CIEDE2000 from neutral of the neutral surfaces' mean colour
           (Rec.709 display, BT.1886 decoding), in the shot and after the grade
  moved    for the pictures without a cast: CIEDE2000 between the picture's
           mean colour before and after (a cast-free picture should not move)
  black    the shift of the 1st-percentile luma (8-bit codes) the grade makes
  grade    gain, lift and gamma per channel and saturation, and the values
           outside the carriers' range or on its bounds
Roads:
  awb/none       the server's white-balance job, no transforms named
  awb/709        the same with the Rec.709 input and output transforms
  balance/none   the server's match job to a neutral grey reference (what the
                 OpenFX plug-in's Balance sends), no transforms
  balance/709    the same with the Rec.709 transforms
  desktop/balance, desktop/awb
                 the desktop's Balance and Auto White Balance through its real
                 pipeline (the shot a shot of a project with the Rec.709
                 transforms)
The server's pictures are the shot graded by the returned grade in NumPy (ASC
CDL of the carried lift/gamma/gain) on the plain roads, and the server's own
render of the grade ("imgCdl") on the Rec.709 ones; the desktop's are its own
render.

    VXAI_BIN_DIR=build/bin VXAI_BUILD_RESOURCE_DIR=build/share/vexmere VXAI_SOURCE_DIR=. \\
        python3 bench/balance_quality_bench.py [--size 960x540] [--roads awb/none,...]
"""

import argparse
import os
import shutil
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "src", "apps", "Server", "tests"))
import numpy as np  # noqa: E402

import match_quality_bench as mq  # noqa: E402
from match_quality_bench import tm, tj, vp  # noqa: E402
import test_server_balance as tb  # noqa: E402

PHOTOS = ("coffee.png", "chelsea.png", "astronaut.png", "rocket.jpg", "motorcycle_left.png")
# Display-value casts: (name, slope, offset) of the ASC CDL.
CASTS = [
    ("none", [1, 1, 1], [0, 0, 0]),
    ("warm", [1.12, 1.0, 0.82], [0.02, 0.0, -0.01]),
    ("cool", [0.86, 0.98, 1.12], [-0.01, 0.0, 0.02]),
    ("green", [0.93, 1.08, 0.92], [0.0, 0.01, 0.0]),
    ("magenta", [1.08, 0.92, 1.06], [0.0, -0.01, 0.0]),
]
ROADS = ("awb/none", "awb/709", "balance/none", "balance/709", "desktop/balance", "desktop/awb")


def graded_plain(shot, cdl):
    """The shot (display values) through the carried grade, in NumPy."""
    return tj.asc_cdl(mq.to8(shot), cdl)


def grey_reference(w, h):
    """A neutral grey picture from deep shadow to near white."""
    yy, xx = np.mgrid[0:h, 0:w]
    t = 0.08 + 0.84 * (0.5 * xx / (w - 1) + 0.5 * yy / (h - 1))
    return np.repeat(t[..., None], 3, -1)


def awb(server, shot, transforms):
    req = {"clientId": "q", "jobId": "b", "flags": 2 | 4, "target": mq.wire(mq.to8(shot), server.grading(transforms))}
    server.c.send(vp.VX_PERFORM_AWB, req)
    while True:
        msg_id, body = server.c.recv_json()
        if msg_id != vp.SV_SEND_JOB_STATUS:
            break
    assert msg_id == vp.SV_AWB_PERFORMED, (msg_id, body)
    return mq.from_wire(body["imgCdl"]), body["cdl"]


def desktop_balance(shots, token, tmp):
    """The desktop's Balance (token ":balance") or Auto White Balance (":awb")
    of every shot through vxai-desktop-match: per shot the shot as the desktop
    shows it, the shot rendered with the fitted grade, and the grade."""
    import json
    import subprocess
    import cv2
    files = []
    for n, shot in enumerate(shots):
        files.append(os.path.join(tmp, "shot_%d.png" % n))
        cv2.imwrite(files[-1], np.round(np.clip(shot, 0, 1) * 65535).astype(np.uint16)[..., ::-1])
    out = os.path.join(tmp, token[1:])
    args = [a for f in files for a in (f, token)]
    done = subprocess.run([os.path.join(mq.sh.BIN, "vxai-desktop-match"), out, *args], capture_output=True,
                          text=True, timeout=1800)
    if done.returncode != 0:
        raise RuntimeError(done.stderr[-2000:])
    with open(os.path.join(out, "results.jsonl")) as f:
        results = [json.loads(line) for line in f if line.strip()]
    for r in results:
        read = lambda role: np.fromfile(os.path.join(out, "%d_%s.f32" % (r["pair"], role)), np.float32).reshape(
            r["height"], r["width"], 3).astype(np.float64)
        yield read("shot"), read("fitted"), r["cdl"]


def grade_text(cdl):
    f = lambda key: "/".join("%.3f" % v for v in cdl[key]["rgb"])
    return "gain %s lift %s gamma %s sat %.3f" % (f("gainValue"), f("liftValue"), f("gammaValue"), cdl["saturation"])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--size", default="960x540")
    ap.add_argument("--roads", default=",".join(ROADS))
    args = ap.parse_args()
    w, h = (int(v) for v in args.size.split("x"))
    roads = [r for r in args.roads.split(",") if r]
    pictures = []
    for name in PHOTOS:
        if not os.path.exists(os.path.join(mq.PHOTO_DIR, name)):
            print("python3-skimage's %s is missing" % name)
            continue
        photo = tj.photograph(name, w, h)
        mask = tb.neutral_surfaces(photo)
        if mask.mean() < tb.NEUTRAL_SHARE_FLOOR:
            print("%s has no neutral surfaces to judge a balance by (%.2f %% of it)" % (name, 100 * mask.mean()))
            mask = None
        for cast, slope, offset in CASTS:
            pictures.append(("%s %s" % (name.split(".")[0], cast), mq.cdl_display(photo, slope, offset, [1, 1, 1], 1.0),
                             mask))
    pictures.append(("sunset none", tb.sunset(w, h), None))
    grey = grey_reference(w, h)
    rows = []
    server = mq.Server() if any(not r.startswith("desktop") for r in roads) else None
    tmp = tempfile.mkdtemp(prefix="vxai_balance_quality_")
    try:
        for road in roads:
            desktop = None
            if road.startswith("desktop"):
                token = ":awb" if road.endswith("awb") else ":balance"
                desktop = desktop_balance([shot for _, shot, _ in pictures], token, tmp)
            for name, shot, mask in pictures:
                if desktop:
                    shown, fitted, cdl = next(desktop)
                else:
                    transforms = road.endswith("709")
                    if road.startswith("awb"):
                        fitted, cdl = awb(server, shot, transforms)
                    else:
                        fitted, cdl = server.match(shot, grey, transforms, flags=2 | 4)[1:3]
                    shown = server.displayed_shot(shot, transforms) if transforms else mq.to8(shot) / 255.0
                    if not transforms:
                        fitted = graded_plain(shot, cdl)
                mean = lambda img: mq.to_lab(img).reshape(-1, 3).mean(0)[None]
                row = {"road": road, "picture": name,
                       "before": tb.neutral_de(shown, mask) if mask is not None else float("nan"),
                       "after": tb.neutral_de(fitted, mask) if mask is not None else float("nan"),
                       "moved": float(tm.ciede2000(mean(shown), mean(fitted))[0]),
                       "black": mq.black_level(fitted)[0] - mq.black_level(shown)[0], "hits": mq.bounds_hit(cdl)}
                rows.append(row)
                print("%-16s %-20s neutral %5.2f -> %5.2f  moved %5.2f  black %+5.1f  %s%s" % (
                    road, name, row["before"], row["after"], row["moved"], row["black"], grade_text(cdl),
                    ("  ON A BOUND: " + ", ".join(row["hits"])) if row["hits"] else ""), flush=True)
    finally:
        if server:
            server.close()
        shutil.rmtree(tmp, ignore_errors=True)  # the desktop's projects and pictures: 1.5 GB a run
    print("\nroad              pictures  neutral before (mean/worst)  after (mean/worst)  within 2  "
          "cast-free moved (worst)  |black| worst  bounds hit")
    for road in roads:
        r = [x for x in rows if x["road"] == road]
        if not r:
            continue
        cast = [x for x in r if not x["picture"].endswith(" none") and not np.isnan(x["after"])]
        before, after = np.array([x["before"] for x in cast]), np.array([x["after"] for x in cast])
        moved = max(x["moved"] for x in r if x["picture"].endswith(" none"))
        print("%-16s %9d  %12.2f / %5.2f  %12.2f / %5.2f  %5d/%d  %23.2f  %12.1f  %10d" % (
            road, len(r), before.mean(), before.max(), after.mean(), after.max(), int((after <= 2).sum()), len(cast),
            moved, max(abs(x["black"]) for x in r), sum(bool(x["hits"]) for x in r)))
    # Per photograph: its casts' greys after the grade (worst, and how many of
    # them within 2), and how far the picture without a cast moved.
    photos = list(dict.fromkeys(x["picture"].split(" ")[0] for x in rows))
    print("\nphotograph        " + "".join("%-24s" % road for road in roads))
    print("                  " + "".join("%-24s" % "worst  within2  moved" for _ in roads))
    for photo in photos:
        cells = []
        for road in roads:
            r = [x for x in rows if x["road"] == road and x["picture"].split(" ")[0] == photo]
            cast = [x["after"] for x in r if not x["picture"].endswith(" none") and not np.isnan(x["after"])]
            moved = [x["moved"] for x in r if x["picture"].endswith(" none")]
            cells.append("%5s  %7s  %5s" % ("%.2f" % max(cast) if cast else "-",
                                            "%d/%d" % (sum(a <= 2 for a in cast), len(cast)) if cast else "-",
                                            "%.2f" % moved[0] if moved else "-"))
        print("%-18s" % photo + "".join("%-24s" % c for c in cells))


if __name__ == "__main__":
    main()
