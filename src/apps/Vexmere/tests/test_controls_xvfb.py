"""The splash, the transport, the grading controls, Balance, the movie
render, the help entries and the delete question of VexmereV3 in the real
window (a virtual X display, xdotool), each checked
by what the screen shows or the saved project holds. The program reports
where its named controls lie (VXAI_UI_LAYOUT_FILE), which is where the run
clicks.

- The splash picture reaches the screen before the main window, which the
  start-up holds back a moment (VXAI_SPLASH_HOLD_MS) so that the screen can
  be taken; the log's "Splash screen painted" comes with it, and the splash
  is gone once the main window is shown.
- A clip whose red rises frame by frame: after Space (play) and Space
  (pause), the transport's play button plays it forwards: the viewer's red
  rises.
- On the printer-lights page the keypad combinations (14 keys, alone and
  with Ctrl, Alt, Ctrl+Alt; the two the X server keeps for itself left out)
  move the lights: the up-keys add their points (1.85) to each light, the
  down-keys take them off again, read from the saved file; Ctrl+1..4 and
  Alt+1, Alt+2 of the Preview menu do not take them. With the colour-wheels
  page shown, the keys move nothing.
- The saturation box typed into ("0.7", no Return) and Ctrl+S: the file
  holds 0.7. "0.6" and Tab: the grading page changes and the file holds 0.6.
  "0.5" and the window's close button: the save question comes, and Save
  writes 0.5.
- The toolbar's Output Color chooser, to the next transform and back: the active tile
  keeps its cyan outline and its graded marker (a cyan glyph at its bottom
  left), and the saved project holds each transform.
- Return in the "Delete Clip" question keeps the shot (No is its default).
- Balance (the match column's button) balances the shot: the built-in
  balance reference is installed with the library, and a balance is fitted
  and saved.
- Render Options shows every radio button's indicator, checked or not; a
  movie rendered after Save As "T" is named T (T.mp4 in H.264).
- Help > Vexmere Help Center with no address set says so in a box; Help >
  Printer Lights shows a chart that lists the keypad keys.

Screenshots stay in the test's output folder ($VXAI_TEST_OUTPUT_DIR)."""

import json
import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.environ.get("VXAI_SOURCE_DIR", "."), "tests", "pysupport"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vxai_folders  # noqa: E402
import vxai_xvfb as x  # noqa: E402
from test_grading_xvfb import lights, saturations, saved_change  # noqa: E402
from test_main_road_xvfb import GEOMETRY, SCREEN, open_render_options  # noqa: E402
from test_quit_xvfb import QUESTION, movies  # noqa: E402
from test_viewer_xvfb import strip_rows  # noqa: E402
from vxai_road import project_shots  # noqa: E402

BIN = os.environ.get("VXAI_BIN_DIR", "")
PROGRAM = os.path.join(BIN, "VexmereV3")
RUN_LIMIT = 600  # a bound of the whole run, far above its usual time
BALANCE_REFERENCE = "7A40EE20-BFE5-4FA2-A9AC-0CC6418C8D72"  # the look library's built-in balance reference
SPLASH = os.path.join(os.environ.get("VXAI_SOURCE_DIR", "."), "src", "apps", "Vexmere", "assets", "Png", "misc",
                      "splash.png")

# The keypad's keys (xdotool's names) of each light, up then down.
LIGHT_KEYS = [("KP_Add", "KP_Enter"), ("KP_7", "KP_4"), ("KP_8", "KP_5"), ("KP_9", "KP_6"),
              ("KP_1", "KP_Subtract"), ("KP_2", "KP_0"), ("KP_3", "KP_Decimal")]
MODIFIERS = [("", 1), ("ctrl+", 0.5), ("alt+", 0.25), ("ctrl+alt+", 0.1)]  # the points of a press
# The X server's keymap gives Ctrl+Alt+KP_Add and Ctrl+Alt+KP_Subtract other
# keys (XF86Next_VMode, XF86Prev_VMode, the server's own video-mode switch):
# they never reach a program as keypad keys, so they are not pressed.
SERVER_KEYS = {"ctrl+alt+KP_Add", "ctrl+alt+KP_Subtract"}


def pressed_steps(sign):
    """The key presses of the up (0) or down (1) keys and the points each
    light moves by them all."""
    presses, moved = [], []
    for keys in LIGHT_KEYS:
        total = 0
        for m, points in MODIFIERS:
            if m + keys[sign] in SERVER_KEYS:
                continue
            presses.append(m + keys[sign])
            total += points
        moved.append(total if sign == 0 else -total)
    return presses, moved


def layout(out):
    """The program's layout report: {window title: {name: record}}, or {}."""
    return {w["title"]: {c["name"]: c for c in w["widgets"]} for w in x.layout_windows(out)}


def control(out, name, window="Vexmere Ai"):
    """The screen rectangle (x, y, w, h) of the named control of the window
    whose title starts with `window`, or None while it is not shown."""
    for title, widgets in layout(out).items():
        if title.startswith(window) and name in widgets:
            return tuple(widgets[name]["rect"])
    return None


def centre(rect):
    return rect[0] + rect[2] // 2, rect[1] + rect[3] // 2


def click_control(out, name, window="Vexmere Ai", times=1):
    rect = x.wait_until(lambda: control(out, name, window), "the control " + name)
    x.xdo("mousemove", *centre(rect))
    x.xdo("click", "--repeat", str(times), "--delay", "80", "1")
    return rect


def mean(img, box, channel):
    crop = img.crop(box)
    values = list(crop.getdata())
    return sum(p[channel] for p in values) / max(1, len(values))


def make_clip(path, expression, seconds=4):
    subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                    "nullsrc=s=320x180:r=24," + expression, "-t", str(seconds), "-pix_fmt", "yuv420p", path],
                   check=True, timeout=120)
    return path


def watch_splash(out, seconds):
    """Screenshots as fast as they come while the program starts: the best
    match of the splash picture at the screen's centre (mean difference,
    0..255) and whether a main window was seen before that."""
    from PIL import Image
    splash = Image.open(SPLASH).convert("RGB")
    w, h = splash.size
    box = ((SCREEN[0] - w) // 2, (SCREEN[1] - h) // 2, (SCREEN[0] + w) // 2, (SCREEN[1] + h) // 2)
    best = 255.0
    end = time.monotonic() + seconds
    n = 0
    while time.monotonic() < end:
        img = x.shoot(os.path.join(out, "splash_watch.png"))
        n += 1
        d = sum(v for v in __import__("PIL.ImageStat", fromlist=["Stat"]).Stat(
            __import__("PIL.ImageChops", fromlist=["difference"]).difference(img.crop(box), splash)).mean) / 3
        if d < best:
            best = d
            img.save(os.path.join(out, "splash_best.png"))
        if best < 8 and x.visible("^Vexmere Ai "):
            break
    return best, n


def splash_windows():
    """The visible windows of the splash picture's size."""
    from PIL import Image
    size = Image.open(SPLASH).size
    # Every visible window, named or not (each has a class).
    listed = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", "."], capture_output=True, text=True,
                            timeout=30).stdout.split()
    found = []
    for win in listed:
        try:
            if x.window_geometry(win)[2:] == size:
                found.append(win)
        except subprocess.CalledProcessError:
            pass  # it closed meanwhile
    return found


def cyan(p):
    """The active outline's and the graded marker's colour (16/32, 224, 224),
    also where the outline's edge blends with the ground; not the selection's
    green (64, 224, 128), nor a grey."""
    return p[1] > 120 and p[2] > 120 and abs(p[1] - p[2]) < 40 and min(p[1], p[2]) - p[0] > 80


def outline_and_marker(img, rows, tile):
    """Of the tile spanning columns tile[0]..tile[1] of the strip: the rows
    of its cyan outline (the top and bottom edges: a row cyan over most of
    the tile's width) and the cyan pixels of the graded marker in the 16 x 16
    square 4 px inside its bottom left corner."""
    px = img.load()
    left, right = tile
    edges = [y for y in range(rows[0], rows[1] + 1)
             if sum(1 for c in range(left, right + 1) if cyan(px[c, y])) > (right - left) * 2 // 3]
    if not edges:
        return edges, 0
    bottom = max(edges)
    marker = sum(1 for y in range(bottom - 21, bottom - 3) for c in range(left + 3, left + 22) if cyan(px[c, y]))
    return edges, marker


# A sanitised program takes typed keys too slowly for the double-click
# editing of a value box to be driven reliably: under the sanitizers the typed
# values and the Output Color steps after them (which grade through the typed
# value) are left out; the plain build's run checks them.
SANITISED = vxai_folders.sanitised()


def balanced_shots(project):
    """The names of the shots whose saved versions include one matched to the
    built-in balance reference."""
    doc = vxai_folders.read_json(project) or {}
    return sorted(r["name"] for r in vxai_folders.json_records(doc) if "versions" in r and "name" in r
                  and any((v.get("matchInfo") or {}).get("refUuid") == BALANCE_REFERENCE for v in r["versions"]))


def section(result, name, run):
    """Runs one part of the drive; its failure is kept, and the others go on."""
    try:
        run()
    except Exception as e:  # noqa: BLE001 - the test reports it
        result.setdefault("failed", {})[name] = repr(e)
        x.shoot(os.path.join(result["_out"], "failed_%s.png" % name))


def drive(out):
    os.environ["VXAI_UI_LAYOUT_FILE"] = os.path.join(out, "layout.json")
    program, log = x.start_program(PROGRAM, out, RUN_LIMIT)
    result = {"_out": out}
    path = lambda name: os.path.join(out, name)  # noqa: E731
    project = path("T.vx_ai")
    state = {"text": ""}

    def save(what):
        state["text"], _ = x.press_until(win, "ctrl+s", lambda: saved_change(project, state["text"]), what)

    try:
        result["splash"], result["splash_shots"] = watch_splash(out, 60)
        win = x.wait_until(lambda: x.visible("^Vexmere Ai "), "the main window", RUN_LIMIT / 3)[0]
        rows = x.wait_until(lambda: strip_rows(x.shoot(path("start.png"))), "the timeline strip")
        result["splash_left"] = splash_windows()
        x.wait_until(lambda: control(out, "_startStopMovieButton"), "the layout report")
        result["splash_logged"] = "Splash screen painted" in x.log_text(out)

        # The red ramp first, the grey clip second; saved as T.
        x.import_media(win, [path("ramp.mov"), path("grey.mov")])
        x.save_project_as(win, path("T"))
        x.wait_until(lambda: saturations(project), "T.vx_ai")
        with open(project, encoding="utf-8") as f:
            state["text"] = f.read()
        viewer = x.wait_until(lambda: control(out, "_videoContentsLabel"), "the viewer")
        box = (viewer[0] + viewer[2] // 4, viewer[1] + viewer[3] // 4, viewer[0] + 3 * viewer[2] // 4,
               viewer[1] + 3 * viewer[3] // 4)

        def strip_tiles():
            from test_main_road_xvfb import tiles
            return tiles(x.shoot(path("tiles.png")), rows)

        found = x.wait_until(lambda: (lambda t: t if len(t) >= 2 else None)(strip_tiles()), "two tiles")
        first, second = [((a + b) // 2, (rows[0] + rows[1]) // 2) for a, b in found[:2]]

        def transport():
            # Space plays a moment from the first frame (red 0) and pauses;
            # then the play button plays a moment more from there, and pauses.
            # A sanitised player on a loaded machine can start later than the
            # moment: a step whose picture did not move at all is made again
            # (a program that played backwards moves the red down, and fails).
            def red(name):
                return mean(x.shoot(path(name)), box, 0)

            def play_a_moment(press, seconds, name, start):
                for _ in range(5):
                    press()
                    time.sleep(seconds)
                    press()
                    time.sleep(1.5)
                    now = red(name)
                    if abs(now - start) > 5:
                        break
                return now

            x.xdo("mousemove", *first)
            x.xdo("click", "1")
            time.sleep(2)
            result["red_paused"] = play_a_moment(lambda: x.key_in(win, "space"), 0.6, "paused.png", red("first.png"))
            result["red_played"] = play_a_moment(lambda: click_control(out, "_startStopMovieButton"), 1.2,
                                                 "played.png", result["red_paused"])

        section(result, "transport", transport)

        def keypad():
            x.key_in(win, "shift+2")
            x.wait_until(lambda: control(out, "_printerLightsScrollArea"), "the printer-lights page", 20)
            time.sleep(1)
            shown = []
            for sign in (0, 1):
                for key in pressed_steps(sign)[0]:
                    x.key_in(win, key)
                save("the keypad's lights")
                shown.append(lights(project))
            result["lights_shown"] = shown
            x.key_in(win, "shift+1")
            time.sleep(1.5)
            for sign in (0, 0, 1):
                for key in pressed_steps(sign)[0]:
                    x.key_in(win, key)
            time.sleep(1)

        section(result, "keypad", keypad)

        def typed():
            x.key_in(win, "shift+1")
            time.sleep(1)
            for value, ending in (("0.7", "ctrl+s"), ("0.6", "Tab")):
                click_control(out, "_satSpinBox", times=2)
                x.xdo("type", "--delay", "120", value)
                x.xdo("key", ending)
                if ending == "Tab":
                    time.sleep(1.5)
                    result["page_after_tab"] = bool(control(out, "_printerLightsScrollArea"))
                    save("the value typed before Tab")
                else:
                    # Pressed again each second until a save lands: a slow
                    # (sanitised) program may still be taking the typed keys.
                    state["text"], _ = x.press_until(win, "ctrl+s", lambda: saved_change(project, state["text"]),
                                                     "the typed value saved by Ctrl+S")
                result.setdefault("typed", []).append(saturations(project))
                result.setdefault("lights_hidden", []).append(lights(project))
                x.key_in(win, "Escape")  # the box's editing ends (a double-click would end it too)
                x.key_in(win, "shift+1")
                time.sleep(1)

        if SANITISED:
            result["typed_skipped"] = True
        else:
            section(result, "typed", typed)

        def output_colour():
            # The first tile is active and graded (the typed saturation).
            shown = []
            chooser = x.wait_until(lambda: control(out, "_outputColorComboxBox"), "the output colour chooser")
            tile = found[0]
            shown.append(outline_and_marker(x.shoot(path("odt_before.png")), rows, tile))
            # The wheel over the chooser steps its entries (no popup, no keys
            # that the window would take): down to the next one, then back up.
            for wheel, name in (("5", "next"), ("4", "back")):
                x.xdo("mousemove", *centre(chooser))
                x.xdo("click", wheel)
                time.sleep(2)
                shown.append(outline_and_marker(x.shoot(path("odt_%s.png" % name)), rows, tile))
                save("the output colour")
                odt = [r["odtUUID"] for r in vxai_folders.json_records(json.loads(state["text"])) if "odtUUID" in r]
                result.setdefault("odt_saved", []).append(odt[0] if odt else None)
            result["odt_shown"] = shown

        if SANITISED:
            result["typed_skipped"] = True
        else:
            section(result, "output_colour", output_colour)






        def delete_question():
            x.xdo("mousemove", *first)
            x.xdo("click", "1")
            time.sleep(1)
            x.key_in(win, "Delete")
            question = x.wait_until(lambda: x.visible("^Delete Clip$"), "the delete question", 20)[0]
            x.key_in(question, "Return")
            time.sleep(2)
            result["delete_box_left"] = bool(x.visible("^Delete Clip$"))

        section(result, "delete", delete_question)

        def balance():
            x.xdo("mousemove", *first)
            x.xdo("click", "1")
            time.sleep(1)
            click_control(out, "_balanceToolButton")
            # Balance holds the window under its progress popup ("Balancing
            # Shots") until its result is in the project, and a while after
            # the log says it fitted: the step ends once a save holds the
            # shot's balance and, looked at after that save, no popup is left.
            # (The next step's menu click on a window still held fell on the
            # popup, and its Return opened the timeline's Color Tune.)
            end = time.monotonic() + 150
            seen = set()
            while time.monotonic() < end:
                saved = balanced_shots(project)
                names = {x.window_name(w) for w in x.visible(".") if w != win} - {""}
                seen |= names
                if "Balance Reference Missing" in names or (saved and not names):
                    break
                if not names:
                    x.key_in(win, "ctrl+s")
                time.sleep(1)
            result["balance_windows"] = sorted(seen)
            result["balance_saved"] = balanced_shots(project)
            with open(project, encoding="utf-8") as f:
                state["text"] = f.read()

        section(result, "balance", balance)

        def movie():
            documents = os.path.join(os.environ["HOME"], "Documents")
            popup = open_render_options()
            x.wait_until(lambda: control(out, "_renderToolButton", "Render Options"), "the render button")
            # Each radio button shows its indicator, checked or not: a light ring left of its text.
            time.sleep(1)
            img = x.shoot(path("render_options.png"))
            rings = {}
            for name in ("_nameOriginalRadioButton", "_nameAddVxaiRadioButton", "_nameCustomRadioButton",
                         "_rangeSelectedShotsRadioButton", "_rangeAllShotsRadioButton", "_rangeSceneRadioButton",
                         "_colorSpaceREC709RadioButton", "_colorSpaceSRGBRadioButton"):
                r = control(out, name, "Render Options")
                crop = img.crop((r[0], r[1], r[0] + 15, r[1] + r[3])) if r else None
                rings[name] = sum(1 for p in crop.getdata()
                                  if (min(p) >= 140 and max(p) - min(p) < 20) or p == (32, 224, 224)) if crop else 0
            result["radio_rings"] = rings
            click_control(out, "_renderToolButton", "Render Options")
            result["movies"] = x.wait_until(lambda: [m for m in movies(documents) if ".partial" not in m],
                                            "the movie", 180)
            time.sleep(2)
            for _ in range(3):
                notes = [w for w in x.visible(".") if w not in (win, popup) and x.window_name(w)]
                if notes:
                    x.key_in(notes[0], "Escape")
                    time.sleep(1)

        section(result, "movie", movie)

        def help_entries():
            menu_bar = x.wait_until(lambda: control(out, "menubar"), "the menu bar")
            where = x.find_word(x.shoot(path("menu_bar.png")), "Help",
                                (menu_bar[0], menu_bar[1], menu_bar[0] + menu_bar[2], menu_bar[1] + menu_bar[3]))
            # Help Center is the second entry, Printer Lights the fourth (the separator is skipped).
            for downs, title in ((2, "^Help Page Not Set$"), (4, "^Printer Lights Shortcuts$")):
                x.xdo("mousemove", *where)
                x.xdo("click", "1")
                time.sleep(0.8)
                for _ in range(downs):
                    x.xdo("key", "Down")
                x.xdo("key", "Return")
                shown = x.wait_until(lambda: x.visible(title), title, 20)[0]
                time.sleep(1)
                gx, gy, gw, gh = x.window_geometry(shown)
                words = [w for w, _ in x.read_words(x.shoot(path("help_%d.png" % downs)), (gx, gy, gx + gw, gy + gh))]
                result.setdefault("help_words", []).append(words)
                x.key_in(shown, "Escape")
                time.sleep(1)

        section(result, "help", help_entries)

        def close_question():
            x.key_in(win, "shift+1")
            time.sleep(1)
            click_control(out, "_satSpinBox", times=2)
            x.xdo("type", "--delay", "120", "0.5")
            x.close_window(win)
            question = x.wait_until(lambda: x.visible(QUESTION), "the save question", 30)[0]
            x.xdo("windowfocus", "--sync", question)
            x.xdo("key", "space")  # Save, the question's first button
            result["exit"] = program.wait(timeout=60)
            result["typed_at_close"] = saturations(project)
            result["shots_at_close"] = project_shots(project)

        section(result, "close", close_question)
    finally:
        result.pop("_out", None)
        x.end_run(program, log, out, result)


class ControlsXvfbTest(unittest.TestCase):
    def setUp(self):
        x.require_tools("xvfb-run", "xdotool", "import", "ffmpeg", "tesseract")
        self.tmp, self.env, self.out = vxai_folders.window_folders("vxai_controls_xvfb_", GEOMETRY)
        self.env["VXAI_SPLASH_HOLD_MS"] = "1500"  # long enough for a few screenshots
        # Red rising by 2.6 a frame (96 frames), on blue falling: colourful all along.
        make_clip(os.path.join(self.out, "ramp.mov"), "geq=r='min(250,N*2.6)':g='40':b='255-min(250,N*2.6)'")
        # Rec.709 18 % grey: code 0.409 of full range, 105 of 255
        # (A red band along its top: its tile is told from the strip's ground.)
        make_clip(os.path.join(self.out, "grey.mov"), "geq=r='if(lt(Y,40),255,105)':g='if(lt(Y,40),0,105)':"
                  "b='if(lt(Y,40),0,105)'", 2)

    def tearDown(self):
        self.tmp.cleanup()

    def test_controls_do_what_they_show(self):
        code, output, result = x.drive_on_display(__file__, self.out, self.env, SCREEN, RUN_LIMIT)
        self.assertEqual(code, 0, output)
        self.assertNotIn("failed", result, result)
        # The splash picture on the screen (splash_best.png), the log's line,
        # and no splash left over the main window.
        self.assertLess(result["splash"], 8, result)
        self.assertTrue(result["splash_logged"], result)
        self.assertEqual(result["splash_left"], [], result)
        # Played forwards from the pause: the red rose.
        self.assertGreater(result["red_played"], result["red_paused"] + 20, result)
        # The up-keys move each light by their points (1.85; 1.75 on L), the down-keys back by
        # theirs (1.85; 1.75 on C).
        up, down = result["lights_shown"]
        moved_up, moved_down = pressed_steps(0)[1], pressed_steps(1)[1]
        after = [a + b for a, b in zip(moved_up, moved_down)]
        self.assertTrue(any(all(abs(v - m) < 1e-3 for v, m in zip(grade, moved_up)) for grade in up), result)
        self.assertTrue(any(all(abs(v - m) < 1e-3 for v, m in zip(grade, after)) for grade in down), result)
        typed = not result.get("typed_skipped")
        if typed:
            # With the wheels' page shown, the keys (up twice, down once) moved nothing.
            for saved in result["lights_hidden"]:
                self.assertTrue(any(all(abs(v - m) < 1e-3 for v, m in zip(grade, after)) for grade in saved), result)
            # The typed values: committed by Ctrl+S, by Tab, and by the close button's question.
            for saved, value in zip(result["typed"], (0.7, 0.6)):
                self.assertTrue(any(abs(s - value) < 1e-6 for s in saved), result)
            self.assertTrue(result["page_after_tab"], result)  # Tab went on to the printer lights
        self.assertEqual(result["exit"], 0, result)
        self.assertTrue(any(abs(s - 0.5) < 1e-6 for s in result["typed_at_close"]), result)
        # Balance worked: no missing-reference box, and a balance fitted to
        # the shot and saved as its version (its grade may stay as it was: a
        # shot without a cast has none to take out).
        self.assertNotIn("Balance Reference Missing", result["balance_windows"], result)
        self.assertRegex(x.log_text(self.out), r"Shot \S+: Balance grade fitted to " + BALANCE_REFERENCE)
        self.assertEqual(len(result["balance_saved"]), 1, result)  # the clicked shot's balance, saved
        # Render Options: every radio button's indicator drawn; the movie named after the project's file.
        for name, ring in result["radio_rings"].items():
            self.assertGreater(ring, 5, (name, result))  # a drawn ring; none drawn gives 0
        self.assertEqual([os.path.splitext(m)[0] for m in result["movies"]], ["T"], result)
        # Help: the missing address said in a box; the chart lists the keypad.
        centre_words, chart_words = result["help_words"]
        self.assertIn("[help]", centre_words, result)  # "No address is set ... to the group [help] of help.ini"
        self.assertIn("Keypad", chart_words, result)
        # Output colour to the next transform and back: each saved, and the
        # active tile keeps its outline (top and bottom edges) and graded marker.
        for edges, marker in result["odt_shown"] if typed else []:  # before, after the change, after the change back
            self.assertTrue(edges and max(edges) - min(edges) > 100, result)  # the tile is 126 rows high
            self.assertGreater(marker, 40, result)  # of the glyph's 106 cyan pixels
        if typed:
            self.assertTrue(result["odt_saved"][0], result)  # another transform than the default
            self.assertIsNone(result["odt_saved"][1], result)  # back to the default
        # Return in the "Delete Clip" question answered No: both shots saved at the end.
        self.assertFalse(result["delete_box_left"], result)
        self.assertEqual(result["shots_at_close"], ["grey.mov", "ramp.mov"], result)


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--drive":
        drive(sys.argv[2])
    else:
        unittest.main()
