"""The grading sliders of VexmereV3 on a virtual X display, driven with
xdotool: the endless drag keeps the pointer pinned at the press point (a real
warp on X11), so a drag goes on past the screen's edge, and the painted
sliders show what the real grading system stored.

- The saturation slider dragged 600 px to the right from 1 (500 px reach the
  top) shows all of its 40 lines bright (2, the top of its range).
- The temperature slider pressed 10 px from the screen's right edge and moved
  15 times 10 px to the right dims from the point that 150 px of travel gives
  (0 + 150 x 3000 / 1000 = 450 of -1500..1500); the pointer is back at the
  press point afterwards; the saved project holds 450, 0 after Ctrl+Z and
  450 again after Ctrl+Y.
- A click on the "Printer Lights" tab shows the seven light bubbles; the
  numeric keypad's keys (xdotool's KP_ keys) change the lights by
  the table's amounts, with and without Ctrl and Alt, in the saved project.
- With an ffmpeg-made clip imported (its path typed into "Import Media") and
  the project saved as T, the saturation drag saves "saturation" 2 in the
  shot's grade, and one Ctrl+Z gives 1 again, on screen and in the file,
  Ctrl+Y 2 and Ctrl+Z 1 once more, though the program is stopped for the
  drag's first 8 s (a loaded machine): the drag it takes late is still one
  undo step.
- Fast drags, as a hand makes them (relative moves of 2 px, 2 ms apart, and
  the same in one burst), lose no distance: 100 px of saturation saves 1.2.
- The saturation box, double-clicked and typed into ("0.5" at a typist's
  pace, then Return), saves 0.5; Ctrl+Z and Ctrl+Y pressed with the box still
  focused save 1 and 0.5 again. The temperature box dragged 30 px to the right
  saves 30. The lift wheel's puck moved 400 px to the right saves the lift
  that Python's colorsys gives for that point of the wheel; its ring moved
  200 px up saves a lift of 0.2.
- On the printer-lights page a click on R's up button and a drag of 16 px on
  B's bubble (8 px a point) add 1 and 2 points to the keypad's lights.

The values are read from screenshots (ImageMagick's import), the slider found
by its colours. Run under xvfb-run by the test itself (the --drive mode).
Screenshots stay in $VXAI_UI_SCREENSHOT_DIR when that is set, else in the
test's output folder ($VXAI_TEST_OUTPUT_DIR)."""

import json
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.environ.get("VXAI_SOURCE_DIR", "."), "tests", "pysupport"))
import vxai_folders  # noqa: E402
import vxai_road  # noqa: E402
import vxai_xvfb  # noqa: E402
from vxai_xvfb import (drag, end_run, find_underline, hand_drag, import_media, key_in, pointer,  # noqa: E402
                       press_until, shoot, visible, wait_until, xdo)

BIN = os.environ.get("VXAI_BIN_DIR", "")
PROGRAM = os.path.join(BIN, "VexmereV3")
SCREEN = (1920, 1200)
GEOMETRY = {"x": 0, "y": 40, "z": 1900, "w": 960}  # the grade view, half of it, holds all seven lights
RUN_LIMIT = 420  # a bound of the whole run, far above its usual time


def find_temperature_slider(img):
    """(left, right, y) of the painted temperature slider: a row that starts
    with the gradient's blue rgb(64, 64, 255) and runs on, coloured or light (not
    the panel's dark greys), for more than 100 px, and so does the row 6 px
    below it (the strip is 14 px high; a scope's thin traces are not); y is
    the strip's middle."""
    w, h = img.size
    px = img.load()

    def coloured(p):  # the gradient's middle is a light grey, its dimmed part dark but coloured
        return max(p) - min(p) > 12 or min(p) > 90

    def blue(p):
        r, g, b = p
        return b > 235 and r < 90 and g < 90 and abs(r - g) < 12

    def run_end(x, y):
        while x + 1 < w and coloured(px[x + 1, y]):
            x += 1
        return x

    for y in range(h // 2, h - 6):
        x = 0
        while x < w:
            if blue(px[x, y]):
                left = x
                x = run_end(x, y)
                if x - left > 100 and blue(px[left, y + 6]) and abs(run_end(left, y + 6) - x) <= 2:
                    return left, x, y + 7
            x += 1
    return None


def find_bubbles(img, slider_y, right):
    """The printer-lights page's bubbles: black discs (40 px) above the
    sliders' row, left of `right` (the panel's end), once no saturated hue of
    the wheels is left there. Their centres, left to right, from the row that
    crosses most of them, or None."""
    w = right
    px = img.load()
    top = slider_y - 300
    for y in range(top, slider_y - 40, 2):
        for x in range(0, w, 2):
            r, g, b = px[x, y]
            if max(r, g, b) > 200 and min(r, g, b) < 40:
                return None  # a wheel's hue ring is still shown
    best = (0, None, [])
    for y in range(top, slider_y - 40):
        centres, run = [], 0
        for x in range(w + 1):
            if x < w and px[x, y] == (0, 0, 0):
                run += 1
                continue
            if run >= 30:
                centres.append(x - (run + 1) // 2)
            run = 0
        if len(centres) > best[0]:
            best = (len(centres), y, centres)
    if not best[1]:
        return None

    def middle(x, y):  # of the vertical black run through (x, y), beside the digits
        top, bottom = y, y
        while top > 0 and px[x, top - 1] == (0, 0, 0):
            top -= 1
        while bottom + 1 < img.size[1] and px[x, bottom + 1] == (0, 0, 0):
            bottom += 1
        return (top + bottom) // 2

    return [(x, middle(x - 14, best[1])) for x in best[2]]


def count_bubbles(img, slider_y, right):
    """How many bubbles find_bubbles sees, when all seven are there."""
    found = find_bubbles(img, slider_y, right)
    return len(found) if found and len(found) >= 7 else None


def find_wheel(img, x0, x1, y0, y1):
    """The middle and the outer radius of a colour wheel's hue ring inside the
    box (x0, y0)-(x1, y1): of the strongly saturated pixels there."""
    px = img.load()
    xs, ys = [], []
    for y in range(y0, y1, 2):
        for x in range(x0, x1, 2):
            p = px[x, y]
            if max(p) - min(p) > 150:
                xs.append(x)
                ys.append(y)
    if not xs:
        raise AssertionError("no colour wheel in %s" % ((x0, y0, x1, y1),))
    return ((min(xs) + max(xs)) // 2, (min(ys) + max(ys)) // 2), (max(xs) - min(xs)) // 2


def lifts(project):
    """The lift rgb of every grade value in a project file, rounded to 4 places."""
    doc = vxai_folders.read_json(project)
    return [[round(v, 4) for v in r["liftValue"]["rgb"]] for r in vxai_folders.json_records(doc or {})
            if "liftValue" in r]


# The lift a puck moved 400 px to the right of the lift wheel's centre gives:
# hue 2/3 (blue) at saturation 0.04 around 0.5, as the panel's wheel test has
# it, computed by Python's colorsys.
PUCK_MOVE = 400
PUCK_LIFT = [c - 0.5 for c in __import__("colorsys").hls_to_rgb(2 / 3, 0.5, 0.04)]
# The lift wheel's ring, pressed just outside the hue ring on its left and
# moved 200 px up: its master rises from 0.5 by 200 x 0.0005 to 0.6 of its
# slider, a lift of 2 x 0.6 - 1 = 0.2 in every channel.
RING_MOVE = 200
RING_LIFT = [0.2, 0.2, 0.2]


def dim_start(img, left, right, y):
    """Where the dimming begins: the first x at which the brightness falls to
    about half of its left neighbour's."""
    px = img.load()
    for x in range(left + 2, right):
        a, b = sum(px[x - 2, y]), sum(px[x, y])
        if a > 0 and b < 0.7 * a:
            return x
    return right + 1


def bright_lines(img, left, right, y):
    """The saturation slider's opaque white lines on row y between left and right."""
    px = img.load()
    count, inside = 0, False
    for x in range(left, right):
        white = min(px[x, y]) > 150  # a 1.5 px line over whole pixels: some 75 % white
        if white and not inside:
            count += 1
        inside = white
    return count


def saturations(project):
    """The "saturation" of every grade value (a record with "liftValue") in a
    project file, or None while the file is not there or half written."""
    doc = vxai_folders.read_json(project)
    if doc is None:
        return None
    return [r["saturation"] for r in vxai_folders.json_records(doc) if "saturation" in r and "liftValue" in r]


def temperatures(project):
    """The "temperature" of every grade value (a record with "liftValue") in a project file."""
    doc = vxai_folders.read_json(project)
    return [r["temperature"] for r in vxai_folders.json_records(doc or {}) if "temperature" in r and "liftValue" in r]


def lights(project):
    """The printer lights of every grade value in a project file, in points
    (the file keeps points / 150): (L, R, G, B, C, M, Y) tuples, rounded."""
    doc = vxai_folders.read_json(project)
    if doc is None:
        return None
    out = []
    for r in vxai_folders.json_records(doc):
        if "plValue" in r and "liftValue" in r:
            pl = r["plValue"]
            out.append([round(v * 150, 4) for v in [pl["luma"], *pl["rgb"], *pl["cmy"]]])
    return out


# Keypad keys pressed on the printer-lights page and the lights they give
# together: L +1 then -1; R +1 twice; G -0.5 (Ctrl); C -0.25 (Alt); Y -0.1 (Ctrl+Alt).
# Not Ctrl+KP_8: xdotool presses NumLock with every digit, so the lock flips
# on and off from one digit to the next, and Qt matches shortcuts with the lock
# as it has last seen it: a program slow enough to read the key after the next
# flip (under the sanitisers) takes it for Ctrl+KP_Up, the Timeline menu's Previous Scene.
KEYPAD = ["KP_Add", "KP_7", "KP_7", "ctrl+KP_5", "alt+KP_Subtract", "ctrl+alt+KP_Decimal", "KP_Enter"]
KEYPAD_LIGHTS = [0, 2, -0.5, 0, -0.25, 0, -0.1]


def untouched(text):
    """Every pivot and every gain channel of the grade values in a saved
    project's text (the drags change neither)."""
    doc = json.loads(text)
    return [[r["pivot"], *r["gainValue"]["rgb"]] for r in vxai_folders.json_records(doc) if "liftValue" in r]


def saved_change(project, before):
    """(text, saturations) of the project once its file differs from `before` (text)."""
    return vxai_xvfb.saved_change(project, before, saturations)


def saved_after(win, project, text, steps, read, what):
    """For each of `steps` (keys to press, or None): presses them, saves once
    the file differs from `text` and reads the project with `read`. Returns
    the last saved text and the readings."""
    readings = []
    for keys in steps:
        if keys:
            key_in(win, keys)
        text, _ = press_until(win, "ctrl+s", lambda: saved_change(project, text), "%s saved after %s" % (what, keys))
        readings.append(read(project))
    return text, readings


def settled(out, name):
    """The temperature slider once three screenshots in a row agree on it
    (the window's layout is final after start-up)."""
    return vxai_xvfb.settled(lambda: find_temperature_slider(shoot(os.path.join(out, name))), "a settled layout")


def start_program(out):
    """The program, quitting by itself after RUN_LIMIT seconds, its console in out/program.log; (process, log)."""
    return vxai_xvfb.start_program(PROGRAM, out, RUN_LIMIT)


def drive(out):
    """Runs inside the virtual display; writes out/result.json."""
    program, log = start_program(out)
    result = {}
    try:
        # The window, once start-up has shown it (slow under the sanitisers
        # on a loaded machine: the bound is the whole run's).
        win = wait_until(lambda: visible("^Vexmere Ai "), "the main window", RUN_LIMIT / 2)[0]
        first = settled(out, "start.png")
        left, right, y = first
        width = right - left + 1
        result["slider"] = [left, right, y]
        result["dim_before"] = dim_start(shoot(os.path.join(out, "start.png")), left, right, y)

        # The clip, imported by typing its path; the project is saved as T
        # once the import has ended (Save As is enabled by the change).
        clip, project = os.path.join(out, "a.mov"), os.path.join(out, "T.vx_ai")
        import_media(win, [clip])
        vxai_xvfb.save_project_as(win, os.path.join(out, "T"))
        result["saturations_saved"] = wait_until(lambda: saturations(project), "T.vx_ai")
        with open(project, encoding="utf-8") as f:
            text = f.read()

        # Saturation: the first of the four rows (as wide as the others), its
        # first line the first white on the same row.
        img = shoot(os.path.join(out, "before_sat.png"))
        sat_left = next(x for x in range(0, left) if min(img.getpixel((x, y))) > 150)
        sat_right = sat_left + width
        result["sat_lines_before"] = bright_lines(img, sat_left, sat_right, y)
        press = (sat_left + 8, y)
        # 600 px: 500 px reach the top of the range, the rest holds it there
        # should the busy program merge a move or two. The program is kept
        # from the processor for the drag's first seconds, as a loaded
        # machine does: it takes the press and the moves late, and the drag
        # is still one undo step.
        vxai_xvfb.hold(program, 8.0)
        drag(press, 60, 10, attempts=3)
        result["sat_lines_after"] = wait_until(
            lambda: (lambda n: n if n >= 39 else None)(bright_lines(shoot(os.path.join(out, "after_sat.png")),
                                                                    sat_left, sat_right, y)),
            "saturation at its top")
        # Saved (Save is enabled by the change), then undone and saved again.
        text, result["saturations_dragged"] = press_until(win, "ctrl+s", lambda: saved_change(project, text),
                                                          "the dragged grade saved")
        result["untouched_dragged"] = untouched(text)
        key_in(win, "ctrl+z")
        result["sat_lines_undone"] = wait_until(
            lambda: (lambda n: n if n in range(19, 22) else None)(bright_lines(
                shoot(os.path.join(out, "undone_sat.png")), sat_left, sat_right, y)), "saturation back at 1")
        text, result["saturations_undone"] = press_until(win, "ctrl+s", lambda: saved_change(project, text),
                                                         "the undone grade saved")
        # Redone and undone again: the drag's one step both ways.
        text, result["saturations_redone"] = saved_after(win, project, text, ("ctrl+y", "ctrl+z"), saturations,
                                                         "the redone drag")
        result["saturations_fast"] = []
        for pause in (0.002, 0):
            hand_drag(press, 50, 2, pause)
            text, saved = press_until(win, "ctrl+s", lambda: saved_change(project, text), "the fast drag saved")
            result["saturations_fast"].append(saved)
            key_in(win, "ctrl+z")
            text, _ = press_until(win, "ctrl+s", lambda: saved_change(project, text), "the fast drag undone")

        # The saturation box: the "1.00" above the slider, double-clicked, typed
        # into at a typist's pace and committed with Return; the box keeps the
        # focus, and undo and redo are pressed from there.
        sat_box = wait_until(lambda: vxai_xvfb.find_word(shoot(os.path.join(out, "boxes.png")), "1.00",
                                                         (sat_left, y - 45, sat_right, y - 15)), "the saturation box")
        result["sat_box"] = list(sat_box)
        xdo("mousemove", *sat_box)
        xdo("click", "--repeat", "2", "--delay", "80", "1")
        xdo("type", "--delay", "150", "0.5")
        shoot(os.path.join(out, "typed_sat.png"))
        xdo("key", "Return")
        text, result["saturations_typed"] = saved_after(win, project, text, (None, "ctrl+z", "ctrl+y", "ctrl+z"),
                                                        saturations, "the typed saturation")
        key_in(win, "Escape")  # editing ends

        # The temperature box, as far right of its slider's start as the
        # saturation box is of its own: dragged 30 px at a hand's pace.
        temp_box = (left + sat_box[0] - sat_left, sat_box[1])
        xdo("mousemove", *temp_box)
        wait_until(lambda: pointer() == temp_box, "the pointer on the temperature box")
        xdo("mousedown", "1")
        xdo(*sum((["mousemove_relative", "--", 10, 0, "sleep", 0.03] for _ in range(3)), []))
        xdo("mouseup", "1")
        shoot(os.path.join(out, "dragged_temp_box.png"))
        text, result["temperatures_box"] = saved_after(win, project, text, (None, "ctrl+z"), temperatures,
                                                       "the dragged box")

        # The lift wheel: its puck, at the ring's middle, moved at a hand's
        # pace, then its ring.
        puck, radius = find_wheel(shoot(os.path.join(out, "wheels_before.png")), 0, first[1] // 3, y - 320, y - 60)
        result["puck"] = list(puck)
        hand_drag(puck, PUCK_MOVE // 10, 10, 0.002)
        shoot(os.path.join(out, "lift_moved.png"))
        text, result["lifts"] = saved_after(win, project, text, (None, "ctrl+z"), lifts, "the lift")
        hand_drag((puck[0] - radius - 2, puck[1]), RING_MOVE // 10, 0, 0.002, dy=-10)
        shoot(os.path.join(out, "lift_ring_moved.png"))
        text, result["lifts_ring"] = saved_after(win, project, text, (None, "ctrl+z"), lifts, "the lift's ring")

        # Temperature: put the slider's right end 5 px from the screen's right
        # edge, press 10 px from the edge and move on past it.
        shift = SCREEN[0] - 6 - right
        xdo("windowmove", win, GEOMETRY["x"] + shift, GEOMETRY["y"])
        moved = wait_until(lambda: (lambda s: s if s and s[1] == SCREEN[0] - 6 else None)(
            find_temperature_slider(shoot(os.path.join(out, "moved.png")))), "the moved window")
        left, right, y = moved
        press = (SCREEN[0] - 11, y)
        drag(press, 15, 10)
        result["pointer_after"] = list(pointer())
        result["press"] = list(press)
        expected = left + round(width * (450 + 1500) / 3000)
        result["dim_expected"] = expected
        result["dim_after"] = wait_until(
            lambda: (lambda d: d if abs(d - expected) <= 3 else None)(
                dim_start(shoot(os.path.join(out, "after_temp.png")), left, right, y)),
            "the temperature's dimming at 450")
        # Saved, undone and redone: the file follows the slider each time.
        text, result["temperatures"] = saved_after(win, project, text, (None, "ctrl+z", "ctrl+y"), temperatures,
                                                   "the temperature")

        # The printer-lights page: its tab lies right of the checked tab's
        # cyan underline; afterwards no hue ring is left, and seven black
        # bubbles sit on the columns.
        xdo("windowmove", win, GEOMETRY["x"], GEOMETRY["y"])
        wait_until(lambda: (lambda s: s if s and s[0] == first[0] else None)(
            find_temperature_slider(shoot(os.path.join(out, "wheels.png")))), "the window back in place")
        line = find_underline(shoot(os.path.join(out, "wheels.png")))
        result["underline"] = list(line)
        xdo("mousemove", line[1] + 45, line[2] - 8)
        xdo("click", "1")
        result["bubbles"] = wait_until(lambda: count_bubbles(shoot(os.path.join(out, "printer_lights.png")), y, first[1] + 4),
                                       "the printer-lights page")
        bubbles = find_bubbles(shoot(os.path.join(out, "printer_lights.png")), y, first[1] + 4)
        # The keypad (xdotool presses NumLock with every digit).
        for keys in KEYPAD:
            key_in(win, keys)
        text, _ = press_until(win, "ctrl+s", lambda: saved_change(project, text), "the keypad's lights saved")
        result["lights"] = lights(project)
        # R's up button, 40 px under its bubble, and B's bubble dragged 16 px.
        (rx, ry), (bx, by) = bubbles[1], bubbles[3]
        xdo("mousemove", rx, ry + 40)
        xdo("click", "1")
        xdo("mousemove", bx, by)
        wait_until(lambda: pointer() == (bx, by), "the pointer on B's bubble")
        xdo("mousedown", "1")
        xdo("mousemove_relative", "--", 8, 0, "sleep", 0.03, "mousemove_relative", "--", 8, 0)
        xdo("mouseup", "1")
        shoot(os.path.join(out, "lights_clicked.png"))
        text, _ = press_until(win, "ctrl+s", lambda: saved_change(project, text), "the clicked lights saved")
        result["lights_clicked"] = lights(project)

    finally:
        end_run(program, log, out, result)


class GradingXvfbTest(unittest.TestCase):
    def setUp(self):
        vxai_xvfb.require_tools("xvfb-run", "xdotool", "import")
        self.tmp, self.env, self.out = vxai_folders.window_folders("vxai_grading_xvfb_", GEOMETRY)
        # One second of test pattern, imported by the run.
        vxai_road.fresh_clip(self.out, "320x180", 1)

    def tearDown(self):
        self.tmp.cleanup()

    def test_sliders_drag_past_the_screen_edge(self):
        code, output, result = vxai_xvfb.drive_on_display(__file__, self.out, self.env, SCREEN, RUN_LIMIT)
        self.assertEqual(code, 0, output)
        left, right, _ = result["slider"]
        # At rest (0 of -1500..1500) the temperature dims from its middle.
        self.assertLessEqual(abs(result["dim_before"] - (left + (right - left + 1) // 2)), 3, result)
        # Saturation 1 lights half its 40 lines, 2 all of them.
        self.assertIn(result["sat_lines_before"], range(19, 22), result)
        self.assertGreaterEqual(result["sat_lines_after"], 39, result)
        # 150 px of travel past the screen's edge, and the pointer back at the press.
        self.assertLessEqual(abs(result["dim_after"] - result["dim_expected"]), 3, result)
        self.assertEqual(result["pointer_after"], result["press"], result)
        # The shot's temperature in the saved file: 450 dragged, 0 undone, 450 redone.
        dragged, undone, redone = result["temperatures"]
        self.assertIn(450, dragged, result)
        self.assertNotIn(450, undone, result)
        self.assertIn(0, undone, result)
        self.assertIn(450, redone, result)
        # The printer-lights page shows its seven bubbles on one row.
        self.assertEqual(result["bubbles"], 7, result)
        self.assertIn(KEYPAD_LIGHTS, result["lights"], result)
        # The shot's grade in the saved file: 1, 2 after the drag, 1 after Ctrl+Z.
        self.assertIn(1, result["saturations_saved"], result)
        self.assertNotIn(2, result["saturations_saved"], result)
        self.assertIn(2, result["saturations_dragged"], result)
        # The values the drag did not touch are written back as they were, not from floats.
        for values in result["untouched_dragged"]:
            self.assertEqual(values, [0.4, 1, 1, 1], result)
        self.assertIn(result["sat_lines_undone"], range(19, 22), result)
        self.assertNotIn(2, result["saturations_undone"], result)
        self.assertIn(1, result["saturations_undone"], result)
        # Ctrl+Y gives the dragged grade back exactly, and Ctrl+Z the one before it.
        self.assertEqual(result["saturations_redone"], [result["saturations_dragged"], result["saturations_undone"]],
                         result)
        # 100 px of fast travel: 1 + 100 x 1 / 500, at 2 ms a move and in one burst.
        for saved in result["saturations_fast"]:
            self.assertTrue(any(abs(s - 1.2) < 1e-6 for s in saved), result)
        # The typed box: 0.5 committed, then undone, redone and undone from the box.
        for saved, typed in zip(result["saturations_typed"], (True, False, True, False)):
            self.assertEqual(any(abs(s - 0.5) < 1e-6 for s in saved), typed, result)
            self.assertIn(1, saved, result)  # the other grade value of the file
        # The dragged temperature box: 30, then 0 again.
        self.assertIn(30, result["temperatures_box"][0], result)
        self.assertNotIn(30, result["temperatures_box"][1], result)
        # The lift puck and ring: their lifts, then none again.
        for key, expected in (("lifts", PUCK_LIFT), ("lifts_ring", RING_LIFT)):
            for lifts_saved, moved in zip(result[key], (True, False)):
                self.assertEqual(any(all(abs(a - b) < 1e-3 for a, b in zip(lift, expected)) for lift in lifts_saved),
                                 moved, (key, result))
        # R's up button and B's bubble on top of the keypad's lights.
        self.assertIn([0, 3, -0.5, 2, -0.25, 0, -0.1], result["lights_clicked"], result)


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--drive":
        drive(sys.argv[2])
    else:
        unittest.main()
