#!/usr/bin/python3
"""Match quality: how close a match brings a shot to its reference, through the
real match server (vxaiserver -noUi, driven over 127.0.0.1 by the protocol
client) and through the desktop application's own match.

Pictures: natural-looking procedural scenes made here (sky, sun glow, hills,
water, foliage with multi-octave noise) and natural photographs of installed
Debian packages (python3-skimage: astronaut, coffee, chelsea, rocket,
motorcycle; python3-matplotlib: grace_hopper; cropped to 16:9), 960x540 for the
quality figures (the machine's memory is shared); the time is that of
1920x1080 match jobs.

Same-scene pairs: a picture (the reference) and the picture graded with a
known ASC CDL in display values (warm cast, cool cast, exposure x0.6, fade,
green cast with a power, contrast as a display power of 1.4 and of 0.7, an
over-exposure x1.5 that clips, a bleach look: contrast with the colour
mostly taken out): the perfect match gives the reference back.
Different-scene pairs: a picture matched to another picture's look (scenes
among scenes, photographs among photographs); the fitted grade is measured
against the style image it was fitted to, and the look distance (sliced
Wasserstein-1 of the CIELab colours) of each picture to the reference says how
close its colours come to the reference's, whatever the content.

Per pair, the mean CIEDE2000 (Rec.709 display, BT.1886 decoding) to the
reference of: the shot as it is, the server's style image (imgPM), the fitted
grade's picture (imgCdl), Reinhard's transfer (CIELab mean and deviation) and
per-channel histogram matching, computed here in the same run, and the share
of pixels the fitted grade newly clips (8-bit code 0 or 255 where the shot
had neither) and the share it clips beyond the share the reference itself
has clipped. Paths:
  server/none  the match job with no transforms named
  server/709   the match job with the Rec.709 input and output transforms
  desktop      the desktop application's own match through its real pipeline
               (vxai-desktop-match): the shot a shot of a project with the
               Rec.709 input and output transforms, the reference a reference
               document made from its picture, the desktop's style model and
               fit, and the shot rendered with the fitted grade by the
               desktop's colour pipeline; the shot, reference, style and fitted
               pictures compared are those the desktop gives
For the different-scene pairs of both server paths an independent simplex
search (here, in NumPy, with NumPy models of the Rec.709 transforms for
server/709, tests/pysupport/vxai_numpy_road.py) finds the best ASC CDL it can from the shot to the style image on
the road the grade is rendered on: how close any grade of the CDL's form
comes with no bound on its values (and which of them the look drives past
the carriers' range), beside how close the product's fit comes, and the
best grade it finds inside the carriers' range that keeps within the
clipping goal (at most 0.5 % of the pixels clipped beyond the reference's
own share), and the best inside both that also keeps the reference's black
level (the 1st-percentile luma within 8 codes of the reference's): the grade
the product's fit is held to. With --floor, each same-scene pair's best CDL
straight to the reference (with no bounds, and inside the range and the
clipping goal) and its best CDL to the style image, with that grade's
distance to the reference: what the fit could reach from the picture it is
fitted to; the desktop's road is modelled as the server's Rec.709 one.
Also printed: the grade
values that ended on a bound of their range, and the time of a 1080p match
job in each request form.

    VXAI_BIN_DIR=build/bin VXAI_BUILD_RESOURCE_DIR=build/share/vexmere VXAI_SOURCE_DIR=. \\
        python3 bench/match_quality_bench.py [--size 960x540] [--no-desktop] [--timing-runs 5] [--no-best-cdl] [--no-photos]
"""

import argparse
import io
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SRC = os.path.join(HERE, "..")
sys.path.insert(0, os.path.join(SRC, "src", "apps", "Server", "tests"))
sys.path.insert(0, os.path.join(SRC, "src", "libs", "Core", "tests", "matching"))
sys.path.insert(0, os.path.join(SRC, "tests", "pysupport"))
import numpy as np  # noqa: E402
from PIL import Image  # noqa: E402

import server_harness as sh  # noqa: E402
from server_harness import vp  # noqa: E402
import test_server_jobs as tj  # noqa: E402
import test_matching as tm  # noqa: E402
import vxai_numpy_road as road  # noqa: E402

# ---------------------------------------------------------------- pictures


def value_noise(rng, h, w, octaves=5, base=4):
    out = np.zeros((h, w))
    amp, total = 1.0, 0.0
    for o in range(octaves):
        n = base * 2 ** o
        grid = rng.random((n + 1, n + 1))
        ys, xs = np.linspace(0, n, h), np.linspace(0, n, w)
        y0, x0 = np.minimum(ys.astype(int), n - 1), np.minimum(xs.astype(int), n - 1)
        fy, fx = (ys - y0)[:, None], (xs - x0)[None, :]
        fy, fx = fy * fy * (3 - 2 * fy), fx * fx * (3 - 2 * fx)
        g00, g01 = grid[y0][:, x0], grid[y0][:, x0 + 1]
        g10, g11 = grid[y0 + 1][:, x0], grid[y0 + 1][:, x0 + 1]
        out += amp * ((g00 * (1 - fx) + g01 * fx) * (1 - fy) + (g10 * (1 - fx) + g11 * fx) * fy)
        total += amp
        amp *= 0.5
    return out / total


def scene(seed, w, h, palette):
    """A landscape in display values 0..1: sky, sun, hills, water, foliage."""
    rng = np.random.default_rng(seed)
    yy, xx = np.mgrid[0:h, 0:w] / np.array([h, w])[:, None, None]
    sky_top, sky_low, hill, hill2, water, sun = (np.array(c) for c in palette)
    t = np.clip(yy / 0.55, 0, 1)[..., None]
    img = sky_top * (1 - t) + sky_low * t
    sx, sy = 0.25 + 0.5 * rng.random(), 0.15 + 0.15 * rng.random()
    glow = np.exp(-(((xx - sx) * 1.8) ** 2 + (yy - sy) ** 2) / 0.01)[..., None]
    img = img + glow * (sun - img) * 0.8
    clouds = value_noise(rng, h, w, 5, 3)[..., None]
    img = img + (np.clip(clouds - 0.55, 0, 1) * 1.6) * (np.array([0.92, 0.92, 0.94]) - img) * (yy < 0.55)[..., None]
    ridge = 0.45 + 0.12 * (value_noise(rng, 1, w, 4, 3)[0] - 0.5) * 2
    ridge2 = 0.58 + 0.10 * (value_noise(rng, 1, w, 4, 5)[0] - 0.5) * 2
    tex = value_noise(rng, h, w, 6, 8)[..., None]
    far = (yy > ridge[None, :])[..., None]
    img = np.where(far, hill * (0.75 + 0.5 * tex), img)
    near = (yy > ridge2[None, :])[..., None]
    shade = (0.55 + 0.8 * tex) * (1.0 - 0.5 * (yy - 0.6)[..., None])
    img = np.where(near, hill2 * shade, img)
    lake = ((yy > 0.78) & (np.abs(xx - 0.5 - 0.1 * np.sin(yy * 9)) < 0.35))[..., None]
    ripple = 0.85 + 0.25 * value_noise(rng, h, w, 4, 16)[..., None]
    img = np.where(lake, water * ripple + 0.15 * sky_low, img)
    for _ in range(40):  # foliage and rocks
        cx, cy, r = rng.random(), 0.62 + 0.35 * rng.random(), 0.01 + 0.03 * rng.random()
        d = ((xx - cx) * w / h) ** 2 + (yy - cy) ** 2
        col = hill2 * (0.5 + rng.random()) if rng.random() < 0.7 else np.array([0.45, 0.42, 0.4]) * (0.6 + rng.random())
        m = (d < r * r)[..., None]
        img = np.where(m, col * (0.8 + 0.4 * tex), img)
    return np.clip(img, 0.02, 0.97)


PALETTES = [
    ([0.25, 0.45, 0.80], [0.75, 0.82, 0.90], [0.35, 0.45, 0.35], [0.22, 0.40, 0.15], [0.15, 0.30, 0.40], [1.0, 0.95, 0.80]),
    ([0.55, 0.35, 0.45], [0.95, 0.65, 0.40], [0.40, 0.30, 0.30], [0.35, 0.28, 0.12], [0.30, 0.22, 0.25], [1.0, 0.80, 0.50]),
    ([0.40, 0.55, 0.65], [0.80, 0.85, 0.85], [0.45, 0.50, 0.45], [0.30, 0.35, 0.25], [0.20, 0.32, 0.35], [0.95, 0.95, 0.90]),
]

# Natural photographs of installed Debian packages, cropped to 16:9 about
# their centre and resized to the benchmark's size: python3-skimage's data
# folder (a portrait, a still life of a cup, a cat, a rocket on its pad at
# dusk among its towers and lights, a motorcycle in a storeroom) and
# python3-matplotlib's sample data (a portrait before a flag).
PHOTO_DIR = "/usr/lib/python3/dist-packages/skimage/data"
PHOTOS = ("astronaut.png", "coffee.png", "chelsea.png", "rocket.jpg", "motorcycle_left.png",
          "/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg")


def photo_name(path):
    return os.path.basename(path).split(".")[0].split("_")[0]


# Display-value grades: (name, slope, offset, power, saturation) of the ASC CDL.
GRADES = [
    ("warm cast", [1.12, 1.0, 0.85], [0.02, 0.0, -0.01], [1, 1, 1], 1.0),
    ("cool cast", [0.88, 0.98, 1.12], [-0.01, 0.0, 0.02], [1, 1, 1], 1.0),
    ("exposure x0.6", [0.6, 0.6, 0.6], [0, 0, 0], [1, 1, 1], 1.0),
    ("fade", [0.75, 0.75, 0.75], [0.12, 0.12, 0.12], [1, 1, 1], 0.85),
    ("green+power", [0.95, 1.08, 0.95], [0.0, 0.02, 0.0], [1.15, 0.95, 1.1], 1.0),
    ("contrast power 1.4", [1, 1, 1], [0, 0, 0], [1.4, 1.4, 1.4], 1.0),
    ("contrast power 0.7", [1, 1, 1], [0, 0, 0], [0.7, 0.7, 0.7], 1.0),
    ("over-exposure x1.5", [1.5, 1.5, 1.5], [0, 0, 0], [1, 1, 1], 1.0),
    ("bleach", [1.08, 1.08, 1.08], [-0.02, -0.02, -0.02], [1.2, 1.2, 1.2], 0.6),
]


def cdl_display(img, slope, offset, power, sat):
    v = np.clip(img * np.array(slope) + np.array(offset), 0, 1) ** np.array(power)
    luma = (v @ np.array([0.2126, 0.7152, 0.0722]))[..., None]
    return np.clip(luma + (v - luma) * sat, 0, 1)


# ---------------------------------------------------------------- measures


def to_lab(img):
    lin = np.clip(img, 0, 1) ** 2.4
    return tm.xyz_to_lab(lin @ tm.M709.T)


def mean_de(a, b, step=3):
    return tm.displayed_de(a[::step, ::step], b[::step, ::step])


# Fixed directions in CIELab for the look distance below.
_LOOK_DIRECTIONS = np.random.default_rng(0).normal(size=(64, 3))
_LOOK_DIRECTIONS /= np.linalg.norm(_LOOK_DIRECTIONS, axis=1, keepdims=True)


def look_distance(a, b, step=2):
    """How far apart two pictures' colour distributions are, whatever their
    content: the sliced Wasserstein-1 distance of their CIELab colours (the
    mean, over 64 fixed directions, of the distance between the two pictures'
    512 quantiles along that direction).  For a shot matched to another
    scene's look, a pixel-wise difference mostly measures the content."""
    la, lb = to_lab(a[::step, ::step].reshape(-1, 3)), to_lab(b[::step, ::step].reshape(-1, 3))
    q = np.linspace(0, 1, 512)
    return float(np.mean([np.mean(np.abs(np.quantile(la @ d, q) - np.quantile(lb @ d, q)))
                          for d in _LOOK_DIRECTIONS]))


def lab_to_display(lab):
    white = np.array([0.95047, 1.0, 1.08883])
    fy = (lab[..., 0] + 16) / 116
    f = np.stack([fy + lab[..., 1] / 500, fy, fy - lab[..., 2] / 200], -1)
    t = np.where(f > 6 / 29, f ** 3, 3 * (6 / 29) ** 2 * (f - 4 / 29)) * white
    lin = t @ np.linalg.inv(tm.M709).T
    return np.clip(lin, 0, 1) ** (1 / 2.4)


def reinhard(shot, ref):
    a, b = to_lab(shot.reshape(-1, 3)), to_lab(ref.reshape(-1, 3))
    out = (a - a.mean(0)) / (a.std(0) + 1e-9) * b.std(0) + b.mean(0)
    return lab_to_display(out).reshape(shot.shape)


def histogram_match(shot, ref):
    out = np.empty_like(shot)
    for c in range(3):
        s, r = shot[..., c].ravel(), np.sort(ref[..., c].ravel())
        order = np.argsort(s, kind="stable")
        q = np.empty(s.size)
        q[order] = np.linspace(0, 1, s.size)
        out[..., c] = np.interp(q, np.linspace(0, 1, r.size), r).reshape(shot.shape[:2])
    return out


def cdl_from_reply(cdl):
    """Slope, offset, power and saturation of the server's CDL (lift, gamma, gain)."""
    lift, gamma, gain = (np.array(cdl[k]["rgb"], float) for k in ("liftValue", "gammaValue", "gainValue"))
    return np.concatenate([(1 - lift) * gain, lift * gain, 1 / gamma, [cdl["saturation"]]])


def best_cdl(shot, style, transforms, product, reference, iterations=600, step=4, keep_black=False, judge=None,
             inside=True, codes=False):
    """How close any ASC CDL comes to `style` from `shot`, found here
    independently of the product's fit, on the road the grade is rendered on:
    on the display values themselves, or on LogC3 between the Rec.709 input
    and output transforms (NumPy models of them from the published formulas,
    the input's gamut compression included: without it the model's road was
    0.3 mean CIEDE2000 off the server's on the same-scene photographs, 1.1 on
    coffee's saturated reds; with it 0.01-0.05).  Searched in the
    lift/gamma/gain form by a simplex search on every `step`-th pixel, from
    no grade, from the per-channel mean and deviation transfer (in the
    grade's space) and from the product's own CDL, each search restarted once
    from its end: the best grade with no bound on its values (gamma above
    0.05, gain above 0.01, saturation at least 0), which says whether the look
    asks for values past the carriers' range; and the best grade inside that
    range (RANGES, saturation 0.02..1.98, the product's) within the clipping
    goal (at most CLIP_LIMIT % of the pixels clipped beyond the share
    `reference` has clipped, every per cent beyond it costing CLIP_COST),
    searched from the same starts and from the first search's end held
    inside the range.  Returns the mean CIEDE2000 of both to `style` and the
    values of the first that lie beyond the range (bounds_hit's form); with
    `keep_black`, also the mean CIEDE2000 to `style` of the best grade inside
    the range and the clipping goal whose picture keeps the reference's black
    level (1st-percentile luma within BLACK_TOLERANCE codes of it), searched
    from every start and end before it, and that picture's black level;
    with `judge`, last the mean CIEDE2000 to `judge` of the first's picture.
    Not `inside`: the first alone (the second None). With `codes`, the
    pictures measured are rounded to 8-bit codes first, as the server sends
    its fitted picture (unrounded, a grade's picture lay up to 0.2 mean
    CIEDE2000 nearer a picture of codes than the same picture in codes)."""
    rows = lambda f: lambda v: f(v.reshape(-1, 3)).reshape(v.shape)
    into = rows(road.rec709_to_working) if transforms else (lambda v: v)
    out_of = rows(road.working_to_rec709) if transforms else (lambda v: v)
    sub, target = into(shot[::step, ::step]), style[::step, ::step]

    def graded(img, x):
        return np.clip(out_of(tm.lgg_apply(img, x[0:3], np.maximum(x[3:6], 0.05), np.maximum(x[6:9], 0.01),
                                           max(x[9], 0.0))), 0, 1)

    def search(cost, starts, lower=None, upper=None):
        best = None
        for start in starts:
            x = start if lower is None else np.clip(start, lower, upper)
            for scale in (1.0, 0.3):
                x, v = tm.nelder_mead(cost, x, np.array([0.03] * 3 + [0.1] * 6 + [0.1]) * scale, iterations,
                                      lower, upper)
            if best is None or v < best[1]:
                best = (x, v)
        return best[0]

    def full(x):
        shown = graded(into(shot), x)
        return np.round(shown * 255) / 255 if codes else shown

    a, b = into(shot).reshape(-1, 3), into(style).reshape(-1, 3)
    slope = b.std(0) / (a.std(0) + 1e-9)
    offset = b.mean(0) - slope * a.mean(0)
    gain = np.maximum(slope + offset, 0.01)
    line = np.concatenate([offset / gain, [1, 1, 1], gain, [1.0]])
    own = np.concatenate([np.array(product[k]["rgb"], float) for k in ("liftValue", "gammaValue", "gainValue")]
                         + [[product["saturation"]]])
    starts = (np.array([0, 0, 0, 1, 1, 1, 1, 1, 1, 1.0]), line, own)
    pure = search(lambda y: mean_de(graded(sub, y), target, step=1), starts)
    beyond = bounds_hit({"liftValue": {"rgb": pure[0:3]}, "gammaValue": {"rgb": pure[3:6]},
                         "gainValue": {"rgb": pure[6:9]}, "saturation": pure[9]})
    if not inside:
        return (mean_de(full(pure), style), None, beyond) + (
            (mean_de(full(pure), judge),) if judge is not None else ())
    lower = np.array([RANGES["liftValue"][0]] * 3 + [RANGES["gammaValue"][0]] * 3 + [0.01] * 3 + [0.02])
    upper = np.array([RANGES["liftValue"][1]] * 3 + [RANGES["gammaValue"][1]] * 3 + [RANGES["gainValue"][1]] * 3
                     + [1.98])
    limit = np.mean(clipped(reference)) * 100.0 + CLIP_LIMIT
    clip_cost = lambda shown: CLIP_COST * max(0.0, np.mean(clipped(shown)) * 100.0 - limit)
    within_cost = lambda y: mean_de(graded(sub, y), target, step=1) + clip_cost(graded(sub, y))
    within = search(within_cost, starts + (pure,), lower, upper)
    result = [mean_de(full(pure), style), None, beyond]
    if keep_black:
        # The same, with the graded picture's black level also held to the
        # reference's: every code value its 1st-percentile luma lies beyond
        # BLACK_TOLERANCE from the reference's costs BLACK_COST.
        level = black_level(reference)[0]
        black_cost = lambda shown: BLACK_COST * max(0.0, abs(smooth_black_level(shown) - level) - BLACK_TOLERANCE)

        def kept_cost(y):
            shown = graded(sub, y)
            return mean_de(shown, target, step=1) + clip_cost(shown) + black_cost(shown)
        kept = search(kept_cost, starts + (pure, within), lower, upper)
        shown = full(kept)
        result += [mean_de(shown, style), black_level(shown)[0]]
        # Its search starts from more grades: where it ends closer inside the
        # clipping goal alone, that grade is the better one of the goal too.
        if within_cost(kept) < within_cost(within):
            within = kept
    result[1] = mean_de(full(within), style)
    if judge is not None:
        result.append(mean_de(full(pure), judge))
    return tuple(result)


# The black-level goal of a match: the fitted picture's 1st-percentile luma
# (black_level) within this many 8-bit codes of the reference's; and the cost
# of each code beyond it in the search for the best grade that keeps to it.
BLACK_TOLERANCE = 8.0
BLACK_COST = 1.0


def smooth_black_level(img):
    """black_level's 1st-percentile luma of the unrounded codes: the same to a
    fraction of a code, without the steps a search cannot read."""
    return p1_luma(np.clip(img, 0, 1) * 255)


def p1_luma(codes):
    """The 1st-percentile Rec.709 luma of RGB values in 8-bit code units."""
    return float(np.percentile(codes.reshape(-1, 3) @ np.array([0.2126, 0.7152, 0.0722]), 1))


# The clipping goal of a different-scene match: per cent of the pixels
# clipped beyond the share the reference has; and the cost of each per cent
# beyond it in the search for the best grade that keeps to it (at 1 per per
# cent, that search ended on grades a quarter of a per cent past the goal).
CLIP_LIMIT = 0.5
CLIP_COST = 10.0


def clipped(img):
    """Pixels shown black (every channel at code 0) or white (every one at 255)."""
    q = np.round(np.clip(img, 0, 1) * 255)
    return np.all(q <= 0, axis=-1) | np.all(q >= 255, axis=-1)


def added_clipping(before, after):
    return float(np.mean(clipped(after) & ~clipped(before)) * 100.0)


def clipping_beyond(reference, after):
    """The share of pixels clipped in `after` beyond the share the reference
    itself has clipped, in per cent."""
    return max(0.0, float(np.mean(clipped(after)) - np.mean(clipped(reference))) * 100.0)


# ---------------------------------------------------------------- server


def to8(img):
    return np.round(np.clip(img, 0, 1) * 255).astype(np.uint8)


def png_b64(img):
    buf = io.BytesIO()
    Image.fromarray(to8(img)).save(buf, format="PNG")
    return vp.encode_bytes(buf.getvalue())


def wire(img8, grading):
    h, w = img8.shape[:2]
    return {"data": vp.encode_bytes(img8.tobytes()), "width": w, "height": h, "grading": grading}


def from_wire(img):
    return tj.image_array(img).astype(np.float64) / 255.0


class Server:
    def __init__(self):
        self.samples = tj.record_samples()
        self.proc = sh.ServerProcess(ui=False).start(wait_for="[Server] - Listening on port")
        self.c = self.proc.client()
        st = self.c.server_state
        self.idt = next(u for u, n in st["idts"].items() if n == "REC709 IDT")
        self.odt = next(u for u, n in st["odts"].items() if n == "REC709")

    def grading(self, transforms):
        return {"cdl": None, "cmparam": None, "idt": self.idt if transforms else None,
                "odt": self.odt if transforms else None}

    # The server takes references at full HD (it resamples others): a smaller
    # picture is sent with each pixel repeated, and its graded form averaged back.
    @staticmethod
    def factor(img):
        f = 1920 // img.shape[1]
        assert img.shape[1] * f == 1920 and img.shape[0] * f == 1080, "sizes that divide 1920x1080"
        return f

    def reference(self, ref, transforms):
        f = self.factor(ref)
        full = np.repeat(np.repeat(ref, f, 0), f, 1)
        style = dict(self.samples["X01Ref"], fullHDImageData=png_b64(full),
                     idt=self.idt if transforms else None, odt=self.odt if transforms else None)
        return {"cmblend": 1.0, "cmparams": self.samples["CMParams"], "style": style}

    def displayed_reference(self, ref, transforms):
        self.c.send(vp.VX_STYLE_CHANGE_REQ, {"clientId": "q", "jobId": "s", "refparam": self.reference(ref, transforms)})
        msg_id, img = self.c.recv_json()
        assert msg_id == vp.SV_STYLE_CHANGED, msg_id
        f, full = self.factor(ref), from_wire(img)
        return full.reshape(ref.shape[0], f, ref.shape[1], f, 3).mean(axis=(1, 3))

    def displayed_shot(self, shot, transforms):
        self.c.send(vp.VX_TARGET_CHANGE_REQ, {"clientId": "q", "jobId": "g",
                                              "image": wire(to8(shot), self.grading(transforms))})
        msg_id, img = self.c.recv_json()
        assert msg_id == vp.SV_TARGET_CHANGED, msg_id
        return from_wire(img)

    def match(self, shot, ref, transforms, flags=1 | 2 | 4):
        req = {"clientId": "q", "jobId": "m", "flags": flags, "matchModel": None,
               "reference": self.reference(ref, transforms), "target": wire(to8(shot), self.grading(transforms))}
        t0 = time.perf_counter()
        self.c.send(vp.VX_PERFORM_MATCH, req)
        while True:
            msg_id, body = self.c.recv_json()
            if msg_id != vp.SV_SEND_JOB_STATUS:
                break
        took = time.perf_counter() - t0
        assert msg_id == vp.SV_MATCH_PERFORMED, (msg_id, body)
        image = lambda key: from_wire(body[key]) if body.get(key) else None
        return image("imgPM"), image("imgCdl"), body.get("cdl"), took

    def close(self):
        self.c.close()
        self.proc.stop()
        log = self.proc.output()
        self.proc.close()
        return log


# ---------------------------------------------------------------- desktop match


def desktop_match(pairs, tmp):
    """The desktop application's own match of every pair, through its real
    pipeline (vxai-desktop-match): per pair, in order, the shot and the
    reference as the desktop shows them, its style model's picture, the shot
    rendered with the fitted grade, the grade and the match's time."""
    import cv2
    to16 = lambda img: np.round(np.clip(img, 0, 1) * 65535).astype(np.uint16)
    files = []
    for n, (_, _, shot, ref) in enumerate(pairs):
        for role, img in (("shot", shot), ("reference", ref)):
            files.append(os.path.join(tmp, "desktop_%d_%s.png" % (n, role)))
            cv2.imwrite(files[-1], to16(img)[..., ::-1])
    out = os.path.join(tmp, "desktop")
    tool = os.path.join(sh.BIN, "vxai-desktop-match")
    done = subprocess.run([tool, out, *files], capture_output=True, text=True, timeout=1800)
    if done.returncode != 0:
        raise RuntimeError(done.stderr[-2000:])
    with open(os.path.join(out, "results.jsonl")) as f:
        results = [json.loads(line) for line in f if line.strip()]
    if len(results) != len(pairs):
        raise RuntimeError("the desktop matched %d of %d pairs" % (len(results), len(pairs)))
    for r in results:
        read = lambda role: np.fromfile(os.path.join(out, "%d_%s.f32" % (r["pair"], role)), np.float32).reshape(
            r["height"], r["width"], 3).astype(np.float64)
        yield read("shot"), read("reference"), read("style"), read("fitted"), r["cdl"], r["seconds"]


# ---------------------------------------------------------------- run

# The range every carrier of a grade takes unchanged (the plug-ins' bridge):
# a value outside it, or saturation at 0 or 2, is a grade a colourist cannot
# read or trim.
RANGES = {"liftValue": (-1.0, 1.0), "gammaValue": (0.1, 2.0), "gainValue": (0.0, 2.0)}


def bounds_hit(cdl):
    """The values of a CDL outside the carriers' range or on its bounds."""
    hits = []
    for key, (lo, hi) in RANGES.items():
        for ch, v in zip("RGB", cdl[key]["rgb"]):
            if v <= lo + 1e-4 or v >= hi - 1e-4:
                hits.append("%s %s %.3f" % (key[:-5], ch, v))
    if cdl["saturation"] <= 1e-4 or cdl["saturation"] >= 2.0 - 1e-4:
        hits.append("saturation %.3f" % cdl["saturation"])
    return hits


def black_level(img):
    """The 1st-percentile Rec.709 luma in 8-bit codes, and the share (per cent)
    of pixels shown pure black (every channel at code 0)."""
    code = np.round(np.clip(img, 0, 1) * 255)
    return p1_luma(code), float(np.mean(np.all(code <= 0, axis=-1)) * 100.0)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--size", default="960x540")
    ap.add_argument("--no-desktop", action="store_true")
    ap.add_argument("--timing-runs", type=int, default=5)
    ap.add_argument("--no-best-cdl", action="store_true",
                    help="skip the independent search for the best CDL of each different-scene pair")
    ap.add_argument("--no-photos", action="store_true", help="only the procedural scenes")
    ap.add_argument("--best-cdl-step", type=int, default=4,
                    help="the independent search uses every n-th pixel in each direction")
    ap.add_argument("--floor", action="store_true",
                    help="for the same-scene pairs, also the independent search's best CDL straight to the "
                         "reference on the same road (with no bounds, and inside the range and the clipping goal) "
                         "and its best CDL to the style image: what any grade of the CDL's form reaches there, "
                         "apart from the style model and the product's fit (slow)")
    ap.add_argument("--pairs", choices=("all", "same", "diff"), default="all",
                    help="run only the same-scene or only the different-scene pairs")
    ap.add_argument("--paths", default="server/none,server/709,desktop",
                    help="comma-separated paths to run (server/none, server/709, desktop)")
    ap.add_argument("--only", default="",
                    help="run only the pairs whose name matches this regular expression")
    args = ap.parse_args()
    w, h = (int(v) for v in args.size.split("x"))
    pictures = [("scene %d" % (i + 1), scene(11 + i, w, h, p)) for i, p in enumerate(PALETTES)]
    photos = [(photo_name(n), tj.photograph(n, w, h)) for n in PHOTOS
              if not args.no_photos and os.path.exists(os.path.join(PHOTO_DIR, n))]
    if not args.no_photos and len(photos) < len(PHOTOS):
        print("photographs missing: %d of %d found" % (len(photos), len(PHOTOS)))
    pairs = []
    for name, ref in pictures + photos:
        for grade, slope, offset, power, sat in GRADES:
            pairs.append(("same", "%s %s" % (name, grade), cdl_display(ref, slope, offset, power, sat), ref))
    for group in (pictures, photos):
        for i in range(len(group)):
            (a, shot), (b, ref) = group[i], group[(i + 1) % len(group)]
            if a != b:
                pairs.append(("diff", "%s to look of %s" % (a, b), shot, ref))

    pairs = [p for p in pairs if args.pairs in ("all", p[0]) and re.search(args.only, p[1])]
    paths = [p for p in args.paths.split(",") if p and not (args.no_desktop and p == "desktop")]
    server = Server()
    rows, times, desktop_times, hits = [], {}, [], {}
    tmp = tempfile.mkdtemp(prefix="vxai_match_quality_")
    try:
        for path in paths:
            transforms = path != "server/none"
            desktop = desktop_match(pairs, tmp) if path == "desktop" else None
            for kind, name, shot, ref in pairs:
                if desktop:
                    shot_disp, ref_disp, style, fitted, cdl, took = next(desktop)
                    desktop_times.append(took)
                else:
                    ref_disp = server.displayed_reference(ref, transforms) if transforms else to8(ref) / 255.0
                    shot_disp = server.displayed_shot(shot, transforms) if transforms else to8(shot) / 255.0
                    style, fitted, cdl, took = server.match(shot, ref, transforms)[:4]
                for b in bounds_hit(cdl):
                    hits[b] = hits.get(b, 0) + 1
                    print("%-11s %-28s on a bound: %s" % (path, name, b))
                goal = ref_disp if kind == "same" else style
                rows.append({
                    "path": path, "kind": kind, "pair": name,
                    "shot": mean_de(shot_disp, ref_disp), "style": mean_de(style, ref_disp),
                    "fitted": mean_de(fitted, ref_disp), "fitted_to_style": mean_de(fitted, style),
                    "reinhard": mean_de(reinhard(shot_disp, ref_disp), ref_disp),
                    "histogram": mean_de(histogram_match(shot_disp, ref_disp), ref_disp),
                    "clip": added_clipping(shot_disp, fitted), "goal": goal is style,
                    "clip_ref": clipping_beyond(ref_disp, fitted),
                    "black": black_level(fitted), "black_ref": black_level(ref_disp),
                    "readable": not bounds_hit(cdl),
                })
                if kind == "same" and args.floor:
                    # The desktop's road is the server's Rec.709 one.
                    codes = path != "desktop"
                    rows[-1]["floor"], rows[-1]["floor_goal"] = best_cdl(
                        shot_disp, ref_disp, transforms, cdl, ref_disp, step=args.best_cdl_step, codes=codes)[:2]
                    # What the fit could reach from its style image: the best
                    # CDL to the style image, judged against the reference.
                    to_style = best_cdl(shot_disp, style, transforms, cdl, ref_disp, step=args.best_cdl_step,
                                        judge=ref_disp, inside=False, codes=codes)
                    rows[-1]["floor_style"], rows[-1]["floor_via_style"] = to_style[0], to_style[-1]
                    print("%-11s %-28s the best CDL straight to the reference lies at %.2f (%.2f inside the range "
                          "and the clipping goal); the best to the style image at %.2f from it (fitted %.2f) and "
                          "%.2f from the reference" % (
                              path, name, rows[-1]["floor"], rows[-1]["floor_goal"], rows[-1]["floor_style"],
                              rows[-1]["fitted_to_style"], rows[-1]["floor_via_style"]))
                if kind == "diff":
                    # The grade's road is modelled here for the server's two.
                    if path != "desktop" and not args.no_best_cdl:
                        pure, within, beyond, kept, kept_black = best_cdl(
                            shot_disp, style, transforms, cdl, ref_disp, step=args.best_cdl_step, keep_black=True,
                            codes=True)
                        rows[-1]["best_cdl_to_style"] = pure
                        rows[-1]["best_within_to_style"] = within
                        rows[-1]["best_kept_to_style"] = kept
                        print("%-11s %-28s the best CDL with no bounds lies at %.2f, at %.2f inside the range and "
                              "the clipping goal, at %.2f keeping also the reference's black level (p1 luma %.1f); "
                              "beyond the range: %s" % (path, name, pure, within, kept, kept_black,
                                                        ", ".join(beyond) or "none"))
                    rows[-1].update({"look_" + k: look_distance(v, ref_disp) for k, v in (
                        ("shot", shot_disp), ("style", style), ("fitted", fitted),
                        ("reinhard", reinhard(shot_disp, ref_disp)),
                        ("histogram", histogram_match(shot_disp, ref_disp)))})
                print("%-11s %-28s shot %5.2f style %5.2f fitted %5.2f (to style %5.2f) reinhard %5.2f "
                      "histogram %5.2f clip+ %.2f%% beyond ref %.2f%% black p1 %.1f/%.1f pure %.2f%%/%.2f%% %s"
                      % (path, name, rows[-1]["shot"], rows[-1]["style"], rows[-1]["fitted"],
                         rows[-1]["fitted_to_style"], rows[-1]["reinhard"], rows[-1]["histogram"], rows[-1]["clip"],
                         rows[-1]["clip_ref"], rows[-1]["black"][0], rows[-1]["black_ref"][0], rows[-1]["black"][1],
                         rows[-1]["black_ref"][1], "readable" if rows[-1]["readable"] else "on a bound"),
                      flush=True)
        # The time of a full-HD match job in every request form (the CDL;
        # with the graded picture; with the style image too), with and
        # without transforms.
        big = scene(11, 1920, 1080, PALETTES[0])
        shot = cdl_display(big, *GRADES[0][1:])
        for flags in (1, 1 | 2, 1 | 2 | 4):
            for transforms in (False, True):
                key = "flags %d, %s" % (flags, "Rec.709 transforms" if transforms else "no transforms")
                times[key] = [server.match(shot, big, transforms, flags)[3] for _ in range(args.timing_runs)]
        del big, shot
    finally:
        log = server.close()
        shutil.rmtree(tmp, ignore_errors=True)  # the desktop's projects and pictures: 1.5 GB a run

    print("\nMean CIEDE2000 to the reference (same-scene pairs), per path:")
    print("| path | pictures | shot | style (imgPM) | fitted (imgCdl) | Reinhard | histogram | worst fitted - shot "
          "| most clipping added % | most clipping beyond the reference's % | best CDL to the reference (--floor) |")
    print("|---|---|---|---|---|---|---|---|---|---|---|")
    for path in sorted({r["path"] for r in rows}):
        for label, pick in (("all", lambda r: True),
                            ("contrast power 1.4", lambda r: r["pair"].endswith("contrast power 1.4")),
                            ("contrast power 0.7", lambda r: r["pair"].endswith("contrast power 0.7")),
                            ("bleach", lambda r: r["pair"].endswith("bleach")),
                            ("over-exposure", lambda r: r["pair"].endswith("over-exposure x1.5"))):
            same = [r for r in rows if r["path"] == path and r["kind"] == "same" and pick(r)]
            if not same:
                continue
            m = lambda k: np.mean([r[k] for r in same])
            worst = max(r["fitted"] - r["shot"] for r in same)
            floor = [r["floor"] for r in same if "floor" in r]
            print("| %s | %s | %.2f | %.2f | %.2f | %.2f | %.2f | %+.2f | %.2f | %.2f | %s |" % (
                path, label, m("shot"), m("style"), m("fitted"), m("reinhard"), m("histogram"), worst,
                max(r["clip"] for r in same), max(r["clip_ref"] for r in same),
                "%.2f" % np.mean(floor) if len(floor) == len(same) else "-"))
    floored = [r for r in rows if "floor" in r]
    if floored:
        print("\nSame-scene pairs against the best CDL (--floor): straight to the reference, and to the style "
              "image (what the fit is fitted to) with its picture's distance to the reference:")
        print("| path | pair | fitted | best to the reference | fitted - best | best inside the range and the "
              "clipping goal | fitted - best inside | fitted to style | best to style | its picture to the reference |")
        print("|---|---|---|---|---|---|---|---|---|---|")
        for r in floored:
            print("| %s | %s | %.2f | %.2f | %+.2f | %.2f | %+.2f | %.2f | %.2f | %.2f |" % (
                r["path"], r["pair"], r["fitted"], r["floor"], r["fitted"] - r["floor"], r["floor_goal"],
                r["fitted"] - r["floor_goal"], r["fitted_to_style"], r["floor_style"], r["floor_via_style"]))
    print("\nDifferent-scene pairs: fitted grade to its style image, the best CDL an independent search finds "
          "on the same road (server paths), added clipping:")
    print("| path | pair | fitted to style | best CDL found to style (no bounds) | fitted - best | best inside the "
          "range and the clipping goal | fitted - best inside | best inside keeping the reference's black level "
          "| fitted - best keeping it | style to reference | added clipping % | clipping beyond the reference's % "
          "| p1 luma fitted / reference | pure black fitted / reference % | readable |")
    print("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|")
    for r in rows:
        if r["kind"] == "diff":
            cell = lambda k, fmt: fmt % r[k] if k in r else "-"
            gap = lambda k: "%+.2f" % (r["fitted_to_style"] - r[k]) if k in r else "-"
            print("| %s | %s | %.2f | %s | %s | %s | %s | %s | %s | %.2f | %.2f | %.2f | %.1f / %.1f | %.2f / %.2f "
                  "| %s |" % (
                r["path"], r["pair"], r["fitted_to_style"], cell("best_cdl_to_style", "%.2f"),
                gap("best_cdl_to_style"), cell("best_within_to_style", "%.2f"), gap("best_within_to_style"),
                cell("best_kept_to_style", "%.2f"), gap("best_kept_to_style"), r["style"], r["clip"], r["clip_ref"], r["black"][0], r["black_ref"][0], r["black"][1],
                r["black_ref"][1], "yes" if r["readable"] else "no"))
    for path in sorted({r["path"] for r in rows}):
        for key, label in (("best_cdl_to_style", "best CDL found with no bounds"),
                           ("best_within_to_style", "best CDL inside the range and the clipping goal"),
                           ("best_kept_to_style", "best CDL inside the range and the clipping goal keeping the "
                                                  "reference's black level")):
            gaps = [r["fitted_to_style"] - r[key] for r in rows if r["path"] == path and key in r]
            if gaps:
                print("%s: fitted - %s, mean %+.3f, worst %+.3f" % (path, label, np.mean(gaps), max(gaps)))
    print("\nDifferent-scene pairs: look distance to the reference (sliced Wasserstein-1 of the CIELab colours):")
    print("| path | pair | shot | style (imgPM) | fitted (imgCdl) | Reinhard | histogram |")
    print("|---|---|---|---|---|---|---|")
    for r in rows:
        if r["kind"] == "diff":
            print("| %s | %s | %.2f | %.2f | %.2f | %.2f | %.2f |" % (
                r["path"], r["pair"], r["look_shot"], r["look_style"], r["look_fitted"], r["look_reinhard"],
                r["look_histogram"]))
    print("\nReadability and black level per path (grade inside the carriers' range; matched picture's "
          "1st-percentile luma and pure-black share against the reference's):")
    print("| path | kind | readable grades | worst p1 luma off (codes) | worst pure black beyond the reference (%) |")
    print("|---|---|---|---|---|")
    for path in sorted({r["path"] for r in rows}):
        for kind in ("same", "diff"):
            sel = [r for r in rows if r["path"] == path and r["kind"] == kind]
            if not sel:
                continue
            off = max(sel, key=lambda r: abs(r["black"][0] - r["black_ref"][0]))
            beyond = max(sel, key=lambda r: r["black"][1] - r["black_ref"][1])
            print("| %s | %s | %d of %d | %+.1f (%s) | %+.2f (%s) |" % (
                path, kind, sum(r["readable"] for r in sel), len(sel), off["black"][0] - off["black_ref"][0],
                off["pair"], beyond["black"][1] - beyond["black_ref"][1], beyond["pair"]))
    fits = log.count("CDL fit: grade values on a bound")
    print("\nGrade values on a bound of their range: %s; server fits logging a bound: %d" %
          (", ".join("%s x%d" % kv for kv in sorted(hits.items())) or "none", fits))
    for key, t in times.items():
        if not t:  # --timing-runs 0
            continue
        print("Match job (1920x1080, %s), seconds: min %.3f median %.3f max %.3f" % (
            key, min(t), float(np.median(t)), max(t)))
    if desktop_times:
        print("Desktop match (one shot, request to result, the shot read at the match's 960x540), seconds: "
              "min %.3f median %.3f max %.3f" % (min(desktop_times), float(np.median(desktop_times)),
                                                 max(desktop_times)))


if __name__ == "__main__":
    main()
