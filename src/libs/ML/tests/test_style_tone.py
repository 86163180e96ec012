"""The default style transfer on photographs, judged by NumPy measures of its
picture: a contrast change of the same scene is undone in the lightness
distribution, nothing is clipped that the reference does not clip, and the
colours come at least as close to the reference's as a linear
Monge-Kantorovich transfer computed here brings them.

The photographs are scikit-image's (the Debian package python3-skimage):
the measures are about natural pictures, which the procedural scenes of the
other tests are not."""

import os
import sys
import unittest

import numpy as np

RES = os.environ["VXAI_BUILD_RESOURCE_DIR"]
SRC = os.environ["VXAI_SOURCE_DIR"]
sys.path.insert(0, os.path.join(RES, "Python"))
sys.path.insert(0, os.path.join(SRC, "src", "libs", "Core", "tests", "matching"))

import Prismind  # noqa: E402
import test_matching as tm  # noqa: E402

try:
    import skimage.data  # noqa: F401
    HAVE_PHOTOGRAPHS = True
except ImportError:
    HAVE_PHOTOGRAPHS = False

ONNX = os.path.join(RES, "Onnx")
MODELS = {f: os.path.join(ONNX, f) for f in os.listdir(ONNX)}
DEFAULT = ["V2eCoreEncoder.onnx", "V2eCoreNNCMPredictor.onnx", "V2eCoreNNCMPerformer.onnx",
           "V2eCoreSNCMPredictor.onnx", "V2eCoreSNCMPerformer.onnx", "V2ePluginStandardCube.onnx"]
LUMA = np.array([0.2126, 0.7152, 0.0722])


def photographs():
    """Three day photographs in display values 0..1 (8-bit steps)."""
    import skimage.data as data
    from PIL import Image

    def load(img):
        return np.asarray(Image.fromarray(img).resize((480, 300), Image.LANCZOS), np.float64) / 255.0
    return {"astronaut": load(data.astronaut()), "coffee": load(data.coffee()), "chelsea": load(data.chelsea())}


def cdl(img, slope, offset, power, sat=1.0):
    v = np.clip(img * np.asarray(slope) + np.asarray(offset), 0, 1) ** np.asarray(power)
    luma = (v @ LUMA)[..., None]
    return np.round(np.clip(luma + (v - luma) * sat, 0, 1) * 255) / 255.0


def night(img):
    """A night version of a picture: dark, cold, flat in colour."""
    return cdl(img, [0.30, 0.34, 0.50], [0.0, 0.0, 0.01], [1.5, 1.5, 1.3], 0.7)


def transfer(shot, ref):
    to8 = lambda a: np.round(np.clip(a, 0, 1) * 255).astype(np.uint8)
    s8, r8 = to8(shot), to8(ref)
    p = Prismind.Prismind(MODELS, DEFAULT)
    p.setStyle(r8.tobytes(), r8.shape[1], r8.shape[0])
    p.setTarget(s8.tobytes(), s8.shape[1], s8.shape[0])
    out = np.frombuffer(p.transferStyle(s8.tobytes(), s8.shape[1], s8.shape[0]), np.uint8)
    lut = np.array([[float(v) for v in line.split()] for line in p.getLut().splitlines() if line[:1].isdigit()])
    return out.reshape(shot.shape) / 255.0, lut


def to_lab(img):
    return tm.xyz_to_lab((np.clip(img, 0, 1) ** 2.4) @ tm.M709.T)


def mean_de(a, b):
    return float(np.mean(tm.ciede2000(to_lab(a[::2, ::2].reshape(-1, 3)), to_lab(b[::2, ::2].reshape(-1, 3)))))


_DIRECTIONS = np.random.default_rng(0).normal(size=(64, 3))
_DIRECTIONS /= np.linalg.norm(_DIRECTIONS, axis=1, keepdims=True)


def look_distance(a, b):
    """Sliced Wasserstein-1 distance of the two pictures' CIELab colours."""
    la, lb = to_lab(a[::2, ::2].reshape(-1, 3)), to_lab(b[::2, ::2].reshape(-1, 3))
    q = np.linspace(0, 1, 512)
    return float(np.mean([np.mean(np.abs(np.quantile(la @ d, q) - np.quantile(lb @ d, q))) for d in _DIRECTIONS]))


def clipped_share(img):
    q = np.round(np.clip(img, 0, 1) * 255)
    return float(np.mean(np.any((q <= 0) | (q >= 255), axis=-1)))


def sqrtm(a):
    w, v = np.linalg.eigh(a)
    return (v * np.sqrt(np.maximum(w, 0))) @ v.T


def monge_kantorovich(shot, ref):
    """The linear Monge-Kantorovich transfer of the RGB colours: the map
    x -> m_r + T (x - m_s) with T C_s T = C_r, clamped to 0..1."""
    s, r = shot.reshape(-1, 3), ref.reshape(-1, 3)
    cs, cr = np.cov(s.T) + 1e-5 * np.eye(3), np.cov(r.T) + 1e-5 * np.eye(3)
    root = sqrtm(cs)
    inv = np.linalg.inv(root)
    t = inv @ sqrtm(root @ cr @ root) @ inv
    return np.clip(r.mean(0) + (s - s.mean(0)) @ t.T, 0, 1).reshape(shot.shape)


@unittest.skipUnless(HAVE_PHOTOGRAPHS, "needs the photographs of python3-skimage")
class StyleTone(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.pictures = photographs()

    def test_a_contrast_change_is_undone_in_the_lightness(self):
        quantiles = [1, 5, 25, 50, 75, 95, 99]
        for name, ref in self.pictures.items():
            for power in (1.4, 0.7):
                with self.subTest(picture=name, power=power):
                    shot = cdl(ref, [1, 1, 1], [0, 0, 0], [power] * 3)
                    style, _ = transfer(shot, ref)
                    want = np.percentile(ref @ LUMA, quantiles)
                    got = np.percentile(style @ LUMA, quantiles)
                    before = np.percentile(shot @ LUMA, quantiles)
                    self.assertLess(np.abs(got - want).max(), 0.025, (got, want))
                    self.assertLess(np.abs(got - want).max(), 0.5 * np.abs(before - want).max())
                    self.assertLess(mean_de(style, ref), 0.4 * mean_de(shot, ref))

    def test_no_clipping_is_added_between_night_and_day(self):
        day = self.pictures
        pairs = [(night(day[a]), day[b]) for a in day for b in day if a != b]
        pairs += [(day[a], night(day[b])) for a in day for b in day if a != b]
        for n, (shot, ref) in enumerate(pairs):
            with self.subTest(pair=n):
                style, lut = transfer(shot, ref)
                self.assertLessEqual(clipped_share(style), clipped_share(ref) + 0.005)
                # every colour of the LUT stays off the ends of the range
                self.assertGreater(lut.min(), 0.0)
                self.assertLess(lut.max(), 1.0)

    def test_colours_come_closer_than_the_linear_transfer(self):
        day = self.pictures
        names = list(day)
        pairs = [(day[a], day[b]) for a in names for b in names if a != b]
        pairs += [(night(day[names[0]]), day[names[1]]), (day[names[2]], night(day[names[0]]))]
        for n, (shot, ref) in enumerate(pairs):
            with self.subTest(pair=n):
                style, _ = transfer(shot, ref)
                self.assertLessEqual(look_distance(style, ref), look_distance(monge_kantorovich(shot, ref), ref))


if __name__ == "__main__":
    unittest.main()
