"""The match panel and the video scopes of VexmereV3 on a virtual X display,
driven with xdotool, over an ffmpeg colour-bars clip (smptebars) imported by
typing its path into "Import Media" and made the reference with the
References menu's "Set as Match" (its key, R).

Match panel (read from screenshots, ImageMagick's import):
- the reference fills the view's height with black bands beside it;
- a click on "Select Region" turns its outline cyan, dims the split,
  side-by-side and quad buttons, and draws over the reference a dashed frame
  with 8 handles at 25 %, 50 % and 75 % of the image;
- an xdotool drag of the bottom-right handle moves it (to about 90 %), and
  Ctrl+Z puts it back at 75 %.

Scopes (the real player renders them for the active shot): screenshots of
the waveform, parade, vectorscope and zones, then of the dual view with the
reference's scope on the right. Each differs from the others; the parade's
thirds are red, green and blue; the vectorscope has traces in the BT.709
chroma direction of each of the bars' six colours, measured from the centre
of its graticule.

Run under xvfb-run by the test itself (the --drive mode). Screenshots stay
in $VXAI_UI_SCREENSHOT_DIR when that is set."""

import math
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.environ.get("VXAI_SOURCE_DIR", "."), "tests", "pysupport"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vxai_folders  # noqa: E402
from test_grading_xvfb import start_program  # noqa: E402
from vxai_xvfb import (drive_on_display, end_run, import_media, key_in, require_tools, shoot, visible,  # noqa: E402
                       wait_until, xdo)
from vxai_xvfb import settled as settled_value  # noqa: E402

SCREEN = (1920, 1200)
GEOMETRY = {"x": 0, "y": 40, "z": 1900, "w": 1100}
RUN_LIMIT = 300  # a bound of the whole run, far above its usual time
CYAN = (32, 224, 224)  # the checked outline and the Match button's fill
GREY = (192, 192, 192)  # an unchecked outline
CHECKED_ICON = (16, 224, 224)  # a checked view-mode or scope icon
LEAST_TRACES = [200, 200, 30, 200]  # saturated pixels of a drawn waveform, parade, vectorscope, zones


def runs_of(img, y, colour, x0, x1, least=60):
    """(left, right) of every run of exactly `colour` on row y, at least `least` long."""
    px = img.load()
    found, run = [], 0
    for x in range(x0, x1):
        if px[x, y] == colour:
            run += 1
            continue
        if run >= least:
            found.append((x - run, x - 1))
        run = 0
    if run >= least:
        found.append((x1 - run, x1 - 1))
    return found


def match_column(img):
    """(left, right, bottom) of the Match button: the pill filled with cyan in the upper half."""
    w, h = img.size
    rows = [(y, r) for y in range(0, h // 2) for r in runs_of(img, y, CYAN, 0, w, 100)]
    fill = [(y, r) for y, r in rows if r[1] - r[0] >= 100]
    if not fill:
        return None
    return fill[-1][1][0], fill[-1][1][1], fill[-1][0]


def pills(img, column, colour):
    """The y of every horizontal outline of `colour` above the Match button, over the column's width."""
    left, right, bottom = column
    return [y for y in range(0, bottom) if runs_of(img, y, colour, left, right + 1, (right - left) * 3 // 4)]


def region_button(img, column):
    """(centre, outline colour) of "Select Region": the top pill above Match, outlined grey or cyan."""
    outlines = sorted([(y, GREY) for y in pills(img, column, GREY)] + [(y, CYAN) for y in pills(img, column, CYAN)])
    if len(outlines) < 2:
        return None
    (top, colour), (bottom, _) = outlines[0], outlines[1]
    return ((column[0] + column[1]) // 2, (top + bottom) // 2), colour


def checked_icon(img):
    """The bounding box of the checked-icon colour in the lower half (the checked scope's button)."""
    w, h = img.size
    px = img.load()
    ys = range(h // 2, h)
    pts = [(x, y) for y in ys for x in range(w) if px[x, y] == CHECKED_ICON]
    if not pts:
        return None
    return min(p[0] for p in pts), min(p[1] for p in pts), max(p[0] for p in pts), max(p[1] for p in pts)


def scope_plot(img, icon, geometry):
    """The scopes' plot area: the checked scope icon is in the lower half, its
    three neighbours 30 px apart; the plot spans from the scope display's
    black left edge to the window's right (`geometry` as in the preferences),
    down to the status bar."""
    px = img.load()
    y = icon[3] + 40
    while px[icon[0], y] != (0, 0, 0):  # a row of the plot's black, off the scale's lines
        y += 1
    x = icon[0]
    while px[x - 1, y] == (0, 0, 0):
        x -= 1
    return x, icon[3] + 22, geometry["z"] - 4, geometry["y"] + geometry["w"] - 40


def checked_scope(img, icon, pitch):
    """Which of the four scope buttons (0..3) shows the checked cyan, from the first one's box."""
    px = img.load()
    x0, y0, x1, y1 = icon
    for k in range(4):
        for y in range(y0 - 2, y1 + 3):
            for x in range(x0 + k * pitch - 2, x1 + k * pitch + 3):
                r, g, b = px[x, y]
                if r < 60 and g > 180 and b > 180:
                    return k
    return None


def brightness(img, box):
    """How much lighter than the panel's dark grey the pixels in `box` are."""
    px = img.load()
    return sum(max(0, max(px[x, y]) - 40) for y in range(box[1], box[3] + 1) for x in range(box[0], box[2] + 1))


def mode_cells(img, column, region_top):
    """The boxes of the split, side-by-side and quad buttons: the row of icons
    just above Select Region holds single, split, side-by-side, quad and full
    screen, in five equal cells."""
    px = img.load()
    x0, x1 = column[0] - 20, column[1] + 20

    def lit(y):
        return any(max(px[x, y]) > 100 for x in range(x0, x1))

    bottom = next(y for y in range(region_top - 4, 0, -1) if lit(y))
    top = bottom
    while lit(top - 1):
        top -= 1
    xs = [x for x in range(x0, x1) if any(max(px[x, y]) > 100 for y in range(top, bottom + 1))]
    pitch = (xs[-1] - xs[0] + 1) / 5
    return [(round(xs[0] + i * pitch), top, round(xs[0] + (i + 1) * pitch) - 1, bottom) for i in (1, 2, 3)]


def black_view(img, column):
    """(x0, y0, x1, y1) of the empty reference view: the longest black run of
    rows and of columns right of the panel's column."""
    w, h = img.size
    px = img.load()
    x = (column[1] + w) // 2

    def longest(values):
        best, start = (0, 0, -1), None
        for i, black in enumerate(values + [False]):
            if black and start is None:
                start = i
            if not black and start is not None:
                best = max(best, (i - start, start, i - 1))
                start = None
        return best[1], best[2]

    y0, y1 = longest([px[x, v] == (0, 0, 0) for v in range(0, h // 2)])
    xs = list(range(column[1] + 1, w))
    a, b = longest([px[u, (y0 + y1) // 2] == (0, 0, 0) for u in xs])
    return xs[a], y0, xs[b], y1


def image_rect(img, area):
    """The bounding box of the non-black pixels inside `area` (the reference on its black view)."""
    px = img.load()
    x0, y0, x1, y1 = area
    pts = [(x, y) for y in range(y0, y1 + 1) for x in range(x0, x1 + 1) if max(px[x, y]) > 24]
    if not pts:
        return None
    return min(p[0] for p in pts), min(p[1] for p in pts), max(p[0] for p in pts), max(p[1] for p in pts)


def changed(a, b, centre, radius=6):
    """Pixels that differ between two screenshots around `centre`."""
    pa, pb = a.load(), b.load()
    cx, cy = centre
    return sum(1 for y in range(cy - radius, cy + radius + 1) for x in range(cx - radius, cx + radius + 1)
               if pa[x, y] != pb[x, y])


def at(rect, fx, fy):
    x0, y0, x1, y1 = rect
    return round(x0 + fx * (x1 - x0)), round(y0 + fy * (y1 - y0))


HANDLES = [(fx, fy) for fy in (0.25, 0.5, 0.75) for fx in (0.25, 0.5, 0.75) if (fx, fy) != (0.5, 0.5)]


def handles(base, img, rect, lo=0.25, hi=0.75):
    """Changed pixels at the 8 handle points of the box lo..hi, and at its centre."""
    mid = (lo + hi) / 2
    points = [(fx, fy) for fy in (lo, mid, hi) for fx in (lo, mid, hi) if (fx, fy) != (mid, mid)]
    return [changed(base, img, at(rect, fx, fy)) for fx, fy in points], changed(base, img, at(rect, mid, mid))


def dashes(base, img, rect):
    """Changes between light and dark along the frame's top edge between two
    handles (the row near 25 % that changed most): a dashed line of light and
    dark dashes has several, a solid one none."""
    x0, x1 = at(rect, 0.30, 0)[0], at(rect, 0.45, 0)[0]
    pa, pb = base.load(), img.load()
    y = max((sum(1 for x in range(x0, x1) if pa[x, v] != pb[x, v]), v)
            for v in range(at(rect, 0, 0.25)[1] - 2, at(rect, 0, 0.25)[1] + 3))[1]
    marks = [min(pb[x, y]) > 180 for x in range(x0, x1)]
    return sum(1 for i in range(1, len(marks)) if marks[i] != marks[i - 1])


def drag(start, end):
    xdo("mousemove", start[0], start[1])
    xdo("mousedown", "1")
    for k in range(1, 11):
        xdo("mousemove", start[0] + (end[0] - start[0]) * k // 10, start[1] + (end[1] - start[1]) * k // 10)
    xdo("mouseup", "1")


def scope_traces(img, area):
    """Trace pixels of a scope's plot: saturated ones (not the grey graticule and scale)."""
    px = img.load()
    x0, y0, x1, y1 = area
    found = []
    for y in range(y0, y1):
        for x in range(x0, x1):
            r, g, b = px[x, y]
            if max(r, g, b) > 60 and max(r, g, b) - min(r, g, b) > 40:
                found.append((x, y, (r, g, b)))
    return found


def parade_thirds(traces, area):
    """Per third of the plot's width: the share of traces whose strongest channel is R, G, B."""
    x0, _, x1, _ = area
    width = (x1 - x0) / 3
    shares = []
    for third in range(3):
        mine = [c for x, _, c in traces if third * width <= x - x0 < (third + 1) * width and max(c) - min(c) > 40]
        counts = [sum(1 for c in mine if c.index(max(c)) == k) for k in range(3)]
        shares.append([n / max(1, len(mine)) for n in counts])
    return shares


BARS = {"yellow": (0.75, 0.75, 0), "cyan": (0, 0.75, 0.75), "green": (0, 0.75, 0), "magenta": (0.75, 0, 0.75),
        "red": (0.75, 0, 0), "blue": (0, 0, 0.75)}


def chroma_angle(rgb):
    """The direction (degrees) of a colour's BT.709 chroma (Cb right, Cr up), as the vectorscope plots it."""
    r, g, b = rgb
    y = 0.2126 * r + 0.7152 * g + 0.0722 * b
    return math.degrees(math.atan2((r - y) / 1.5748, (b - y) / 1.8556)) % 360


def nearest_trace_angles(traces, centre, least_radius):
    """Per bar colour: how far (degrees) the nearest saturated trace away from the centre lies from its direction."""
    cx, cy = centre
    angles = [math.degrees(math.atan2(cy - y, x - cx)) % 360 for x, y, c in traces
              if math.hypot(x - cx, y - cy) >= least_radius]
    return {name: min((abs((a - chroma_angle(rgb) + 180) % 360 - 180) for a in angles), default=360)
            for name, rgb in BARS.items()}


def dual_arrow(img, icon, plot):
    """[left, right] of the Single/Dual arrow: the widest light shape on the
    scope icons' row between the plot's left edge and the first icon."""
    px = img.load()
    y = (icon[1] + icon[3]) // 2
    xs = [x for x in range(plot[0] - 40, icon[0] - 20) if min(px[x, y]) > 150 or min(px[x, y + 2]) > 150]
    groups = []
    for x in xs:
        if groups and x - groups[-1][1] <= 4:
            groups[-1][1] = x
        else:
            groups.append([x, x])
    return max(groups, key=lambda g: g[1] - g[0])


def settled(out, name, probe):
    """probe(screenshot) once three screenshots in a row give the same truthy value."""
    return settled_value(lambda: probe(shoot(os.path.join(out, name))), "a settled " + name, RUN_LIMIT / 3)


def drive(out):
    """Runs inside the virtual display; writes out/result.json."""
    program, log = start_program(out)
    result = {}
    try:
        win = wait_until(lambda: visible("^Vexmere Ai "), "the main window", RUN_LIMIT / 2)[0]
        column, icon = settled(out, "start.png", lambda img: (lambda c, i: (c, i) if c and i else None)(
            match_column(img), checked_icon(img)))
        result["match_column"] = list(column)
        area = black_view(shoot(os.path.join(out, "start.png")), column)
        result["scope_icon"] = list(icon)
        plot = scope_plot(shoot(os.path.join(out, "start.png")), icon, GEOMETRY)
        result["plot"] = list(plot)

        import_media(win, [os.path.join(out, "bars.mov")])

        # The clip is in once the player's waveform shows it; then the
        # reference, from the menu's Set as Match: the view right of the
        # column shows the bars.
        wait_until(lambda: len(scope_traces(shoot(os.path.join(out, "imported.png")), plot)) > 200, "the clip",
                   RUN_LIMIT / 3)

        def reference_shown(img):
            rect = image_rect(img, area)
            return rect if rect and rect[2] - rect[0] > 200 else None

        def set_as_match():
            key_in(win, "r")
            return wait_until(lambda: reference_shown(shoot(os.path.join(out, "reference.png"))), "the reference",
                              RUN_LIMIT / 6)

        set_as_match()
        rect = settled(out, "reference.png", reference_shown)
        result["reference_rect"] = list(rect)
        result["reference_area"] = list(area)
        base = shoot(os.path.join(out, "reference.png"))
        # Select Region: cyan outline, other views dimmed, the frame over the reference.
        button, colour = region_button(base, column)
        region_top = min(pills(base, column, GREY))
        cells = mode_cells(base, column, region_top)
        result["mode_cells"] = cells
        modes_before = [brightness(base, c) for c in cells]
        result["region_button_before"] = list(colour)
        xdo("mousemove", button[0], button[1])
        xdo("click", "1")

        def framed(img):
            found = region_button(img, column)
            marks, _ = handles(base, img, rect)
            return found if found and found[1] == CYAN and min(marks) >= 8 else None

        wait_until(lambda: framed(shoot(os.path.join(out, "region.png"))), "the region frame", RUN_LIMIT / 3)
        region = shoot(os.path.join(out, "region.png"))
        result["region_button_after"] = list(region_button(region, column)[1])
        result["modes_dimmed"] = [b / a for a, b in zip(modes_before, [brightness(region, c) for c in cells])]
        result["handles"], result["centre"] = handles(base, region, rect)
        result["dashes"] = dashes(base, region, rect)

        # The bottom-right handle dragged to 90 %, then Ctrl+Z.
        drag(at(rect, 0.75, 0.75), at(rect, 0.9, 0.9))

        def moved(img):
            marks, _ = handles(base, img, rect, 0.25, 0.9)
            return min(marks) >= 8 and changed(base, img, at(rect, 0.75, 0.75)) == 0

        wait_until(lambda: moved(shoot(os.path.join(out, "dragged.png"))), "the moved handle", RUN_LIMIT / 3)
        dragged = shoot(os.path.join(out, "dragged.png"))
        result["dragged_handles"], _ = handles(base, dragged, rect, 0.25, 0.9)
        result["dragged_old_corner"] = changed(base, dragged, at(rect, 0.75, 0.75))
        key_in(win, "ctrl+z")
        wait_until(lambda: (lambda img: min(handles(base, img, rect)[0]) >= 8
                            and changed(base, img, at(rect, 0.9, 0.9)) == 0)(shoot(os.path.join(out, "undone.png"))),
                   "the handle back at 75 %", RUN_LIMIT / 3)
        undone = shoot(os.path.join(out, "undone.png"))
        result["undone_handles"], _ = handles(base, undone, rect)
        # The region off again (the scopes' dual view shows the whole reference).
        xdo("mousemove", button[0], button[1])
        xdo("click", "1")

        # Each scope by its button.
        pitch = 30
        names = ["waveform", "parade", "vectorscope", "zones"]
        traces, images = {}, {}
        for k, name in enumerate(names):
            xdo("mousemove", (icon[0] + icon[2]) // 2 + k * pitch + (k // 2), (icon[1] + icon[3]) // 2)
            xdo("click", "1")
            shot_name = "scope_%s.png" % name

            def drawn(img, k=k):
                return checked_scope(img, icon, pitch) == k and len(scope_traces(img, plot)) > LEAST_TRACES[k]

            wait_until(lambda: drawn(shoot(os.path.join(out, shot_name))), "the " + name, RUN_LIMIT / 6)
            settled(out, shot_name, lambda i: (lambda t: len(t) // 50 if drawn(i) else None)(scope_traces(i, plot)))
            images[name] = shoot(os.path.join(out, shot_name))
            traces[name] = scope_traces(images[name], plot)
            result[name + "_traces"] = len(traces[name])
        result["parade_thirds"] = parade_thirds(traces["parade"], plot)
        # The vectorscope's centre: the middle of its grey graticule circles.
        vpx = images["vectorscope"].load()
        grey = [(x, y) for y in range(plot[1], plot[3]) for x in range(plot[0], plot[2])
                if max(vpx[x, y]) >= 100 and max(vpx[x, y]) - min(vpx[x, y]) <= 8]
        gx0, gx1 = min(p[0] for p in grey), max(p[0] for p in grey)
        gy0, gy1 = min(p[1] for p in grey), max(p[1] for p in grey)
        centre = ((gx0 + gx1) // 2, (gy0 + gy1) // 2)
        result["vectorscope_centre"] = list(centre)
        result["vectorscope_hues"] = nearest_trace_angles(traces["vectorscope"], centre, (gx1 - gx0) * 0.15)
        signatures = [frozenset((x // 8, y // 8) for x, y, _ in traces[n]) for n in names]
        result["distinct"] = [[len(a ^ b) for b in signatures] for a in signatures]

        # Dual, by the Single/Dual arrow, over the waveform.
        arrow = dual_arrow(shoot(os.path.join(out, "scope_zones.png")), icon, plot)
        result["arrow"] = arrow
        xdo("mousemove", (icon[0] + icon[2]) // 2, (icon[1] + icon[3]) // 2)  # the waveform
        xdo("click", "1")
        xdo("mousemove", (arrow[0] + arrow[1]) // 2, (icon[1] + icon[3]) // 2)
        xdo("click", "1")
        half = (plot[0] + plot[2]) // 2

        def dual(img):
            right_half = scope_traces(img, (half + 10, plot[1], plot[2], plot[3]))
            left_half = scope_traces(img, (plot[0], plot[1], half - 10, plot[3]))
            return (len(left_half), len(right_half)) if len(right_half) > 100 and len(left_half) > 100 else None

        result["dual"] = list(wait_until(lambda: dual(shoot(os.path.join(out, "scope_dual.png"))), "the dual view",
                                         RUN_LIMIT / 6))
    finally:
        end_run(program, log, out, result)


class MatchAndScopesXvfbTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        require_tools("xvfb-run", "xdotool", "import", "ffmpeg")
        cls.tmp, env, cls.out = vxai_folders.window_folders("vxai_match_scopes_xvfb_", GEOMETRY)
        clip = os.path.join(cls.out, "bars.mov")
        if os.path.exists(clip):
            os.remove(clip)
        subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                        "smptebars=size=640x360:rate=24", "-t", "1", "-pix_fmt", "yuv420p", clip],
                       check=True, timeout=120)
        cls.returncode, cls.run_output, cls.result = drive_on_display(__file__, cls.out, env, SCREEN,
                                                                      RUN_LIMIT + 60)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_select_region_frames_the_reference_and_undo_puts_a_moved_handle_back(self):
        self.assertEqual(self.returncode, 0, self.run_output)
        r = self.result
        x0, y0, x1, y1 = r["reference_rect"]
        ax0, ay0, ax1, _ = r["reference_area"]
        # 16:9 in a wider view: as high as the view, black bands on both sides.
        self.assertAlmostEqual((x1 - x0 + 1) / (y1 - y0 + 1), 16 / 9, delta=0.03, msg=r)
        self.assertGreater(x0 - ax0, 10, r)
        self.assertGreater(ax1 - x1, 10, r)
        self.assertEqual(r["region_button_before"], list(GREY), r)
        self.assertEqual(r["region_button_after"], list(CYAN), r)
        for ratio in r["modes_dimmed"]:
            self.assertLess(ratio, 0.8, r)
        # Eight handles, nothing drawn at the centre, a dashed (not solid) edge.
        self.assertEqual(len(r["handles"]), 8)
        self.assertGreaterEqual(min(r["handles"]), 8, r)
        self.assertEqual(r["centre"], 0, r)
        self.assertGreaterEqual(r["dashes"], 4, r)
        self.assertGreaterEqual(min(r["dragged_handles"]), 8, r)
        self.assertEqual(r["dragged_old_corner"], 0, r)
        self.assertGreaterEqual(min(r["undone_handles"]), 8, r)

    def test_each_scope_of_the_bars_and_the_dual_view(self):
        self.assertEqual(self.returncode, 0, self.run_output)
        r = self.result
        for k, name in enumerate(("waveform", "parade", "vectorscope", "zones")):
            self.assertGreater(r[name + "_traces"], LEAST_TRACES[k], name)
        # Every scope draws a picture of its own.
        d = r["distinct"]
        for i in range(4):
            for j in range(4):
                if i != j:
                    self.assertGreater(d[i][j], 20, r)
        # The parade: red, green, blue thirds.
        for third, shares in enumerate(r["parade_thirds"]):
            self.assertGreater(shares[third], 0.6, r)
        # The vectorscope: traces away from its centre in the BT.709 chroma
        # direction of each of the bars' six colours.
        for name, off in r["vectorscope_hues"].items():
            self.assertLess(off, 10, (name, r["vectorscope_hues"]))
        left, right = r["dual"]
        self.assertGreater(left, 100, r)
        self.assertGreater(right, 100, r)


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--drive":
        drive(sys.argv[2])
    else:
        unittest.main()
