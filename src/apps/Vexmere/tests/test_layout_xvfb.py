"""Every control of VexmereV3's main window whole, inside the window and apart
from the others, in the real window (a virtual X display, xdotool), at the
window's least size, 1375 px wide at the least height, the default 1440 x 968
and full HD. The program reports where its named controls lie
(VXAI_UI_LAYOUT_FILE); at each size the run shows the grade view's wheels and
printer lights with each page of the library column (Match, References,
Showlooks) and reads the report:

- each control lies inside the window, and inside the panel area it belongs
  to: the top panels' controls above the timeline strip, the grading panel's
  above the status bar (none under a strip);
- a control outside a scrolling pane shows whole; one inside a pane (the match
  column, the printer lights, the grading tab on a short window) lies across
  the window's width and is reached by scrolling the pane, and from the
  default size up the match column needs no scrolling;
- no two controls overlap;
- the show-look browser, listing 24 looks at the small size, lays its grid
  out no wider than its area.

Screenshots of each case stay in the test's output folder ($VXAI_TEST_OUTPUT_DIR)."""

import os
import re
import sys
import time
import unittest
import uuid

sys.path.insert(0, os.path.join(os.environ.get("VXAI_SOURCE_DIR", "."), "tests", "pysupport"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vxai_folders  # noqa: E402
import vxai_xvfb as x  # noqa: E402

BIN = os.environ.get("VXAI_BIN_DIR", "")
PROGRAM = os.path.join(BIN, "VexmereV3")
RUN_LIMIT = 600
SCREEN = (1920, 1200)

# The controls checked, by panel: the top panels sit above the timeline strip,
# the grading panels above the status bar.
TOP = ["_matchToolButton", "_referencesToolButton", "_showlooksToolButton", "_smallThumbnailToolButton",
       "_mediumThumbnailToolButton", "_largeThumbnailToolButton", "_thumbnailSizeLabel", "_searchGlobalLineEdit",
       "_currentProjectCheckBox", "_sortModeComboBox", "_displayOrderCheckButton", "_thumbnailScrollArea",
       "_scenesButton", "_palettesButton", "_projectButton", "_showPreviewedShotButton",
       "_showSplitscreenAndReferenceButton", "_showSidebySidePreviewAndReferenceButton", "_showQuadViewModeButton",
       "_showFullScreenButton", "_regionToolButton", "_colorTuneToolButton", "_applyToolButton",
       "_autoBalanceToolButton", "_balanceToolButton", "_frameOrShotToolButton", "_matchControlScrollArea"]
BOTTOM = ["_colorWheelsToolButton", "_printerLightsToolButton", "_shotSettingsToolButton", "_resetAllColorToolButton",
          "_satSpinBox", "_contrastSpinBox", "_pivotSpinBox", "_tempSpinBox", "_satResetToolButton",
          "_contrastResetToolButton", "_pivotResetToolButton", "_tempResetToolButton", "_satSlider",
          "_contrastSlider", "_pivotSlider", "_tempSlider", "_masterDoubleSpinBox", "_redDoubleSpinBox",
          "_greenDoubleSpinBox", "_blueDoubleSpinBox", "_masterLabel", "_redLabel", "_greenLabel", "_blueLabel",
          "_resetWheelToolButton", "_resetToLastSmartMatchButton", "_printerLightsScrollArea"]
# Scrolling panes: what lies inside them is reached by scrolling.
PANES = ("_matchControlScrollArea", "_printerLightsScrollArea", "_gradeViewScrollArea")
PAGES = [("_colorWheelsToolButton", "_matchToolButton"), ("_printerLightsToolButton", "_matchToolButton"),
         ("_colorWheelsToolButton", "_referencesToolButton"), ("_printerLightsToolButton", "_showlooksToolButton")]


def inside(outer, inner):
    return (inner[0] >= outer[0] and inner[1] >= outer[1] and inner[0] + inner[2] <= outer[0] + outer[2]
            and inner[1] + inner[3] <= outer[1] + outer[3])


def overlap(a, b):
    return a[2] > 0 and a[3] > 0 and b[2] > 0 and b[3] > 0 and not (
        a[0] + a[2] <= b[0] or b[0] + b[2] <= a[0] or a[1] + a[3] <= b[1] or b[1] + b[3] <= a[1])


def click(out, name, which=0):
    """Clicks the `which`-th shown control of that name (the library tab
    comes before the match column's button of the same name)."""
    def found():
        w = x.layout_window(out)
        hits = [c for c in w["widgets"] if c["name"] == name] if w else []
        return hits[which]["rect"] if len(hits) > which else None
    r = x.wait_until(found, "the control " + name, 30)
    x.xdo("mousemove", r[0] + r[2] // 2, r[1] + r[3] // 2)
    x.xdo("click", "1")


def problems(window, size):
    """What is wrong with the reported layout: a list of texts."""
    geometry = window["geometry"]
    named = {}
    for c in window["widgets"]:
        named.setdefault(c["name"], []).append(c)
    strip = named["_timelineWidgetContainer"][0]["rect"]
    status = named["_mainStatusbar"][0]["rect"]
    panes = [(p, c["shown"]) for p in PANES for c in named.get(p, [])]
    found, wrong = [], []
    for names, bottom in ((TOP, strip[1]), (BOTTOM, status[1])):
        area = [geometry[0], geometry[1], geometry[2], bottom - geometry[1]]
        for name in names:
            for c in named.get(name, []):
                rect, shown = c["rect"], c["shown"]
                # Inside a pane's columns (a pane inside another too), partly or
                # wholly scrolled out of its view.
                in_pane = shown != rect and any(
                    n != name and p[0] <= rect[0] and rect[0] + rect[2] <= p[0] + p[2]
                    and (not shown[2] or inside(p, shown)) for n, p in panes)
                if not in_pane and shown != rect:
                    wrong.append("%s cut: %s of %s" % (name, shown, rect))
                if shown[2] and shown[3] and not inside(area, shown):
                    wrong.append("%s outside its area %s: %s" % (name, area, shown))
                if in_pane and not (rect[0] >= geometry[0] and rect[0] + rect[2] <= geometry[0] + geometry[2]):
                    wrong.append("%s beside the window: %s" % (name, rect))
                if name == "_frameOrShotToolButton" and size[1] >= 968 and shown != rect:
                    wrong.append("the match column scrolls at %s" % (size,))
                if name not in PANES:
                    found.append((name, shown))
    # A browser's grid is no wider than its area: it reflows to the width it gets.
    for grid, area in zip(named.get("_thumbScrollWidget", []), named.get("_thumbnailScrollArea", [])):
        g, a = grid["rect"], area["rect"]
        if g[0] < a[0] or g[0] + g[2] > a[0] + a[2]:
            wrong.append("the grid %s wider than its area %s" % (g, a))
    for i, (a, ra) in enumerate(found):
        for b, rb in found[:i]:
            if a != "_thumbnailScrollArea" and b != "_thumbnailScrollArea" and overlap(ra, rb):
                wrong.append("%s over %s: %s %s" % (a, b, ra, rb))
    return wrong, len(found)


def drive(out):
    os.environ["VXAI_UI_LAYOUT_FILE"] = os.path.join(out, "layout.json")
    program, log = x.start_program(PROGRAM, out, RUN_LIMIT)
    result = {"cases": []}
    try:
        win = x.wait_until(lambda: x.visible("^Vexmere Ai "), "the main window", RUN_LIMIT / 3)[0]
        least = x.wait_until(lambda: (x.layout_window(out) or {}).get("minimum"), "the layout report")
        result["least"] = least
        # The show-look browser lists the test's looks ("All"), at the small size
        # (the most columns); the tag is read at full HD, where its word is largest.
        x.xdo("windowsize", win, 1920, 1080)
        x.wait_until(lambda: x.layout_window(out)["geometry"][2:] == [1920, 1080], "full HD")
        click(out, "_showlooksToolButton")
        click(out, "_projectButton")
        def all_tag():
            tags = [c["shown"] for c in x.layout_window(out)["widgets"] if c["name"] == "_treeAndButtonContainerWidget"]
            return tags and x.find_word(x.shoot(os.path.join(out, "tags.png")), "All",
                                        (tags[0][0], tags[0][1], tags[0][0] + tags[0][2], tags[0][1] + tags[0][3]))
        where = x.wait_until(all_tag, 'the "All" tag', 30)
        x.xdo("mousemove", *where)
        x.xdo("click", "1")
        click(out, "_smallThumbnailToolButton")
        # From full HD down, each step with a browser shown: a grid that does not
        # follow its narrowing area shows.
        for size in ((1920, 1080), (1440, 968), (1375, least[1]), tuple(least)):
            x.xdo("windowsize", win, size[0], size[1])
            x.wait_until(lambda: x.layout_window(out) and x.layout_window(out)["geometry"][2:] == list(size), "the size %s" % (size,))
            for grade, library in PAGES:
                click(out, grade)
                click(out, library)
                time.sleep(1.5)
                name = "layout_%dx%d_%s_%s.png" % (size[0], size[1], grade.strip("_"), library.strip("_"))
                x.shoot(os.path.join(out, name))
                wrong, checked = problems(x.layout_window(out), size)
                result["cases"].append({"size": size, "pages": [grade, library], "wrong": wrong, "checked": checked,
                                        "shot": name})
    finally:
        x.end_run(program, log, out, result)


class LayoutXvfbTest(unittest.TestCase):
    def setUp(self):
        x.require_tools("xvfb-run", "xdotool", "import", "tesseract")
        self.tmp, self.env, self.out = vxai_folders.window_folders("vxai_layout_xvfb_", {"x": 0, "y": 0, "z": 1440,
                                                                                          "w": 968})
        # 24 show looks of the user's: copies of a built-in document, each with a name and a UID of its own.
        with open(os.path.join(os.environ.get("VXAI_BUILD_RESOURCE_DIR", ""), "Vexmere_X01s", "Balance",
                               "Balance Reference.x01"), encoding="utf-8") as f:
            document = f.read()
        folder = os.path.join(self.env["VXAI_SHARED_DIR"], "User-showlooks")
        os.makedirs(folder, exist_ok=True)
        for i in range(24):
            text = re.sub("<NAME>.*?</NAME>", "<NAME>Look %02d</NAME>" % i, document)
            text = re.sub("<UID>.*?</UID>", "<UID>%s</UID>" % str(uuid.UUID(int=i + 1)).upper(), text)
            with open(os.path.join(folder, "Look %02d.x01" % i), "w", encoding="utf-8") as f:
                f.write(text)

    def tearDown(self):
        self.tmp.cleanup()

    def test_every_control_whole_inside_and_apart(self):
        code, output, result = x.drive_on_display(__file__, self.out, self.env, SCREEN, RUN_LIMIT)
        self.assertEqual(code, 0, output)
        self.assertEqual(len(result.get("cases", [])), 16, result)
        self.assertLess(result["least"][0], 1375, result)
        for case in result["cases"]:
            self.assertGreater(case["checked"], 25, case)
            self.assertEqual(case["wrong"], [], case)


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--drive":
        drive(sys.argv[2])
    else:
        unittest.main()
