"""Cross-checks of the matching maths against independent references.

- config.ocio: OpenColorIO's own checker (ociocheck).
- XYZ to Lab and CIEDE2000: NumPy formulas written here from the CIE definitions
  (CIE 15:2004 for L*a*b*; Sharma, Wu and Dalal 2005 for CIEDE2000).
- The whole extraction: a Rec.709 picture and its graded version made with a
  NumPy model of the colour chain (BT.1886 decoding, Rec.709 primaries to XYZ,
  XYZ to ALEXA Wide Gamut 3, ARRI's LogC3 EI 800 curve), written as 16-bit PNG
  files; the extracted grade must be the one applied.
"""

import json
import os
import re
import shutil
import subprocess
import tempfile
import unittest

import numpy as np

try:
    import cv2
except ImportError:  # pragma: no cover
    cv2 = None

BIN = os.environ.get("VXAI_BIN_DIR", "")
RES = os.environ.get("VXAI_BUILD_RESOURCE_DIR", "")
TOOL = os.path.join(BIN, "vxai-extract-cdl")
# Natural photographs of Debian's python3-skimage.
PHOTO_DIR = "/usr/lib/python3/dist-packages/skimage/data"


def run(args, stdin=None):
    return subprocess.run([TOOL] + args, input=stdin, capture_output=True, text=True, timeout=300)


def xyz_to_lab(xyz):
    white = np.array([0.95047, 1.0, 1.08883])
    t = xyz / white
    eps = (6 / 29) ** 3
    f = np.where(t > eps, np.cbrt(t), t / (3 * (6 / 29) ** 2) + 4 / 29)
    L = 116 * f[..., 1] - 16
    a = 500 * (f[..., 0] - f[..., 1])
    b = 200 * (f[..., 1] - f[..., 2])
    return np.stack([L, a, b], axis=-1)


def ciede2000(lab1, lab2):
    L1, a1, b1 = lab1.T
    L2, a2, b2 = lab2.T
    C = (np.hypot(a1, b1) + np.hypot(a2, b2)) / 2
    G = 0.5 * (1 - np.sqrt(C**7 / (C**7 + 25.0**7)))
    a1p, a2p = (1 + G) * a1, (1 + G) * a2
    C1p, C2p = np.hypot(a1p, b1), np.hypot(a2p, b2)
    h1p = np.degrees(np.arctan2(b1, a1p)) % 360
    h2p = np.degrees(np.arctan2(b2, a2p)) % 360
    dL, dC = L2 - L1, C2p - C1p
    dh = h2p - h1p
    dh = np.where(dh > 180, dh - 360, np.where(dh < -180, dh + 360, dh))
    dh = np.where(C1p * C2p == 0, 0, dh)
    dH = 2 * np.sqrt(C1p * C2p) * np.sin(np.radians(dh / 2))
    Lm, Cm = (L1 + L2) / 2, (C1p + C2p) / 2
    hs = h1p + h2p
    hm = np.where(np.abs(h1p - h2p) > 180, np.where(hs < 360, hs + 360, hs - 360), hs) / 2
    hm = np.where(C1p * C2p == 0, hs, hm)
    T = (1 - 0.17 * np.cos(np.radians(hm - 30)) + 0.24 * np.cos(np.radians(2 * hm))
         + 0.32 * np.cos(np.radians(3 * hm + 6)) - 0.20 * np.cos(np.radians(4 * hm - 63)))
    dtheta = 30 * np.exp(-(((hm - 275) / 25) ** 2))
    RC = 2 * np.sqrt(Cm**7 / (Cm**7 + 25.0**7))
    SL = 1 + 0.015 * (Lm - 50) ** 2 / np.sqrt(20 + (Lm - 50) ** 2)
    SC = 1 + 0.045 * Cm
    SH = 1 + 0.015 * Cm * T
    RT = -np.sin(np.radians(2 * dtheta)) * RC
    return np.sqrt((dL / SL) ** 2 + (dC / SC) ** 2 + (dH / SH) ** 2 + RT * (dC / SC) * (dH / SH))


# Rec.709 primaries to XYZ (D65), ITU-R BT.709; ALEXA Wide Gamut 3 to XYZ, ARRI.
M709 = np.array([[0.4123908, 0.3575843, 0.1804808],
                 [0.2126390, 0.7151687, 0.0721923],
                 [0.0193308, 0.1191948, 0.9505322]])
MAWG = np.array([[0.638008, 0.214704, 0.097744],
                 [0.291954, 0.823841, -0.115795],
                 [0.002798, -0.067034, 1.153294]])
CUT, A, B, C, D = 0.010591, 5.555556, 0.052272, 0.247190, 0.385537
E = C * A / ((A * CUT + B) * np.log(10))
F = C * np.log10(A * CUT + B) + D - E * CUT


def logc3_encode(x):
    return np.where(x > CUT, C * np.log10(np.maximum(A * x + B, 1e-12)) + D, E * x + F)


def logc3_decode(y):
    return np.where(y > E * CUT + F, (10 ** ((y - D) / C) - B) / A, (y - F) / E)


def rec709_to_logc(v):
    lin = np.clip(v, 0, None) ** 2.4
    awg = lin @ M709.T @ np.linalg.inv(MAWG).T
    return logc3_encode(awg)


def logc_to_rec709(y):
    lin709 = logc3_decode(y) @ MAWG.T @ np.linalg.inv(M709).T
    return np.sign(lin709) * np.abs(lin709) ** (1 / 2.4)


# The built-in Rec.709 input and output transforms: display code values with a
# pure 2.4 power and white at 3.5 linear, Rec.709 primaries, to LogC3 / AWG3.
DISPLAY_SCALE = 3.5


def rec709_idt_to_logc(v):
    lin = DISPLAY_SCALE * np.clip(v, 0, None) ** 2.4
    return logc3_encode(lin @ M709.T @ np.linalg.inv(MAWG).T)


def logc_to_rec709_odt(y):
    lin709 = logc3_decode(y) @ MAWG.T @ np.linalg.inv(M709).T / DISPLAY_SCALE
    return np.clip(lin709, 0, None) ** (1 / 2.4)


def sop_apply(px, slope, offset, power):
    """The ASC CDL of one grade, saturation 1: (slope x + offset) clamped, to the power."""
    return np.clip(px * slope + offset, 0, 1) ** power


def sop_inverse_as_lgg(slope, offset, power):
    """Lift, gamma, gain of the grade that undoes sop_apply, for a grade whose
    inverse is a CDL again: power 1 (x = y / s - o / s) or offset 0
    (x = (s^-p y)^(1/p))."""
    slope, offset, power = (np.asarray(v, np.float64) for v in (slope, offset, power))
    if np.all(power == 1):
        s2, o2, p2 = 1 / slope, -offset / slope, np.ones(3)
    else:
        assert np.all(offset == 0)
        s2, o2, p2 = slope ** -power, np.zeros(3), 1 / power
    gain = s2 + o2
    return o2 / gain, 1 / p2, gain


def natural_picture(h, w, seed=3):
    """A landscape-like picture in display values 0.05..0.85: a sky gradient,
    hills of noisy texture, and patches of foliage and rock."""
    rng = np.random.default_rng(seed)
    yy, xx = np.mgrid[0:h, 0:w] / np.array([h, w])[:, None, None]
    sky = np.array([0.30, 0.45, 0.75]) * (1 - yy[..., None]) + np.array([0.75, 0.78, 0.82]) * yy[..., None]
    coarse = rng.random((9, 13))
    tex = np.kron(coarse, np.ones((h // 8 + 1, w // 12 + 1)))[:h, :w]
    tex = 0.6 * tex + 0.4 * rng.random((h, w))
    hills = np.array([0.25, 0.40, 0.18]) * (0.7 + 0.8 * tex)[..., None]
    ridge = 0.5 + 0.08 * np.sin(xx * 7.0)
    img = np.where((yy > ridge)[..., None], hills, sky)
    for _ in range(25):
        cx, cy, r = rng.random(), 0.55 + 0.4 * rng.random(), 0.03 + 0.05 * rng.random()
        col = rng.uniform(0.1, 0.8, 3)
        img = np.where((((xx - cx) * w / h) ** 2 + (yy - cy) ** 2 < r * r)[..., None], col, img)
    return np.clip(img, 0.05, 0.85)


# The fit's rule for the black level: the graded picture's 1st percentile of
# luma (of the 8-bit codes) is held within BLACK_TOLERANCE codes of the
# target's; each share of the picture by which fewer than 1 % lie below that
# upper end, and below each of BLACK_STEPS codes above it, costs
# BLACK_PENALTY, and so does each by which more than 1 % lie below the lower
# end (where it lies above 0); each pixel counts over a ramp as wide as the
# step to the next level.
BLACK_TOLERANCE = 6.0
BLACK_STEPS = (0.0, 4.0, 8.0, 12.0, 16.0, 24.0, 32.0, 48.0)
BLACK_PENALTY = 100.0


def luma_codes(img):
    return (np.clip(img, 0, 1) * 255) @ np.array([0.2126, 0.7152, 0.0722])


def black_level_cost(shown, level):
    luma = luma_codes(shown).ravel()
    below = lambda code, ramp: float(np.mean(np.clip(0.5 + (code - luma) / ramp, 0, 1)))
    cost = 0.0
    for j, step in enumerate(BLACK_STEPS):
        ramp = (BLACK_STEPS[j + 1] if j + 1 < len(BLACK_STEPS) else 2 * step) - step
        cost += BLACK_PENALTY * max(0.0, 0.01 - below(level + BLACK_TOLERANCE + step, ramp))
    if level - BLACK_TOLERANCE > 2.0:
        cost += BLACK_PENALTY * max(0.0, below(level - BLACK_TOLERANCE, 4.0) - 0.01)
    return cost


def with_grey_wall(picture):
    """The picture with a grey wall over its left fifth, from near black at
    the top to near white at the bottom: what a grade crushes to black or
    burns to white there is shown clipped in every channel."""
    out = picture.copy()
    h, w = out.shape[:2]
    out[:, : w // 5] = np.linspace(0.02, 0.95, h)[:, None, None]
    return out


def nelder_mead(f, x0, step, iterations, lower=None, upper=None):
    """The minimum of f found by Nelder and Mead's simplex search from x0
    (the first simplex x0 and x0 moved by step along each axis), each point
    held inside [lower, upper] when given: (x, f(x))."""
    n = len(x0)
    inside = (lambda x: np.clip(x, lower, upper)) if lower is not None else (lambda x: x)
    pts = [inside(np.asarray(x0, float))] + [inside(np.asarray(x0, float) + np.eye(n)[i] * step[i])
                                             for i in range(n)]
    vals = [f(p) for p in pts]
    for _ in range(iterations):
        order = np.argsort(vals)
        pts, vals = [pts[i] for i in order], [vals[i] for i in order]
        c = np.mean(pts[:-1], axis=0)
        xr = inside(2 * c - pts[-1])
        fr = f(xr)
        if fr < vals[0]:
            xe = inside(3 * c - 2 * pts[-1])
            fe = f(xe)
            pts[-1], vals[-1] = (xe, fe) if fe < fr else (xr, fr)
        elif fr < vals[-2]:
            pts[-1], vals[-1] = xr, fr
        else:
            xc = inside((c + pts[-1]) / 2)
            fc = f(xc)
            if fc < vals[-1]:
                pts[-1], vals[-1] = xc, fc
            else:
                pts = [pts[0]] + [(p + pts[0]) / 2 for p in pts[1:]]
                vals = [vals[0]] + [f(p) for p in pts[1:]]
    i = int(np.argmin(vals))
    return pts[i], vals[i]


def displayed_de(a, b):
    """Mean CIEDE2000 of two pictures of display values as a Rec.709 display
    with BT.1886 decoding shows them."""
    lab = lambda v: xyz_to_lab((np.clip(v, 0, 1) ** 2.4) @ M709.T).reshape(-1, 3)
    return float(np.mean(ciede2000(lab(a), lab(b))))


# The fit's rule for clipping: pixels shown nearer an end than the target
# shows them cost this much per share of the picture, a pixel counting fully
# from half a code step off an end (at 8-bit code 0 or 255) and less and less
# over the next CLIP_RAMP code steps.
CLIP_PENALTY = 50.0
CLIP_RAMP = 4.0


def clipped_share(shown):
    """The share of the pixels of a picture of display values that an 8-bit
    display shows clipped: black (every channel at code value 0) or white
    (every channel at 255). A saturated colour with one channel at an end is
    neither."""
    code = np.round(np.clip(shown, 0, 1) * 255)
    return float(np.mean(np.all(code <= 0, axis=-1) | np.all(code >= 255, axis=-1)))


def nearly_clipped(shown):
    """How near each pixel comes to showing clipped (1 clipped, 0 more than
    CLIP_RAMP code steps off black and off white): by its channel farthest
    from black, and by the one farthest from white."""
    code = np.clip(shown, 0, 1) * 255
    part = lambda off: np.clip((0.5 + CLIP_RAMP - off) / CLIP_RAMP, 0, 1)
    return np.maximum(part(np.max(code, axis=-1)), part(255 - np.min(code, axis=-1)))


# The ranges the fit searches (lift, gamma, gain per channel, saturation),
# those the grade's carriers take unchanged.
GRADE_LOWER = np.array([-1.0] * 3 + [0.1] * 3 + [0.01] * 3 + [0.02])
GRADE_UPPER = np.array([1.0] * 3 + [2.0] * 6 + [1.98])

# The fit's stated preference for grades near the identity: PULL of mean
# CIEDE2000 per unit of the squared distance (3 lift, log gamma, log gain per
# channel, log saturation).
PULL = 0.01


def pull(x):
    x = np.asarray(x, np.float64)
    return PULL * float(np.sum((3 * x[0:3]) ** 2) + np.sum(np.log(x[3:10]) ** 2))


def lgg_apply(px, lift, gamma, gain, sat):
    t = (px + lift * (1 - px)) * gain
    v = np.clip(t, 0, 1) ** (1 / gamma)
    luma = v @ np.array([0.2126, 0.7152, 0.0722])
    return np.clip((1 - sat) * luma[..., None] + sat * v, 0, 1)


@unittest.skipUnless(os.path.exists(TOOL), "vxai-extract-cdl not built")
class MatchingCrossChecks(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="vxai_match_")

    def tearDown(self):
        shutil.rmtree(self.tmp, ignore_errors=True)

    @unittest.skipUnless(shutil.which("ociocheck"), "ociocheck not installed")
    def test_config_passes_ociocheck(self):
        config = os.path.join(RES, "OCIO", "config.ocio")
        self.assertTrue(os.path.isfile(config), config)
        done = subprocess.run(["ociocheck", "--iconfig", config], capture_output=True, text=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertIn("passed", done.stdout)
        self.assertNotIn("ERROR", done.stdout + done.stderr)

    def test_xyz_to_lab_matches_numpy(self):
        rng = np.random.default_rng(5)
        xyz = np.concatenate([
            rng.uniform(0, 1.2, (300, 3)),
            rng.uniform(0, 0.01, (100, 3)),  # around the linear branch
            np.array([[0.95047, 1, 1.08883], [0, 0, 0], [216 / 24389] * 3, [2.5, 3.0, 4.0]]),
        ]).astype(np.float32)
        text = "\n".join(" ".join(repr(float(v)) for v in row) for row in xyz)
        done = run(["lab"], text)
        self.assertEqual(done.returncode, 0, done.stderr)
        got = np.array([[float(v) for v in line.split()] for line in done.stdout.splitlines()])
        want = xyz_to_lab(xyz.astype(np.float64))
        np.testing.assert_allclose(got, want, atol=2e-4)

    def test_ciede2000_matches_numpy(self):
        rng = np.random.default_rng(9)
        lab1 = np.column_stack([rng.uniform(0, 100, 500), rng.uniform(-120, 120, 500), rng.uniform(-120, 120, 500)])
        lab2 = lab1 + rng.normal(0, 6, lab1.shape)
        lab1, lab2 = lab1.astype(np.float32), lab2.astype(np.float32)
        text = "\n".join(" ".join(repr(float(v)) for v in np.concatenate([p, q])) for p, q in zip(lab1, lab2))
        done = run(["de2000"], text)
        self.assertEqual(done.returncode, 0, done.stderr)
        got = np.array([[float(v) for v in line.split()] for line in done.stdout.splitlines()])
        want = ciede2000(lab1.astype(np.float64), lab2.astype(np.float64))
        np.testing.assert_allclose(got[:, 0], want, atol=1e-4)
        np.testing.assert_allclose(got[:, 1], want, atol=1e-4)

    @unittest.skipUnless(cv2 is not None, "OpenCV for Python missing")
    def test_extraction_recovers_a_grade_applied_by_an_independent_chain(self):
        h, w = 240, 320
        yy, xx = np.mgrid[0:h, 0:w]
        hue = xx / (w - 1) * 2 * np.pi
        light = 0.2 + 0.4 * yy / (h - 1)
        sat = 0.05 + 0.03 * np.sin(xx / 17.0 + yy / 23.0)
        rec709 = np.stack([light + sat * np.cos(hue), light + sat * np.cos(hue - 2.094),
                           light + sat * np.cos(hue + 2.094)], axis=-1).clip(0.02, 0.98)
        lift = np.array([0.02, -0.01, 0.03])
        gamma = np.array([1.05, 0.95, 1.0])
        gain = np.array([1.1, 1.0, 0.92])
        saturation = 0.9
        logc = rec709_to_logc(rec709)
        graded709 = logc_to_rec709(lgg_apply(logc, lift, gamma, gain, saturation))
        # Both pictures must fit the file's 0..1 range, or clipping changes the grade.
        self.assertGreaterEqual(graded709.min(), 0.0)
        self.assertLessEqual(graded709.max(), 1.0)
        src = os.path.join(self.tmp, "source.png")
        tgt = os.path.join(self.tmp, "target.png")
        # 16-bit PNG (OpenCV 4.6 writes float TIFF as 8 bits); OpenCV writes BGR order.
        to16 = lambda img: np.round(np.clip(img, 0, 1)[..., ::-1] * 65535).astype(np.uint16)
        self.assertTrue(cv2.imwrite(src, to16(rec709)))
        self.assertTrue(cv2.imwrite(tgt, to16(graded709)))
        done = run(["extract", src, tgt, "--space", "Rec.709"])
        self.assertEqual(done.returncode, 0, done.stderr[-2000:])
        cdl = json.loads(done.stdout)["Original"]
        np.testing.assert_allclose(cdl["liftValue"]["rgb"], lift, atol=0.02)
        np.testing.assert_allclose(cdl["gammaValue"]["rgb"], gamma, atol=0.02)
        np.testing.assert_allclose(cdl["gainValue"]["rgb"], gain, atol=0.02)
        self.assertAlmostEqual(cdl["saturation"], saturation, delta=0.02)

    @unittest.skipUnless(cv2 is not None, "OpenCV for Python missing")
    def test_the_fit_for_a_render_undoes_a_known_grade_in_both_spaces(self):
        # A picture graded by the ASC CDL written here is matched back to the
        # picture: the fitted grade is the inverse of the known one. "none": a
        # render without transforms, where the grade acts on the display
        # values; "transforms": a render with the Rec.709 input and output
        # transforms, where it acts on LogC3 between them.
        h, w = 270, 480
        natural = natural_picture(h, w)
        # Dark saturated reds and browns (display red 0.1..0.4, green and
        # blue a fifth of it), where a table of the input transform is least
        # exact.
        dark_reds = natural * np.array([0.45, 0.1, 0.12]) + np.array([0.05, 0.01, 0.01])
        to16 = lambda img: np.round(np.clip(img, 0, 1)[..., ::-1] * 65535).astype(np.uint16)
        cases = [
            ("none", "warm cast", [1.12, 1.0, 0.88], [0.02, 0.0, -0.01], [1, 1, 1]),
            ("none", "exposure x0.6", [0.6, 0.6, 0.6], [0, 0, 0], [1, 1, 1]),
            ("none", "fade", [0.75, 0.75, 0.75], [0.12, 0.12, 0.12], [1, 1, 1]),
            ("none", "green with power", [0.95, 1.05, 0.95], [0, 0, 0], [1.15, 0.95, 1.1]),
            ("none", "contrast power 1.4", [1.0, 1.0, 1.0], [0, 0, 0], [1.4, 1.4, 1.4]),
            ("none", "contrast power 0.7", [1.0, 1.0, 1.0], [0, 0, 0], [0.7, 0.7, 0.7]),
            ("transforms", "warm cast", [1.04, 1.0, 0.96], [0.01, 0.0, 0.0], [1, 1, 1]),
            ("transforms", "under-exposure", [1.0, 1.0, 1.0], [-0.08, -0.08, -0.08], [1, 1, 1]),
            ("transforms", "power", [1.0, 1.0, 1.0], [0, 0, 0], [0.95, 1.0, 1.0]),
            ("transforms", "contrast power 0.85", [1.0, 1.0, 1.0], [0, 0, 0], [0.85, 0.85, 0.85]),
            ("transforms", "lift on dark reds", [1.0, 1.0, 1.0], [0.02, 0.02, 0.02], [1, 1, 1]),
            ("transforms", "contrast power 0.85 on dark reds", [1.0, 1.0, 1.0], [0, 0, 0], [0.85, 0.85, 0.85]),
        ]
        src = os.path.join(self.tmp, "shot.png")
        tgt = os.path.join(self.tmp, "reference.png")
        for render, name, slope, offset, power in cases:
            with self.subTest(render=render, grade=name):
                ref = dark_reds if name.endswith("on dark reds") else natural
                self.assertTrue(cv2.imwrite(tgt, to16(ref)))
                if render == "none":
                    shot = sop_apply(ref, np.array(slope), np.array(offset), np.array(power))
                else:
                    logc = sop_apply(rec709_idt_to_logc(ref), np.array(slope), np.array(offset), np.array(power))
                    shot = logc_to_rec709_odt(logc)
                # The shot keeps (nearly) every colour: clipping would make the grade lossy.
                self.assertLess(np.mean((shot <= 0) | (shot > 1)), 0.002)
                self.assertTrue(cv2.imwrite(src, to16(shot)))
                done = run(["extract", src, tgt, "--render", render])
                self.assertEqual(done.returncode, 0, done.stderr[-2000:])
                cdl = json.loads(done.stdout)["Original"]
                lift, gamma, gain = sop_inverse_as_lgg(slope, offset, power)
                # Display values are 16-bit. The fit reads the display values
                # of a render with transforms back into LogC3 exactly: read
                # through the look folder's Rec.709 input transform, a 3D
                # table whose interpolation moves colours by a few 1/1000 (a
                # fifth of the light of dark saturated ones), the grade came
                # back up to 0.02 off.
                tol = 0.01
                np.testing.assert_allclose(cdl["liftValue"]["rgb"], lift, atol=tol)
                np.testing.assert_allclose(cdl["gammaValue"]["rgb"], gamma, atol=2 * tol)
                np.testing.assert_allclose(cdl["gainValue"]["rgb"], gain, atol=2 * tol)
                self.assertAlmostEqual(cdl["saturation"], 1.0, delta=tol)

    @unittest.skipUnless(cv2 is not None, "OpenCV for Python missing")
    def test_a_look_no_grade_reproduces_is_fitted_no_worse_than_a_straight_line(self):
        # A look a grade cannot reproduce exactly, as another scene's style
        # gives: the picture with its channels mixed by a matrix (computed
        # here). Every straight line per channel in the space the grade acts in
        # (the display values, or LogC3 between the Rec.709 transforms) is a
        # grade (lift and gain), so the fitted grade's picture must come at
        # least as close to the look, as displayed, as NumPy's least-squares
        # line there does, and closer than the shot. A fit from the neutral
        # grade alone could stop where the clamp flattens the cost (12 against
        # the line's 3.8), and one measuring LogC3 differences ended far from
        # the look as displayed.
        h, w = 135, 240
        shot = natural_picture(h, w)
        to16 = lambda img: np.round(np.clip(img, 0, 1)[..., ::-1] * 65535).astype(np.uint16)
        src = os.path.join(self.tmp, "shot.png")
        tgt = os.path.join(self.tmp, "look.png")
        self.assertTrue(cv2.imwrite(src, to16(shot)))

        def line_fit(x, y):
            return np.stack([np.polyval(np.polyfit(x[..., c].ravel(), y[..., c].ravel(), 1), x[..., c])
                             for c in range(3)], axis=-1)

        looks = [
            ("none", "red into green", [[1.22, 0.12, 0.12], [0.46, 1.16, 0.03], [0.18, -0.23, 0.92]],
             [0.04, 0.032, 0.077]),
            ("none", "blue out of red", [[0.68, 0.15, -0.3], [-0.08, 1.0, -0.11], [-0.01, 0.33, 0.87]],
             [-0.063, -0.092, -0.01]),
            ("transforms", "cyan shadows", [[0.73, -0.34, 0.06], [-0.28, 1.29, 0.18], [-0.5, 0.07, 0.72]],
             [0.002, 0.002, -0.099]),
        ]
        for render, name, matrix, offset in looks:
            with self.subTest(render=render, look=name):
                look = np.clip(shot @ np.array(matrix).T + np.array(offset), 0, 1)
                self.assertTrue(cv2.imwrite(tgt, to16(look)))
                done = run(["extract", src, tgt, "--render", render])
                self.assertEqual(done.returncode, 0, done.stderr[-2000:])
                cdl = json.loads(done.stdout)["Original"]
                grade = lambda v: lgg_apply(v, np.array(cdl["liftValue"]["rgb"]), np.array(cdl["gammaValue"]["rgb"]),
                                            np.array(cdl["gainValue"]["rgb"]), cdl["saturation"])
                if render == "none":
                    fitted, line = grade(shot), line_fit(shot, look)
                else:
                    logc = rec709_idt_to_logc(shot)
                    fitted = logc_to_rec709_odt(grade(logc))
                    line = logc_to_rec709_odt(line_fit(logc, rec709_idt_to_logc(look)))
                reached, by_line = displayed_de(fitted, look), displayed_de(line, look)
                self.assertLess(reached, by_line + 0.05, (reached, by_line, cdl))
                self.assertLess(reached, displayed_de(shot, look))

    @unittest.skipUnless(cv2 is not None, "OpenCV for Python missing")
    def test_the_fit_ends_where_the_displayed_difference_is_least(self):
        # The fit is judged as the colourist judges it: by the mean CIEDE2000
        # of the rendered pictures, computed here in NumPy on the road the
        # grade is rendered on, with the fit's rules for clipping (pixels shown
        # nearer black or white than the look shows them cost CLIP_PENALTY
        # per share) and for the black level, and its stated pull towards the
        # identity. The fitted grade
        # must come no farther from a look no grade reproduces than its starts
        # (no grade, the straight line per channel) and no farther than a
        # plain simplex search over the ten grade values, inside the same
        # ranges, started from the fitted grade itself finds. A fit that ends
        # on a cost of its own (squared differences of pooled colours) leaves
        # that search room to go lower.
        h, w = 68, 120
        shot = natural_picture(h, w, seed=7)
        to16 = lambda img: np.round(np.clip(img, 0, 1)[..., ::-1] * 65535).astype(np.uint16)
        src = os.path.join(self.tmp, "shot.png")
        tgt = os.path.join(self.tmp, "look.png")
        self.assertTrue(cv2.imwrite(src, to16(shot)))
        shot = np.round(np.clip(shot, 0, 1) * 65535) / 65535
        lower, upper = GRADE_LOWER, GRADE_UPPER
        looks = [
            ("none", "warm, flat shadows", [[1.1, 0.15, -0.05], [0.1, 0.9, 0.0], [-0.1, 0.2, 0.75]], 1.3),
            ("transforms", "teal and orange", [[1.15, -0.1, -0.05], [-0.05, 1.0, 0.05], [-0.15, 0.1, 1.05]], 0.8),
            ("none", "crushed and burnt", [[1.3, 0.0, 0.0], [0.0, 1.3, 0.0], [0.0, 0.0, 1.3]], 1.6),
            # A fit whose simplex searches ended once their values lay
            # within a thousandth stopped 0.4 above where the search here
            # goes on to, along a long shallow valley.
            ("none", "green sunk under blue", [[1.0, -0.04, 0.19], [0.15, 0.59, -0.28], [-0.03, -0.06, 1.03]], 1.07),
        ]
        for render, name, matrix, tone in looks:
            with self.subTest(render=render, look=name):
                look = np.clip(np.clip(shot @ np.array(matrix).T, 0, 1) ** tone, 0, 1)
                self.assertTrue(cv2.imwrite(tgt, to16(look)))
                look = np.round(look * 65535) / 65535
                done = run(["extract", src, tgt, "--render", render, "--sample-every", "1"])
                self.assertEqual(done.returncode, 0, done.stderr[-2000:])
                cdl = json.loads(done.stdout)["Original"]
                into = (lambda v: v) if render == "none" else rec709_idt_to_logc
                out_of = (lambda v: v) if render == "none" else logc_to_rec709_odt
                near_look = nearly_clipped(look)
                level = float(np.percentile(luma_codes(look), 1))
                measure = lambda shown: (displayed_de(shown, look) + CLIP_PENALTY * float(
                    np.mean(np.maximum(0.0, nearly_clipped(shown) - near_look))) + black_level_cost(shown, level))
                base = into(shot)
                rendered = lambda x: measure(out_of(lgg_apply(base, x[0:3], x[3:6], x[6:9], x[9]))) + pull(x)
                fitted = np.concatenate([cdl["liftValue"]["rgb"], cdl["gammaValue"]["rgb"],
                                         cdl["gainValue"]["rgb"], [cdl["saturation"]]])
                reached = rendered(fitted)
                self.assertLessEqual(reached, measure(shot) + 1e-3)
                line = np.stack([np.polyval(np.polyfit(base[..., c].ravel(), into(look)[..., c].ravel(), 1),
                                            base[..., c]) for c in range(3)], axis=-1)
                self.assertLess(reached, measure(np.clip(out_of(line), 0, 1)) + 0.02)
                x = np.clip(fitted, lower, upper)
                for scale in (1.0, 0.25):
                    x, polished = nelder_mead(rendered, x, np.array([0.01] * 3 + [0.05] * 7) * scale, 500,
                                              lower, upper)
                self.assertLess(reached, polished + 0.05, (reached, polished, cdl))

    def fitted_told_and_not(self, shot, look, reference):
        """The shot graded by the CDLs fitted towards the look without and
        with the reference (keyed False and True)."""
        to16 = lambda img: np.round(np.clip(img, 0, 1)[..., ::-1] * 65535).astype(np.uint16)
        paths = {}
        for role, img in (("shot", shot), ("look", look), ("reference", reference)):
            paths[role] = os.path.join(self.tmp, role + ".png")
            self.assertTrue(cv2.imwrite(paths[role], to16(img)))
        fitted = {}
        for told in (False, True):
            done = run(["extract", paths["shot"], paths["look"], "--render", "none"]
                       + (["--reference", paths["reference"]] if told else []))
            self.assertEqual(done.returncode, 0, done.stderr[-2000:])
            cdl = json.loads(done.stdout)["Original"]
            fitted[told] = lgg_apply(shot, np.array(cdl["liftValue"]["rgb"]), np.array(cdl["gammaValue"]["rgb"]),
                                     np.array(cdl["gainValue"]["rgb"]), cdl["saturation"])
        return fitted

    @unittest.skipUnless(cv2 is not None, "OpenCV for Python missing")
    def test_the_fit_may_clip_as_much_as_the_reference_it_stands_for(self):
        # A style model's picture keeps the reference's look but lifts its
        # crushed blacks off code 0: here a contrast grade that clips a share
        # of the shadows (the reference) with its floor lifted to code 6 (the
        # look fitted to). Told of the reference, the fit may clip as much of
        # the picture as the reference does, and comes closer to the look;
        # without it, it clips clearly less (the look clips nothing; no grade
        # lifts the wall's darkest greys onto one code without cost
        # elsewhere).
        shot = with_grey_wall(natural_picture(135, 240, seed=5))
        reference = np.clip(shot * 1.3 - 0.25, 0, 1)
        look = np.maximum(reference, 6 / 255)
        self.assertGreater(clipped_share(reference), 0.03)
        self.assertEqual(clipped_share(look), 0.0)
        fitted = self.fitted_told_and_not(shot, look, reference)
        self.assertLess(clipped_share(fitted[False]), clipped_share(fitted[True]) - 0.01)
        self.assertLess(clipped_share(fitted[True]), clipped_share(reference) + 0.005)
        self.assertLess(displayed_de(fitted[True], look), displayed_de(fitted[False], look) - 0.05,
                        (displayed_de(fitted[True], look), displayed_de(fitted[False], look)))

    @unittest.skipUnless(cv2 is not None, "OpenCV for Python missing")
    def test_the_fit_clips_little_more_than_the_reference_where_its_look_burns_out(self):
        # A style model's picture can clip where the reference does not: here
        # the look burns out the highlights of a reference that clips almost
        # nothing. Told of the reference, the fit keeps within half a per cent
        # of the picture beyond the reference's share and still comes much
        # closer to the look than the shot; fitted to the look alone, it
        # clips as the look does.
        shot = with_grey_wall(natural_picture(135, 240, seed=9))
        reference = np.clip(shot * 0.9 + 0.02, 0, 1)
        look = np.clip(shot * 1.35 - 0.05, 0, 1)
        self.assertLess(clipped_share(reference), 0.005)
        self.assertGreater(clipped_share(look), 0.03)
        fitted = self.fitted_told_and_not(shot, look, reference)
        self.assertGreater(clipped_share(fitted[False]), clipped_share(look) - 0.01)
        self.assertLess(clipped_share(fitted[True]), clipped_share(reference) + 0.005)
        self.assertLess(displayed_de(fitted[True], look), 0.5 * displayed_de(shot, look),
                        (displayed_de(fitted[True], look), displayed_de(shot, look)))

    @unittest.skipUnless(cv2 is not None, "OpenCV for Python missing")
    def test_the_fit_clips_little_more_than_the_reference_where_clipping_buys_a_closer_look(self):
        # A lit wall whose brightest tenth the look burns out, a share of the
        # picture small enough that clipping it would bring the grade closer
        # to the look: told of a reference that clips nothing, the fit still
        # keeps within half a per cent of the picture beyond it.
        shot = natural_picture(135, 240, seed=9)
        shot[:, :24] = np.linspace(0.45, 0.97, 135)[:, None, None] * np.ones(3)
        reference = np.clip(shot * 0.9 + 0.02, 0, 1)
        for slope, offset in ((1.15, 0.0), (1.2, -0.02)):
            with self.subTest(slope=slope):
                look = np.clip(shot * slope + offset, 0, 1)
                self.assertGreater(clipped_share(look), 0.015)
                fitted = self.fitted_told_and_not(shot, look, reference)[True]
                self.assertLess(clipped_share(fitted), clipped_share(reference) + 0.005)
                self.assertLess(displayed_de(fitted, look), 0.25 * displayed_de(shot, look),
                                (displayed_de(fitted, look), displayed_de(shot, look)))

    @unittest.skipUnless(cv2 is not None, "OpenCV for Python missing")
    def test_a_fit_held_to_the_references_clipping_lifts_a_crushed_crowd_off_black(self):
        # A dark wall of one colour that the fit's closest grade to the look
        # crushes to black, where the reference keeps it off code 0: held to
        # the reference's clipping, the fit must lift the whole wall off
        # black at once, which no small step from its end does. On the
        # Rec.709 road, the fitted picture (rendered here in NumPy) must keep
        # within 0.2 % of the picture of the reference's clipped share and
        # come no farther from the look than a plain simplex search of this
        # module finds from no grade inside the same range and clipping goal.
        # (Before: 1.47 mean CIEDE2000 against that search's 1.10; on the
        # desktop's road a photograph matched back from a display power of
        # 0.7 ended at 3.6, its best start at 2.3.)
        h, w = 68, 120
        shot = natural_picture(h, w, seed=7)
        shot[:, : w * 3 // 100] = np.array([0.09, 0.08, 0.07])
        look = np.clip(np.clip(shot - 0.06, 0, 1) ** 1.4, 0, 1)
        reference = look.copy()
        reference[:, : w * 3 // 100] = np.maximum(look[:, : w * 3 // 100], 6 / 255)
        to16 = lambda img: np.round(np.clip(img, 0, 1)[..., ::-1] * 65535).astype(np.uint16)
        paths = {}
        for role, img in (("shot", shot), ("look", look), ("reference", reference)):
            paths[role] = os.path.join(self.tmp, role + ".png")
            self.assertTrue(cv2.imwrite(paths[role], to16(img)))
        shot, look, reference = (np.round(np.clip(img, 0, 1) * 65535) / 65535 for img in (shot, look, reference))
        done = run(["extract", paths["shot"], paths["look"], "--render", "transforms", "--reference",
                    paths["reference"], "--sample-every", "1"])
        self.assertEqual(done.returncode, 0, done.stderr[-2000:])
        cdl = json.loads(done.stdout)["Original"]
        fitted = np.concatenate([cdl["liftValue"]["rgb"], cdl["gammaValue"]["rgb"], cdl["gainValue"]["rgb"],
                                 [cdl["saturation"]]])
        base = rec709_idt_to_logc(shot)
        shown = lambda x: np.clip(logc_to_rec709_odt(lgg_apply(base, x[0:3], x[3:6], x[6:9], x[9])), 0, 1)
        limit = clipped_share(reference) + 0.002
        goal = lambda x: displayed_de(shown(x), look) + 1000.0 * max(0.0, clipped_share(shown(x)) - limit)
        x = np.array([0, 0, 0, 1, 1, 1, 1, 1, 1, 1.0])
        for scale in (1.0, 0.25):
            x, searched = nelder_mead(goal, x, np.array([0.03] * 3 + [0.1] * 7) * scale, 600, GRADE_LOWER,
                                      GRADE_UPPER)
        self.assertLessEqual(clipped_share(shown(fitted)), limit, cdl)
        self.assertLess(displayed_de(shown(fitted), look), searched + 0.05, (searched, cdl))

    @unittest.skipUnless(cv2 is not None and os.path.isdir(PHOTO_DIR),
                         "needs OpenCV for Python and the photographs of python3-skimage")
    @unittest.skipUnless(cv2 is not None, "OpenCV for Python missing")
    def test_a_value_held_on_a_bound_is_logged_with_what_the_look_asks_for(self):
        # A photograph brightened by a display power of 0.35 (a gamma of 2.86,
        # past the carriers' 2): the fit keeps its gammas at 2 and its log
        # says, for each, the value the look asks for past the range and how
        # much closer the fit would come there. A power of 0.8 needs no bound
        # and logs none.
        from PIL import Image
        img = Image.open(os.path.join(PHOTO_DIR, "chelsea.png")).convert("RGB")
        reference = np.asarray(img.resize((320, 240), Image.LANCZOS), np.float64) / 255.0
        to16 = lambda im: np.round(np.clip(im, 0, 1)[..., ::-1] * 65535).astype(np.uint16)
        for power in (0.35, 0.8):
            with self.subTest(power=power):
                paths = [os.path.join(self.tmp, r + ".png") for r in ("shot", "look")]
                self.assertTrue(cv2.imwrite(paths[0], to16(reference)) and
                                cv2.imwrite(paths[1], to16(reference ** power)))
                done = run(["extract", paths[0], paths[1], "--render", "none", "--reference", paths[1]])
                self.assertEqual(done.returncode, 0, done.stderr[-2000:])
                gamma = json.loads(done.stdout)["Original"]["gammaValue"]["rgb"]
                logged = [line for line in done.stderr.splitlines() if "on a bound of their range" in line]
                if power > 0.5:
                    self.assertEqual(logged, [], gamma)
                    continue
                self.assertEqual(len(logged), 1, done.stderr[-2000:])
                asked = re.findall(r"gamma ([RGB]) 2\.0000 \(its highest of 2: [^;]*; the look asks for more: "
                                   r"([0-9.]+) past the range\)", logged[0])
                self.assertEqual([c for c, _ in asked], ["R", "G", "B"], logged[0])
                self.assertTrue(all(float(v) > 2.0 for _, v in asked), logged[0])
                self.assertAlmostEqual(max(gamma), 2.0, places=3)
                closer = re.search(r"there the fit comes ([0-9.]+) closer", logged[0])
                self.assertIsNotNone(closer, logged[0])
                self.assertGreater(float(closer.group(1)), 0.01)

    def test_a_match_back_to_the_reference_is_readable_and_keeps_its_black_level(self):
        # A photograph (the reference) and the photograph graded in display
        # values (the shot), matched back on both roads. The grade, applied
        # here in NumPy, must lie inside the range the grade's carriers take
        # unchanged (lift -1..1, gamma 0.1..2, gain 0..2, saturation strictly
        # inside 0..2), come closer to the reference than the shot is, and
        # keep the reference's black level: the 1st-percentile luma of the
        # 8-bit codes within 8 codes of the reference's, no more pure black
        # than the reference's share and 0.2 % of the picture. (Before:
        # a gamma of 2.34, a saturation of 2.000, blacks lifted by 13 to 22
        # codes.)
        from PIL import Image
        bleach = ([1.1] * 3, [-0.03] * 3, [1.2] * 3, 0.5)
        under = ([0.7] * 3, [0.0] * 3, [1.0] * 3, 1.0)
        cases = [("coffee", "transforms", "bleach", bleach), ("coffee", "transforms", "under x0.7", under),
                 ("astronaut", "transforms", "bleach", bleach), ("chelsea", "none", "bleach", bleach)]
        luma = lambda img: np.round(np.clip(img, 0, 1) * 255) @ np.array([0.2126, 0.7152, 0.0722])
        black = lambda img: float(np.mean(np.all(np.round(np.clip(img, 0, 1) * 255) <= 0, axis=-1)))
        to16 = lambda img: np.round(np.clip(img, 0, 1)[..., ::-1] * 65535).astype(np.uint16)
        for name, render, grade, (slope, offset, power, sat) in cases:
            with self.subTest(photo=name, render=render, grade=grade):
                img = Image.open(os.path.join(PHOTO_DIR, name + ".png")).convert("RGB")
                reference = np.asarray(img.resize((320, 240), Image.LANCZOS), np.float64) / 255.0
                v = np.clip(reference * slope + np.array(offset), 0, 1) ** np.array(power)
                y = (v @ np.array([0.2126, 0.7152, 0.0722]))[..., None]
                shot = np.round(np.clip(y + (v - y) * sat, 0, 1) * 65535) / 65535
                paths = [os.path.join(self.tmp, r + ".png") for r in ("shot", "reference")]
                self.assertTrue(cv2.imwrite(paths[0], to16(shot)) and cv2.imwrite(paths[1], to16(reference)))
                done = run(["extract", paths[0], paths[1], "--render", render, "--reference", paths[1]])
                self.assertEqual(done.returncode, 0, done.stderr[-2000:])
                cdl = json.loads(done.stdout)["Original"]
                lift, gamma, gain = (np.array(cdl[k]["rgb"]) for k in ("liftValue", "gammaValue", "gainValue"))
                self.assertTrue(np.all(np.abs(lift) <= 1) and np.all((gamma >= 0.1) & (gamma <= 2))
                                and np.all((gain > 0) & (gain <= 2)) and 0.005 < cdl["saturation"] < 1.995, cdl)
                into = (lambda x: x) if render == "none" else rec709_idt_to_logc
                out_of = (lambda x: x) if render == "none" else logc_to_rec709_odt
                matched = np.clip(out_of(lgg_apply(into(shot), lift, gamma, gain, cdl["saturation"])), 0, 1)
                self.assertLess(displayed_de(matched, reference), displayed_de(shot, reference))
                self.assertLessEqual(abs(np.percentile(luma(matched), 1) - np.percentile(luma(reference), 1)), 8.0,
                                     cdl)
                self.assertLessEqual(black(matched), black(reference) + 0.002, cdl)

    @unittest.skipUnless(cv2 is not None, "OpenCV for Python missing")
    def test_flat_frames_get_a_grade(self):
        # A flat frame is a frame like any other to the server: it gets a
        # grade, neutral onto itself and warmer onto a warmer flat frame.
        grey = os.path.join(self.tmp, "grey.png")
        warm = os.path.join(self.tmp, "warm.png")
        cv2.imwrite(grey, np.full((64, 64, 3), 128, np.uint8))
        cv2.imwrite(warm, np.full((64, 64, 3), [100, 128, 150], np.uint8))  # BGR: red above blue
        done = run(["extract", grey, grey, "--space", "Rec.709"])
        self.assertEqual(done.returncode, 0, done.stderr[-2000:])
        cdl = json.loads(done.stdout)["Original"]
        np.testing.assert_allclose(cdl["liftValue"]["rgb"], [0, 0, 0], atol=1e-3)
        np.testing.assert_allclose(cdl["gammaValue"]["rgb"], [1, 1, 1], atol=1e-3)
        np.testing.assert_allclose(cdl["gainValue"]["rgb"], [1, 1, 1], atol=1e-3)
        done = run(["extract", grey, warm, "--space", "Rec.709"])
        self.assertEqual(done.returncode, 0, done.stderr[-2000:])
        cdl = json.loads(done.stdout)["Original"]
        self.assertTrue(all(np.isfinite(cdl["gainValue"]["rgb"])))
        self.assertGreater(cdl["gainValue"]["rgb"][0], cdl["gainValue"]["rgb"][2])

    def test_bad_input_fails_cleanly(self):
        missing = os.path.join(self.tmp, "missing.png")
        done = run(["extract", missing, missing])
        self.assertEqual(done.returncode, 2)
        self.assertEqual(run(["extract"]).returncode, 2)
        self.assertEqual(run(["lab"], "1 2 x\n").returncode, 2)


if __name__ == "__main__":
    unittest.main()
