#!/usr/bin/python3
"""Makes the twelve ONNX models of the "Prismind" resource folder.

Usage: make_models.py OUTPUT_FOLDER [FIT_STEPS]

The look-model framework runs three kinds of models through OpenCV's dnn
module: an image encoder, five predictors that turn the encoder's feature into
a per-image code, and six weight stores that hold the fixed weights of the
five colour networks (the performers, which run in C++) and the standard
lattice.  The weights come from a seeded fit made here, on one thread, in about
twenty seconds: each performer network is fitted together with its predictor so
that the code the predictor makes from an image's colour statistics steers
the network to a colour transform that does a real job:

Decorrelated colour space ("opponent space"):
    l = (r + g + b) / sqrt(3),  a = (r + g - 2 b) / sqrt(6),  b = (r - g) / sqrt(2)
  The matrix OPP is orthonormal, so its inverse is its transpose.  Moving the
  mean and spread of each opponent axis on its own is a linear form of
  Reinhard et al., "Color Transfer between Images" (2001).

V2eCoreEncoder          "image" [1, 3, 256, 256] RGB 0..1 (alpha skipped)
                        -> "feature" [1, 9, 1, 1]: opponent mean (3), opponent
                        standard deviation (3), channel maxima (3)
V2eCoreNNCMPredictor    "feature" -> "ncm" [2, 16, 16]: the code of the
                        normalisation  n = 0.5 + K (opp(c) - mean) / sd
V2eCoreSNCMPredictor    "feature" -> "ncm" [2, 16, 16]: the code of the
                        stylisation  c = OPP^T (mean + sd (n - 0.5) / K)
V2ePluginSigmaSNCMPredictor  as the core one, for the sigma network
V2ePluginLiteSNCMPredictor   "feature" -> "ncm" [3, 3, 16]: the stylisation
                        of an image whose statistics are those of NEUTRAL
V2ePluginAWBSNCMPredictor    "feature" -> "ncm" [2, 32, 32]: white-balance
                        gains (0.75 grey world + 0.25 white patch, 0.25..4)
                        as the code of the gain transform c -> c * gain;
                        gains of 1 give the zero code (the identity)
V2e*PerformerParameter  "placeholder" [1] (value ignored) -> the fixed weights
V2ePluginStandardCube   "placeholder" [1] -> "cube" [32768, 3]: the 32-level
                        identity lattice, red fastest, values k / 31 rounded
                        to the nearest multiple of 1/255

Every model is run once through cv2.dnn against a NumPy transcription before
it is moved into place.  Running the script twice gives identical files.
"""

import importlib.util
import math
import os
import sys

import numpy as np
import torch

K = 0.15                      # spread of a normalised opponent axis
NEUTRAL_MEAN = np.array([0.5 * math.sqrt(3.0), 0.0, 0.0], np.float32)
NEUTRAL_SD = np.array([0.25, 0.06, 0.06], np.float32)
LEVELS = 32


def _colour_models():
    """The match server's model script: its image encoder and opponent matrix serve here too."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "ML", "models", "make_models.py")
    spec = importlib.util.spec_from_file_location("vxai_ml_make_models", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


_ML = _colour_models()
Encoder = _ML.Encoder  # "image" [1, 3, H, W] -> "feature" [1, 9, 1, 1]
OPP = _ML.OPPONENT
S3 = math.sqrt(3.0)
OPP_T = torch.tensor(OPP)


# ---------------------------------------------------------------- performers
# The networks, written as the C++ performers compute them (in float32 here).

def nncm_net(c, code, enc, dec, proj):
    """c [B, N, 3], code [B, 2, d, d] -> [B, N, 3] (normalisation / core stylisation)."""
    p = c @ proj
    e = torch.tanh(c @ enc)
    s = (e * p).sum(-1, keepdim=True)
    h = torch.tanh((s * p) @ code[:, 0] + e @ code[:, 1])
    return torch.sigmoid(h @ dec)


def sigma_net(c, code, enc, dec, proj):
    return torch.clamp(1.3679 * nncm_net(c, code, enc, dec, proj) - 0.1839, 0.0, 1.0)


def lite_net(c, code, enc):
    e = torch.tanh(c @ enc)
    r = [(e * (c @ code[:, j])).sum(-1, keepdim=True) for j in range(3)]
    return torch.sigmoid(torch.cat(r, -1))


def awb_net(c, code, enc, bias, dec, q1, q2):
    e = torch.tanh(c @ enc + bias)
    p1 = torch.tanh(e @ q1)
    p2 = torch.tanh(e @ q2)
    g = e @ code[:, 0]
    s = (torch.tanh(g) * p2).sum(-1, keepdim=True)
    h = torch.tanh(g + (s * p1) @ code[:, 1].transpose(1, 2))
    return torch.clamp(h @ dec + c, 0.0, 1.0)


# ---------------------------------------------------------------- predictors

def stats_input(feature):
    """[B, 9] feature -> [B, 6]: opponent means and log spreads."""
    sd = torch.relu(feature[:, 3:6] - 1e-3) + 1e-3
    return torch.cat([feature[:, 0:3], torch.log(sd)], 1)


class StatsPredictor(torch.nn.Module):
    """Feature -> code through a small perceptron over the colour statistics."""

    def __init__(self, shape, hidden=48):
        super().__init__()
        self.shape = shape
        self.l1 = torch.nn.Linear(6, hidden)
        self.l2 = torch.nn.Linear(hidden, int(np.prod(shape)))

    def codes(self, feature):
        return self.l2(torch.tanh(self.l1(stats_input(feature)))).reshape((-1,) + self.shape)

    def forward(self, feature):
        return self.codes(feature.reshape(1, 9)).reshape(self.shape)


def awb_gains(feature):
    means = torch.relu(feature[:, 0:3] @ OPP_T) + 1e-4
    maxima = feature[:, 6:9] + 1e-4
    gain = 0.75 * means.mean(1, keepdim=True) / means + 0.25 * maxima.mean(1, keepdim=True) / maxima
    return torch.clamp(gain, 0.25, 4.0)


class AWBPredictor(torch.nn.Module):
    def __init__(self):
        super().__init__()
        self.code = torch.nn.Linear(3, 2 * 32 * 32, bias=False)
        self.register_buffer("avg", torch.full((3, 3), 1.0 / 3.0))

    def codes_from_gains(self, gain):
        return self.code(gain - 1.0).reshape(-1, 2, 32, 32)

    def forward(self, feature):
        f = feature.reshape(1, 9)
        means = torch.relu(f[:, 0:3] @ OPP_T) + 1e-4
        maxima = f[:, 6:9] + 1e-4
        # The means of the three channels as a product with a constant matrix:
        # OpenCV 4.6 divides only tensors of one shape.
        gain = 0.75 * (means @ self.avg) / means + 0.25 * (maxima @ self.avg) / maxima
        # Clip with min/max inputs (opset 11) is refused by OpenCV 4.6's importer.
        gain = torch.relu(gain - 0.25) - torch.relu(gain - 4.0) + 0.25
        return self.code(gain - 1.0).reshape(2, 32, 32)


class WeightStore(torch.nn.Module):
    """Outputs its arrays whatever the one-element placeholder holds."""

    def __init__(self, arrays):
        super().__init__()
        self.shapes = [a.shape for a in arrays.values()]
        flat = np.concatenate([np.asarray(a, np.float32).reshape(-1) for a in arrays.values()])
        self.register_buffer("flat", torch.tensor(flat).reshape(1, -1))
        self.register_buffer("zero", torch.zeros(1, flat.size))

    def forward(self, placeholder):
        # One product with zeros ties every output to the input, so that no
        # output is a bare constant (which OpenCV's importer refuses).
        x = self.flat + torch.matmul(placeholder.reshape(1, 1), self.zero)
        out, start = [], 0
        for shape in self.shapes:
            n = int(np.prod(shape))
            out.append(x[:, start:start + n].reshape(shape))
            start += n
        return tuple(out)


# ---------------------------------------------------------------- training data

def sample_images(g, count, n):
    """Random pictures as colour samples: [count, n, 3] RGB and their features [count, 9]."""
    mean = torch.stack([torch.rand(count, generator=g) * 0.6 + 0.2,
                        (torch.rand(count, generator=g) - 0.5) * 0.3,
                        (torch.rand(count, generator=g) - 0.5) * 0.3], 1) * torch.tensor([S3, 1.0, 1.0])
    sd = torch.stack([torch.rand(count, generator=g) * 0.3 + 0.05,
                      torch.rand(count, generator=g) * 0.12 + 0.01,
                      torch.rand(count, generator=g) * 0.12 + 0.01], 1)
    z = torch.randn(count, n, 3, generator=g)
    rgb = torch.clamp((mean[:, None, :] + sd[:, None, :] * z) @ OPP_T, 0.0, 1.0)
    return rgb, features_of(rgb)


def features_of(rgb):
    x = rgb @ OPP_T.T
    mean = x.mean(1)
    sd = torch.sqrt(torch.relu((x * x).mean(1) - mean * mean) + 1e-8)
    return torch.cat([mean, sd, rgb.amax(1)], 1)


def normalise(rgb, feature):
    sd = torch.relu(feature[:, 3:6] - 1e-3) + 1e-3
    return torch.clamp(0.5 + K * (rgb @ OPP_T.T - feature[:, None, 0:3]) / sd[:, None, :], 0.0, 1.0)


def stylise(n, feature):
    return torch.clamp((feature[:, None, 0:3] + feature[:, None, 3:6] * (n - 0.5) / K) @ OPP_T, 0.0, 1.0)


def fit(params, loss_fn, steps, lr):
    opt = torch.optim.Adam(params, lr=lr)
    sched = torch.optim.lr_scheduler.CosineAnnealingLR(opt, steps)
    for _ in range(steps):
        opt.zero_grad()
        loss = loss_fn()
        loss.backward()
        opt.step()
        sched.step()
    return float(loss)


def weight(g, *shape, scale=0.5):
    return torch.nn.Parameter(torch.randn(*shape, generator=g) * scale)


def train(steps):
    g = torch.Generator().manual_seed(20240611)
    torch.manual_seed(20240611)
    result = {}
    uniform = lambda b, n: torch.rand(b, n, 3, generator=g)

    def fit_nncm_like(name, pred, net, inputs, targets):
        enc, dec, proj = weight(g, 3, 16), weight(g, 16, 3), weight(g, 3, 16)

        def loss():
            c, f, t = inputs(), None, None
            c, f = c
            t = targets(c, f)
            return ((net(c, pred.codes(f), enc, dec, proj) - t) ** 2).mean()
        err = fit([enc, dec, proj] + list(pred.parameters()), loss, steps, 1e-2)
        result[name] = dict(encoder=enc.detach().numpy(), decoder=dec.detach().numpy(),
                            projector=proj.detach().numpy())
        return err

    def image_batch():
        rgb, f = sample_images(g, 32, 192)
        return torch.cat([rgb, uniform(32, 64)], 1), f

    def normalised_batch():
        _, f = sample_images(g, 32, 256)
        n = torch.clamp(0.5 + K * torch.randn(32, 192, 3, generator=g), 0.0, 1.0)
        return torch.cat([n, uniform(32, 64)], 1), f

    nncm = StatsPredictor((2, 16, 16))
    errors = {"NNCM": fit_nncm_like("V2eCoreNNCMPerformerParameter", nncm, nncm_net, image_batch, normalise)}
    sncm = StatsPredictor((2, 16, 16))
    errors["SNCM"] = fit_nncm_like("V2eCoreSNCMPerformerParameter", sncm, nncm_net, normalised_batch, stylise)
    sigma = StatsPredictor((2, 16, 16))
    errors["Sigma"] = fit_nncm_like("V2ePluginSigmaSNCMPerformerParameter", sigma, sigma_net,
                                    normalised_batch, stylise)

    lite = StatsPredictor((3, 3, 16))
    lite_enc = weight(g, 3, 16)
    neutral = torch.tensor(np.concatenate([NEUTRAL_MEAN, NEUTRAL_SD]))

    def lite_loss():
        c, f = image_batch()
        n = normalise(c, torch.cat([neutral.expand(f.shape[0], 6), f[:, 6:9]], 1))
        return ((lite_net(c, lite.codes(f), lite_enc) - stylise(n, f)) ** 2).mean()
    errors["Lite"] = fit([lite_enc] + list(lite.parameters()), lite_loss, steps, 1e-2)
    result["V2ePluginLiteSNCMPerformerParameter"] = dict(encoder=lite_enc.detach().numpy())

    awb = AWBPredictor()
    with torch.no_grad():
        awb.code.weight.mul_(0.1)
    aw = [weight(g, 3, 32), weight(g, 1, 32, scale=0.1), weight(g, 32, 3, scale=0.1),
          weight(g, 32, 32, scale=0.2), weight(g, 32, 32, scale=0.2)]

    def awb_loss():
        gain = torch.exp((torch.rand(32, 3, generator=g) - 0.5) * 1.4)
        c = uniform(32, 128)
        return ((awb_net(c, awb.codes_from_gains(gain), *aw) - torch.clamp(c * gain[:, None, :], 0, 1)) ** 2).mean()
    errors["AWB"] = fit(aw + list(awb.parameters()), awb_loss, steps, 1e-2)
    result["V2ePluginAWBSNCMPerformerParameter"] = dict(
        zip(["encoder", "encoder_bias", "decoder", "projector1", "projector2"], [w.detach().numpy() for w in aw]))
    return result, dict(nncm=nncm, sncm=sncm, sigma=sigma, lite=lite, awb=awb), errors


# ---------------------------------------------------------------- NumPy references

def np_encoder(image):
    x = np.einsum("ij,bjhw->bihw", OPP.astype(np.float64), image.astype(np.float64))
    mean = x.mean((2, 3))
    sd = np.sqrt(np.maximum((x * x).mean((2, 3)) - mean * mean, 0) + 1e-8)
    return np.concatenate([mean, sd, image.max((2, 3))], 1).reshape(1, 9, 1, 1)


def np_stats_predictor(module, feature):
    f = feature.reshape(9).astype(np.float64)
    sd = np.maximum(f[3:6] - 1e-3, 0) + 1e-3
    x = np.concatenate([f[0:3], np.log(sd)])
    w1, b1 = module.l1.weight.detach().numpy(), module.l1.bias.detach().numpy()
    w2, b2 = module.l2.weight.detach().numpy(), module.l2.bias.detach().numpy()
    return (w2 @ np.tanh(w1 @ x + b1) + b2).reshape(module.shape)


def np_awb_predictor(module, feature):
    f = feature.reshape(9).astype(np.float64)
    means = np.maximum(OPP.T.astype(np.float64) @ f[0:3], 0) + 1e-4
    maxima = f[6:9] + 1e-4
    gain = np.clip(0.75 * means.mean() / means + 0.25 * maxima.mean() / maxima, 0.25, 4.0)
    return (module.code.weight.detach().numpy() @ (gain - 1.0)).reshape(2, 32, 32)


def identity_lattice():
    i = np.arange(LEVELS ** 3)
    rgb = np.stack([i % LEVELS, (i // LEVELS) % LEVELS, i // (LEVELS * LEVELS)], axis=1)
    # Each level is the nearest byte of k / 31 over 255, so that the lattice
    # survives the performers' half-precision input scaling byte for byte.
    return (np.rint(rgb * 255.0 / (LEVELS - 1)) / 255.0).astype(np.float32)


def check_with_opencv(path, inputs, expected):
    import cv2
    net = cv2.dnn.readNetFromONNX(path)
    for name, value in inputs:
        net.setInput(value, name)
    names = list(expected)
    got = net.forward(names)
    for name, g in zip(names, got):
        e = expected[name]
        if g.shape != e.shape or not np.allclose(g, e, atol=1e-4, rtol=1e-4):
            raise RuntimeError(f"{os.path.basename(path)}: OpenCV output {name} {g.shape} differs from NumPy {e.shape}")


def export(out_dir, file_name, module, inputs, outputs, expected):
    path = os.path.join(out_dir, file_name)
    tmp = path + ".tmp"
    args = tuple(torch.tensor(v) for _, v in inputs)
    module.eval()
    with torch.no_grad():
        torch.onnx.export(module, args, tmp, input_names=[n for n, _ in inputs], output_names=outputs,
                          opset_version=11, do_constant_folding=True)
    check_with_opencv(tmp, inputs, dict(zip(outputs, expected)))
    os.replace(tmp, path)


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__.splitlines()[2], file=sys.stderr)
        return 2
    out_dir = sys.argv[1]
    steps = int(sys.argv[2]) if len(sys.argv) == 3 else 400
    os.makedirs(out_dir, exist_ok=True)
    torch.set_num_threads(1)
    torch.use_deterministic_algorithms(True)
    weights, predictors, errors = train(steps)
    for name, err in errors.items():
        print(f"{name}: fitted, mean squared error {err:.5f}")

    rng = np.random.default_rng(7)
    image = rng.random((1, 3, 256, 256)).astype(np.float32)
    feature = np_encoder(image).astype(np.float32)
    export(out_dir, "V2eCoreEncoder.onnx", Encoder(), [("image", image)], ["feature"], [feature])
    for file_name, key in [("V2eCoreNNCMPredictor", "nncm"), ("V2eCoreSNCMPredictor", "sncm"),
                           ("V2ePluginSigmaSNCMPredictor", "sigma"), ("V2ePluginLiteSNCMPredictor", "lite")]:
        m = predictors[key]
        export(out_dir, file_name + ".onnx", m, [("feature", feature)], ["ncm"], [np_stats_predictor(m, feature)])
    export(out_dir, "V2ePluginAWBSNCMPredictor.onnx", predictors["awb"], [("feature", feature)], ["ncm"],
           [np_awb_predictor(predictors["awb"], feature)])
    weights["V2ePluginStandardCube"] = dict(cube=identity_lattice())
    placeholder = np.zeros((1,), np.float32)
    for name, arrays in weights.items():
        export(out_dir, name + ".onnx", WeightStore(arrays), [("placeholder", placeholder)], list(arrays),
               list(arrays.values()))
    return 0


if __name__ == "__main__":
    sys.exit(main())
