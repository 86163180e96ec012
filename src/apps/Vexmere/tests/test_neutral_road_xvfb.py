"""The neutral road of VexmereV3 on a virtual X display, read from outside and
held to a road computed here with numpy from the published formulas (nothing
of the program's code or tables):

    display code -> linear (pure gamma 2.4, white at 3.5) -> AP1 -> the ACES
    reference gamut compression -> ARRI Wide Gamut 3 -> LogC3 (EI 800)
    -> linear -> AP1 -> Rec.709 -> display code (gamma 1/2.4, black below 0)

A still chart of 16 x 9 flat patches (black, near-black ramps, greys to
white, primaries and secondaries at several levels, dark saturated colours)
is imported with no grade at all: the automatic input transform takes it for
Rec.709 and the output is Rec.709. Then, each within 1 code of 255 of the
numpy road at every patch:

- the viewer's picture (a screenshot, patch centres),
- the frame the program writes (Export > Save Current Frame as PNG),
- the movie it renders (ProRes 4444, decoded by ffmpeg to 16 bits),
- the shot's LUT (Export LUT..., 33 points), read as .cube text at its grid
  points; black stays 0 there.

Run under xvfb-run by the test itself (the --drive mode)."""

import json
import os
import subprocess
import sys
import time
import unittest

import numpy as np

sys.path.insert(0, os.path.join(os.environ.get("VXAI_SOURCE_DIR", "."), "tests", "pysupport"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vxai_folders  # noqa: E402
import vxai_xvfb as x  # noqa: E402
# The main road's window, bounds and helpers.
from test_main_road_xvfb import (GEOMETRY, PROGRAM, RUN_LIMIT, SCREEN, STEP, VIEWER_TOP, click,  # noqa: E402
                                 open_export_entry, others, picture)
from test_viewer_xvfb import colour_box, strip_rows  # noqa: E402

COLUMNS, ROWS, PATCH = 16, 9, 40

# The numpy road (published formulas only).
from vxai_numpy_road import neutral_road  # noqa: E402


# --------------------------------------------------------------- the chart --
def chart_colours():
    """144 patches, row by row; the four corners saturated (they frame the
    chart on screen)."""
    c = [(0, 0, 0)]
    c += [(k, k, k) for k in list(range(1, 17)) + [20, 24, 28, 32, 40, 48, 64, 96, 128, 160, 192, 224, 240, 255]]
    for level in (255, 192, 128, 64, 24):
        c += [(level, 0, 0), (0, level, 0), (0, 0, level), (level, level, 0), (0, level, level), (level, 0, level)]
    c += [(200, 30, 10), (20, 40, 180), (230, 200, 60), (255, 128, 0), (255, 200, 0), (255, 255, 5), (250, 5, 5),
          (128, 255, 0), (0, 128, 255), (255, 0, 128), (30, 10, 5), (5, 20, 8), (8, 6, 20), (3, 1, 0), (0, 2, 4),
          (64, 32, 16), (16, 32, 64), (180, 140, 120), (90, 60, 50), (255, 230, 210), (40, 80, 40), (250, 250, 240)]
    for k in range(1, 33, 4):
        c += [(k, 0, 0), (0, k, 0), (0, 0, k), (k, k, 0), (0, k, k)]
    c = c[:COLUMNS * ROWS - 4]
    c += [(0, 0, 0)] * (COLUMNS * ROWS - 4 - len(c))
    # Corners: red, blue (top), green, magenta (bottom).
    grid = c[:COLUMNS - 2]
    grid = [(255, 0, 0)] + grid + [(0, 0, 255)]
    rest = c[COLUMNS - 2:]
    middle = rest[:COLUMNS * (ROWS - 2)]
    last = rest[COLUMNS * (ROWS - 2):]
    grid += middle + [(0, 255, 0)] + last + [(255, 0, 255)]
    assert len(grid) == COLUMNS * ROWS, len(grid)
    return np.array(grid, dtype=float)


def write_chart(path):
    """The chart as a 16-bit PNG (each code times 257, written by ffmpeg from
    raw samples): the program reads it exactly on its 8-bit and its float
    roads alike."""
    colours = (chart_colours() * 257).astype("<u2").reshape(ROWS, COLUMNS, 3)
    img = np.repeat(np.repeat(colours, PATCH, axis=0), PATCH, axis=1)
    subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgb48le", "-s",
                    "%dx%d" % (COLUMNS * PATCH, ROWS * PATCH), "-i", "-", "-frames:v", "1", "-pix_fmt", "rgb48be",
                    path], input=img.tobytes(), check=True, timeout=60)


def patches(img, box=None):
    """The median colour (0..255) at each patch's centre of the chart shown in
    `box` (left, top, right, bottom; the whole picture when None)."""
    a = np.asarray(img.convert("RGB") if hasattr(img, "convert") else img, dtype=float)
    if box is None:
        box = (0, 0, a.shape[1] - 1, a.shape[0] - 1)
    left, top, right, bottom = box
    w, h = (right - left + 1) / COLUMNS, (bottom - top + 1) / ROWS
    r = max(1, int(min(w, h) / 6))
    out = []
    for row in range(ROWS):
        for col in range(COLUMNS):
            cx, cy = int(left + (col + 0.5) * w), int(top + (row + 0.5) * h)
            out.append(np.median(a[cy - r:cy + r + 1, cx - r:cx + r + 1].reshape(-1, 3), axis=0))
    return np.array(out)


def movie_frame(path):
    """The movie's first frame as floats 0..255 (decoded by ffmpeg to 16 bits)."""
    probe = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                            "stream=width,height", "-of", "json", path], capture_output=True, text=True, timeout=60)
    s = json.loads(probe.stdout)["streams"][0]
    raw = subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-i", path, "-frames:v", "1", "-f", "rawvideo",
                          "-pix_fmt", "rgb48le", "-"], capture_output=True, timeout=120).stdout
    return np.frombuffer(raw, dtype="<u2").reshape(s["height"], s["width"], 3).astype(float) / 257.0


def read_cube(path):
    """(size, entries as rows of RGB, red fastest) of a .cube file's text."""
    size, rows = None, []
    with open(path, encoding="utf-8") as f:
        for line in f:
            words = line.split()
            if not words or words[0].startswith("#"):
                continue
            if words[0] == "LUT_3D_SIZE":
                size = int(words[1])
            elif words[0][0].isdigit() or words[0][0] in "-.":
                rows.append([float(v) for v in words[:3]])
    return size, np.array(rows)


def cube_inputs(size):
    g = np.arange(size) / (size - 1)
    b, gg, r = np.meshgrid(g, g, g, indexing="ij")
    return np.stack([r, gg, b], axis=-1).reshape(-1, 3)


def errors(found, expected):
    """Largest difference in 8-bit codes per patch, both rounded as a display does."""
    return np.abs(np.round(np.clip(found, 0, 255)) - np.round(np.clip(expected, 0, 1) * 255)).max(axis=-1)


def summary(found, expected, colours):
    e = errors(found, expected)
    worst = int(e.argmax())
    return {"largest": float(e.max()), "over_one": int((e > 1).sum()),
            "worst": {"in": colours[worst].tolist(), "out": np.round(found[worst], 2).tolist(),
                      "numpy": np.round(np.clip(expected[worst], 0, 1) * 255, 2).tolist()}}


# ------------------------------------------------------------------ driving --
def viewer_box(img, rows):
    return colour_box(img, VIEWER_TOP, rows[0] - 1, img.size[0] // 2, 2, 500)


def tile_box(img, rows):
    return colour_box(img, rows[0], rows[1], img.size[0], 2, 100)


def export_lut(road_win, tile, target):
    """The tile's context menu, Export LUT... (next to last), Export with 33
    points, the file typed in; True once the file is there."""
    for attempt in range(3):
        x.xdo("mousemove", (tile[0] + tile[2]) // 2, (tile[1] + tile[3]) // 2)
        x.xdo("click", "3")
        time.sleep(1.0)
        for key in ("Up", "Up", "Return"):
            x.xdo("key", key)
            time.sleep(0.3)
        try:
            dialog = x.wait_until(lambda: x.visible("^Export Shot as Cube$"), "the LUT export dialog", 15)[0]
            break
        except AssertionError:
            x.xdo("key", "Escape")
    else:
        raise AssertionError("Export LUT... never opened its dialog")
    px, py, pw, ph = x.window_geometry(dialog)
    shot = x.shoot(os.path.join(os.path.dirname(target), "lut_dialog.png"))
    at = x.find_word(shot, "Export", (px, py + ph // 2, px + pw, py + ph))
    click(at or (px + pw - 50, py + ph - 23))
    x.wait_until(lambda: x.visible("^Export as .cube$"), "the .cube file question", STEP)
    x.type_into_dialog("Export as .cube", target, replace=True)
    x.wait_until(lambda: os.path.exists(target) and read_cube(target)[0], "the exported .cube", STEP * 2)


def drive(out):
    chart = os.path.join(out, "chart.png")
    write_chart(chart)
    program, log = x.start_program(PROGRAM, out, RUN_LIMIT)
    result = {}
    path = lambda name: os.path.join(out, name)  # noqa: E731
    try:
        win = x.wait_until(lambda: x.visible("^Vexmere Ai "), "the main window", RUN_LIMIT / 2)[0]
        rows = x.wait_until(lambda: strip_rows(x.shoot(path("start.png"))), "the timeline strip", STEP)
        x.import_media(win, [chart])
        tile = x.wait_until(lambda: tile_box(x.shoot(path("imported.png")), rows), "the chart's tile", STEP * 2)
        x.xdo("mousemove", (tile[0] + tile[2]) // 2, (tile[1] + tile[3]) // 2)
        x.xdo("click", "1")
        box = x.wait_until(lambda: viewer_box(x.shoot(path("viewer.png")), rows), "the chart in the viewer", STEP)
        time.sleep(2.0)
        viewer = x.shoot(path("viewer.png"))
        box = viewer_box(viewer, rows)
        result["viewer_box"] = list(box)
        result["viewer"] = patches(viewer, box).tolist()

        still = path("still.png")
        if not any(open_export_entry(1, "^Export Frame as .PNG$") for _ in range(3)):
            raise AssertionError("Save Current Frame as PNG... never asked for a file")
        x.type_into_dialog("Export Frame as .PNG", still)
        x.wait_until(lambda: os.path.exists(still) and picture(still), "the saved still", STEP)
        result["still"] = patches(picture(still)).tolist()

        cube = path("shot.cube")
        export_lut(win, tile, cube)
        size, entries = read_cube(cube)
        result["cube_size"] = size
        result["cube"] = entries.tolist()

        # The movie: the preferences ask for ProRes 4444 into Documents.
        for downs in (2, 3, 2, 3):
            popup = open_export_entry(downs, "^Render Options$")
            if popup:
                break
        else:
            raise AssertionError("Export Movies... never opened the render options")
        ppx, ppy, ppw, pph = x.window_geometry(popup)
        click((ppx + ppw // 2, ppy + pph * 513 // 546))  # Render, at the bottom
        documents = os.path.join(os.environ["HOME"], "Documents")

        def movie():
            found = [os.path.join(documents, n) for n in os.listdir(documents)
                     if n.lower().endswith(".mov")] if os.path.isdir(documents) else []
            if len(found) != 1 or others(win) is None:
                return None
            return found[0]
        made = x.wait_until(movie, "the rendered movie and its note", STEP * 2)
        x.xdo("key", "Return")
        frame = movie_frame(made)
        result["movie"] = patches(frame).tolist()
        result["movie_size"] = [frame.shape[1], frame.shape[0]]
    finally:
        x.end_run(program, log, out, result)


class NeutralRoadXvfbTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        x.require_tools("xvfb-run", "xdotool", "import", "ffmpeg", "ffprobe", "tesseract")
        cls.tmp, cls.env, cls.out = vxai_folders.window_folders("vxai_neutral_road_", GEOMETRY)
        prefs_file = os.path.join(cls.env["XDG_DATA_HOME"], "VexmereAi", "vexmere_3_0.pref")
        with open(prefs_file, encoding="utf-8") as f:
            prefs = json.load(f)
        prefs["exportrendersettings"] = {"path": os.path.join(cls.env["HOME"], "Documents"), "format": 2,
                                         "resolution": 0, "selection": 4}
        os.makedirs(os.path.join(cls.env["HOME"], "Documents"), exist_ok=True)
        with open(prefs_file, "w", encoding="utf-8") as f:
            json.dump(prefs, f)
        cls.returncode, cls.run_output, cls.result = x.drive_on_display(__file__, cls.out, cls.env, SCREEN,
                                                                        RUN_LIMIT + 120)
        cls.colours = chart_colours()
        cls.expected = neutral_road(cls.colours / 255.0)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def check(self, name):
        self.assertEqual(self.returncode, 0, self.run_output)
        found = np.array(self.result[name])
        s = summary(found, self.expected, self.colours)
        print(name, json.dumps(s))
        self.assertLessEqual(s["largest"], 1.0, (name, s))

    def test_the_viewer_shows_the_numpy_road(self):
        self.check("viewer")

    def test_the_saved_still_is_the_numpy_road(self):
        self.check("still")

    def test_the_movie_is_the_numpy_road(self):
        self.check("movie")

    def test_the_exported_lut_is_the_numpy_road_at_its_grid_points(self):
        self.assertEqual(self.returncode, 0, self.run_output)
        size = self.result["cube_size"]
        entries = np.array(self.result["cube"])
        inputs = cube_inputs(size)
        self.assertEqual(entries.shape, inputs.shape)
        expected = np.clip(neutral_road(inputs), 0, 1)
        found = np.clip(entries, 0, 1)
        e8 = np.abs(found - expected).max(axis=-1) * 255
        e16 = np.abs(found - expected).max(axis=-1) * 65535
        worst = int(e8.argmax())
        s = {"largest8": float(e8.max()), "largest16": float(e16.max()), "over4_16": int((e16 > 4).sum()),
             "of": len(e8), "black": (found[0] * 255).tolist(),
             "worst": {"in": (inputs[worst] * 255).tolist(), "out": (found[worst] * 255).tolist(),
                       "numpy": (expected[worst] * 255).tolist()}}
        print("cube", json.dumps(s))
        self.assertLessEqual(float(np.abs(found[0]).max() * 255), 0.5, s)  # black stays black
        self.assertLessEqual(s["largest8"], 1.0, s)
        # In 16 bits: within 4 of 65535 on the grey axis (black and white
        # included) and in every channel the road puts at 16/255 or above.
        # Below that the display curve's slope grows without bound towards 0:
        # a channel the gamut compression leaves at a millionth of white next
        # to a saturated one moves by tens of 16-bit codes for one float32 step
        # of the LogC3 working values (rounding the numpy road's LogC3 values
        # to float32 alone moves such channels by up to 111 of 65535).
        e = np.abs(found - expected) * 65535
        grey = (inputs[:, 0] == inputs[:, 1]) & (inputs[:, 1] == inputs[:, 2])
        self.assertLessEqual(float(e[grey].max()), 4.0, s)
        self.assertLessEqual(float(e[expected >= 16 / 255].max()), 4.0, s)


if __name__ == "__main__":
    if len(sys.argv) > 2 and sys.argv[1] == "--drive":
        drive(sys.argv[2])
    else:
        unittest.main()
