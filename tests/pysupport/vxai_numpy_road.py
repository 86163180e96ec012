"""The default road of the desktop application (Rec.709 in, no grade, Rec.709
out), computed with numpy from the published formulas: the Rec.709/AP1 and
ARRI Wide Gamut 3/AP1 matrices, the ACES 1.3 reference gamut compression and
LogC3 (EI 800). Nothing of the product's code or tables: the plug-ins' and
the desktop's pictures are held to it.

    display code -> linear (pure gamma 2.4, white at 3.5) -> AP1 -> the ACES
    reference gamut compression -> ARRI Wide Gamut 3 -> LogC3 (EI 800)
    -> linear -> AP1 -> Rec.709 -> display code (gamma 1/2.4, black below 0)
"""

import numpy as np

REC709_TO_AP1 = np.array([[0.61245924, 0.3387224, 0.04881837],
                          [0.07066361, 0.91763127, 0.011705096],
                          [0.020755094, 0.10687755, 0.8723674]])
AWG3_TO_AP1 = np.array([[0.96573305, 0.1119179, -0.07765088],
                        [0.04929339, 1.1840594, -0.23335285],
                        [0.0076205, -0.06649819, 1.058878]])


def logc3_encode(x):
    return np.where(x > 0.010591, 0.24719 * np.log10(np.maximum(5.555556 * x + 0.052272, 1e-30)) + 0.385537,
                    5.367655 * x + 0.092809)


def logc3_decode(v):
    return np.where(v > 0.149658, (10.0 ** ((v - 0.385537) / 0.24719) - 0.052272) / 5.555556,
                    (v - 0.092809) / 5.367655)


def gamut_compress(c):
    """The ACES 1.3 reference gamut compression of AP1 colours (rows)."""
    ach = c.max(axis=-1, keepdims=True)
    safe = np.where(ach == 0, 1.0, np.abs(ach))
    d = (ach - c) / safe
    t = np.array([0.815, 0.803, 0.88])
    s = np.array([0.32730192, 0.28593805, 0.14682145])
    y = np.maximum((d - t) / s, 0.0)
    dc = np.where(d >= t, t + s * y / (1.0 + y ** 1.2) ** (1.0 / 1.2), d)
    return np.where(ach == 0, 0.0, ach - dc * np.abs(ach))


def into_working(codes):
    """Rec.709 display codes (0..1, rows of RGB) through the input transform:
    LogC3 / ARRI Wide Gamut 3 code values, where the grade acts."""
    linear = 3.5 * np.maximum(codes, 0.0) ** 2.4
    ap1 = gamut_compress(linear @ REC709_TO_AP1.T)
    return logc3_encode(ap1 @ np.linalg.inv(AWG3_TO_AP1).T)


def out_of_working(logc):
    """LogC3 / ARRI Wide Gamut 3 code values through the output transform:
    display codes (0..1, unclipped above)."""
    back = logc3_decode(logc) @ AWG3_TO_AP1.T
    rec709 = back @ np.linalg.inv(REC709_TO_AP1).T
    return np.maximum(rec709 / 3.5, 0.0) ** (1.0 / 2.4)


def neutral_road(codes):
    """Rec.709 display codes (0..1, rows of RGB) through the input transform,
    no grade, and the output transform: display codes (0..1, unclipped above)."""
    return out_of_working(into_working(codes))
