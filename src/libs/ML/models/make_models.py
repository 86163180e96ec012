#!/usr/bin/python3
"""Makes the ONNX model files of the "Onnx" resource folder.

Usage: make_models.py OUTPUT_FOLDER

Every model is a small, fixed (untrained) torch network whose weights are
written down below, exported as ONNX with opset 11 and then run once through
OpenCV's dnn module against a NumPy reference, so that a model the runtime
cannot execute never reaches the resource folder.  The export is
deterministic: running the script twice gives the same files.

Shapes (N = 32768 points of the 32-level lattice, laid out as 32 x 1024):

Decorrelated colour space ("opponent space"), used by the whole style chain:
    l = (r + g + b) / sqrt(3)
    a = (r + g - 2 b) / sqrt(6)
    b = (r - g) / sqrt(2)
  The matrix D is orthonormal, so its inverse is its transpose.  The three
  axes of natural images are close to uncorrelated in this space, which is
  what lets the chain move each axis's statistics on its own (the idea of
  Reinhard et al., "Color Transfer between Images", 2001, in a linear form).

V2eCoreEncoder.onnx
  in  "image"   [1, 3, 256, 256]  RGB in 0..1 (a thumbnail of the picture)
  out "feature" [1, 12, 1, 1]     mean of l, a, b; standard deviation of l, a, b;
                                  maximum of r, g, b; covariance of (l, a),
                                  (l, b), (a, b).  The predictors below read
                                  "feature" [1, 12, 1, 1].
V2eCoreNNCMPredictor.onnx, V2ePluginRI1RezE1NNCMPredictor.onnx
  in  "feature" [1, 12, 1, 1]
  out "ncm"     [1, 6, 1, 1]      gain = 1 / (sd + 1e-3), offset = -mean * gain
                                  (the normalisation code of a target)
V2eCoreNNCMPerformer.onnx, V2ePluginRI1RezE1NNCMPerformer.onnx
  in  "lattice" [1, 3, 32, 1024]  RGB points;  "ncm" [1, 6, 1, 1]
  out "output"  [1, 3, 32, 1024]  D * rgb * gain + offset: the points in the
                                  target's normalised opponent space
V2eCoreSNCMPredictor.onnx
  in  "feature" [1, 12, 1, 1] (the reference's), "content" [1, 12, 1, 1] (the
      target's)
  out "ncm"     [1, 12, 1, 1]     the matrix M (row after row) and the shift m
                                  of the stylisation m + M p of a normalised
                                  point p: M = T diag(sd_target + 1e-3), where T
                                  is the linear Monge-Kantorovich map of the
                                  target's opponent covariance C onto the
                                  reference's S (T symmetric, T C T = S; with
                                  1e-5 added to each variance), m = the
                                  reference's mean
V2ePluginCustomizedSNCMV1Predictor_FujiNC.onnx
  as V2eCoreSNCMPredictor with M = diag(1.05, 0.85, 0.85) T diag(...): a
  little more contrast and a softer, less saturated palette than the reference
V2ePluginRI1RezE1SNCMPredictor.onnx
  as V2eCoreSNCMPredictor with scale = sd * (0.9, 1, 1): a flatter,
  log-like tonal spread
V2eCoreSNCMPerformer.onnx
  in  "lattice" [1, 3, 32, 1024]  normalised opponent points;  "ncm" [1, 12, 1, 1]
  out "output"  [1, 3, 32, 1024]  clamp01(D^T * (M p + m)): RGB
V2ePluginRI1RezE1SNCMPerformer.onnx
  in  "lattice" [1, 3, 32, 1024]  normalised opponent points;  "ncm" [1, 6, 1, 1]
  out "output"  [1, 3, 32, 1024]  clamp01(D^T * (p * scale + shift)): RGB
V2ePluginAWBSNCMPredictor.onnx
  in  "feature" [1, 12, 1, 1]
  out "ncm"     [1, 3, 1, 1]      per-channel white-balance gains: 0.75 of the
                                  grey-world estimate (mean of the channel
                                  means / channel mean) plus 0.25 of the
                                  white-patch estimate (mean of the channel
                                  maxima / channel maximum), clamped to 0.25..4
V2ePluginAWBSNCMPerformer.onnx
  in  "lattice" [1, 3, 32, 1024]  RGB points;  "ncm" [1, 3, 1, 1]
  out "output"  [1, 3, 32, 1024]  clamp01(rgb * gain)
V2ePluginStandardCube.onnx
  in  "placeholder" [1, 3, 32, 1024]  (its value is ignored)
  out "cube"        [1, 3, 32, 1024]  the identity lattice: point i (red
                                  fastest, i = r + 32 g + 1024 b) holds
                                  (r, g, b) / 31
ImageEncoder_DINOv2_vits14.onnx
  in  "image"   [1, 3, 224, 224]  RGB in 0..1
  out "feature" [1, 3, 4, 4]      the opponent image averaged over a 4 x 4 grid
AVM_v1_KMeansCluster.onnx
  in  "feature" [1, 3, 4, 4]
  out "centroid" [1, 3, 1, 1]     mean of the grid cells (one-cluster centroid)
AVM_v1_LocalMatcher.onnx
  in  "a", "b"  [1, 3, 4, 4]
  out "distance" [1, 1, 1, 1]     mean squared difference of the two grids
AVM_v1_HueHistColorFilter.onnx
  in  "feature" [1, 3, 4, 4]
  out "chroma"  [1, 1, 4, 4]      squared chroma (a^2 + b^2) of each cell
"""

import math
import os
import sys

import numpy as np
import torch

LEVELS = 32
LATTICE_SHAPE = (1, 3, 32, 1024)
EPS = 1e-3
COV_FLOOR = 1e-5   # added to each variance: a flat picture still has an invertible covariance
SQRT_STEPS = 12

S3, S6, S2 = math.sqrt(3.0), math.sqrt(6.0), math.sqrt(2.0)
OPPONENT = np.array([[1 / S3, 1 / S3, 1 / S3],
                     [1 / S6, 1 / S6, -2 / S6],
                     [1 / S2, -1 / S2, 0.0]], dtype=np.float32)


def conv1x1(matrix):
    m = torch.tensor(np.asarray(matrix, dtype=np.float32))
    conv = torch.nn.Conv2d(m.shape[1], m.shape[0], 1, bias=False)
    with torch.no_grad():
        conv.weight.copy_(m.reshape(m.shape[0], m.shape[1], 1, 1))
    conv.requires_grad_(False)
    return conv


def clamp01(x):
    # Clip with min/max inputs (opset 11) is refused by OpenCV 4.6's importer.
    return torch.relu(x) - torch.relu(x - 1.0)


class Encoder(torch.nn.Module):
    def __init__(self):
        super().__init__()
        self.opp = conv1x1(OPPONENT)

    def forward(self, image):
        x = self.opp(image)
        mean = torch.nn.functional.adaptive_avg_pool2d(x, 1)
        ex2 = torch.nn.functional.adaptive_avg_pool2d(x * x, 1)
        sd = torch.sqrt(torch.relu(ex2 - mean * mean) + 1e-8)
        mx = torch.nn.functional.adaptive_max_pool2d(image, 1)
        return torch.cat([mean, sd, mx], dim=1)


class StyleEncoder(Encoder):
    """The encoder's feature and, after it, the three opponent covariances."""

    def forward(self, image):
        feature = super().forward(image)
        x = self.opp(image)
        mean = feature[:, 0:3]
        la, lb, ab = x[:, 0:1] * x[:, 1:2], x[:, 0:1] * x[:, 2:3], x[:, 1:2] * x[:, 2:3]
        cross = torch.nn.functional.adaptive_avg_pool2d(torch.cat([la, lb, ab], dim=1), 1)
        pairs = torch.cat([mean[:, 0:1] * mean[:, 1:2], mean[:, 0:1] * mean[:, 2:3], mean[:, 1:2] * mean[:, 2:3]], dim=1)
        return torch.cat([feature, cross - pairs], dim=1)


# 3 x 3 matrices as lists of nine [B, 1, 1, 1] tensors, row after row: the
# export needs no matrix operator and every runtime here executes it.
def _mat(feature, index):
    return [feature[:, i:i + 1] for i in index]


def _mm(a, b):
    return [a[3 * i] * b[j] + a[3 * i + 1] * b[3 + j] + a[3 * i + 2] * b[6 + j] for i in range(3) for j in range(3)]


def _covariance(feature):
    sd, cross = _mat(feature, range(3, 6)), _mat(feature, range(9, 12))
    var = [s * s + COV_FLOOR for s in sd]
    return [var[0], cross[0], cross[1], cross[0], var[1], cross[2], cross[1], cross[2], var[2]]


def _transpose(m):
    return [m[3 * (i % 3) + i // 3] for i in range(9)]


def _cholesky(m):
    """(L, L^-1) with L lower triangular and L L^T = m, in closed form."""
    l00 = torch.sqrt(m[0])
    l10, l20 = m[3] / l00, m[6] / l00
    l11 = torch.sqrt(torch.relu(m[4] - l10 * l10) + 1e-12)
    l21 = (m[7] - l20 * l10) / l11
    l22 = torch.sqrt(torch.relu(m[8] - l20 * l20 - l21 * l21) + 1e-12)
    i00, i11, i22 = 1.0 / l00, 1.0 / l11, 1.0 / l22
    i10 = -l10 * i00 * i11
    i21 = -l21 * i11 * i22
    i20 = -(l20 * i00 + l21 * i10) * i22
    zero = l00 * 0.0
    return [l00, zero, zero, l10, l11, zero, l20, l21, l22], [i00, zero, zero, i10, i11, zero, i20, i21, i22]


def _sqrt(m):
    """Newton-Schulz iteration: the square root of a symmetric positive definite m."""
    norm = m[0] + m[4] + m[8]
    y = [v / norm for v in m]
    z = [norm * 0.0 + (1.0 if i in (0, 4, 8) else 0.0) for i in range(9)]
    for _ in range(SQRT_STEPS):
        zy = _mm(z, y)
        t = [(1.5 if i in (0, 4, 8) else 0.0) - 0.5 * v for i, v in enumerate(zy)]
        y, z = _mm(y, t), _mm(t, z)
    root = torch.sqrt(norm)
    return [v * root for v in y]


def monge_kantorovich(content, style):
    """The symmetric linear map T with T C T = S (C, S: the content's and the
    style's opponent covariances), the least-moving map between the two
    Gaussian colour distributions: with C = L L^T, T = L^-T (L^T S L)^1/2 L^-1.
    The square root is taken of a matrix that is near the identity's multiple
    when the two pictures are alike, where the iteration converges fastest."""
    chol, inv = _cholesky(_covariance(content))
    middle = _sqrt(_mm(_mm(_transpose(chol), _covariance(style)), chol))
    return _mm(_mm(_transpose(inv), middle), inv)


class NNCMPredictor(torch.nn.Module):
    def forward(self, feature):
        mean = feature[:, 0:3]
        sd = feature[:, 3:6]
        gain = torch.reciprocal(sd + EPS)
        return torch.cat([gain, -mean * gain], dim=1)


class NNCMPerformer(torch.nn.Module):
    def __init__(self):
        super().__init__()
        self.opp = conv1x1(OPPONENT)

    def forward(self, lattice, ncm):
        return self.opp(lattice) * ncm[:, 0:3] + ncm[:, 3:6]


class SNCMPredictor(torch.nn.Module):
    def __init__(self, scale=(1.0, 1.0, 1.0)):
        super().__init__()
        self.register_buffer("scale", torch.tensor(scale, dtype=torch.float32).reshape(1, 3, 1, 1))

    def forward(self, feature):
        return torch.cat([feature[:, 3:6] * self.scale, feature[:, 0:3]], dim=1)


class TransferPredictor(torch.nn.Module):
    """Style and content features -> the matrix M (row after row) and shift m
    that take a normalised opponent point p to m + M p: M = diag(scale) T
    diag(content sd + EPS), undoing the normalisation and moving the content's
    colour distribution onto the style's."""

    def __init__(self, scale=(1.0, 1.0, 1.0)):
        super().__init__()
        self.scale = scale

    def forward(self, feature, content):
        t = monge_kantorovich(content, feature)
        sd = [content[:, 3 + j:4 + j] + EPS for j in range(3)]
        m = [t[3 * i + j] * sd[j] * self.scale[i] for i in range(3) for j in range(3)]
        return torch.cat(m + [feature[:, 0:3]], dim=1)


class SNCMPerformer(torch.nn.Module):
    def __init__(self):
        super().__init__()
        self.inv = conv1x1(OPPONENT.T)

    def forward(self, lattice, ncm):
        return clamp01(self.inv(lattice * ncm[:, 0:3] + ncm[:, 3:6]))


class TransferPerformer(torch.nn.Module):
    def __init__(self):
        super().__init__()
        self.inv = conv1x1(OPPONENT.T)

    def forward(self, lattice, ncm):
        # M p as the sum of M's columns, each scaled by one coordinate of p
        # (a channel-wise product, which OpenCV's importer broadcasts).
        terms = []
        for j in range(3):
            column = torch.cat([ncm[:, j:j + 1], ncm[:, 3 + j:4 + j], ncm[:, 6 + j:7 + j]], dim=1)
            coordinate = lattice[:, j:j + 1]
            terms.append(torch.cat([coordinate, coordinate, coordinate], dim=1) * column)
        return clamp01(self.inv(terms[0] + terms[1] + terms[2] + ncm[:, 9:12]))


class AWBPredictor(torch.nn.Module):
    def __init__(self):
        super().__init__()
        self.to_rgb = conv1x1(OPPONENT.T)
        self.avg = conv1x1(np.full((3, 3), 1.0 / 3.0))

    def forward(self, feature):
        means = torch.relu(self.to_rgb(feature[:, 0:3])) + 1e-4
        maxima = feature[:, 6:9] + 1e-4
        grey_world = self.avg(means) / means
        white_patch = self.avg(maxima) / maxima
        gain = 0.75 * grey_world + 0.25 * white_patch
        return torch.relu(gain - 0.25) - torch.relu(gain - 4.0) + 0.25


class AWBPerformer(torch.nn.Module):
    def forward(self, lattice, ncm):
        return clamp01(lattice * ncm)


def identity_lattice():
    i = np.arange(LEVELS ** 3)
    rgb = np.stack([i % LEVELS, (i // LEVELS) % LEVELS, i // (LEVELS * LEVELS)], axis=0)
    return (rgb.astype(np.float32) / (LEVELS - 1)).reshape(LATTICE_SHAPE)


class StandardCube(torch.nn.Module):
    def __init__(self):
        super().__init__()
        self.register_buffer("lattice", torch.tensor(identity_lattice()))

    def forward(self, placeholder):
        return self.lattice + placeholder * 0.0


class GridEncoder(torch.nn.Module):
    def __init__(self):
        super().__init__()
        self.opp = conv1x1(OPPONENT)

    def forward(self, image):
        return torch.nn.functional.avg_pool2d(self.opp(image), 56)


class Centroid(torch.nn.Module):
    def forward(self, feature):
        return torch.nn.functional.adaptive_avg_pool2d(feature, 1)


class LocalMatcher(torch.nn.Module):
    def __init__(self):
        super().__init__()
        self.avg = conv1x1(np.full((1, 3), 1.0 / 3.0))

    def forward(self, a, b):
        d = a - b
        return torch.nn.functional.adaptive_avg_pool2d(self.avg(d * d), 1)


class HueHist(torch.nn.Module):
    def __init__(self):
        super().__init__()
        self.sum = conv1x1(np.array([[0.0, 1.0, 1.0]]))

    def forward(self, feature):
        return self.sum(feature * feature)


def rand(shape, seed, low=0.0, high=1.0):
    g = np.random.default_rng(seed)
    return (low + (high - low) * g.random(shape)).astype(np.float32)


def sample_feature(seed):
    """The style encoder's feature of a picture with correlated channels."""
    g = np.random.default_rng(seed)
    base = g.random((1, 1, 256, 256))
    image = np.clip(0.6 * base + 0.4 * g.random((1, 3, 256, 256)) * g.random((1, 3, 1, 1)), 0, 1)
    with torch.no_grad():
        return StyleEncoder()(torch.tensor(image.astype(np.float32))).numpy()


# name -> (module, [(input name, sample)], [output names])
def models():
    feat, content = (sample_feature(seed) for seed in (1, 2))
    lat = identity_lattice()
    ncm = np.concatenate([rand((1, 3, 1, 1), 4, 0.5, 3.0), rand((1, 3, 1, 1), 5, -1, 1)], axis=1)
    matrix = np.concatenate([rand((1, 9, 1, 1), 3, -1.0, 1.0), rand((1, 3, 1, 1), 5, -1, 1)], axis=1)
    styled = [("feature", feat), ("content", content)]
    grid = rand((1, 3, 4, 4), 6, -0.5, 1.0)
    nncm = ("feature", feat)
    return {
        "V2eCoreEncoder.onnx": (StyleEncoder(), [("image", rand((1, 3, 256, 256), 7))], ["feature"]),
        "V2eCoreNNCMPredictor.onnx": (NNCMPredictor(), [nncm], ["ncm"]),
        "V2eCoreNNCMPerformer.onnx": (NNCMPerformer(), [("lattice", lat), ("ncm", ncm)], ["output"]),
        "V2eCoreSNCMPredictor.onnx": (TransferPredictor(), styled, ["ncm"]),
        "V2eCoreSNCMPerformer.onnx": (TransferPerformer(), [("lattice", lat - 0.5), ("ncm", matrix)], ["output"]),
        "V2ePluginCustomizedSNCMV1Predictor_FujiNC.onnx": (TransferPredictor((1.05, 0.85, 0.85)), styled, ["ncm"]),
        "V2ePluginRI1RezE1NNCMPredictor.onnx": (NNCMPredictor(), [nncm], ["ncm"]),
        "V2ePluginRI1RezE1NNCMPerformer.onnx": (NNCMPerformer(), [("lattice", lat), ("ncm", ncm)], ["output"]),
        "V2ePluginRI1RezE1SNCMPredictor.onnx": (SNCMPredictor((0.9, 1.0, 1.0)), [nncm], ["ncm"]),
        "V2ePluginRI1RezE1SNCMPerformer.onnx": (SNCMPerformer(), [("lattice", lat - 0.5), ("ncm", ncm)], ["output"]),
        "V2ePluginAWBSNCMPredictor.onnx": (AWBPredictor(), [nncm], ["ncm"]),
        "V2ePluginAWBSNCMPerformer.onnx": (AWBPerformer(), [("lattice", lat), ("ncm", ncm[:, 0:3])], ["output"]),
        "V2ePluginStandardCube.onnx": (StandardCube(), [("placeholder", np.ones((1, 3, 32, 1024), np.float32))], ["cube"]),
        "ImageEncoder_DINOv2_vits14.onnx": (GridEncoder(), [("image", rand((1, 3, 224, 224), 8))], ["feature"]),
        "AVM_v1_KMeansCluster.onnx": (Centroid(), [("feature", grid)], ["centroid"]),
        "AVM_v1_LocalMatcher.onnx": (LocalMatcher(), [("a", grid), ("b", rand((1, 3, 4, 4), 9))], ["distance"]),
        "AVM_v1_HueHistColorFilter.onnx": (HueHist(), [("feature", grid)], ["chroma"]),
    }


def check_with_opencv(path, inputs, outputs, expected):
    import cv2
    net = cv2.dnn.readNetFromONNX(path)
    for name, value in inputs:
        net.setInput(value, name)
    got = net.forward(outputs)
    for name, g, e in zip(outputs, got, expected):
        if g.size != e.size or not np.allclose(g.reshape(e.shape), e, atol=1e-4, rtol=1e-4):
            raise RuntimeError(f"{os.path.basename(path)}: OpenCV output {name} differs from torch")


def main():
    if len(sys.argv) != 2:
        print(__doc__.splitlines()[2], file=sys.stderr)
        return 2
    out_dir = sys.argv[1]
    os.makedirs(out_dir, exist_ok=True)
    torch.manual_seed(0)
    for file_name, (module, inputs, outputs) in models().items():
        module.eval()
        args = tuple(torch.tensor(v) for _, v in inputs)
        with torch.no_grad():
            expected = module(*args)
        expected = [expected.numpy()] if isinstance(expected, torch.Tensor) else [e.numpy() for e in expected]
        path = os.path.join(out_dir, file_name)
        tmp = path + ".tmp"
        torch.onnx.export(module, args, tmp, input_names=[n for n, _ in inputs], output_names=outputs,
                          opset_version=11, do_constant_folding=True)
        check_with_opencv(tmp, inputs, outputs, expected)
        os.replace(tmp, path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
