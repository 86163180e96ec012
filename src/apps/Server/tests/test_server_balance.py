#!/usr/bin/python3
"""Balance and white balance from outside: photographs of Debian's
python3-skimage under a cast made here as a known ASC CDL in display values,
sent to the real match server over 127.0.0.1 (the white-balance job, and the
match job to a neutral grey reference that the OpenFX plug-in's Balance
sends) and to the desktop application's Balance through its real pipeline
(vxai-desktop-match). The neutral surfaces are chosen here in NumPy, in the
photograph without its cast; the grades are applied here in NumPy."""

import json
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import server_harness as sh  # noqa: E402
from server_harness import vp  # noqa: E402
import test_server_jobs as tj  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "libs", "Core", "tests",
                                "matching"))
import test_matching as tm  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "tests", "pysupport"))
import vxai_numpy_road as road  # noqa: E402

import numpy as np  # noqa: E402
from PIL import Image  # noqa: E402

LUMA = np.array([0.2126, 0.7152, 0.0722])


def to_lab(img):
    """CIELab (D65) of display values as a Rec.709 display with BT.1886 decoding shows them."""
    return tm.xyz_to_lab((np.clip(img, 0, 1) ** 2.4) @ tm.M709.T)


ciede2000 = tm.ciede2000


def sunset(w, h):
    """A picture warm by nature and without a grey: an orange sky over a sun
    glow, darkening to red-brown hills."""
    yy, xx = np.mgrid[0:h, 0:w] / np.array([h, w])[:, None, None]
    sky = np.array([0.98, 0.62, 0.30]) * (1 - 0.4 * yy[..., None]) + np.array([0.02, 0.2, 0.25]) * np.exp(
        -((xx - 0.6) ** 2 + (yy - 0.45) ** 2)[..., None] / 0.01)
    hills = np.array([0.45, 0.18, 0.10]) * (1.2 - yy[..., None])
    return np.clip(np.where((yy > 0.62 + 0.05 * np.sin(9 * xx))[..., None], hills, sky), 0, 1)


def picture(name, w, h):
    return sunset(w, h) if name == "sunset" else tj.photograph(name, w, h)


def box_mean(plane, r):
    """The mean of each pixel's (2r+1)-square neighbourhood (edges repeated)."""
    k = 2 * r + 1
    c = np.pad(np.pad(plane, r, mode="edge").cumsum(0).cumsum(1), ((1, 0), (1, 0)))
    return (c[k:, k:] - c[:-k, k:] - c[k:, :-k] + c[:-k, :-k]) / (k * k)


# A photograph whose grey surfaces cover less of it than this has none to
# judge a balance by (the dusk rocket: its only ones are 0.14 % of it).
NEUTRAL_SHARE_FLOOR = 0.002


def neutral_surfaces(photo):
    """The grey surfaces of the photograph without a cast: pixels of CIELab
    chroma below 8 and lightness 25..95 whose neighbourhood (a square about
    a hundredth of the width across) spreads less than 3 in CIELab, so that a
    surface counts and the edge between two colours does not: the dusk
    rocket's blue sky blends into its lamp-lit orange towers through pixels of
    low chroma and every hue, 2 % of the picture, whose mean looks nearly
    grey and moves with any cast, though nothing there is grey."""
    lab = to_lab(photo)
    r = max(1, round(photo.shape[1] / 240))
    spread = np.sqrt(sum(np.maximum(box_mean(lab[..., i] ** 2, r) - box_mean(lab[..., i], r) ** 2, 0)
                         for i in range(3)))
    return ((np.hypot(lab[..., 1], lab[..., 2]) < 8) & (lab[..., 0] > 25) & (lab[..., 0] < 95)
            & (spread < 3.0))


def neutral_de(img, mask):
    """CIEDE2000 of the neutral surfaces' mean colour from the grey of its lightness."""
    mean = to_lab(img)[mask].mean(0)
    return float(ciede2000(mean[None], np.array([[mean[0], 0.0, 0.0]]))[0])


def black_level(img):
    return float(np.percentile(np.round(np.clip(img, 0, 1) * 255) @ LUMA, 1))


def grey_reference():
    """A neutral grey full-HD PNG from deep shadow to near white (wire form)."""
    import io
    yy, xx = np.mgrid[0:1080, 0:1920]
    grey = np.round((0.08 + 0.84 * (0.5 * xx / 1919 + 0.5 * yy / 1079)) * 255).astype(np.uint8)
    buf = io.BytesIO()
    Image.fromarray(np.repeat(grey[..., None], 3, -1)).save(buf, format="PNG")
    return vp.encode_bytes(buf.getvalue())


# (photograph, cast as display-value slope and offset, how near neutral its
# greys must come): the only grey of the still life is its white cup, whose
# red a warm cast and whose blue a cool one clip, so that the cast shows in
# the other channels alone.
WARM = ([1.12, 1.0, 0.82], [0.02, 0.0, -0.01])
COOL = ([0.86, 0.98, 1.12], [-0.01, 0.0, 0.02])
MAGENTA = ([1.08, 0.92, 1.06], [0.0, -0.01, 0.0])
GREEN = ([0.93, 1.08, 0.92], [0.0, 0.01, 0.0])
NONE = ([1, 1, 1], [0, 0, 0])
# The motorcycle's chrome and lit wall are brighter than its grey surfaces
# and not quite of their colour: under a green or magenta cast a balance led
# by them alone left those surfaces 2.5 from neutral.
CASES = [("astronaut.png", "warm", WARM, 2.0), ("motorcycle_left.png", "cool", COOL, 2.0),
         ("astronaut.png", "green", GREEN, 2.0), ("motorcycle_left.png", "green", GREEN, 2.0),
         ("motorcycle_left.png", "magenta", MAGENTA, 2.0),
         ("coffee.png", "warm (the cup's red clipped)", WARM, 2.5),
         ("coffee.png", "cool (the cup's blue clipped)", COOL, 2.5),
         ("coffee.png", "none (a warm still life)", NONE, None), ("sunset", "none", NONE, None)]


def cast(photo, slope, offset):
    return np.round(np.clip(photo * np.array(slope) + np.array(offset), 0, 1) * 255).astype(np.uint8)


def on_the_rec709_road(frame, cdl):
    """An 8-bit frame through the Rec.709 input and output transforms as the
    published formulas give them, without a grade and with `cdl` acting on
    the LogC3 code values between them: the two display pictures (0..1)."""
    codes = frame.reshape(-1, 3) / 255.0
    shown = np.clip(road.neutral_road(codes), 0, 1).reshape(frame.shape)
    working = road.rec709_to_working(codes)
    graded = np.clip(road.working_to_rec709(tj.asc_cdl(working * 255.0, cdl)), 0, 1).reshape(frame.shape)
    return shown, graded


class BalanceTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.samples = tj.record_samples()
        cls.server = sh.ServerProcess(ui=False).start(wait_for="[Server] - Listening on port")
        with cls.server.client() as c:
            state = c.server_state
        cls.idt = next(uid for uid, name in state["idts"].items() if name == "REC709 IDT")
        cls.odt = next(uid for uid, name in state["odts"].items() if name == "REC709")
        cls.grey = grey_reference()

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        cls.server.close()

    def job(self, kind, frame, transforms=False, flags=2):
        """The grade (and the whole answer) of the white-balance job or of the
        match job to the grey reference, for an 8-bit frame."""
        h, w = frame.shape[:2]
        grading = {"cdl": None, "cmparam": None, "idt": self.idt if transforms else None,
                   "odt": self.odt if transforms else None}
        req = {"clientId": "t", "jobId": kind, "flags": flags,
               "target": {"data": vp.encode_bytes(frame.tobytes()), "width": w, "height": h, "grading": grading}}
        if kind == "balance":
            style = dict(self.samples["X01Ref"], fullHDImageData=self.grey, idt=self.idt, odt=self.odt)
            req.update(matchModel=None, reference={"cmblend": 1.0, "cmparams": self.samples["CMParams"],
                                                   "style": style})
        msg_id, answer_id = ((vp.VX_PERFORM_AWB, vp.SV_AWB_PERFORMED) if kind == "awb"
                             else (vp.VX_PERFORM_MATCH, vp.SV_MATCH_PERFORMED))
        with self.server.client() as c:
            c.send(msg_id, req)
            while True:
                got_id, body = c.recv_json()
                if got_id != vp.SV_SEND_JOB_STATUS:
                    break
        self.assertEqual(got_id, answer_id, body)
        return body["cdl"], body

    def assert_readable_balance(self, cdl):
        lift, gamma, gain = (np.array(cdl[k]["rgb"]) for k in ("liftValue", "gammaValue", "gainValue"))
        self.assertTrue(np.all(np.abs(lift) <= 1) and np.all((gamma >= 0.1) & (gamma <= 2))
                        and np.all((gain > 0) & (gain <= 2)) and 0 < cdl["saturation"] < 2, cdl)
        # A balance keeps the contrast and the colourfulness.
        self.assertTrue(np.all(np.abs(np.log(gamma)) < np.log(1.25)), cdl)
        self.assertAlmostEqual(cdl["saturation"], 1.0, delta=0.01, msg=cdl)

    def test_balance_and_white_balance_take_a_cast_out_and_nothing_else(self):
        """Both the white-balance job and the plug-in's Balance (the match job
        to a grey reference): on photographs under a warm, cool or green cast
        the neutral surfaces come within 2 CIEDE2000 of neutral (2.5 for a
        white cup that the cast clipped in one channel); a photograph warm by
        nature (a still life, no cast) is not turned cold (its mean colour
        moves by at most 1 CIEDE2000); the black level stays within 4 codes
        and the grade is a balance (gammas near 1, saturation 1). Nor is a
        made sunset, which has no grey at all."""
        for kind in ("awb", "balance"):
            for name, cast_name, (slope, offset), bound in CASES:
                with self.subTest(job=kind, photo=name, cast=cast_name):
                    photo = picture(name, 240, 135)
                    mask = neutral_surfaces(photo)
                    frame = cast(photo, slope, offset)
                    cdl, _ = self.job(kind, frame)
                    self.assert_readable_balance(cdl)
                    shown, graded = frame / 255.0, tj.asc_cdl(frame, cdl)
                    self.assertLessEqual(abs(black_level(graded) - black_level(shown)), 4.0, cdl)
                    if slope == NONE[0]:
                        moved = ciede2000(to_lab(shown).reshape(-1, 3).mean(0)[None],
                                          to_lab(graded).reshape(-1, 3).mean(0)[None])[0]
                        self.assertLessEqual(moved, 1.0, cdl)
                    else:
                        self.assertGreater(mask.mean(), NEUTRAL_SHARE_FLOOR, "the photograph has grey surfaces to measure")
                        self.assertGreater(neutral_de(shown, mask), 8.0, "the cast is there to take out")
                        self.assertLessEqual(neutral_de(graded, mask), bound, cdl)

    def test_white_balance_on_the_rec709_road(self):
        """The white-balance job asked for with the Rec.709 input and output
        transforms: its grade, applied here in NumPy between the two
        transforms as the published formulas give them (the grade acting on
        the LogC3 code values), takes a warm cast out of the photograph's
        neutral surfaces and keeps the black level; the server's own render
        of it ("imgCdl") is that picture. The frame has black bars, which the
        job removes from both the frame it fits on and the one it renders."""
        photo = tj.photograph("astronaut.png", 320, 180)
        mask = neutral_surfaces(photo)
        frame = cast(photo, *WARM)
        barred = np.zeros((220, 320, 3), np.uint8)
        barred[20:200] = frame
        cdl, body = self.job("awb", barred, transforms=True, flags=2 | 8)
        self.assert_readable_balance(cdl)
        shown, graded = on_the_rec709_road(frame, cdl)
        self.assertGreater(neutral_de(shown, mask), 8.0, "the cast is there to take out")
        self.assertLessEqual(neutral_de(graded, mask), 2.0, cdl)
        self.assertLessEqual(abs(black_level(graded) - black_level(shown)), 4.0, cdl)
        server_picture = tj.image_array(body["imgCdl"]).astype(np.float64) / 255.0
        h, w = server_picture.shape[:2]
        # The bars are gone; the picture's own dark edge may go with them.
        self.assertTrue(170 <= h <= 180 and 310 <= w <= 320, server_picture.shape)
        server_lab, graded_lab = to_lab(server_picture).reshape(-1, 3), to_lab(graded)
        between = min(float(ciede2000(server_lab, graded_lab[y:y + h, x:x + w].reshape(-1, 3)).mean())
                      for y in range(180 - h + 1) for x in range(320 - w + 1))
        self.assertLess(between, 1.0)

    def test_balance_on_the_rec709_road_brings_the_greys_to_neutral(self):
        """Both jobs with the Rec.709 transforms, on a photograph whose grey
        surfaces a cast moves far from neutral: the grade, applied here in
        NumPy between the published transforms, brings the greys within 2
        CIEDE2000 of neutral and keeps the black level within 4 codes, as
        the same jobs do without transforms. (The greys of the warm cast
        stayed 2.8 from neutral: the grade's channels in LogC3 mix the
        display's, so that the fit, judged over the whole picture, left the
        greys warm to bring the other colours nearer the model's picture.)
        The astronaut's black background, a tenth of the picture, is where
        a grade that pulls harder on the greys lifts the black level."""
        for name, cast_name, (slope, offset) in (("chelsea.png", "warm", WARM), ("chelsea.png", "magenta", MAGENTA),
                                                 ("chelsea.png", "cool", COOL),
                                                 ("astronaut.png", "magenta (a black background)", MAGENTA)):
            photo = tj.photograph(name, 480, 270)
            mask = neutral_surfaces(photo)
            frame = cast(photo, slope, offset)
            for kind in ("awb", "balance"):
                with self.subTest(job=kind, photo=name, cast=cast_name):
                    cdl, _ = self.job(kind, frame, transforms=True, flags=2 | 4)
                    self.assert_readable_balance(cdl)
                    shown, graded = on_the_rec709_road(frame, cdl)
                    self.assertGreater(neutral_de(shown, mask), 8.0, "the cast is there to take out")
                    self.assertLessEqual(neutral_de(graded, mask), 2.0, cdl)
                    self.assertLessEqual(abs(black_level(graded) - black_level(shown)), 4.0, cdl)

    def test_the_plug_ins_balance_gives_the_desktops_grade(self):
        """One frame under a warm cast, balanced by the desktop's Balance
        through its real pipeline (a shot with the Rec.709 transforms) and by
        the server's match job to a grey reference with the same transforms
        (what the plug-in's Balance sends): the two grades agree, and so do
        the pictures they give, graded on each side's own road."""
        photo = tj.photograph("astronaut.png", 480, 270)
        frame = cast(photo, *WARM)
        cdl, body = self.job("balance", frame, transforms=True, flags=2 | 4)
        self.assert_readable_balance(cdl)
        server_picture = tj.image_array(body["imgCdl"]).astype(np.float64) / 255.0
        with tempfile.TemporaryDirectory() as tmp:
            shot = os.path.join(tmp, "shot.png")
            Image.fromarray(frame).save(shot)
            out = os.path.join(tmp, "out")
            done = subprocess.run([os.path.join(sh.BIN, "vxai-desktop-match"), out, shot, ":balance"],
                                  capture_output=True, text=True, timeout=600)
            self.assertEqual(done.returncode, 0, done.stderr[-2000:])
            with open(os.path.join(out, "results.jsonl")) as f:
                result = json.loads(f.readline())
            desktop_picture = np.fromfile(os.path.join(out, "0_fitted.f32"), np.float32).reshape(
                result["height"], result["width"], 3).astype(np.float64)
        desktop = result["cdl"]
        self.assert_readable_balance(desktop)
        for key, tolerance in (("gainValue", 0.03), ("liftValue", 0.005), ("gammaValue", 0.06)):
            self.assertTrue(np.allclose(cdl[key]["rgb"], desktop[key]["rgb"], atol=tolerance),
                            (key, cdl[key]["rgb"], desktop[key]["rgb"]))
        self.assertEqual(server_picture.shape, desktop_picture.shape)
        mask = neutral_surfaces(photo)
        self.assertLessEqual(neutral_de(server_picture, mask), 2.0)
        self.assertLessEqual(neutral_de(desktop_picture, mask), 2.0)
        between = ciede2000(to_lab(server_picture).reshape(-1, 3), to_lab(desktop_picture).reshape(-1, 3)).mean()
        self.assertLess(between, 1.0)


if __name__ == "__main__":
    unittest.main()
