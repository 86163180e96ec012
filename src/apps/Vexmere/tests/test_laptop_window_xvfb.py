"""VexmereV3's main window on a laptop's screen (Xvfb screens of 1280 x 720
and 1366 x 768, no window manager), driven with xdotool. The program starts
with the geometry of a first start (1440 x 968, larger than either screen).

- The window lies on the screen, and its least size (WM_NORMAL_HINTS, read
  with xprop) leaves room for a window manager's frame and a panel.
- Every named control of the window's panels (the viewer, the library
  column, the grading tabs, the scopes, the status bar) can be brought whole
  onto the screen: where a pane holds it out of view, the run scrolls the
  pane with the mouse wheel (down, up or across) until it shows.
- Each grading control is then used as a user would, scrolled to first: the
  Sat/Con/Pivot/Temp boxes typed into, their sliders dragged, their resets
  pressed; the wheels' twelve value boxes typed into and the wheels' resets;
  the printer lights' buttons with each step of the Step column; Reset All;
  Balance in the match column. After each, Ctrl+S, and the saved project
  (Python's json) holds the change.
- File > Fetch from Premiere... (no extension installed) shows the
  "missing or needs update!" box; Escape closes it and nothing is fetched.

A control that cannot be brought on screen (the pane it lies in scrolls it no
further, or no pane holds it) is given up at once and named in the failure,
and its cases are not tried; the run tries nothing more once DRIVE_LIMIT has
passed, so that a window that does not fit fails each screen in bounded time.

Screenshots of each screen size stay in the test's output folder."""

import os
import re
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.environ.get("VXAI_SOURCE_DIR", "."), "tests", "pysupport"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vxai_folders  # noqa: E402
import vxai_xvfb as x  # noqa: E402
from test_layout_xvfb import BOTTOM, TOP  # noqa: E402
from test_main_road_xvfb import shots_grades, tiles  # noqa: E402
from test_viewer_xvfb import strip_rows  # noqa: E402

BIN = os.environ.get("VXAI_BIN_DIR", "")
PROGRAM = os.path.join(BIN, "VexmereV3")
SCREENS = [(1280, 720), (1366, 768)]
FIRST_START = {"x": 0, "y": 0, "z": 1440, "w": 968}
FRAME = (0, 48)  # room a window manager's frame and a panel take at least, across and down
RUN_LIMIT = 600
# The most a screen's run spends on the program before it stops trying
# controls (a whole run takes about two minutes here): both screens, each
# ended within it, stay inside the test's own limit.
DRIVE_LIMIT = 360
# Wheel clicks in a row that leave a control where it was: the pane holds it
# no nearer.
STALLED = 3
PANES = ("_gradeViewScrollArea", "_printerLightsScrollArea", "_matchControlScrollArea")
LIGHTS = ["luma", "red", "green", "blue", "cyan", "magenta", "yellow"]
STATUS = ["_mainStatusbar"]
# The controls each of the three wheels has.
WHEELS = {"_masterDoubleSpinBox", "_redDoubleSpinBox", "_greenDoubleSpinBox", "_blueDoubleSpinBox", "_masterLabel",
          "_redLabel", "_greenLabel", "_blueLabel", "_resetWheelToolButton", "_resetToLastSmartMatchButton"}
PRINTER = (["_%sIncreaseToolButton" % n for n in LIGHTS] + ["_%sDecreaseToolButton" % n for n in LIGHTS]
           + ["_%sResetToolButton" % n for n in LIGHTS]
           + ["_stepSetToOneToolButton", "_stepSetToHalfToolButton", "_stepSetToQuarterToolButton",
              "_stepResetToolButton"])


def records(out, name):
    w = x.layout_window(out)
    return [c for c in w["widgets"] if c["name"] == name] if w else []


def inside(outer, inner):
    return (inner[0] >= outer[0] and inner[1] >= outer[1] and inner[0] + inner[2] <= outer[0] + outer[2]
            and inner[1] + inner[3] <= outer[1] + outer[3])


def least_size(win):
    """The least size of WM_NORMAL_HINTS: (width, height)."""
    text = subprocess.run(["xprop", "-id", str(win), "WM_NORMAL_HINTS"], capture_output=True, text=True,
                          timeout=30).stdout
    m = re.search(r"minimum size: (\d+) by (\d+)", text)
    return (int(m.group(1)), int(m.group(2))) if m else None


# When the run stops trying controls (time.monotonic()); drive() sets it.
deadline = [float("inf")]
# Where each control given up stood then: (name, which) -> its record.
given_up = {}


def reach(out, screen, name, which=0, tries=40):
    """Brings the `which`-th control called `name` whole onto the screen,
    scrolling the pane that holds it out of view; its rectangle, or None
    (also once STALLED wheel clicks have not moved it, or past the deadline)."""
    area = [0, 0, screen[0], screen[1]]
    last, still = None, 0
    for _ in range(tries):
        if time.monotonic() > deadline[0]:
            return None
        found = records(out, name)
        if len(found) > which and given_up.get((name, which)) == found[which]:
            return None  # where it was given up before, nothing about it has changed
        if len(found) <= which:
            time.sleep(0.3)
            continue
        rect, shown = found[which]["rect"], found[which]["shown"]
        if shown == rect and rect[2] > 0 and inside(area, rect):
            given_up.pop((name, which), None)
            return rect
        still = still + 1 if (rect, shown) == last else 0
        if still >= STALLED:
            given_up[name, which] = found[which]
            return None
        last = (rect, shown)
        # The pane that holds it: the nearest to its centre, the innermost.
        cx, cy = rect[0] + rect[2] // 2, rect[1] + rect[3] // 2
        panes = [p["shown"] for n in PANES for p in records(out, n) if p["shown"][2] > 0]
        if not panes:
            return None
        pane = min(panes, key=lambda p: (max(0, p[0] - cx, cx - p[0] - p[2]) + max(0, p[1] - cy, cy - p[1] - p[3]),
                                         p[2] * p[3]))
        # Down or up when it lies below or above the pane's view, else across.
        if rect[1] + rect[3] > pane[1] + pane[3] or rect[1] + rect[3] > screen[1]:
            button = "5"
        elif rect[1] < pane[1]:
            button = "4"
        elif rect[0] + rect[2] > pane[0] + pane[2]:
            button = "7"  # the wheel across, to the right
        else:
            button = "6"
        x.xdo("mousemove", pane[0] + pane[2] // 2, pane[1] + min(pane[3], screen[1] - pane[1]) // 2)
        x.xdo("click", button)
        time.sleep(0.7)  # the report is written twice a second
    return None


def centre(rect):
    return rect[0] + rect[2] // 2, rect[1] + rect[3] // 2


def grade(project):
    shots = shots_grades(project)
    return shots[0]["grade"] if shots and shots[0]["grade"] else None


def drive(out, width, height):
    os.environ["VXAI_UI_LAYOUT_FILE"] = os.path.join(out, "layout.json")
    deadline[0] = time.monotonic() + DRIVE_LIMIT
    program, log = x.start_program(PROGRAM, out, RUN_LIMIT)
    screen = (width, height)
    result = {"screen": screen, "cases": [], "unreached": [], "not_tried": []}
    path = lambda name: os.path.join(out, name)  # noqa: E731
    project = path("T.vx_ai")
    state = {"text": ""}

    def save(what):
        try:
            state["text"], _ = x.press_until(win, "ctrl+s", lambda: x.saved_change(project, state["text"], grade),
                                             what, 20)
        except AssertionError:
            pass  # nothing changed: the case says so
        return grade(project)

    def case(name, which, act, check):
        # A control already found off the screen, or the run's time over: not tried.
        if [name, which] in result["unreached"] or time.monotonic() > deadline[0]:
            result["not_tried"].append([name, which])
            return
        before = grade(project)
        rect = reach(out, screen, name, which)
        if not rect:
            result["cases"].append({"control": name, "which": which, "reached": False})
            return
        act(rect)
        after = save(name)
        ok = bool(after) and check(before, after)
        if not ok:
            x.shoot(path("failed_%s_%d.png" % (name.strip("_"), which)))
        result["cases"].append({"control": name, "which": which, "reached": True, "ok": ok,
                                "before": before, "after": after})

    def typed(value):
        def act(rect):
            x.xdo("mousemove", *centre(rect))
            x.xdo("click", "--repeat", "2", "--delay", "80", "1")
            time.sleep(0.3)
            x.xdo("key", "ctrl+a")
            x.xdo("type", "--delay", "60", value)
            x.xdo("key", "Return")
            time.sleep(0.5)
        return act

    def clicked(times=1):
        def act(rect):
            x.xdo("mousemove", *centre(rect))
            x.xdo("click", "--repeat", str(times), "--delay", "150", "1")
            time.sleep(0.5)
        return act

    def dragged(rect):
        x.drag((rect[0] + rect[2] // 2, rect[1] + rect[3] // 2), 4, 10, attempts=3)
        time.sleep(0.5)

    try:
        win = x.wait_until(lambda: x.visible("^Vexmere Ai "), "the main window", RUN_LIMIT / 3)[0]
        x.wait_until(lambda: x.layout_window(out), "the layout report")
        time.sleep(2)
        result["geometry"] = list(x.window_geometry(win))
        result["least"] = least_size(win)
        x.shoot(path("start.png"))

        x.import_media(win, [path("clip.mov")])
        x.save_project_as(win, path("T"))
        x.wait_until(lambda: grade(project), "T.vx_ai")
        with open(project, encoding="utf-8") as f:
            state["text"] = f.read()
        rows = x.wait_until(lambda: strip_rows(x.shoot(path("imported.png"))), "the timeline strip")
        found = x.wait_until(lambda: tiles(x.shoot(path("tile.png")), rows), "the shot's tile")
        x.xdo("mousemove", (found[0][0] + found[0][1]) // 2, (rows[0] + rows[1]) // 2)
        x.xdo("click", "1")
        time.sleep(2)
        x.shoot(path("shot_active.png"))

        # Every control of the panels can be brought onto the screen, each
        # library page shown in turn (a page's controls show with it).
        missing = {(n, w) for n in TOP + BOTTOM + STATUS if n not in PANES for w in range(3 if n in WHEELS else 1)}
        missing.add(("_matchToolButton", 1))  # the match column's Match, after the library tab of that name
        for page in ("_matchToolButton", "_referencesToolButton", "_showlooksToolButton"):
            tab = reach(out, screen, page)
            if not tab:
                continue  # its controls stay missing (and the tab itself)
            x.xdo("mousemove", *centre(tab))
            x.xdo("click", "1")
            time.sleep(1.5)
            for name, which in sorted(missing):
                if len(records(out, name)) > which and reach(out, screen, name, which, 25):
                    missing.discard((name, which))
            x.shoot(path("reached_%s.png" % page.strip("_")))
        result["unreached"] += [list(m) for m in sorted(missing)]
        tab = reach(out, screen, "_matchToolButton")
        if tab:
            x.xdo("mousemove", *centre(tab))
            x.xdo("click", "1")
            time.sleep(1)

        # The grading controls, each scrolled to, used and saved.
        for spin, value, key in (("_satSpinBox", "0.7", "saturation"), ("_contrastSpinBox", "1.2", "contrast"),
                                 ("_pivotSpinBox", "0.3", "pivot"), ("_tempSpinBox", "150", "temperature")):
            case(spin, 0, typed(value), lambda b, a, key=key, value=value: abs(a[key] - float(value)) < 1e-4)
        for slider, key in (("_satSlider", "saturation"), ("_contrastSlider", "contrast"), ("_pivotSlider", "pivot"),
                            ("_tempSlider", "temperature")):
            case(slider, 0, dragged, lambda b, a, key=key: a[key] > b[key] + 1e-4)
        for reset, key, value in (("_satResetToolButton", "saturation", 1.0), ("_contrastResetToolButton", "contrast", 1.0),
                                  ("_pivotResetToolButton", "pivot", 0.4), ("_tempResetToolButton", "temperature", 0.0)):
            case(reset, 0, clicked(), lambda b, a, key=key, value=value: abs(a[key] - value) < 1e-4)
        x.shoot(path("sliders_done.png"))
        # The wheels' boxes: master (L/G) moves all three channels, R, G, B their own.
        wheels = ("liftValue", "gammaValue", "gainValue")
        for which, key in enumerate(wheels):
            for box, channel in (("_redDoubleSpinBox", 0), ("_greenDoubleSpinBox", 1), ("_blueDoubleSpinBox", 2)):
                case(box, which, typed("0.1"),
                     lambda b, a, key=key, c=channel: abs(a[key]["rgb"][c] - b[key]["rgb"][c]) > 0.01
                     and all(abs(a[key]["rgb"][o] - b[key]["rgb"][o]) < 1e-4 for o in range(3) if o != c))
            case("_masterDoubleSpinBox", which, typed("0.2"),
                 lambda b, a, key=key: all(abs(a[key]["rgb"][c] - b[key]["rgb"][c]) > 0.01 for c in range(3)))
            case("_resetWheelToolButton", which, clicked(),
                 lambda b, a, key=key: a[key]["rgb"] != b[key]["rgb"])
        x.shoot(path("wheels_done.png"))

        # The printer lights, with each step of the Step column.
        x.key_in(win, "shift+2")
        x.wait_until(lambda: records(out, "_printerLightsScrollArea"), "the printer lights", 20)
        time.sleep(1)
        for name in PRINTER:
            if not reach(out, screen, name):
                result["unreached"].append([name, 0])

        def light(l):  # points of light l (the file keeps points / 150)
            def read(g):
                pl = g["plValue"]
                return round([pl["luma"], *pl["rgb"], *pl["cmy"]][l] * 150, 4)
            return read

        for step, points in (("_stepSetToHalfToolButton", 0.5), ("_stepSetToQuarterToolButton", 0.25),
                             ("_stepSetToOneToolButton", 1.0)):
            rect = reach(out, screen, step)
            if rect:
                clicked()(rect)
            for l, n in enumerate(LIGHTS):
                case("_%sIncreaseToolButton" % n, 0, clicked(),
                     lambda b, a, l=l, p=points: abs(light(l)(a) - light(l)(b) - p) < 1e-3)
                if step == "_stepSetToHalfToolButton":
                    case("_%sDecreaseToolButton" % n, 0, clicked(2),
                         lambda b, a, l=l, p=points: abs(light(l)(a) - light(l)(b) + 2 * p) < 1e-3)
        for n in LIGHTS[:2]:
            case("_%sResetToolButton" % n, 0, clicked(),
                 lambda b, a, l=LIGHTS.index(n): light(l)(a) == 0 and light(l)(b) != 0)
        x.shoot(path("printer_lights_done.png"))
        x.key_in(win, "shift+1")
        time.sleep(1)
        case("_resetAllColorToolButton", 0, clicked(),
             lambda b, a: a["saturation"] == 1.0 and light(2)(a) == 0 and a != b)
        # Balance (the built-in reference is installed): the grade changes.
        case("_balanceToolButton", 0, clicked(), lambda b, a: a != b)
        x.shoot(path("balance_done.png"))

        # The host hand-off's box has a way out: Escape, and nothing fetched.
        result["premiere_box"] = premiere_box(win, out, screen)
        x.shoot(path("end.png"))
    finally:
        result["out_of_time"] = time.monotonic() > deadline[0]
        x.end_run(program, log, out, result)


def premiere_box(win, out, screen):
    """The toolbar's Fetch from Premiere (File > Fetch from Premiere... has
    the same action) with no extension installed, then Escape in its box:
    whether the box showed, whether Escape closed it, and whether a fetch
    followed (a request to the extension logged, or another window)."""
    before = len(x.log_text(out))
    rect = reach(out, screen, "_fetchPremiereToolButton")
    if not rect:
        return {"shown": False, "reached": False}
    x.xdo("mousemove", *centre(rect))
    x.xdo("click", "1")
    try:
        box = x.wait_until(lambda: x.visible("missing or needs update!$"), "the box", 20)[0]
    except AssertionError:
        return {"shown": False}
    time.sleep(1)
    x.shoot(os.path.join(out, "premiere_box.png"))
    x.key_in(box, "Escape")
    time.sleep(3)
    others = [x.window_name(w) for w in x.visible(".") if w != win and x.window_name(w)]
    return {"shown": True, "closed": box not in x.visible("."),
            "fetched": "Curl" in x.log_text(out)[before:] or bool(others)}


def named(controls):
    """[name, which] pairs as "name" (the first of that name) or "name #which"."""
    return ", ".join(n if w == 0 else "%s #%d" % (n, w) for n, w in controls) or "none"


class LaptopWindowXvfbTest(unittest.TestCase):
    def setUp(self):
        x.require_tools("xvfb-run", "xdotool", "import", "ffmpeg", "xprop")

    def run_screen(self, screen):
        tmp, env, out = vxai_folders.window_folders("vxai_laptop_xvfb_", FIRST_START)
        self.addCleanup(tmp.cleanup)
        out = os.path.join(out, "%dx%d" % screen)
        os.makedirs(out, exist_ok=True)
        # A colourful moving pattern (its tile is told from the strip's ground).
        subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=640x360:rate=24",
                        "-t", "3", "-pix_fmt", "yuv420p", os.path.join(out, "clip.mov")], check=True, timeout=120)
        code, output, result = x.drive_on_display(__file__, out, env, screen, RUN_LIMIT, extra=[str(v) for v in screen])
        self.assertEqual(code, 0, output)
        if result["unreached"]:
            self.fail("controls that cannot be brought whole onto the %dx%d screen%s: %s; their cases not tried: %s"
                      "\n(the run: %s)" % (*screen, " (or not tried: the run's %d s were over)" % DRIVE_LIMIT
                                           if result.get("out_of_time") else "", named(result["unreached"]),
                                           named(result["not_tried"]), result))
        if result["not_tried"]:
            self.fail("the run's %d s were over before these were tried: %s\n(the run: %s)"
                      % (DRIVE_LIMIT, named(result["not_tried"]), result))
        gx, gy, gw, gh = result["geometry"]
        self.assertTrue(0 <= gx and 0 <= gy and gx + gw <= screen[0] and gy + gh <= screen[1], result)
        least = result["least"]
        self.assertTrue(least and least[0] <= screen[0] - FRAME[0] and least[1] <= screen[1] - FRAME[1], result)
        failed = [c for c in result["cases"] if not c.get("ok")]
        self.assertEqual(failed, [], result)
        self.assertGreater(len(result["cases"]), 50, result)
        self.assertEqual(result["premiere_box"], {"shown": True, "closed": True, "fetched": False}, result)

    def test_1280x720(self):
        self.run_screen(SCREENS[0])

    def test_1366x768(self):
        self.run_screen(SCREENS[1])


if __name__ == "__main__":
    if len(sys.argv) == 5 and sys.argv[1] == "--drive":
        drive(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
    else:
        unittest.main()
