"""The colour models and scripts as the build installs them, checked with
NumPy references of their documented maths, outside the C++ host."""

import filecmp
import math
import os
import subprocess
import sys
import tempfile
import unittest

import numpy as np

RES = os.environ["VXAI_BUILD_RESOURCE_DIR"]
SRC = os.environ["VXAI_SOURCE_DIR"]
sys.path.insert(0, os.path.join(RES, "Python"))

import onnxruntime  # noqa: E402  (ours, from the script folder)
import Prismind  # noqa: E402

ONNX = os.path.join(RES, "Onnx")
MODELS = {f: os.path.join(ONNX, f) for f in os.listdir(ONNX)}
DEFAULT = ["V2eCoreEncoder.onnx", "V2eCoreNNCMPredictor.onnx", "V2eCoreNNCMPerformer.onnx",
           "V2eCoreSNCMPredictor.onnx", "V2eCoreSNCMPerformer.onnx", "V2ePluginStandardCube.onnx"]

S3, S6, S2 = math.sqrt(3), math.sqrt(6), math.sqrt(2)
OPP = np.array([[1 / S3, 1 / S3, 1 / S3], [1 / S6, 1 / S6, -2 / S6], [1 / S2, -1 / S2, 0]])


def scene(w, h, mean, spread, seed):
    rng = np.random.default_rng(seed)
    img = np.asarray(mean) + np.asarray(spread) * rng.normal(0, 0.5, (h, w, 3))
    return (np.clip(img, 0, 1) * 255).astype(np.uint8)


class OnnxRuntimeModule(unittest.TestCase):
    def test_encoder_io_and_maths(self):
        s = onnxruntime.InferenceSession(MODELS["V2eCoreEncoder.onnx"])
        self.assertEqual([(i.name, i.shape) for i in s.get_inputs()], [("image", [1, 3, 256, 256])])
        self.assertEqual([o.name for o in s.get_outputs()], ["feature"])
        img = np.random.default_rng(1).random((1, 3, 256, 256)).astype(np.float32)
        feature = s.run(None, {"image": img})[0].reshape(-1)
        self.assertEqual(feature.size, 12 + 33 + 2 * 9 + 3 * 33)
        opp = np.einsum("ij,jhw->ihw", OPP, img[0].astype(np.float64))
        cov = np.cov(opp.reshape(3, -1), bias=True)
        expected = np.concatenate([opp.mean(axis=(1, 2)), opp.std(axis=(1, 2)), img[0].max(axis=(1, 2)),
                                   [cov[0, 1], cov[0, 2], cov[1, 2]]])
        np.testing.assert_allclose(feature[:12], expected, atol=1e-4)
        # the distributions
        pixels = img[0].astype(np.float64).reshape(3, -1)
        v = pixels.mean(0)
        sigmoid = lambda x: 1.0 / (1.0 + np.exp(-x))
        levels = np.linspace(0, 1, 33)
        soft_cdf = lambda x: sigmoid((levels[:, None] - x[None]) / (1 / 32 / 4)).mean(1)
        np.testing.assert_allclose(feature[12:45], soft_cdf(v), atol=1e-4)
        hats = np.maximum(0, 1 - np.abs(v[None] - np.linspace(0, 1, 9)[:, None]) * 8)
        chroma2 = ((OPP[1:] @ pixels) ** 2).sum(0)
        np.testing.assert_allclose(feature[45:54], hats.mean(1), atol=1e-4)
        np.testing.assert_allclose(feature[54:63], (hats * chroma2).mean(1), atol=1e-4)
        np.testing.assert_allclose(feature[63:], np.concatenate([soft_cdf(c) for c in pixels]), atol=1e-4)

    def test_run_refuses_wrong_inputs(self):
        s = onnxruntime.InferenceSession(MODELS["V2eCoreNNCMPredictor.onnx"])
        with self.assertRaises(ValueError):
            s.run(None, {"nope": np.zeros((1, 12, 1, 1), np.float32)})
        with self.assertRaises(ValueError):
            s.run(["nope"], {"feature": np.zeros((1, 12, 1, 1), np.float32)})

    def test_standard_cube_is_the_identity_lattice(self):
        s = onnxruntime.InferenceSession(MODELS["V2ePluginStandardCube.onnx"])
        cube = s.run(["cube"], {"placeholder": np.ones((1, 3, 32, 1024), np.float32)})[0]
        pts = cube.reshape(3, -1).T
        i = np.arange(32 ** 3)
        np.testing.assert_allclose(pts, np.stack([i % 32, (i // 32) % 32, i // 1024], 1) / 31.0, atol=1e-6)


def random_covariance(rng, smallest):
    """An opponent covariance: luminance spread above the chroma's, random
    correlations whose matrix has eigenvalues down to `smallest`."""
    sd = np.array([rng.uniform(0.01, 0.3), 10 ** rng.uniform(-4, -1), 10 ** rng.uniform(-4, -1)])
    q, _ = np.linalg.qr(rng.normal(size=(3, 3)))
    corr = q @ np.diag(10 ** rng.uniform(math.log10(smallest), 0, 3)) @ q.T
    d = np.sqrt(np.diag(corr))
    return corr / np.outer(d, d) * np.outer(sd, sd)


def sqrtm(a):
    w, v = np.linalg.eigh(a)
    return (v * np.sqrt(w)) @ v.T


class StylisationMap(unittest.TestCase):
    """The stylisation predictors' matrix against the Monge-Kantorovich map
    T = C^-1/2 (C^1/2 S C^1/2)^1/2 C^-1/2 computed by eigendecomposition in
    double precision, with 1e-5 added to each variance and 1/16^2 of the
    reference's variances to the content's, as documented."""

    def run_predictor(self, name, content, style):
        def feature(cov):
            sd = np.sqrt(np.diag(cov))
            # the distributions' part: a picture of evenly spread values
            rest = np.concatenate([np.linspace(0, 1, 33), np.full(9, 1 / 9), np.full(9, 0.01),
                                   np.tile(np.linspace(0, 1, 33), 3)])
            return np.array([0.8, 0.01, -0.02, *sd, 1, 1, 1, cov[0, 1], cov[0, 2], cov[1, 2], *rest],
                            np.float32).reshape(1, -1, 1, 1)
        s = onnxruntime.InferenceSession(MODELS[name])
        ncm = s.run(None, {"feature": feature(style), "content": feature(content)})[0].reshape(-1)
        return ncm[:9].reshape(3, 3) / (np.sqrt(np.diag(content)) + 1e-3)[None, :], ncm[9:12]

    def test_map_takes_the_covariance_onto_the_reference(self):
        rng = np.random.default_rng(11)
        flat = np.diag([1e-8] * 3)
        grey = np.diag([0.04, 1e-8, 1e-8])
        base = random_covariance(rng, 0.3)
        cases = [("well conditioned", random_covariance(rng, 0.3), random_covariance(rng, 0.3)) for _ in range(40)]
        cases += [("ill conditioned", random_covariance(rng, 1e-4), random_covariance(rng, 1e-4)) for _ in range(40)]
        cases += [("same picture", base, base), ("flat content", flat, base), ("flat reference", base, flat),
                  ("both flat", flat, flat), ("grey content", grey, base), ("grey reference", base, grey),
                  ("isotropic", 0.01 * np.eye(3), 0.02 * np.eye(3))]
        for label, content, style in cases:
            s = style + 1e-5 * np.eye(3)
            c = content + 1e-5 * np.eye(3) + np.diag(np.diag(style)) / 16 ** 2
            r = sqrtm(c)
            ri = np.linalg.inv(r)
            expected = ri @ sqrtm(r @ s @ r) @ ri
            for name, scale in (("V2eCoreSNCMPredictor.onnx", [1.0, 1.0, 1.0]),
                                ("V2ePluginCustomizedSNCMV1Predictor_FujiNC.onnx", [1.05, 0.85, 0.85])):
                with self.subTest(label=label, model=name):
                    m, shift = self.run_predictor(name, content, style)
                    t = m / np.asarray(scale)[:, None]
                    size = np.abs(expected).max()
                    self.assertLess(np.abs(t - expected).max(), 2e-3 * size)
                    self.assertLess(np.abs(t - t.T).max(), 1e-4 * size)
                    self.assertLess(np.abs(t @ c @ t - s).max(), 3e-3 * np.abs(s).max())
                    np.testing.assert_allclose(shift, [0.8, 0.01, -0.02], atol=1e-6)


class Scripts(unittest.TestCase):
    def test_self_transfer_is_near_identity(self):
        img = scene(120, 80, [0.5, 0.45, 0.4], [0.15, 0.15, 0.15], 2)
        p = Prismind.Prismind(MODELS, DEFAULT)
        self.assertIsNone(p.getLut())
        p.setStyle(img.tobytes(), 120, 80)
        p.setTarget(img.tobytes(), 120, 80)
        out = np.frombuffer(p.transferStyle(img.tobytes(), 120, 80), np.uint8).reshape(img.shape)
        self.assertLessEqual(np.abs(out.astype(int) - img).max(), 2)
        lines = p.getLut().splitlines()
        self.assertIn("LUT_3D_SIZE 32", lines)
        self.assertEqual(len([l for l in lines if l[:1].isdigit()]), 32 ** 3)

    def test_transfer_moves_mean_and_spread_in_opponent_space(self):
        tgt = scene(160, 90, [0.3, 0.4, 0.55], [0.08, 0.08, 0.1], 3)
        ref = scene(100, 100, [0.6, 0.45, 0.35], [0.15, 0.12, 0.1], 4)
        p = Prismind.Prismind(MODELS, DEFAULT)
        p.setStyle(ref.tobytes(), 100, 100)
        p.setTarget(tgt.tobytes(), 160, 90)
        out = np.frombuffer(p.transferStyle(tgt.tobytes(), 160, 90), np.uint8).reshape(tgt.shape)

        def stats(a):
            o = (a.reshape(-1, 3) / 255.0) @ OPP.T
            return o.mean(0), o.std(0)
        (mt, st), (mr, sr), (mo, so) = stats(tgt), stats(ref), stats(out)
        self.assertLess(np.abs(mo - mr).max(), 0.2 * np.abs(mt - mr).max())
        self.assertLess(np.abs(so - sr).max(), 0.3 * np.abs(st - sr).max())

    def test_transfer_undoes_a_per_channel_grade(self):
        # Per-channel gains and offsets mix the opponent axes; moving each
        # axis on its own leaves a cast, the covariance transfer does not.
        rng = np.random.default_rng(5)
        base = rng.random((90, 160, 1))
        ref = np.clip(0.15 + 0.6 * base + 0.25 * rng.random((90, 160, 3)) * [1.0, 0.7, 0.4], 0, 1)
        graded = np.clip(ref * [1.12, 0.98, 0.8] + [0.02, 0.0, -0.01], 0, 1)
        ref8, graded8 = (np.round(a * 255).astype(np.uint8) for a in (ref, graded))
        p = Prismind.Prismind(MODELS, DEFAULT)
        p.setStyle(ref8.tobytes(), 160, 90)
        p.setTarget(graded8.tobytes(), 160, 90)
        out = np.frombuffer(p.transferStyle(graded8.tobytes(), 160, 90), np.uint8).reshape(ref8.shape)
        error = np.abs(out.astype(float) - ref8).mean(axis=(0, 1)) / 255.0
        before = np.abs(graded8.astype(float) - ref8).mean(axis=(0, 1)) / 255.0
        self.assertLess(error.max(), 0.012)
        self.assertLess(error.max(), 0.2 * before.max())

    def test_frame_is_its_lut_applied_trilinearly(self):
        # A frame of several hundred thousand pixels, every level of each
        # channel present: the picture is the LUT's text interpolated here.
        w, h = 640, 400
        rng = np.random.default_rng(8)
        tgt = rng.integers(0, 256, (h, w, 3), dtype=np.uint8)
        tgt[0, :256] = np.arange(256)[:, None]
        ref = scene(100, 100, [0.6, 0.45, 0.35], [0.2, 0.15, 0.1], 9)
        p = Prismind.Prismind(MODELS, DEFAULT)
        p.setStyle(ref.tobytes(), 100, 100)
        p.setTarget(tgt.tobytes(), w, h)
        out = np.frombuffer(p.transferStyle(tgt.tobytes(), w, h), np.uint8).reshape(tgt.shape)
        lut = np.array([[float(v) for v in l.split()] for l in p.getLut().splitlines() if l[:1].isdigit()])
        cube = lut.reshape(32, 32, 32, 3)  # blue, green, red
        pos = tgt.reshape(-1, 3) / 255.0 * 31
        low = np.minimum(np.floor(pos).astype(int), 30)
        f = pos - low
        expected = np.zeros(pos.shape)
        for dr in (0, 1):
            for dg in (0, 1):
                for db in (0, 1):
                    wgt = ((f[:, 0] if dr else 1 - f[:, 0]) * (f[:, 1] if dg else 1 - f[:, 1])
                           * (f[:, 2] if db else 1 - f[:, 2]))
                    expected += wgt[:, None] * cube[low[:, 2] + db, low[:, 1] + dg, low[:, 0] + dr]
        expected = np.clip(np.round(expected * 255), 0, 255).reshape(tgt.shape)
        self.assertLessEqual(np.abs(out.astype(int) - expected).max(), 1)

    def test_model_objects_at_once_on_threads_give_what_each_gives_alone(self):
        import threading
        jobs = [(scene(160, 90, [0.3 + 0.1 * i, 0.4, 0.5 - 0.1 * i], [0.1, 0.1, 0.1], 20 + i),
                 scene(100, 100, [0.6 - 0.1 * i, 0.45, 0.3 + 0.1 * i], [0.15, 0.1, 0.1], 30 + i)) for i in range(4)]

        def match(tgt, ref):
            p = Prismind.Prismind(MODELS, DEFAULT)
            p.setStyle(ref.tobytes(), 100, 100)
            p.setTarget(tgt.tobytes(), 160, 90)
            return p.transferStyle(tgt.tobytes(), 160, 90), p.getLut()

        alone = [match(*job) for job in jobs]
        together = [None] * len(jobs)
        barrier = threading.Barrier(len(jobs))

        def run(i):
            barrier.wait()
            for _ in range(3):
                together[i] = match(*jobs[i])

        threads = [threading.Thread(target=run, args=(i,)) for i in range(len(jobs))]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(together, alone)

    def test_bad_image_data_is_refused(self):
        p = Prismind.Prismind(MODELS, DEFAULT)
        with self.assertRaises(ValueError):
            p.setStyle(b"\0" * 5, 2, 1)  # 6 bytes needed
        with self.assertRaises(TypeError):
            p.setStyle("abcdef", 2, 1)
        with self.assertRaises(ValueError):
            p.setStyle(b"\0" * 6, 0, 1)
        with self.assertRaises(RuntimeError):
            p.transferStyle(b"\0" * 6, 2, 1)  # no style yet
        with self.assertRaises(ValueError):
            Prismind.Prismind(MODELS, DEFAULT[:5])
        with self.assertRaises(FileNotFoundError):
            Prismind.Prismind({}, DEFAULT)


class CubeText(unittest.TestCase):
    def test_values_read_as_python_formats_them(self):
        # Python's own "%.6f" of each clipped value is the reference: ties of
        # the sixth decimal (multiples of 1/128), the neighbours of 0 and 1,
        # values outside [0, 1], NaN and negative zero, and random values.
        rng = np.random.default_rng(11)
        ties = np.arange(129, dtype=np.float32) / 128
        edges = np.array([0.0, 1.0, 1e-7, 4.9999e-7, 5e-7, 5.0001e-7, 0.9999995, 0.99999994, -0.0, -1e-9,
                          1.5, np.inf, -np.inf], np.float32)
        edges = np.concatenate([edges, np.nextafter(ties, np.float32(0)), np.nextafter(ties, np.float32(1))])
        cases = {
            "ties": np.resize(ties, 32768 * 3),
            "edges": np.resize(edges, 32768 * 3),
            "random": rng.random(32768 * 3, dtype=np.float32),
            "random beyond": (rng.random(32768 * 3) * 3 - 1).astype(np.float32),
            "a NaN": np.concatenate([rng.random(32768 * 3 - 1, dtype=np.float32), [np.nan]]).astype(np.float32),
        }
        for name, values in cases.items():
            lut = values.reshape(-1, 3)
            kept = np.clip(values, 0.0, 1.0).tolist()
            body = "".join("%.6f %.6f %.6f\n" % tuple(kept[i:i + 3]) for i in range(0, len(kept), 3))
            text = Prismind.lut_to_cube_text(lut, "T")
            self.assertEqual(text.split("DOMAIN_MAX 1.0 1.0 1.0\n", 1)[1], body, name)


class ModelScript(unittest.TestCase):
    def test_models_are_reproducible(self):
        with tempfile.TemporaryDirectory() as d:
            subprocess.run([sys.executable, os.path.join(SRC, "src/libs/ML/models/make_models.py"), d],
                           check=True, capture_output=True)
            names = sorted(os.listdir(d))
            self.assertEqual(names, sorted(MODELS))
            match, mismatch, errors = filecmp.cmpfiles(d, ONNX, names, shallow=False)
            self.assertEqual(mismatch + errors, [])


if __name__ == "__main__":
    unittest.main()
