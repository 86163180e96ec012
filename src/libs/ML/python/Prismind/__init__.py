"""Colour models of the match server: style transfer, white balance and
reference similarity.

Images arrive as packed 8-bit RGB bytes (row after row, top row first) with
their width and height; results go back in the same layout.  Every class takes
the model registry (file name -> full path) and runs the ONNX models through
the onnxruntime API.  The model maths is documented in
src/libs/ML/models/make_models.py, which makes the files.

Style transfer: the encoder measures the mean and covariance of a thumbnail
of each image in an opponent (decorrelated) colour space, and the
distribution of its lightness; the normalisation models map the target's
statistics to zero mean and unit spread, the stylisation models map them onto
the reference's (the default one by the linear Monge-Kantorovich transfer of
the whole covariance, then a tone curve that gives the lightness the
reference's distribution).  They run on the 32-level standard lattice, so a
transfer yields a 3D LUT, which is applied to the target by trilinear
interpolation and is also what getLut() returns.

The default stylisation runs three times, each pass measured again on the
target's thumbnail through the LUT of the passes before it: its colour map
alone (the covariance), then its tone curve and chroma gains alone (the
lightness distribution, and the chroma per lightness band), then its red,
green and blue curves alone (the channels' distributions).  So the tone curve
follows the lightness the colour map left, which mixes the target's lightness
and chroma, and the channel curves what both left.
"""

import json

import cv2
import numpy as np
import onnxruntime
import torch

try:  # the enumerations of the host program, when it registered them
    import PrismindTypes as _types
    _STYLE = _types.eOnnxStyleModelTypes
    ENCODER, NNCM_PREDICTOR, NNCM_PERFORMER = int(_STYLE.kCoreEncoder), int(_STYLE.kNNCMPredictor), int(_STYLE.kNNCMPerformer)
    SNCM_PREDICTOR, SNCM_PERFORMER, STANDARD_CUBE = int(_STYLE.kSNCMPredictor), int(_STYLE.kSNCMPerformer), int(_STYLE.kStandardCube)
    MODEL_COUNT = int(_STYLE.kTotalModelCount)
except ImportError:
    ENCODER, NNCM_PREDICTOR, NNCM_PERFORMER, SNCM_PREDICTOR, SNCM_PERFORMER, STANDARD_CUBE = range(6)
    MODEL_COUNT = 6

LEVELS = 32
LATTICE_SHAPE = (1, 3, 32, 1024)
ENCODER_SIZE = 256
AVM_SIZE = 224
MAX_PIXELS = 1 << 28

__all__ = ["Prismind", "WhiteBalance", "SimilarityMatch"]


def _image(data, width, height):
    """The bytes as an (height, width, 3) uint8 view; refuses short data."""
    if not isinstance(data, (bytes, bytearray, memoryview)):
        raise TypeError(f"image data must be bytes, not {type(data).__name__}")
    width, height = int(width), int(height)
    if width <= 0 or height <= 0 or width * height > MAX_PIXELS:
        raise ValueError(f"invalid image size {width}x{height}")
    need = width * height * 3
    if len(data) < need:
        raise ValueError(f"image data holds {len(data)} bytes; {width}x{height} RGB needs {need}")
    return np.frombuffer(data, np.uint8, count=need).reshape(height, width, 3)


def _thumbnail(img, size):
    return _planes(cv2.resize(img, (size, size), interpolation=cv2.INTER_AREA))


def _planes(img):
    return np.ascontiguousarray((img.astype(np.float32) / 255.0).transpose(2, 0, 1)[None])


def _session(models, name):
    name = str(name)
    if name not in models:
        raise FileNotFoundError(f"model {name} is not in the model folder")
    return onnxruntime.InferenceSession(str(models[name]))


def _run(session, **inputs):
    return session.run(None, {k: np.ascontiguousarray(v, np.float32) for k, v in inputs.items()})[0]


def _lattice_to_lut(lattice):
    """[1, 3, 32, 1024] -> (32768, 3), red fastest."""
    return np.ascontiguousarray(np.asarray(lattice, np.float32).reshape(3, LEVELS ** 3).T)


def _level_weights():
    """For each 8-bit level: its weights on the LEVELS lattice points (a
    (256, LEVELS) matrix), the lower lattice point's offset in the blue
    planes of _planes(), and the weight of the upper one."""
    pos = np.arange(256, dtype=np.float64) * (LEVELS - 1) / 255.0
    lower = np.minimum(np.floor(pos).astype(np.int64), LEVELS - 2)
    upper = pos - lower
    weights = np.zeros((256, LEVELS))
    weights[np.arange(256), lower] = 1.0 - upper
    weights[np.arange(256), lower + 1] += upper
    return (torch.from_numpy(weights.astype(np.float32)), torch.from_numpy(lower * 65536),
            torch.from_numpy(upper.astype(np.float32)))


_LEVEL_WEIGHTS, _BLUE_OFFSET, _BLUE_UPPER = _level_weights()


# Pixels per step of apply_lut: its index and colour buffers stay a few
# megabytes, which the allocator reuses, where buffers of a whole picture
# would be fresh memory (and page faults) at every call.
_CHUNK = 1 << 18


class _OneThread:
    """Torch's operations on one thread while in this block. apply_lut's steps
    are a few milliseconds each: spread over Torch's threads they spent most
    of a whole frame's time waiting on one another, more so on a machine
    busy with other work (1.2 s for a 1080p frame on seven threads against
    0.17 s on one, on a loaded machine)."""

    def __enter__(self):
        self._threads = torch.get_num_threads()
        torch.set_num_threads(1)

    def __exit__(self, *exc):
        torch.set_num_threads(self._threads)
        return False


def apply_lut(img, lut):
    """Trilinear interpolation of an 8-bit RGB image through a 32-level LUT
    (the lattice's first and last points at 0 and 255).

    Trilinear interpolation is separable: the LUT is first interpolated along
    red and green to all 256 levels of each (one plane of 256 x 256 colours
    per blue lattice point), so that each pixel needs only the two planes
    about its blue level and one linear step between them.
    """
    cube = torch.from_numpy(np.ascontiguousarray(lut, np.float32)).reshape(LEVELS, LEVELS, LEVELS, 3)
    with torch.no_grad(), _OneThread():
        planes = torch.einsum("Rr,bgrc->bgRc", _LEVEL_WEIGHTS, cube)
        planes = torch.einsum("Gg,bgRc->bGRc", _LEVEL_WEIGHTS, planes).reshape(-1, 3).contiguous()
        pixels = torch.from_numpy(np.ascontiguousarray(img, np.uint8)).reshape(-1, 3)
        out = torch.empty(pixels.shape, dtype=torch.uint8)
        for start in range(0, pixels.shape[0], _CHUNK):
            part = pixels[start:start + _CHUNK].long()
            blue = part[:, 2]
            at = _BLUE_OFFSET[blue] + part[:, 1] * 256 + part[:, 0]
            graded = torch.lerp(planes.index_select(0, at), planes.index_select(0, at + 65536),
                                _BLUE_UPPER[blue].unsqueeze(1))
            out[start:start + _CHUNK] = graded.mul_(255.0).add_(0.5).clamp_(0, 255)
    return out.numpy().tobytes()


def apply_lut_to_thumbnail(img, lut):
    """apply_lut for a small picture: trilinear interpolation pixel by pixel,
    without the planes that pay off only on a whole frame."""
    cube = np.asarray(lut, np.float32).reshape(LEVELS, LEVELS, LEVELS, 3)
    pos = np.asarray(img, np.float32).reshape(-1, 3) * ((LEVELS - 1) / 255.0)
    low = np.minimum(pos.astype(np.int64), LEVELS - 2)
    frac = pos - low
    out = np.zeros(pos.shape, np.float32)
    for corner in range(8):
        pick = [(corner >> c) & 1 for c in range(3)]
        weight = np.ones(len(pos), np.float32)
        for c in range(3):
            weight *= frac[:, c] if pick[c] else 1.0 - frac[:, c]
        r, g, b = (low[:, c] + pick[c] for c in range(3))
        out += weight[:, None] * cube[b, g, r]
    return np.clip(out * 255.0 + 0.5, 0, 255).astype(np.uint8).reshape(np.shape(img))


def lut_to_cube_text(lut, title):
    lines = [f'TITLE "{title}"', f"LUT_3D_SIZE {LEVELS}", "DOMAIN_MIN 0.0 0.0 0.0", "DOMAIN_MAX 1.0 1.0 1.0"]
    lines += ["%.6f %.6f %.6f" % (float(r), float(g), float(b)) for r, g, b in np.clip(lut, 0.0, 1.0)]
    return "\n".join(lines) + "\n"


class _LatticeModels:
    def __init__(self, models, names, what):
        if isinstance(names, (str, bytes)):
            raise TypeError("model names must be a list")
        names = [str(n) for n in names]
        if len(names) != MODEL_COUNT:
            raise ValueError(f"{what} takes {MODEL_COUNT} model names, {len(names)} given")
        self._sessions = [_session(models, n) for n in names]
        self._lattice = _run(self._sessions[STANDARD_CUBE], placeholder=np.zeros(LATTICE_SHAPE, np.float32))
        self._lut = None

    def _encode(self, img):
        return _run(self._sessions[ENCODER], image=_thumbnail(img, ENCODER_SIZE))

    def _encode_thumbnail(self, thumb):
        return _run(self._sessions[ENCODER], image=_planes(thumb))

    def getLut(self):
        lut = self._lut
        return None if lut is None else lut_to_cube_text(lut, type(self).__name__)


# The stylisation code of the covariance transfer: the matrix M (row after
# row, on normalised points), the shift m, the tone curve's values at
# TONE_KNOTS even levels of the lightness (r + g + b) / 3 from 0 to 1, the
# chroma gains at CHROMA_BANDS even levels of it, and the red, green and blue
# curves' values at CHANNEL_KNOTS even levels.
TONE_KNOTS, CHROMA_BANDS, CHANNEL_KNOTS = 33, 9, 33
_TONE = slice(12, 12 + TONE_KNOTS)
_GAINS = slice(_TONE.stop, _TONE.stop + CHROMA_BANDS)
_CHANNELS = slice(_GAINS.stop, _GAINS.stop + 3 * CHANNEL_KNOTS)
STYLE_CODE_SIZE = _CHANNELS.stop
EPS = 1e-3  # the normalisation's spread floor (gain = 1 / (sd + EPS))


def _levels(knots, repeat=1):
    return np.tile(np.linspace(0.0, 1.0, knots, dtype=np.float32), repeat).reshape(1, -1, 1, 1)


def _only(code, feature, keep):
    """The code with every part but those in keep ("colour", "tone",
    "channels") set to the identity; the identity colour map of the feature's
    picture is M = diag(sd + EPS), which undoes the normalisation, and m = the
    mean."""
    code = code.copy()
    if "colour" not in keep:
        f = feature.reshape(-1)
        code[0, :9, 0, 0] = np.diag(f[3:6] + EPS).reshape(9)
        code[0, 9:12, 0, 0] = f[0:3]
    if "tone" not in keep:
        code[:, _TONE] = _levels(TONE_KNOTS)
        code[:, _GAINS] = 1.0
    if "channels" not in keep:
        code[:, _CHANNELS] = _levels(CHANNEL_KNOTS, 3)
    return code


# The passes of the default stylisation, each measured on the target's
# thumbnail through the LUT of the passes before it.
_PASSES = ("colour", "tone", "channels")


class Prismind(_LatticeModels):
    """Re-grades a target in the colour statistics of a reference (style)."""

    def __init__(self, models, names):
        super().__init__(models, names, "Prismind")
        self._style = None
        self._target = None

    def setStyle(self, data, width, height):
        self._style = self._encode(_image(data, width, height))

    def setTarget(self, data, width, height):
        self._target = self._thumb(_image(data, width, height))

    @staticmethod
    def _thumb(img):
        return cv2.resize(img, (ENCODER_SIZE, ENCODER_SIZE), interpolation=cv2.INTER_AREA)

    def _stylise_inputs(self, target):
        # A stylisation that moves the whole colour distribution is computed
        # from both pictures' statistics; the per-axis ones take the style's alone.
        names = [i.name for i in self._sessions[SNCM_PREDICTOR].get_inputs()]
        inputs = {"feature": self._style}
        if "content" in names:
            inputs["content"] = target
        return inputs

    def _stylise(self, lattice, feature, keep=None):
        s = self._sessions
        nncm = _run(s[NNCM_PREDICTOR], feature=feature)
        sncm = _run(s[SNCM_PREDICTOR], **self._stylise_inputs(feature))
        if keep is not None:
            sncm = _only(sncm, feature, keep)
        normalised = _run(s[NNCM_PERFORMER], lattice=lattice, ncm=nncm)
        return _run(s[SNCM_PERFORMER], lattice=normalised, ncm=sncm)

    def transferStyle(self, data, width, height):
        img = _image(data, width, height)
        if self._style is None:
            raise RuntimeError("transferStyle needs a style: call setStyle first")
        thumb = self._target if self._target is not None else self._thumb(img)
        feature = self._encode_thumbnail(thumb)
        if self._sessions[SNCM_PREDICTOR].get_outputs()[0].shape[1] != STYLE_CODE_SIZE:
            # a per-axis stylisation: one pass
            lut = _lattice_to_lut(self._stylise(self._lattice, feature))
        else:
            points, measured = self._lattice, feature
            for n, part in enumerate(_PASSES):
                if n > 0:
                    measured = self._encode_thumbnail(apply_lut_to_thumbnail(thumb, _lattice_to_lut(points)))
                points = self._stylise(points, measured, part)
            lut = _lattice_to_lut(points)
        self._lut = lut
        return apply_lut(img, lut)


class WhiteBalance(_LatticeModels):
    """Neutralises a colour cast (grey-world and white-patch estimate)."""

    def __init__(self, models, names):
        super().__init__(models, names, "WhiteBalance")

    def transferStyle(self, data, width, height):
        img = _image(data, width, height)
        s = self._sessions
        gains = _run(s[SNCM_PREDICTOR], feature=self._encode(img))
        balanced = _run(s[SNCM_PERFORMER], lattice=self._lattice, ncm=gains)
        lut = _lattice_to_lut(balanced)
        self._lut = lut
        return apply_lut(img, lut)


AVM_MODELS = ("ImageEncoder_DINOv2_vits14.onnx", "AVM_v1_KMeansCluster.onnx",
              "AVM_v1_LocalMatcher.onnx", "AVM_v1_HueHistColorFilter.onnx")


def _parse_encoding(text):
    value = json.loads(text)
    if not isinstance(value, dict) or value.get("kind") != "prismind-avm-1":
        raise ValueError("not an image encoding")
    grid = np.asarray(value["grid"], np.float32)
    if grid.size != 48:
        raise ValueError("image encoding has a grid of the wrong size")
    return grid.reshape(1, 3, 4, 4)


class SimilarityMatch:
    """Encodes images as a coarse opponent-colour layout and compares them.

    encodeImage gives a JSON text; similarityMatch takes one encoding and
    either another encoding or a JSON array of encodings, and answers a JSON
    text with the "distances" (mean squared difference of the layouts), the
    "similarities" (1 / (1 + 10 distance)) and the index of the "best" one.
    """

    def __init__(self, models):
        self._encoder, self._centroid, self._matcher, self._chroma = (_session(models, n) for n in AVM_MODELS)

    def encodeImage(self, data, width, height):
        img = _image(data, width, height)
        grid = _run(self._encoder, image=_thumbnail(img, AVM_SIZE))
        centroid = _run(self._centroid, feature=grid)
        chroma = _run(self._chroma, feature=grid)
        return json.dumps({"kind": "prismind-avm-1", "grid": [round(float(v), 6) for v in grid.ravel()],
                           "centroid": [round(float(v), 6) for v in centroid.ravel()],
                           "chroma": [round(float(v), 6) for v in chroma.ravel()]}, sort_keys=True)

    def similarityMatch(self, a, b):
        query = _parse_encoding(a)
        others = json.loads(b)
        if isinstance(others, dict):
            others = [b]
        if not isinstance(others, list) or not others:
            raise ValueError("similarityMatch takes an encoding or a non-empty list of encodings")
        distances = []
        for other in others:
            grid = _parse_encoding(other if isinstance(other, str) else json.dumps(other))
            distances.append(float(_run(self._matcher, a=query, b=grid).ravel()[0]))
        similarities = [1.0 / (1.0 + 10.0 * d) for d in distances]
        return json.dumps({"best": int(np.argmin(distances)), "distances": distances,
                           "similarities": similarities}, sort_keys=True)
