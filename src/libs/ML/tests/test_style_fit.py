"""The grade fitted to the default style model's picture of a photograph,
judged from outside: the cat of scikit-image's photographs (the Debian package
python3-skimage) matched to the look of its astronaut, a reference whose
black background clips a tenth of the picture. The style image clips
nothing; the closest grades clip the cat's darks about as much as the
reference clips. NumPy grades the shot with the fitted CDL and measures what
the display shows."""

import json
import os
import subprocess
import sys
import tempfile
import unittest

import numpy as np

SRC = os.environ["VXAI_SOURCE_DIR"]
BIN = os.environ["VXAI_BIN_DIR"]
sys.path.insert(0, os.path.join(SRC, "src", "libs", "ML", "tests"))

import test_style_tone as st  # noqa: E402
from test_style_tone import tm  # noqa: E402

try:
    import cv2
except ImportError:  # pragma: no cover
    cv2 = None

TOOL = os.path.join(BIN, "vxai-extract-cdl")


def framed(img, w=960, h=540):
    """A photograph cropped to 16:9 about its centre and resized, in display
    values 0..1 (8-bit steps)."""
    from PIL import Image
    pic = Image.fromarray(img)
    iw, ih = pic.size
    cw, ch = (iw, iw * h // w) if iw * h <= ih * w else (ih * w // h, ih)
    left, top = (iw - cw) // 2, (ih - ch) // 2
    pic = pic.crop((left, top, left + cw, top + ch)).resize((w, h), Image.LANCZOS)
    return np.asarray(pic, np.float64) / 255.0


@unittest.skipUnless(st.HAVE_PHOTOGRAPHS and cv2 is not None and os.path.exists(TOOL),
                     "needs the photographs of python3-skimage, OpenCV for Python and vxai-extract-cdl")
class StyleFit(unittest.TestCase):
    # An independent search within the clipping goal (at most half a per
    # cent of the picture shown black or white beyond the reference's share)
    # and the range the grade's carriers take (lift -1..1, gamma 0.1..2, gain
    # 0.01..2, saturation 0.02..1.98) finds a grade 6.91 from the style
    # image: NumPy, Nelder and Mead's simplex over the ten grade values on
    # every fourth pixel, each per cent beyond the goal costing 10, started
    # from the fitted grade and from no grade, each first searched without
    # the goal (6.94 before the range, counting a channel at 0 or 255 as
    # clipped). A fit whose penalty held its clipping to the reference's
    # share ended 7.51 away, on a grade that clipped less than the reference
    # does.
    INDEPENDENT_BEST = 6.91

    def test_the_fit_comes_as_close_as_the_clipping_goal_lets_a_grade_come(self):
        import skimage.data as data
        shot, reference = framed(data.chelsea()), framed(data.astronaut())
        style, _ = st.transfer(shot, reference)
        with tempfile.TemporaryDirectory(prefix="vxai_style_fit_") as tmp:
            paths = {}
            for role, img in (("shot", shot), ("look", style), ("reference", reference)):
                paths[role] = os.path.join(tmp, role + ".png")
                self.assertTrue(cv2.imwrite(paths[role], np.round(img[..., ::-1] * 65535).astype(np.uint16)))
            done = subprocess.run([TOOL, "extract", paths["shot"], paths["look"], "--render", "none",
                                   "--reference", paths["reference"]], capture_output=True, text=True, timeout=300)
        self.assertEqual(done.returncode, 0, done.stderr[-2000:])
        cdl = json.loads(done.stdout)["Original"]
        fitted = tm.lgg_apply(shot, np.array(cdl["liftValue"]["rgb"]), np.array(cdl["gammaValue"]["rgb"]),
                              np.array(cdl["gainValue"]["rgb"]), cdl["saturation"])
        reached = tm.displayed_de(fitted, style)
        self.assertLess(tm.clipped_share(fitted), tm.clipped_share(reference) + 0.005)
        self.assertLess(reached, self.INDEPENDENT_BEST + 0.3, cdl)


if __name__ == "__main__":
    unittest.main()
