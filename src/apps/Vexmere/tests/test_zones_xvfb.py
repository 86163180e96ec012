"""The zones view of VexmereV3 on a virtual X display, driven with xdotool,
over a Rec.709 grey-card still written by ffmpeg: its left half an 18 % grey
card in Rec.709 code (the Rec.709 camera curve at 0.18, code 104 of 255), its
right half a card one stop up (0.36, code 152), with a black patch above
the middle. The still comes in through "Import Media", where the program's
automatic input transform takes it for Rec.709 (by its black patch: footage
without dark pixels is taken for log), and is made the reference with "Set as
Match" (its key, R), which grades it through the same input.

Read from screenshots (ImageMagick's import): the zones picture of the shot
(the single view) and, in the dual view, that of the shot on the left and of
the reference on the right. In each, the grey card shows the colour of the
legend's zone "0" and the brighter card that of "+1". The zones' colours are
taken from the legend picture that the scope display draws under the zones
(its fifteen cells, -6 to +6 stops), not from the program.

Run under xvfb-run by the test itself (the --drive mode). Screenshots stay
in $VXAI_UI_SCREENSHOT_DIR when that is set."""

import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.environ.get("VXAI_SOURCE_DIR", "."), "tests", "pysupport"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vxai_folders  # noqa: E402
from test_grading_xvfb import start_program  # noqa: E402
from test_match_scopes_xvfb import (GEOMETRY, RUN_LIMIT, SCREEN, checked_icon, checked_scope, dual_arrow,  # noqa: E402
                                    match_column, scope_plot, settled)
from vxai_xvfb import (drive_on_display, end_run, import_media, key_in, require_tools, shoot, visible,  # noqa: E402
                       wait_until, xdo)

LEGEND = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets", "Png", "OVZone_legend_horiz.png")
LABELS = ["-6", "-5", "-4", "-3", "-2", "-1", "-1/2", "0", "+1/2", "+1", "+2", "+3", "+4", "+5", "+6"]
GREY_CARD, ONE_STOP_UP = 104, 152  # 1.099 * L ** 0.45 - 0.099 at L = 0.18 and 0.36, in 8-bit codes
ZONES = 3  # the fourth scope button
PITCH = 30  # between the scope buttons
TOLERANCE = 6  # per channel, for the 10-bit scope pictures shown in 8 bits


def legend_colours():
    """{label: (r, g, b)} of the fifteen cells of the zones legend, read across
    the middle of its row of cells: the runs of one colour at least 40 pixels
    wide (the cells, the first one black inside a grey frame), left to right."""
    from PIL import Image
    img = Image.open(LEGEND).convert("RGB")
    px = img.load()
    y = 20
    runs, start = [], 0
    for x in range(1, img.size[0] + 1):
        if x == img.size[0] or px[x, y] != px[start, y]:
            if x - start >= 40:
                runs.append(px[start, y])
            start = x
    assert len(runs) == len(LABELS), runs
    return dict(zip(LABELS, runs))


def zone_of(colour, colours):
    """The label of the legend colour within TOLERANCE of `colour`, else None."""
    for label, c in colours.items():
        if max(abs(a - b) for a, b in zip(colour, c)) <= TOLERANCE:
            return label
    return None


def zones_row(img, plot, colours):
    """The zones along the plot's middle row, scanned out from its centre
    while the pixels show a zone other than -6 (which is as black as the
    background): the zones pictures there, side by side in the dual view."""
    px = img.load()
    y = (plot[1] + plot[3]) // 2
    centre = (plot[0] + plot[2]) // 2

    def zone(x):
        found = zone_of(px[x, y], colours) if 0 <= x < img.size[0] else None
        return None if found == "-6" else found

    if zone(centre) is None:
        return []
    left, right = centre, centre
    while zone(left - 1):
        left -= 1
    while zone(right + 1):
        right += 1
    return [zone(x) for x in range(left, right + 1)]


def cards(zones, least=20):
    """The zones of the runs of one zone at least `least` pixels long, left to
    right (the pixels where the scaled picture passes from card to card drop out)."""
    found, start = [], 0
    for i in range(1, len(zones) + 1):
        if i == len(zones) or zones[i] != zones[start]:
            if i - start >= least:
                found.append(zones[start])
            start = i
    return found


def write_card(path):
    """The grey card: 640 x 360 RGB, the left half code GREY_CARD, the right
    ONE_STOP_UP, with a black patch (code 16) of 80 x 80 in the grey's upper
    part, off the middle row: footage without any dark pixel is taken for log
    by the program's automatic input transform, and this card is Rec.709."""
    level = "if(between(X,120,199)*between(Y,10,89),16,if(lt(X,320),%d,%d))" % (GREY_CARD, ONE_STOP_UP)
    subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "color=c=black:size=640x360",
                    "-vf", "format=rgb24,geq=r='%s':g='%s':b='%s'" % (level, level, level), "-frames:v", "1",
                    "-pix_fmt", "rgb24", path], check=True, timeout=120)


def drive(out):
    """Runs inside the virtual display; writes out/result.json."""
    program, log = start_program(out)
    result = {}
    colours = legend_colours()
    try:
        win = wait_until(lambda: visible("^Vexmere Ai "), "the main window", RUN_LIMIT / 2)[0]
        icon = settled(out, "start.png", lambda img: checked_icon(img) if match_column(img) else None)
        plot = scope_plot(shoot(os.path.join(out, "start.png")), icon, GEOMETRY)
        result["plot"] = list(plot)

        # The zones view first, then the card: its picture shows once the
        # player has rendered the imported still.
        xdo("mousemove", (icon[0] + icon[2]) // 2 + ZONES * PITCH + 1, (icon[1] + icon[3]) // 2)
        xdo("click", "1")
        wait_until(lambda: checked_scope(shoot(os.path.join(out, "zones_button.png")), icon, PITCH) == ZONES,
                   "the zones button checked", RUN_LIMIT / 6)
        import_media(win, [os.path.join(out, "card.png")])

        def one_picture(img):
            found = cards(zones_row(img, plot, colours))
            return found if len(found) == 2 else None

        # One picture of two cards (the card's left half and right half).
        result["single"] = settled(out, "zones_single.png", one_picture)

        # The reference from the shot, then the dual view: two pictures of the
        # same size meeting in the middle, the shot's on the left and the
        # reference's on the right, each of two cards.
        key_in(win, "r")
        arrow = dual_arrow(shoot(os.path.join(out, "zones_single.png")), icon, plot)
        result["arrow"] = arrow
        xdo("mousemove", (arrow[0] + arrow[1]) // 2, (icon[1] + icon[3]) // 2)
        xdo("click", "1")

        def two_pictures(img):
            row = zones_row(img, plot, colours)
            halves = [cards(row[:len(row) // 2]), cards(row[len(row) // 2:])]
            return halves if len(halves[0]) == 2 and len(halves[1]) == 2 else None

        result["dual_shot"], result["dual_reference"] = settled(out, "zones_dual.png", two_pictures)
    finally:
        end_run(program, log, out, result)


class ZonesXvfbTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        require_tools("xvfb-run", "xdotool", "import", "ffmpeg")
        cls.tmp, env, cls.out = vxai_folders.window_folders("vxai_zones_xvfb_", GEOMETRY)
        write_card(os.path.join(cls.out, "card.png"))
        cls.returncode, cls.run_output, cls.result = drive_on_display(__file__, cls.out, env, SCREEN,
                                                                      RUN_LIMIT + 60)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_a_rec709_grey_card_shows_zone_0_and_a_card_one_stop_up_plus_1(self):
        self.assertEqual(self.returncode, 0, self.run_output)
        self.assertEqual(self.result.get("single"), ["0", "+1"], self.result)
        self.assertEqual(self.result.get("dual_shot"), ["0", "+1"], self.result)

    def test_the_references_zones_centre_on_its_input_transforms_grey_too(self):
        self.assertEqual(self.returncode, 0, self.run_output)
        self.assertEqual(self.result.get("dual_reference"), ["0", "+1"], self.result)


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--drive":
        drive(sys.argv[2])
    else:
        unittest.main()
