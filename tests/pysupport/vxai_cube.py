"""A .cube text read and applied in numpy, independently of the product: the
size, domain and entries of a 3D table, and tetrahedral interpolation in it
(the textbook form: the cell's diagonal split by the order of the three
fractions)."""

import numpy as np


def read_cube(path):
    """Size, domain and entries (red fastest) of a 3D .cube text."""
    size, lo, hi, rows = 0, np.zeros(3), np.ones(3), []
    with open(path) as f:
        for line in f:
            words = line.split()
            if not words or words[0].startswith("#") or words[0] == "TITLE":
                continue
            if words[0] == "LUT_3D_SIZE":
                size = int(words[1])
            elif words[0] == "DOMAIN_MIN":
                lo = np.array([float(w) for w in words[1:4]])
            elif words[0] == "DOMAIN_MAX":
                hi = np.array([float(w) for w in words[1:4]])
            else:
                rows.append([float(w) for w in words])
    table = np.array(rows, dtype=np.float64)
    assert table.shape == (size ** 3, 3), (path, table.shape)
    return size, lo, hi, table


def read_cube_grid(path):
    """The table of a 3D .cube as [b, g, r, channel], and its domain."""
    size, lo, hi, table = read_cube(path)
    return table.reshape(size, size, size, 3), lo, hi


def tetrahedral(table, u):
    """Tetrahedral interpolation of table[b, g, r] at points u (N x 3, RGB on 0..1)."""
    n = table.shape[0]
    pos = np.clip(u, 0.0, 1.0) * (n - 1)
    i = np.minimum(np.floor(pos).astype(int), n - 2)
    f = pos - i
    fr, fg, fb = f[:, 0:1], f[:, 1:2], f[:, 2:3]

    def at(dr, dg, db):
        return table[i[:, 2] + db, i[:, 1] + dg, i[:, 0] + dr]
    c000, c111 = at(0, 0, 0), at(1, 1, 1)
    out = np.empty((len(u), 3))
    cases = [
        ((fr >= fg) & (fg >= fb), lambda: (1 - fr) * c000 + (fr - fg) * at(1, 0, 0) + (fg - fb) * at(1, 1, 0) + fb * c111),
        ((fr >= fb) & (fb > fg), lambda: (1 - fr) * c000 + (fr - fb) * at(1, 0, 0) + (fb - fg) * at(1, 0, 1) + fg * c111),
        ((fb > fr) & (fr >= fg), lambda: (1 - fb) * c000 + (fb - fr) * at(0, 0, 1) + (fr - fg) * at(1, 0, 1) + fg * c111),
        ((fb > fg) & (fg > fr), lambda: (1 - fb) * c000 + (fb - fg) * at(0, 0, 1) + (fg - fr) * at(0, 1, 1) + fr * c111),
        ((fg >= fb) & (fb > fr), lambda: (1 - fg) * c000 + (fg - fb) * at(0, 1, 0) + (fb - fr) * at(0, 1, 1) + fr * c111),
        ((fg > fr) & (fr >= fb), lambda: (1 - fg) * c000 + (fg - fr) * at(0, 1, 0) + (fr - fb) * at(1, 1, 0) + fb * c111),
    ]
    done = np.zeros((len(u), 1), bool)
    for mask, value in cases:
        m = (mask & ~done)[:, 0]
        out[m] = value()[m]
        done[:, 0] |= m
    return out


def on_domain(table, lo, hi, x):
    """The file's table applied to inputs x: each channel mapped from the
    domain onto the grid (clamped), then tetrahedral interpolation."""
    return tetrahedral(table, np.clip((x - lo) / (hi - lo), 0.0, 1.0))
