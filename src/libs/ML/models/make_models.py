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
import warnings

import numpy as np
import torch

LEVELS = 32
LATTICE_SHAPE = (1, 3, 32, 1024)
EPS = 1e-3
COV_FLOOR = 1e-5   # added to each variance: a flat picture still has an invertible covariance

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


def _linear(x, matrix, bias=None):
    """x [B, n, 1, 1] -> matrix x + bias, one Conv node."""
    w = torch.from_numpy(np.array(matrix, dtype=np.float32))
    b = None if bias is None else torch.from_numpy(np.array(bias, dtype=np.float32))
    return torch.nn.functional.conv2d(x, w.reshape(w.shape[0], w.shape[1], 1, 1), b)


def _selection(columns, size, weights=None):
    """The matrix whose row r takes input columns[r] (times weights[r]); None: zero."""
    m = np.zeros((len(columns), size), np.float32)
    for row, column in enumerate(columns):
        if column is not None:
            m[row, column] = 1.0 if weights is None else weights[row]
    return m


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
        centred = x - _linear(feature, _selection([0, 1, 2], 9))
        # (l, a), (l, b), (a, b): the pairs' first and second factors
        first, second = _linear(centred, _selection([0, 0, 1], 3)), _linear(centred, _selection([1, 2, 2], 3))
        return torch.cat([feature, torch.nn.functional.adaptive_avg_pool2d(first * second, 1)], dim=1)


# 3 x 3 matrices travel as [B, 9, 1, 1] tensors, row after row.  Every
# rearrangement of their entries, and every sum of products' terms, is a 1 x 1
# convolution with constant weights, so a matrix product takes four nodes: two
# convolutions that lay out the 27 products' factors, one Mul and one
# convolution that adds them up.  OpenCV's importer multiplies two tensors only
# when their channels agree, so a scalar ([B, 1, 1, 1]) is first spread over
# the channels by a convolution too.  The graphs stay small: the importer's time
# grows with the node count.

_ENTRIES = [(i, j) for i in range(3) for j in range(3)]
_TRIPLES = [(i, j, k) for i in range(3) for j in range(3) for k in range(3)]
_LEFT = _selection([3 * i + k for i, j, k in _TRIPLES], 9)
_RIGHT = _selection([3 * k + j for i, j, k in _TRIPLES], 9)
_ADD_THREES = np.kron(np.eye(9), np.ones((1, 3)))
_TRANSPOSE = _selection([3 * j + i for i, j in _ENTRIES], 9)
_IDENTITY = np.eye(3).reshape(9)
# det A = the sum over the six permutations s of sign(s) a[0][s0] a[1][s1] a[2][s2]
_PERMUTATIONS = [((0, 1, 2), 1), ((1, 2, 0), 1), ((2, 0, 1), 1), ((0, 2, 1), -1), ((2, 1, 0), -1), ((1, 0, 2), -1)]
_DET_FACTORS = [_selection([3 * row + s[row] for s, _ in _PERMUTATIONS], 9) for row in range(3)]
_DET_SIGNS = np.array([[sign for _, sign in _PERMUTATIONS]], np.float32)
# adj(A)[i][j] = A[j+1][i+1] A[j+2][i+2] - A[j+1][i+2] A[j+2][i+1], indices mod 3
_ADJ_FIRST = _selection([3 * ((j + 1) % 3) + (i + 1) % 3 for i, j in _ENTRIES]
                        + [3 * ((j + 1) % 3) + (i + 2) % 3 for i, j in _ENTRIES], 9)
_ADJ_SECOND = _selection([3 * ((j + 2) % 3) + (i + 2) % 3 for i, j in _ENTRIES]
                         + [3 * ((j + 2) % 3) + (i + 1) % 3 for i, j in _ENTRIES], 9)
_ADJ_SIGNS = np.concatenate([np.eye(9), -np.eye(9)], axis=1)


def _mm(a, b):
    return _linear(_linear(a, _LEFT) * _linear(b, _RIGHT), _ADD_THREES)


def _det(m):
    f = [_linear(m, rows) for rows in _DET_FACTORS]
    return _linear(f[0] * f[1] * f[2], _DET_SIGNS)


def _adjugate(m):
    return _linear(_linear(m, _ADJ_FIRST) * _linear(m, _ADJ_SECOND), _ADJ_SIGNS)


def _covariance(feature):
    """The opponent covariance of a 12-value feature, 1e-5 added to each variance."""
    sd = _linear(feature, _selection([3 + i if i == j else None for i, j in _ENTRIES], 12))
    cross = {(0, 1): 9, (1, 0): 9, (0, 2): 10, (2, 0): 10, (1, 2): 11, (2, 1): 11}
    rest = _linear(feature, _selection([cross.get((i, j)) for i, j in _ENTRIES], 12), COV_FLOOR * _IDENTITY)
    return sd * sd + rest


def _scalar(m, index):
    """Entry index of a [B, n, 1, 1] tensor as a [B, 1, 1, 1] one."""
    return _linear(m, _selection([index], m.shape[1]))


def _times(m, *scalars):
    """The matrices m[k] ([B, 9, 1, 1]) times the scalars scalars[k], added up."""
    spread = _linear(torch.cat(scalars, dim=1), np.kron(np.eye(len(scalars)), np.ones((9, 1))))
    return _linear(spread * torch.cat(m, dim=1), np.concatenate([np.eye(9)] * len(scalars), axis=1))


def _sum_of_products(a, b):
    """sum over i, j of a_ij b_ij: tr(a b) for symmetric a, b."""
    return _linear(a * b, np.ones((1, 9)))


# The six entries (0,0), (1,0), (2,0), (1,1), (2,1), (2,2) of a lower
# triangular matrix, placed as the matrix or as its transpose.
_LOWER = [(0, 0), (1, 0), (2, 0), (1, 1), (2, 1), (2, 2)]
_PLACE = _selection([_LOWER.index((i, j)) if (i, j) in _LOWER else None for i, j in _ENTRIES], 6)
_PLACE_TRANSPOSED = _selection([_LOWER.index((j, i)) if (j, i) in _LOWER else None for i, j in _ENTRIES], 6)


def _cholesky(c):
    """L and L^-1, each as its six entries, where L L^T = c, c symmetric positive definite."""
    c00, c10, c20, c11, c21, c22 = (_scalar(c, 3 * i + j) for i, j in _LOWER)
    l00 = torch.sqrt(c00)
    l10, l20 = c10 / l00, c20 / l00
    l11 = torch.sqrt(torch.relu(c11 - l10 * l10) + 1e-12)
    l21 = (c21 - l20 * l10) / l11
    l22 = torch.sqrt(torch.relu(c22 - l20 * l20 - l21 * l21) + 1e-12)
    i00, i11, i22 = 1.0 / l00, 1.0 / l11, 1.0 / l22
    i10 = -l10 * i00 * i11
    i21 = -l21 * i11 * i22
    i20 = -(l20 * i00 + l21 * i10) * i22
    return torch.cat([l00, l10, l20, l11, l21, l22], dim=1), torch.cat([i00, i10, i20, i11, i21, i22], dim=1)


def _largest_eigenvalue(m):
    """The largest eigenvalue of a symmetric m, in closed form: with
    q = tr(m) / 3, B = m - q I and r = (tr(B B) / 6)^1/2 it is
    q + 2 r cos(acos(det(B) / (2 r^3)) / 3).  m is first divided by its trace,
    which keeps r^3 far from underflow.  It is accurate to the float's
    precision; the two smaller eigenvalues of the same formula are not (their
    error is that of the largest), so they are found otherwise."""
    trace = _linear(m, _IDENTITY.reshape(1, 9))
    b = _linear(m / _linear(trace, np.ones((9, 1))), np.eye(9), -_IDENTITY / 3.0)
    r = torch.sqrt(_sum_of_products(b, b) / 6.0 + 1e-12)
    cosine = _det(b) / (2.0 * r * r * r)
    cosine = torch.relu(cosine + 1.0) - torch.relu(cosine - 1.0) - 1.0   # into [-1, 1]
    return trace * (2.0 * r * torch.cos(torch.acos(cosine) / 3.0) + 1.0 / 3.0)


def monge_kantorovich(content, style):
    """The symmetric linear map T with T C T = S (C, S: the content's and the
    style's opponent covariances), the least-moving map between the two
    Gaussian colour distributions, as a [B, 9, 1, 1] matrix.

    With C = L L^T (Cholesky), T = L^-T M^1/2 L^-1 where M = L^T S L.  The
    square root of the symmetric positive definite M is exact and needs no
    iteration: M's eigenvalues are those of C S, so the largest comes in
    closed form and the other two are the roots of a quadratic from the
    invariants of C S (e2 = tr(adj(C) adj(S)), e3 = det(C) det(S)), which stay
    accurate however far apart the three are.  With s1, s2, s3 the eigenvalues'
    square roots and f1, f2, f3 their symmetric functions, Cayley-Hamilton
    gives  M^1/2 = ((f1^2 - f2) M - M^2 + f1 f3 I) / (f1 f2 - f3)."""
    c, s = _covariance(content), _covariance(style)
    factor, inverse = _cholesky(c)
    m = _mm(_mm(_linear(factor, _PLACE_TRANSPOSED), s), _linear(factor, _PLACE))
    adj_c, adj_s = _adjugate(c), _adjugate(s)
    det_c = _sum_of_products(c, adj_c) / 3.0
    top = _largest_eigenvalue(m)
    product = det_c * _sum_of_products(s, adj_s) / 3.0      # e3 = det(C) det(S)
    pair = _sum_of_products(adj_c, adj_s)                   # e2 = tr(adj(C S))
    # the other two eigenvalues: their product and their sum
    low_product = product / top
    low_sum = (pair - low_product) / top
    middle = 0.5 * (low_sum + torch.sqrt(torch.relu(low_sum * low_sum - 4.0 * low_product)))
    s1, s2, s3 = torch.sqrt(top), torch.sqrt(middle), torch.sqrt(low_product / middle)
    f1 = s1 + s2 + s3
    f2 = s1 * s2 + s1 * s3 + s2 * s3
    f3 = s1 * s2 * s3
    denominator = 1.0 / (f1 * f2 - f3)
    root = _times([m, _mm(m, m)], (f1 * f1 - f2) * denominator, -denominator) \
        + _linear(f1 * f3 * denominator, _IDENTITY.reshape(9, 1))
    return _mm(_mm(_linear(inverse, _PLACE_TRANSPOSED), root), _linear(inverse, _PLACE))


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
        # entry (i, j) of T is scaled by scale_i (sd_j + EPS)
        weights = [self.scale[i] for i, _ in _ENTRIES]
        factor = _linear(content, _selection([3 + j for _, j in _ENTRIES], 12, weights),
                         [w * EPS for w in weights])
        return torch.cat([t * factor, _linear(feature, _selection([0, 1, 2], 12))], dim=1)


class SNCMPerformer(torch.nn.Module):
    def __init__(self):
        super().__init__()
        self.inv = conv1x1(OPPONENT.T)

    def forward(self, lattice, ncm):
        return clamp01(self.inv(lattice * ncm[:, 0:3] + ncm[:, 3:6]))


class TransferPerformer(torch.nn.Module):
    def forward(self, lattice, ncm):
        # The nine products M_ij p_j: the lattice's coordinates laid out by one
        # convolution, times M broadcast over the points (the channels agree).
        products = _linear(lattice, _selection([j for _, j in _ENTRIES], 3)) * _linear(ncm, _selection(range(9), 12))
        # D^T (M p + m): the rows' sums and D^T in one convolution, D^T m in another
        rows = OPPONENT.T @ np.kron(np.eye(3), np.ones((1, 3)))
        shift = _linear(ncm, np.concatenate([np.zeros((3, 9)), OPPONENT.T], axis=1))
        return clamp01(_linear(products, rows) + shift)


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
    # The matrix helpers' weights are meant to be traced as constants.
    warnings.filterwarnings("ignore", category=torch.jit.TracerWarning)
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
