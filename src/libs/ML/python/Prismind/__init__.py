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
import os
import threading
from concurrent.futures import ThreadPoolExecutor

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


# Sessions of the model files that no model object holds, by file, for the
# next object that needs one: a match builds none of its models again. At most
# _SPARE_SESSIONS are kept per file (as many as objects ever ran at once, up
# to that); the registry never changes, so a kept session never goes stale.
_SPARE_SESSIONS = 4
_spare_sessions = {}
_spare_lock = threading.Lock()


def _model_path(models, name):
    name = str(name)
    if name not in models:
        raise FileNotFoundError(f"model {name} is not in the model folder")
    return str(models[name])


def _take_sessions(models, names):
    """(path, session) for each name: a kept session of its file or a new one."""
    paths = [_model_path(models, n) for n in names]
    taken = []
    for path in paths:
        with _spare_lock:
            spare = _spare_sessions.get(path)
            session = spare.pop() if spare else None
        taken.append((path, session if session is not None else onnxruntime.InferenceSession(path)))
    return taken


def _give_back(taken):
    with _spare_lock:
        for path, session in taken:
            spare = _spare_sessions.setdefault(path, [])
            if len(spare) < _SPARE_SESSIONS:
                spare.append(session)


class _SessionOwner:
    """Holds sessions taken with _take_sessions and gives them back when the
    object goes. One thread at a time per object, like every model object."""

    _taken = ()

    def _take(self, models, names):
        self._taken = _take_sessions(models, names)
        return [session for _, session in self._taken]

    def __del__(self):
        taken, self._taken = self._taken, ()
        if taken:
            _give_back(taken)


# The identity lattice of each standard-cube file: its session's output, which
# never changes.
_lattices = {}


def _run(session, **inputs):
    return session.run(None, {k: np.ascontiguousarray(v, np.float32) for k, v in inputs.items()})[0]


def _lattice_to_lut(lattice):
    """[1, 3, 32, 1024] -> (32768, 3), red fastest."""
    return np.ascontiguousarray(np.asarray(lattice, np.float32).reshape(3, LEVELS ** 3).T)


def _level_weights():
    """For each 8-bit level: its weights on the LEVELS lattice points (a
    (256, LEVELS) matrix), the offset of its lower lattice point's plane in
    apply_lut's table and the weight of the upper one."""
    pos = np.arange(256, dtype=np.float64) * (LEVELS - 1) / 255.0
    lower = np.minimum(np.floor(pos).astype(np.int64), LEVELS - 2)
    upper = pos - lower
    weights = np.zeros((256, LEVELS))
    weights[np.arange(256), lower] = 1.0 - upper
    weights[np.arange(256), lower + 1] += upper
    return (torch.from_numpy(weights.astype(np.float32)), (lower * 65536).astype(np.int32),
            torch.from_numpy(upper.astype(np.float32)))


_LEVEL_WEIGHTS, _BLUE_OFFSET, _BLUE_UPPER = _level_weights()

# Pixels per piece of apply_lut's work: the pieces' buffers stay within the
# caches, and enough pieces make the workers finish together.
_CHUNK = 1 << 16
# apply_lut's table entry: one colour and a float of padding (16 bytes).
_ENTRY = np.dtype((np.void, 16))

_WORKERS = max(1, min(4, os.cpu_count() or 1))


def _run_pieces(work, count):
    """work(0) .. work(count - 1) on a few threads, each running Torch on one
    thread; the first error is raised. Its steps are a few milliseconds each:
    spread over Torch's own threads they spent most of a whole frame's time
    waiting on one another, more so on a machine busy with other work (1.2 s
    for a 1080p frame on seven threads against 0.17 s on one, on a loaded
    machine), where whole pieces of the picture per thread do not wait on each
    other. The threads end with the call: threads left idle in the host
    program until it exits broke LeakSanitizer's check at exit (its tracer
    crashed reading them)."""
    with ThreadPoolExecutor(max_workers=max(1, min(_WORKERS, count)), thread_name_prefix="prismind",
                            initializer=torch.set_num_threads, initargs=(1,)) as workers:
        for done in [workers.submit(work, i) for i in range(count)]:
            done.result()


def _level_spans():
    """The 8-bit levels by their lower lattice point: (k, levels, weights)
    for each lattice interval k, the weights those of its upper point, shaped
    to scale rows of 256 x 4 values."""
    lower = _BLUE_OFFSET // 65536
    return [(k, slice(int(np.argmax(lower == k)), int(np.argmax(lower == k)) + int((lower == k).sum())),
             _BLUE_UPPER[lower == k].reshape(1, -1, 1)) for k in range(LEVELS - 1)]


_LEVEL_SPANS = _level_spans()


def _lut_planes(lut):
    """The LUT interpolated along red and green to all 256 levels of each: one
    plane of 256 x 256 colours per blue lattice point, as a table of _ENTRY,
    entry (b, g, r) at b * 65536 + g * 256 + r. Each 8-bit level lies between
    two lattice points: along green, where the planes are large, the rows of
    each lattice interval are one linear step between its two rows."""
    cube = torch.zeros((LEVELS, LEVELS, LEVELS, 4))
    cube[..., 0:3] = torch.from_numpy(np.ascontiguousarray(lut, np.float32)).reshape(LEVELS, LEVELS, LEVELS, 3)
    planes = torch.empty((LEVELS, 256, 256 * 4))
    step = 4

    def piece(i):
        b = slice(i * step, (i + 1) * step)
        with torch.no_grad():
            along_red = torch.matmul(_LEVEL_WEIGHTS, cube[b].reshape(-1, LEVELS, 4)).reshape(step, LEVELS, -1)
            for k, levels, weights in _LEVEL_SPANS:
                torch.lerp(along_red[:, k:k + 1], along_red[:, k + 1:k + 2], weights, out=planes[b, levels])

    _run_pieces(piece, LEVELS // step)
    return planes.numpy().reshape(-1, 4).view(_ENTRY).reshape(-1)


def apply_lut(img, lut):
    """Trilinear interpolation of an 8-bit RGB image through a 32-level LUT
    (the lattice's first and last points at 0 and 255).

    Trilinear interpolation is separable: the LUT is first interpolated along
    red and green to all 256 levels of each (one plane of 256 x 256 colours
    per blue lattice point), so that each pixel needs only the two planes
    about its blue level and one linear step between them.
    """
    planes = _lut_planes(lut)
    pixels = np.ascontiguousarray(img, np.uint8).reshape(-1, 3)
    out = np.empty(pixels.shape, np.uint8)

    def piece(i):
        part = pixels[i * _CHUNK:(i + 1) * _CHUNK]
        blue = part[:, 2]
        at = _BLUE_OFFSET[blue]
        at += part[:, 1].astype(np.int32) << 8
        at += part[:, 0]
        lower = torch.from_numpy(np.take(planes, at).view(np.float32).reshape(-1, 4))
        at += 65536
        upper = torch.from_numpy(np.take(planes, at).view(np.float32).reshape(-1, 4))
        with torch.no_grad():
            graded = torch.lerp(lower, upper, _BLUE_UPPER[torch.from_numpy(blue.astype(np.int64))].unsqueeze(1))
            out[i * _CHUNK:(i + 1) * _CHUNK] = graded[:, 0:3].mul_(255.0).add_(0.5).clamp_(0, 255).numpy()

    _run_pieces(piece, -(-len(pixels) // _CHUNK))
    return out.tobytes()


def apply_lut_to_thumbnail(img, lut):
    """apply_lut for a small picture: trilinear interpolation pixel by pixel,
    without the planes that pay off only on a whole frame."""
    cube = np.asarray(lut, np.float32).reshape(-1, 3)
    pos = np.asarray(img, np.float32).reshape(-1, 3) * ((LEVELS - 1) / 255.0)
    low = np.minimum(pos.astype(np.int32), LEVELS - 2)
    frac = pos - low
    weights = (1.0 - frac, frac)
    # the lattice index of the lower corner (red fastest) and the steps to the others
    base = low[:, 0] + low[:, 1] * LEVELS + low[:, 2] * (LEVELS * LEVELS)
    out = np.zeros(pos.shape, np.float32)
    for corner in range(8):
        pick = [(corner >> c) & 1 for c in range(3)]
        weight = weights[pick[0]][:, 0].astype(np.float32)
        weight *= weights[pick[1]][:, 1]
        weight *= weights[pick[2]][:, 2]
        step = pick[0] + pick[1] * LEVELS + pick[2] * LEVELS * LEVELS
        out += weight[:, None] * np.take(cube, base + step, axis=0)
    return np.clip(out * 255.0 + 0.5, 0, 255).astype(np.uint8).reshape(np.shape(img))


def _rows_of_six_decimals(values):
    """The text "%.6f %.6f %.6f\\n" % row for every row of float32 values in
    [0, 1] (none negative zero), written digit by digit for all at once: a
    float32 times 10^6 is exact in a double, so rounding that to an integer,
    ties to even, gives the correctly rounded six decimals that "%.6f" prints."""
    micro = np.rint(values.astype(np.float64).ravel() * 1e6).astype(np.int64)
    chars = np.empty((micro.size, 9), np.uint8)
    chars[:, 0] = ord("0") + micro // 1000000
    chars[:, 1] = ord(".")
    rest = micro % 1000000
    for place in range(7, 1, -1):
        chars[:, place] = ord("0") + rest % 10
        rest //= 10
    chars[:, 8] = ord(" ")
    chars.reshape(-1, 3, 9)[:, 2, 8] = ord("\n")
    return chars.tobytes().decode("ascii")


def lut_to_cube_text(lut, title):
    lines = [f'TITLE "{title}"', f"LUT_3D_SIZE {LEVELS}", "DOMAIN_MIN 0.0 0.0 0.0", "DOMAIN_MAX 1.0 1.0 1.0"]
    values = np.clip(np.asarray(lut, np.float32).reshape(-1, 3), 0.0, 1.0)
    head = "\n".join(lines) + "\n"
    if np.isfinite(values).all() and not np.signbit(values).any():
        return head + _rows_of_six_decimals(values)
    # NaN and negative zero, as the formatting writes them
    return head + ("%.6f %.6f %.6f\n" * len(values)) % tuple(values.ravel().tolist())


class _LatticeModels(_SessionOwner):
    def __init__(self, models, names, what):
        if isinstance(names, (str, bytes)):
            raise TypeError("model names must be a list")
        names = [str(n) for n in names]
        if len(names) != MODEL_COUNT:
            raise ValueError(f"{what} takes {MODEL_COUNT} model names, {len(names)} given")
        self._sessions = self._take(models, names)
        cube_path = self._taken[STANDARD_CUBE][0]
        lattice = _lattices.get(cube_path)
        if lattice is None:
            lattice = _run(self._sessions[STANDARD_CUBE], placeholder=np.zeros(LATTICE_SHAPE, np.float32))
            lattice.flags.writeable = False
            _lattices[cube_path] = lattice
        self._lattice = lattice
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


_LUMA = np.array([0.2126, 0.7152, 0.0722])
# The neutral-surface estimate of a cast: the largest cast taken out (as the
# chroma of a grey under it, relative to its luma), the narrowing widths of
# the weights on near-grey pixels, the brightness emphasis, and the shares of
# the picture found grey once the cast is out between which the estimate fades
# from none to all of its correction: a picture warm by nature (a sunset, a
# still life without a white) has few surfaces that the correction makes grey.
CAST_REACH = 0.5
NEUTRAL_WIDTHS = (0.25, 0.15, 0.1, 0.07, 0.05, 0.04)
# Greys count by their luma to the 8th power: bright ones (a cup, a shirt, paint)
# lead, yet a few near-white highlights (chrome, a lamp-lit wall) do not
# outweigh the broad grey surfaces under them (to the 10th power a
# motorcycle's greys under a green cast stayed 2.7 CIEDE2000 from neutral;
# to the 7th a cat's under a warm cast came 2.2 from it on the Rec.709 road).
NEUTRAL_BRIGHTNESS = 8.0
NEUTRAL_SHARE = (0.015, 0.06)
GAIN_RANGE = (0.6, 1.6)
# A channel at or above CLIPPED (display value) holds only a bound. A highlight
# clipped in one or two channels may be a white that a cast pushed past the
# top (a cup, a shirt): its other channels still show the cast. It is taken
# for a grey only where the picture's unclipped surfaces give too little
# evidence, only when it is no more colourful than HIGHLIGHT_REACH (a lamp's
# or a sunset's glow is more), and its estimate fades in between the shares
# HIGHLIGHT_SHARE of the picture found grey under it.
CLIPPED = 0.98
HIGHLIGHT_REACH = 0.3
HIGHLIGHT_SHARE = (0.005, 0.015)


def _grey_estimate(p, emphasis):
    """Gains that make the near-grey pixels of p grey (narrowing weights, each
    scaled by its emphasis) and the pixels' near weights under them."""
    gains, near = np.ones(3), np.zeros(len(p))
    for width in NEUTRAL_WIDTHS:
        balanced = p * gains
        y = balanced @ _LUMA
        near = np.exp(-(np.linalg.norm(balanced - y[:, None], axis=1) / (width * y)) ** 2)
        weights = near * emphasis
        if not weights.sum() > 1e-12:
            return np.ones(3), np.zeros(len(p))
        mean = weights @ p / weights.sum()
        gains = (mean @ _LUMA) / mean
    return gains, near


def _faded(share, shares):
    low, high = shares
    return float(np.clip((share - low) / (high - low), 0.0, 1.0))


def neutral_gains(img):
    """Per-channel gains that make the picture's neutral surfaces grey,
    keeping their luma. Grey-world (the mean's colour taken for the cast)
    turns a picture warm by nature, a still life or a sunset, cold: here the
    cast is measured on the pixels that are near grey once it is taken out,
    found by narrowing weights, the brighter ones counting more. No pixel
    more colourful than the largest cast (CAST_REACH) is ever taken for a
    grey, and the correction fades out where hardly any surface is grey.

    Pixels with a clipped channel are left out of that: the channel holds
    only a bound, so their colour is not the cast's. Where the other pixels
    give too little evidence, the highlights clipped in one or two channels
    are measured the same way: their near-grey surface is a white that the
    cast pushed past the top, which the gains make white again."""
    px = np.asarray(img, np.float64).reshape(-1, 3) / 255.0
    y = px @ _LUMA
    chroma = np.linalg.norm(px - y[:, None], axis=1)
    lit = (px.min(1) > 0.02) & (px.min(1) < CLIPPED) & (y > 0.1)
    clipped = px.max(1) >= CLIPPED
    trust, gains = 0.0, np.ones(3)
    for chosen, reach, shares in ((lit & ~clipped, CAST_REACH, NEUTRAL_SHARE),
                                  (lit & clipped, HIGHLIGHT_REACH, HIGHLIGHT_SHARE)):
        chosen &= chroma < reach * y
        if trust >= 1.0 or not chosen.any():
            continue
        p = px[chosen]
        estimate, near = _grey_estimate(p, (p @ _LUMA) ** NEUTRAL_BRIGHTNESS)
        faded = _faded(near.sum() / len(px), shares)
        if faded > trust:
            trust, gains = faded, estimate
    return np.clip(1.0 + (gains - 1.0) * trust, *GAIN_RANGE)


class WhiteBalance(_LatticeModels):
    """Neutralises a colour cast measured on the picture's neutral surfaces."""

    def __init__(self, models, names):
        super().__init__(models, names, "WhiteBalance")

    def transferStyle(self, data, width, height):
        img = _image(data, width, height)
        s = self._sessions
        thumb = cv2.resize(img, (ENCODER_SIZE, ENCODER_SIZE), interpolation=cv2.INTER_AREA)
        gains = neutral_gains(thumb).reshape(1, 3, 1, 1)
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


class SimilarityMatch(_SessionOwner):
    """Encodes images as a coarse opponent-colour layout and compares them.

    encodeImage gives a JSON text; similarityMatch takes one encoding and
    either another encoding or a JSON array of encodings, and answers a JSON
    text with the "distances" (mean squared difference of the layouts), the
    "similarities" (1 / (1 + 10 distance)) and the index of the "best" one.
    """

    def __init__(self, models):
        self._encoder, self._centroid, self._matcher, self._chroma = self._take(models, AVM_MODELS)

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
