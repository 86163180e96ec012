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
  out "feature" [1, F, 1, 1]      mean of l, a, b; standard deviation of l, a, b;
                                  maximum of r, g, b; covariance of (l, a),
                                  (l, b), (a, b); the soft CDF of the lightness
                                  v = (r + g + b) / 3 at 33 even levels (the
                                  mean of sigmoid((level - v) / softness)); per
                                  chroma band (9 hat functions of v) its share
                                  of the picture and its share times a^2 + b^2;
                                  the soft CDFs of r, g and b at 33 levels each.
                                  F = FEATURE_SIZE; the predictors below read
                                  "feature" [1, F, 1, 1].
V2eCoreNNCMPredictor.onnx, V2ePluginRI1RezE1NNCMPredictor.onnx
  in  "feature" [1, F, 1, 1]
  out "ncm"     [1, 6, 1, 1]      gain = 1 / (sd + 1e-3), offset = -mean * gain
                                  (the normalisation code of a target)
V2eCoreNNCMPerformer.onnx, V2ePluginRI1RezE1NNCMPerformer.onnx
  in  "lattice" [1, 3, 32, 1024]  RGB points;  "ncm" [1, 6, 1, 1]
  out "output"  [1, 3, 32, 1024]  D * rgb * gain + offset: the points in the
                                  target's normalised opponent space
V2eCoreSNCMPredictor.onnx
  in  "feature" [1, F, 1, 1] (the reference's), "content" [1, F, 1, 1] (the
      target's)
  out "ncm"     [1, N, 1, 1]      N = SNCM_SIZE: the matrix M (row after row)
                                  and the shift m of the colour map m + M p of
                                  a normalised point p: M = T diag(sd_target +
                                  1e-3), where T is the linear Monge-Kantorovich
                                  map of the target's opponent covariance C
                                  onto the reference's S (T symmetric, T C T =
                                  S; with 1e-5 added to each variance, and to
                                  C also 1/16^2 of S's variances), m = the
                                  reference's mean; the tone curve at the 33
                                  lightness levels, the chroma gain at the 9
                                  band centres, and the r, g, b curves at 33
                                  levels each (see tone_curve, chroma_gains,
                                  channel_curves)
V2ePluginCustomizedSNCMV1Predictor_FujiNC.onnx
  as V2eCoreSNCMPredictor with M = diag(1.05, 0.85, 0.85) T diag(...) and the
  tone curve's slope times 1.05: a little more contrast and a softer, less
  saturated palette than the reference
V2ePluginRI1RezE1SNCMPredictor.onnx
  as V2eCoreSNCMPredictor with scale = sd * (0.9, 1, 1): a flatter,
  log-like tonal spread
V2eCoreSNCMPerformer.onnx
  in  "lattice" [1, 3, 32, 1024]  normalised opponent points;  "ncm" [1, N, 1, 1]
  out "output"  [1, 3, 32, 1024]  RGB: o = M p + m; its lightness through the
                                  tone curve and a soft limit, its chroma times
                                  the band gain, reduced softly towards grey
                                  where a channel would leave 0..1, then each
                                  channel through its curve (TransferPerformer);
                                  the values stay within (0, 1)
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
# The content's covariance also gets 1 / CHROMA_GAIN_MAX^2 of the style's
# variances: no axis of the stylisation is stretched by more than about this
# factor, so that a flat, dark or grey picture matched to a colourful one does
# not have its noise and compression steps blown up into colour fringes.
CHROMA_GAIN_MAX = 16.0

# Tone: the soft CDF of the lightness v = (r + g + b) / 3 at TONE_KNOTS levels
# (0, 1/32, .. 1), each pixel counted as a logistic step of width TONE_SOFTNESS.
TONE_KNOTS = 33
TONE_STEP = 1.0 / (TONE_KNOTS - 1)
TONE_SOFTNESS = TONE_STEP / 4
TONE_LEVELS = np.linspace(0.0, 1.0, TONE_KNOTS)
# The tone curve's slope stays within these bounds: a curve steeper than
# TONE_SLOPE_MAX would turn the 8-bit steps of a dark picture into bands, one
# flatter than TONE_SLOPE_MIN would flatten detail into blocks.
TONE_SLOPE_MIN, TONE_SLOPE_MAX = 0.2, 6.0
CURVE_PRIOR = 0.005
# Soft range limits of the stylised colours: lightness within
# [TONE_FLOOR, 1 - TONE_FLOOR] through a knee of width TONE_KNEE at each end;
# the chroma of a colour whose channels would come nearer than CHANNEL_MARGIN
# to 0 or 1 is reduced towards its grey, from GAMUT_KNEE of the room to
# GAMUT_LIMIT of it at most, keeping its hue.  Nothing the chain makes rounds
# to 0 or 255 in 8 bits.
TONE_FLOOR, TONE_KNEE = 0.004, 0.015
CHANNEL_MARGIN = 0.002
GAMUT_KNEE, GAMUT_LIMIT = 0.85, 0.99

# Chroma by lightness: CHROMA_BANDS hat functions of v with peaks at 0,
# 1/8, .. 1; per band the share of the picture and its mean squared chroma
# (a^2 + b^2).  A band's chroma is shrunk towards the whole picture's by
# BAND_PRIOR of the picture's share, so that a nearly empty band says little;
# the gain per band stays within [BAND_GAIN_MIN, BAND_GAIN_MAX].
CHROMA_BANDS = 9
BAND_CENTRES = np.linspace(0.0, 1.0, CHROMA_BANDS)
BAND_WIDTH = 1.0 / (CHROMA_BANDS - 1)
BAND_PRIOR = 0.02
BAND_GAIN_MIN, BAND_GAIN_MAX = 0.5, 2.0

# Per channel: the soft CDFs of red, green and blue at CHANNEL_KNOTS levels,
# and a curve per channel matched to them.
CHANNEL_KNOTS = 33
CHANNEL_SOFTNESS = 1.0 / (CHANNEL_KNOTS - 1) / 4

CDF_AT = 12
BANDS_AT = CDF_AT + TONE_KNOTS
CHANNEL_CDF_AT = BANDS_AT + 2 * CHROMA_BANDS
FEATURE_SIZE = CHANNEL_CDF_AT + 3 * CHANNEL_KNOTS
# stylisation code: M (9), m (3), the tone curve at the knots, the chroma gain
# at the band centres, the channel curves at their knots
GAINS_AT = 12 + TONE_KNOTS
CHANNELS_AT = GAINS_AT + CHROMA_BANDS
SNCM_SIZE = CHANNELS_AT + 3 * CHANNEL_KNOTS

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


def _bands(x, weights):
    """The hat functions of the lightness at the band centres; weights (3
    columns) take x's channels to the lightness."""
    m = np.asarray(weights, np.float64).reshape(1, 3) / BAND_WIDTH
    offset = _linear(x, np.repeat(m, CHROMA_BANDS, axis=0), -BAND_CENTRES / BAND_WIDTH)
    return torch.relu(1.0 - torch.relu(offset) - torch.relu(-offset))


class StyleEncoder(Encoder):
    """The encoder's feature and, after it, the three opponent covariances,
    the soft CDF of the lightness at the tone knots, per chroma band its share
    of the picture and its share times the squared chroma, and the soft CDFs
    of red, green and blue at the channel knots."""

    def __init__(self):
        super().__init__()
        # (level_k - v) / softness for each knot k, v = (r + g + b) / 3
        self.steps = torch.nn.Conv2d(3, TONE_KNOTS, 1)
        with torch.no_grad():
            self.steps.weight.fill_(-1.0 / (3.0 * TONE_SOFTNESS))
            self.steps.bias.copy_(torch.tensor(TONE_LEVELS / TONE_SOFTNESS, dtype=torch.float32))
        self.steps.requires_grad_(False)
        # (level_k - channel) / softness for each channel and knot
        self.channel_steps = torch.nn.Conv2d(3, 3 * CHANNEL_KNOTS, 1)
        levels = np.linspace(0.0, 1.0, CHANNEL_KNOTS)
        with torch.no_grad():
            self.channel_steps.weight.copy_(torch.tensor(
                np.kron(np.eye(3), -np.ones((CHANNEL_KNOTS, 1)) / CHANNEL_SOFTNESS).reshape(3 * CHANNEL_KNOTS, 3, 1, 1),
                dtype=torch.float32))
            self.channel_steps.bias.copy_(torch.tensor(np.tile(levels, 3) / CHANNEL_SOFTNESS, dtype=torch.float32))
        self.channel_steps.requires_grad_(False)

    def forward(self, image):
        feature = super().forward(image)
        x = self.opp(image)
        centred = x - _linear(feature, _selection([0, 1, 2], 9))
        # (l, a), (l, b), (a, b): the pairs' first and second factors
        first, second = _linear(centred, _selection([0, 0, 1], 3)), _linear(centred, _selection([1, 2, 2], 3))
        pool = torch.nn.functional.adaptive_avg_pool2d
        bands = _bands(image, [1.0 / 3.0] * 3)
        squared = _linear(x * x, np.repeat([[0.0, 1.0, 1.0]], CHROMA_BANDS, axis=0))
        return torch.cat([feature, pool(first * second, 1), pool(torch.sigmoid(self.steps(image)), 1),
                          pool(bands, 1), pool(bands * squared, 1),
                          pool(torch.sigmoid(self.channel_steps(image)), 1)], dim=1)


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
    """The opponent covariance of a feature, 1e-5 added to each variance."""
    sd = _linear(feature, _selection([3 + i if i == j else None for i, j in _ENTRIES], FEATURE_SIZE))
    cross = {(0, 1): 9, (1, 0): 9, (0, 2): 10, (2, 0): 10, (1, 2): 11, (2, 1): 11}
    rest = _linear(feature, _selection([cross.get((i, j)) for i, j in _ENTRIES], FEATURE_SIZE),
                   COV_FLOOR * _IDENTITY)
    return sd * sd + rest


def _variances(feature, factor):
    """The feature's three opponent variances times factor, as a diagonal matrix."""
    sd = _linear(feature, _selection([3 + i if i == j else None for i, j in _ENTRIES], FEATURE_SIZE))
    return sd * sd * factor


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
    s = _covariance(style)
    c = _covariance(content) + _variances(style, 1.0 / CHROMA_GAIN_MAX ** 2)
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


def _soft_limit(x, low, high, knee):
    """x within (low, high): unchanged between low + knee and high - knee,
    beyond that a tanh shoulder that approaches the limit."""
    top = torch.relu(x - (high - knee))
    bottom = torch.relu((low + knee) - x)
    return x - top + knee * torch.tanh(top / knee) + bottom - knee * torch.tanh(bottom / knee)


class _Curves:
    """The constant matrices of the curves on `knots` even levels."""

    def __init__(self, knots):
        self.knots, self.step = knots, 1.0 / (knots - 1)
        self.levels = np.linspace(0.0, 1.0, knots)
        bins = list(range(knots - 1))
        # (k, j): knot k of the content against bin j of the style
        self.pairs = [(k, j) for k in range(knots) for j in bins]
        # increments of the knots' values: row j is knot j + 1 less knot j
        self.increments = _selection(list(range(1, knots)), knots) - _selection(bins, knots)
        # the knots' values from the increments: knot k is the sum of the first k
        self.cumulative = np.tril(np.ones((knots, knots - 1)), -1)
        # the mean of a curve over the content: the content's share below the
        # first knot takes the first knot's value, the share of each bin the
        # bin's mid value, the share above the last knot the last knot's value
        self.mass = np.concatenate([_selection([0], knots), self.increments, -_selection([knots - 1], knots)])
        self.mass_bias = np.zeros(knots + 1, np.float32)
        self.mass_bias[-1] = 1.0
        self.mids = np.concatenate([_selection([0], knots),
                                    0.5 * (_selection(bins, knots) + _selection(list(range(1, knots)), knots)),
                                    _selection([knots - 1], knots)])


_TONE = _Curves(TONE_KNOTS)
_CHANNEL = _Curves(CHANNEL_KNOTS)


def _clamp(x, low, high):
    return low + torch.relu(x - low) - torch.relu(x - high)


def matched_curve(style, own, curves, contrast=1.0):
    """The curve that gives the content the style's distribution of one
    quantity, from their soft CDFs at the knots ([B, knots, 1, 1] each), as
    its values at the knots: y_k = F_s^-1(F_c(level_k)) (F_s^-1 piecewise
    linear between the knots).  Both CDFs are first mixed with CURVE_PRIOR of
    the even distribution, so that where neither picture has values (the
    tails) the curve runs straight instead of anywhere.  Its slope is then
    held within [TONE_SLOPE_MIN, TONE_SLOPE_MAX] (times contrast) and the
    curve shifted so that its mean over the content stays that of the
    unbounded curve."""
    c = curves
    even = CURVE_PRIOR * c.levels
    mass = _linear(own, c.mass, c.mass_bias)
    style = _linear(style, (1.0 - CURVE_PRIOR) * np.eye(c.knots), even)
    own = _linear(own, (1.0 - CURVE_PRIOR) * np.eye(c.knots), even)
    below = _linear(style, _selection([j for _, j in c.pairs], c.knots))
    width = _linear(style, c.increments[[j for _, j in c.pairs]], np.full(len(c.pairs), 1e-7))
    share = _clamp((_linear(own, _selection([k for k, _ in c.pairs], c.knots)) - below) / width, 0.0, 1.0)
    knots = _linear(share, np.kron(np.eye(c.knots), np.full((1, c.knots - 1), c.step)))
    step = _linear(knots, c.increments)
    bounded = _clamp(step, TONE_SLOPE_MIN * c.step, TONE_SLOPE_MAX * c.step)
    shaped = _linear(bounded, c.cumulative * contrast)
    shift = _linear(mass * _linear(knots - shaped, c.mids), np.ones((1, c.knots + 1)))
    return shaped + _linear(shift, np.ones((c.knots, 1)))


def tone_curve(feature, content, contrast=1.0):
    """The lightness curve at the tone knots [B, TONE_KNOTS, 1, 1]."""
    cdf = _selection([CDF_AT + k for k in range(TONE_KNOTS)], FEATURE_SIZE)
    return matched_curve(_linear(feature, cdf), _linear(content, cdf), _TONE, contrast)


def channel_curves(feature, content):
    """The red, green and blue curves at the channel knots, one after the
    other, each kept within the soft channel limits."""
    out = []
    for c in range(3):
        cdf = _selection([CHANNEL_CDF_AT + c * CHANNEL_KNOTS + k for k in range(CHANNEL_KNOTS)], FEATURE_SIZE)
        curve = matched_curve(_linear(feature, cdf), _linear(content, cdf), _CHANNEL)
        out.append(_soft_limit(curve, TONE_FLOOR, 1.0 - TONE_FLOOR, TONE_KNEE))
    return torch.cat(out, dim=1)


def _band_chroma(feature):
    """Mean squared chroma per band, shrunk towards the picture's."""
    share = _linear(feature, _selection([BANDS_AT + b for b in range(CHROMA_BANDS)], FEATURE_SIZE))
    weighted = _linear(feature, _selection([BANDS_AT + CHROMA_BANDS + b for b in range(CHROMA_BANDS)], FEATURE_SIZE))
    # the picture's mean squared chroma: the bands' hats add up to 1
    whole = _linear(weighted, np.ones((CHROMA_BANDS, CHROMA_BANDS)))
    return (weighted + BAND_PRIOR * whole) / (share + BAND_PRIOR)


def chroma_gains(feature, content, curve):
    """Per band centre c of the content: the style's chroma spread at the
    lightness the tone curve gives c (its band profile read between the
    centres), over the content's spread at c."""
    own = _band_chroma(content)
    style = _band_chroma(feature)
    # the curve at the centres: the centres lie on knots
    stride = (TONE_KNOTS - 1) // (CHROMA_BANDS - 1)
    at = _linear(curve, _selection([b * stride for b in range(CHROMA_BANDS)], TONE_KNOTS))
    pairs = [(b, c) for b in range(CHROMA_BANDS) for c in range(CHROMA_BANDS)]
    offset = _linear(at, _selection([b for b, _ in pairs], CHROMA_BANDS, [1.0 / BAND_WIDTH] * len(pairs)),
                     [-BAND_CENTRES[c] / BAND_WIDTH for _, c in pairs])
    hats = torch.relu(1.0 - torch.relu(offset) - torch.relu(-offset))
    there = _linear(hats * _linear(style, _selection([c for _, c in pairs], CHROMA_BANDS)),
                    np.kron(np.eye(CHROMA_BANDS), np.ones((1, CHROMA_BANDS))))
    return _clamp(torch.sqrt((there + 1e-8) / (own + 1e-8)), BAND_GAIN_MIN, BAND_GAIN_MAX)


class TransferPredictor(torch.nn.Module):
    """Style and content features -> the stylisation code: the matrix M (row
    after row) and shift m that take a normalised opponent point p to m + M p
    (M = diag(scale) T diag(content sd + EPS), undoing the normalisation and
    moving the content's colour distribution onto the style's), the tone
    curve at the knots (its contrast times scale_0), the chroma gain at the
    band centres and the red, green and blue curves."""

    def __init__(self, scale=(1.0, 1.0, 1.0)):
        super().__init__()
        self.scale = scale

    def forward(self, feature, content):
        t = monge_kantorovich(content, feature)
        # entry (i, j) of T is scaled by scale_i (sd_j + EPS)
        weights = [self.scale[i] for i, _ in _ENTRIES]
        factor = _linear(content, _selection([3 + j for _, j in _ENTRIES], FEATURE_SIZE, weights),
                         [w * EPS for w in weights])
        curve = tone_curve(feature, content, self.scale[0])
        return torch.cat([t * factor, _linear(feature, _selection([0, 1, 2], FEATURE_SIZE)), curve,
                          chroma_gains(feature, content, curve), channel_curves(feature, content)], dim=1)


class SNCMPerformer(torch.nn.Module):
    def __init__(self):
        super().__init__()
        self.inv = conv1x1(OPPONENT.T)

    def forward(self, lattice, ncm):
        return clamp01(self.inv(lattice * ncm[:, 0:3] + ncm[:, 3:6]))


class TransferPerformer(torch.nn.Module):
    """Normalised opponent points p and a stylisation code -> RGB: o = m + M p;
    its lightness v = o_l / sqrt(3) goes through the tone curve and the soft
    lightness limit; its chroma (o_a, o_b) is scaled by the gain of v's bands
    (read between the centres); a chroma that would take a channel out of 0..1
    is reduced towards the grey of the new lightness by a soft knee; then each
    channel goes through its curve.  Every
    step runs on three channels (the importer cannot broadcast a one-channel
    tensor over the points)."""

    def forward(self, lattice, ncm):
        code = lambda *rows: _linear(ncm, _selection(list(rows), SNCM_SIZE))
        # The nine products M_ij p_j: the lattice's coordinates laid out by one
        # convolution, times M broadcast over the points (the channels agree).
        products = _linear(lattice, _selection([j for _, j in _ENTRIES], 3)) * code(*range(9))
        opp = _linear(products, np.kron(np.eye(3), np.ones((1, 3)))) + code(9, 10, 11)
        # the tone curve, piecewise linear: the first knot's value plus each
        # bin's increment times how far v has come through the bin
        at = np.zeros((TONE_KNOTS - 1, 3))
        at[:, 0] = 1.0 / (math.sqrt(3.0) * TONE_STEP)
        through = _clamp(_linear(opp, at, -TONE_LEVELS[:-1] / TONE_STEP), 0.0, 1.0)
        increments = _linear(code(*range(12, GAINS_AT)), _TONE.increments)
        toned = _linear(through * increments, np.ones((3, TONE_KNOTS - 1))) + code(12, 12, 12)
        grey = _soft_limit(toned, TONE_FLOOR, 1.0 - TONE_FLOOR, TONE_KNEE)
        # D^T (0, o_a, o_b)
        chroma = _linear(opp, np.concatenate([np.zeros((3, 1)), OPPONENT.T[:, 1:3]], axis=1))
        gain = _bands(opp, [1.0 / math.sqrt(3.0), 0.0, 0.0]) * code(*range(GAINS_AT, CHANNELS_AT))
        chroma = chroma * _linear(gain, np.ones((3, CHROMA_BANDS)))
        # how far each channel goes towards its limit, as a share of its room;
        # the largest of the three, on every channel, from two rotations
        reach = torch.relu(chroma) / (1.0 - CHANNEL_MARGIN - grey) + torch.relu(-chroma) / (grey - CHANNEL_MARGIN)
        most = reach + torch.relu(_linear(reach, _selection([1, 2, 0], 3)) - reach)
        most = most + torch.relu(_linear(reach, _selection([2, 0, 1], 3)) - most)
        over = torch.relu(most - GAMUT_KNEE)
        room = GAMUT_LIMIT - GAMUT_KNEE
        kept = (most - over + room * torch.tanh(over / room)) / (most + 1e-6)
        rgb = grey + chroma * kept
        # the channel curves, each piecewise linear as the tone curve
        c = _CHANNEL
        bins = c.knots - 1
        through = _clamp(_linear(rgb, np.kron(np.eye(3), np.full((bins, 1), 1.0 / c.step)),
                                 np.tile(-c.levels[:-1] / c.step, 3)), 0.0, 1.0)
        increments = _linear(code(*range(CHANNELS_AT, SNCM_SIZE)), np.kron(np.eye(3), c.increments))
        first = code(*[CHANNELS_AT + k * c.knots for k in range(3)])
        return _linear(through * increments, np.kron(np.eye(3), np.ones((1, bins)))) + first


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
    curve = np.sort(rand((1, TONE_KNOTS, 1, 1), 10, -0.1, 1.1), axis=1)
    channels = np.sort(rand((1, 3, CHANNEL_KNOTS, 1), 12, 0.0, 1.0), axis=2).reshape(1, -1, 1, 1)
    matrix = np.concatenate([rand((1, 9, 1, 1), 3, -0.3, 0.3), rand((1, 3, 1, 1), 5, -0.3, 0.3), curve,
                             rand((1, CHROMA_BANDS, 1, 1), 11, 0.5, 2.0), channels], axis=1)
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
