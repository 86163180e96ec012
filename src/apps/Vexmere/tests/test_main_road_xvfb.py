"""A colourist's whole job in VexmereV3 on a virtual X display, with the real
program, its built-in match models and its player (sound on SDL's dummy
driver), driven by xdotool. Each step leaves a PNG of the whole screen in the
test's output folder, named by the step, and checks its result from outside
the window: the program's log, the saved project read with Python's json, the
rendered movie read with ffprobe, or the screenshot's pixels.

 1. start with empty private folders: the main window; the log's line of the
    channels bound by a stand-in is empty (and no log line on the whole road
    says that something is not built yet, "Implement ...");
 2. File > Import of three ffmpeg clips (different casts, one with sound):
    three tiles with graded thumbnails, and three shots in the saved project;
 3. the first shot made the reference with "R" (Set as Match): the match
    panel shows it, and the split view beside the second shot;
 4. the other two shots selected and matched ("A", Match Selected): a
    progress popup, then a new version each (naming the reference) and a
    grade of its own in the saved project; the
    split view shows the matched shot beside the reference; the viewer's
    picture is the frame the program writes (Save Current Frame as PNG),
    within 2/255 mean;
 5. the scopes of the graded frame: the waveform and the vectorscope;
 6. saturation and the lift wheel moved with the mouse, saved; Ctrl+Z twice
    and saved: the saved grades are the match's again (within 1e-6);
 7. Space plays for 3 s: the picture and the time code change;
 8. Export > Export Movies..., H264, Render: ffprobe reads the movie, its
    codec, size and frame count;
 9. saved as a project (at the end of step 6), quit by the window's close
    button, started again with the same folders, File > Open Recent: the
    same tiles on screen (within 2/255 mean), and, saved again, the same
    shots, grades (within 1e-6), versions and their reference.

Run under xvfb-run by the test itself (the --drive mode)."""

import json
import os
import re
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.environ.get("VXAI_SOURCE_DIR", "."), "tests", "pysupport"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vxai_folders  # noqa: E402
import vxai_xvfb as x  # noqa: E402
from vxai_road import STRONG_CASTS, make_clips, project_shots  # noqa: E402
from test_grading_xvfb import find_temperature_slider  # noqa: E402
from test_match_scopes_xvfb import checked_icon, checked_scope, scope_plot, scope_traces  # noqa: E402
from test_viewer_xvfb import colour_box, strip_rows  # noqa: E402
from vxai_xvfb import difference  # noqa: E402

BIN = os.environ.get("VXAI_BIN_DIR", "")
PROGRAM = os.path.join(BIN, "VexmereV3")
SCREEN = (1920, 1200)
GEOMETRY = {"x": 0, "y": 0, "z": 1900, "w": 1150}
RUN_LIMIT = 360  # a bound of the whole road, far above its usual time
STEP = 90  # a bound of one step's wait
VIEWER_TOP = 118  # the first row below the viewer's header (time code, IDT, view buttons)
FILE_MENU = (16, 8)  # "File" on the menu bar
EXPORT_MENU = (424, 8)  # "Export" on the menu bar
TIME_CODE = (4, 88, 100, 112)  # the viewer's time code, top left
STAND_INS = re.compile(r"Channels bound by a stand-in: ?(.*)$")
UNBUILT = re.compile(r"\bImplement \w+")
FATAL = re.compile(r"Assertion failed|ERROR: AddressSanitizer|runtime error:|terminate called|Segmentation fault")


def stand_in_line(out):
    """The channels of the log's stand-in line (a list, maybe empty), or None before the line is written."""
    for line in x.log_text(out).splitlines():
        m = STAND_INS.search(line)
        if m:
            return [c.strip() for c in m.group(1).split(",") if c.strip()]
    return None


def tiles(img, rows):
    """(left, right) of each thumbnail in the timeline strip: runs of columns
    with colourful pixels, apart by 4 px or more."""
    px = img.load()
    w = img.size[0]
    cols = [c for c in range(0, w) if sum(1 for y in range(rows[0], rows[1] + 1, 2)
                                           if max(px[c, y]) - min(px[c, y]) > 60) >= 8]
    found = []
    for c in cols:
        if found and c - found[-1][1] < 4:
            found[-1][1] = c
        else:
            found.append([c, c])
    return [t for t in found if t[1] - t[0] >= 40]


def shots_grades(path):
    """Per shot of a saved project (in timeline order): its media file name,
    its grade record (the one with "liftValue"), its number of versions and
    the reference each version was matched to."""
    doc = vxai_folders.read_json(path)
    if doc is None:
        return None
    found = []
    for r in vxai_folders.json_records(doc):
        if not isinstance(r.get("versions"), list):
            continue
        media = next((os.path.basename(v) for v in r.values() if isinstance(v, str) and v.endswith(".mov")), None)
        grade = next((v for v in r.values() if isinstance(v, dict) and "liftValue" in v), None)
        refs = [m.get("refUuid") for v in r["versions"] if isinstance(v, dict)
                for m in [v.get("matchInfo")] if isinstance(m, dict)]
        found.append({"media": media, "grade": grade, "versions": len(r["versions"]), "references": refs})
    return found


def viewer_box(img, rows):
    """The viewer's picture: the colourful pixels of the left half between
    the viewer's header and the timeline strip."""
    return colour_box(img, VIEWER_TOP, rows[0] - 1, img.size[0] // 2, 3, 2000)


def click(point, modifier=None):
    x.xdo("mousemove", point[0], point[1])
    if modifier:
        x.xdo("keydown", modifier)
    x.xdo("click", "1")
    if modifier:
        x.xdo("keyup", modifier)


def others(main):
    """The names of the visible named windows other than the main window (popups, dialogs)."""
    return [x.window_name(w) for w in x.visible(".") if w != main and x.window_name(w)] or None


def match_area(rows):
    """The match panel's reference view: right of its column of buttons, above the timeline strip."""
    return (int(SCREEN[0] * 0.6), 130, GEOMETRY["z"] - 10, rows[0] - 20)


def colourful_count(img, box):
    px = img.load()
    return sum(1 for y in range(box[1], box[3], 2) for c in range(box[0], box[2], 2)
               if max(px[c, y]) - min(px[c, y]) > 60)


def cdl_numbers(grade):
    """The numbers of a grade record, flattened in a fixed order."""
    if isinstance(grade, dict):
        return [n for k in sorted(grade) for n in cdl_numbers(grade[k])]
    if isinstance(grade, list):
        return [n for v in grade for n in cdl_numbers(v)]
    return [float(grade)] if isinstance(grade, (int, float)) else []


def cdl_distance(a, b):
    """The largest difference between two grade records' numbers."""
    na, nb = cdl_numbers(a), cdl_numbers(b)
    assert len(na) == len(nb), (a, b)
    return max(abs(p - q) for p, q in zip(na, nb))


def lift_centre(img, top, bottom):
    """The centre of the lift wheel: the middle of the hue ring's saturated
    pixels in the grade view's first wheel (its left sixth, between the
    timeline strip and the sliders)."""
    px = img.load()
    pts = [(c, y) for y in range(top, bottom, 2) for c in range(0, SCREEN[0] // 6, 2)
           if max(px[c, y]) > 200 and max(px[c, y]) - min(px[c, y]) > 150]
    return ((min(p[0] for p in pts) + max(p[0] for p in pts)) // 2,
            (min(p[1] for p in pts) + max(p[1] for p in pts)) // 2)


def saved_change(path, before):
    """(text, shots_grades) of the project once its file differs from `before`."""
    return x.saved_change(path, before, lambda p: shots_grades(p) or None)


def open_export_entry(downs, title):
    """The window titled `title` once the Export menu's entry `downs` steps
    down (disabled entries skipped) is chosen by the mouse and the keys; None
    when the menu does not drop down within 5 s or the window does not open
    within 10 s (Escape then). The keys go only to a menu seen on screen: a
    click lost to a window that holds the program would send them to the main
    window, where Return opens Color Tune."""
    with tempfile.TemporaryDirectory() as scratch:
        below = (EXPORT_MENU[0] - 10, EXPORT_MENU[1] + 14, EXPORT_MENU[0] + 190, EXPORT_MENU[1] + 120)
        before = x.shoot(os.path.join(scratch, "before.png"))
        click((EXPORT_MENU[0], EXPORT_MENU[1]))
        try:
            x.wait_until(lambda: difference(before, x.shoot(os.path.join(scratch, "menu.png")), below) > 8,
                         "the Export menu", 5)
        except AssertionError:
            x.xdo("key", "Escape")
            return None
    time.sleep(0.3)
    for _ in range(downs):
        x.xdo("key", "Down")
    x.xdo("key", "Return")
    try:
        return x.wait_until(lambda: x.visible(title), title, 10)[0]
    except AssertionError:
        x.xdo("key", "Escape")
        return None


def open_render_options():
    """Export > Export Movies...: the render options' window ("Create Look
    Deck PDF..." before it is skipped while disabled, else counted)."""
    for downs in (2, 3, 2, 3):
        found = open_export_entry(downs, "^Render Options$")
        if found:
            return found
    raise AssertionError("Export Movies... never opened the render options")


def picture(path):
    """The picture at `path` as RGB, or None while it cannot be read whole."""
    from PIL import Image
    try:
        with Image.open(path) as img:
            return img.convert("RGB")
    except (OSError, ValueError):
        return None


def picture_difference(a, b):
    """Mean absolute difference (0..255) of two pictures of one frame shown at
    different sizes: both scaled to a quarter of the smaller one's size (the
    scalers' edges of the test pattern's sharp bars average out)."""
    from PIL import Image
    w, h = min(a.size[0], b.size[0]) // 4, min(a.size[1], b.size[1]) // 4
    a, b = a.resize((w, h), Image.BOX), b.resize((w, h), Image.BOX)
    return difference(a, b, (0, 0, w, h))


def rendered_movie(folder):
    """ffprobe's view of the one movie in `folder` (codec, size, frames
    counted), once it reads whole; None before."""
    movies = [os.path.join(root, n) for root, _, names in os.walk(folder) for n in names
              if n.lower().endswith((".mov", ".mp4", ".m4v"))] if os.path.isdir(folder) else []
    if len(movies) != 1:
        return None
    r = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
                        "stream=codec_name,width,height,nb_read_frames", "-of", "json", movies[0]],
                       capture_output=True, text=True, timeout=60)
    streams = (json.loads(r.stdout or "{}") if r.returncode == 0 else {}).get("streams") or []
    if not streams or not str(streams[0].get("nb_read_frames", "")).isdigit():
        return None
    return {"file": os.path.basename(movies[0]), "codec": streams[0]["codec_name"], "width": streams[0]["width"],
            "height": streams[0]["height"], "frames": int(streams[0]["nb_read_frames"])}


def open_recent(road, stem):
    """File > Open Recent's last entry (the list keeps the most recent
    project last), by the mouse and the keys, until the title names `stem`;
    the title."""
    for downs in (2, 3, 2, 3):
        click((FILE_MENU[0], FILE_MENU[1]))
        time.sleep(0.5)
        # Down to Open Recent ("New" is skipped while disabled), into it, up
        # from its first entry round to its last.
        for key in ["Down"] * downs + ["Right", "Up", "Return"]:
            x.xdo("key", key)
            time.sleep(0.2)
        try:
            return x.wait_until(lambda: stem in x.window_name(road.win) and x.window_name(road.win), "the reopened "
                                "project's title", 15)
        except AssertionError:
            for _ in range(3):
                x.xdo("key", "Escape")
    raise AssertionError("Open Recent never opened " + stem)


class Road:
    def __init__(self, out):
        self.out = out
        self.result = {}
        self.win = None

    def path(self, name):
        return os.path.join(self.out, name)

    def shoot(self, name):
        return x.shoot(self.path(name))

    def save_as(self, name):
        """The project saved as <out>/<name>.vx_ai through Save As; its path."""
        target = self.path(name + ".vx_ai")
        x.save_project_as(self.win, self.path(name), STEP)
        x.wait_until(lambda: shots_grades(target) is not None, target, STEP)
        return target


def drive(out):
    """Runs inside the virtual display; writes out/result.json."""
    clips = make_clips(out, STRONG_CASTS)
    program, log = x.start_program(PROGRAM, out, RUN_LIMIT)
    road = Road(out)
    result = road.result
    try:
        # 1. The main window, and the stand-in line of the log.
        road.win = x.wait_until(lambda: x.visible("^Vexmere Ai "), "the main window", RUN_LIMIT / 2)[0]
        rows = x.wait_until(lambda: strip_rows(road.shoot("01_start.png")), "the timeline strip", STEP)
        result["strip"] = list(rows)
        # (The logger writes its file every few seconds.)
        result["stand_ins"] = x.wait_until(lambda: (lambda s: [s] if s is not None else None)(stand_in_line(out)),
                                           "the stand-in line in the log", STEP)[0]

        # 2. The three clips through File > Import; three graded thumbnails.
        x.import_media(road.win, clips)
        result["tiles"] = x.wait_until(lambda: (lambda t: t if len(t) == 3 else None)(
            tiles(road.shoot("02_imported.png"), rows)), "three graded thumbnails", STEP)
        imported = road.save_as("imported")
        result["shots_imported"] = project_shots(imported)
        result["grades_imported"] = shots_grades(imported)
        centres = [((a + b) // 2, (rows[0] + rows[1]) // 2) for a, b in result["tiles"]]

        # 3. The first shot's still made the reference ("R", Set as Match):
        # the match panel shows it; the split view shows it beside the shot.
        click(centres[0])
        x.wait_until(lambda: viewer_box(road.shoot("03_reference.png"), rows), "the first shot in the viewer", STEP)
        x.key_in(road.win, "r")
        area = match_area(rows)
        result["reference_pixels"] = x.wait_until(
            lambda: (lambda n: n if n > 2000 else None)(colourful_count(road.shoot("03_reference.png"), area)),
            "the reference in the match panel", STEP)
        before = road.shoot("03_reference.png")
        # The second shot in the viewer; in the split view its right half is the reference's.
        click(centres[1])
        def second_shown():
            img = road.shoot("03_second.png")
            box = viewer_box(img, rows)
            return box if box and difference(before, img, box) > 2 else None

        single = x.wait_until(second_shown, "the second shot in the viewer", STEP)
        second = road.shoot("03_second.png")
        right_half = ((single[0] + single[2]) // 2 + 4, single[1], single[2], single[3])
        x.key_in(road.win, "ctrl+2")
        result["split_change"] = x.wait_until(
            lambda: (lambda d: d if d > 2 else None)(difference(second, road.shoot("03_split.png"), right_half)),
            "the reference in the split view's right half", STEP)
        x.key_in(road.win, "ctrl+1")

        # 4. The other two shots selected (a click, a Shift+click) and matched
        # ("A", Match Selected): a progress popup, then a version each.
        click(centres[1])
        click(centres[2], "shift")
        x.key_in(road.win, "a")
        result["popup"] = x.wait_until(lambda: others(road.win), "the progress popup", STEP)
        road.shoot("04_matching.png")
        x.wait_until(lambda: not others(road.win), "the progress popup to close", STEP)
        road.shoot("04_matched.png")
        matched = road.path("imported.vx_ai")
        result["grades_matched"] = x.press_until(
            road.win, "ctrl+s", lambda: (lambda g: g if g and all(s["versions"] > 0 for s in g[1:]) else None)(
                shots_grades(matched)), "two matched shots saved", STEP * 2)
        # The split view of the active matched shot beside the reference.
        matched_view = road.shoot("04_matched.png")
        x.key_in(road.win, "ctrl+2")
        result["matched_split_change"] = x.wait_until(
            lambda: (lambda d: d if d > 2 else None)(difference(matched_view, road.shoot("04_matched_split.png"),
                                                                single)), "the matched shot's split view", STEP)
        x.key_in(road.win, "ctrl+1")

        # The graded frame as the core writes it (Export > Save Current Frame
        # as PNG...) against the viewer's picture.
        still = road.path("graded_frame.png")
        if not any(open_export_entry(1, "^Export Frame as .PNG$") for _ in range(3)):
            raise AssertionError("Save Current Frame as PNG... never asked for a file")
        x.type_into_dialog("Export Frame as .PNG", still)
        x.wait_until(lambda: os.path.exists(still) and picture(still), "the graded frame's PNG", STEP)
        viewer = road.shoot("04_matched_viewer.png")
        box = viewer_box(viewer, rows)
        result["viewer_against_frame"] = picture_difference(picture(still), viewer.crop(box))

        # 5. The scopes of the graded frame: the waveform (the scope shown at
        # start), then the vectorscope by its button.
        img = road.shoot("05_waveform.png")
        # (The scopes are right of the timeline's tiles, whose outline has the checked cyan too.)
        icon = checked_icon(img.crop((SCREEN[0] // 3, 0, SCREEN[0], SCREEN[1])))
        icon = (icon[0] + SCREEN[0] // 3, icon[1], icon[2] + SCREEN[0] // 3, icon[3])
        plot = scope_plot(img, icon, GEOMETRY)

        def scope(name, k, least, unlike=None):
            img = road.shoot(name)
            n = len(scope_traces(img, plot))
            if unlike is not None and difference(unlike, img, plot) <= 1:
                return None
            return (img, n) if checked_scope(img, icon, 30) == k and n > least else None

        waveform, result["waveform_traces"] = x.wait_until(lambda: scope("05_waveform.png", 0, 200), "the waveform",
                                                           STEP)
        vectorscope_button = ((icon[0] + icon[2]) // 2 + 2 * 30 + 1, (icon[1] + icon[3]) // 2)
        vectorscope, result["vectorscope_traces"] = x.wait_until(
            lambda: click(vectorscope_button) or scope("05_vectorscope.png", 2, 30, waveform), "the vectorscope", STEP)
        result["scopes_differ"] = difference(waveform, vectorscope, plot)
        click(((icon[0] + icon[2]) // 2, (icon[1] + icon[3]) // 2))

        # 6. Saturation (its slider dragged to the top of its range) and the
        # lift wheel (its puck dragged right) with the mouse, saved; Ctrl+Z
        # twice, saved again: the grades are the match's again.
        img = road.shoot("06_before.png")
        slider = find_temperature_slider(img)
        sat_y = slider[2]
        sat_left = next(c for c in range(0, slider[0]) if min(img.getpixel((c, sat_y))) > 150)
        x.drag((sat_left + 8, sat_y), 60, 10, attempts=3)
        x.drag(lift_centre(img, rows[1], sat_y), 15, 20)
        with open(matched, encoding="utf-8") as f:
            text = f.read()
        result["grades_adjusted"] = x.press_until(road.win, "ctrl+s", lambda: saved_change(matched, text),
                                                  "the adjusted grade saved", STEP)[1]
        road.shoot("06_adjusted.png")
        x.key_in(road.win, "ctrl+z")
        x.key_in(road.win, "ctrl+z")
        # Saved as a project of its own name (the road's project from here on).
        project = road.save_as("road")
        result["grades_undone"] = shots_grades(project)
        road.shoot("06_undone.png")

        # 7. Space plays for 3 s: the picture and the time code change.
        a = road.shoot("07_stopped.png")
        x.key_in(road.win, "space")
        time.sleep(3)
        b = road.shoot("07_playing.png")
        x.key_in(road.win, "space")
        result["playing_picture_change"] = difference(a, b, single)
        result["playing_time_change"] = difference(a, b, TIME_CODE)

        # 8. Export > Export Movies...: the render options; H.264, Render.
        popup = open_render_options()
        road.shoot("08_render_options.png")
        px, py, pw, ph = x.window_geometry(popup)
        click((px + pw * 221 // 720, py + ph * 161 // 546))  # H264, the codec row's first
        time.sleep(0.5)
        road.shoot("08_render_options.png")
        click((px + pw // 2, py + ph * 513 // 546))  # Render, at the bottom
        documents = os.path.join(os.environ["HOME"], "Documents")
        result["movie"] = x.wait_until(lambda: rendered_movie(documents), "the rendered movie", STEP * 2)
        # The note that the movie is written, then OK.
        result["render_note"] = x.wait_until(lambda: others(road.win), "the note of the written movie", STEP)
        road.shoot("08_rendered.png")
        for _ in range(5):
            notes = [w for w in x.visible(".") if w != road.win and x.window_name(w)]
            if not notes:
                break
            x.key_in(notes[0], "Return")
            time.sleep(1)

        # 9. Quit (the window's close button; everything is saved), start
        # again with the same folders, File > Open Recent's last entry (the latest).
        before_quit = road.shoot("09_before_quit.png")
        x.close_window(road.win)
        result["quit_exit"] = program.wait(timeout=STEP)
        log.close()
        program, log = x.start_program(PROGRAM, out, RUN_LIMIT, "program_reopen.log")
        road.win = x.wait_until(lambda: x.visible("^Vexmere Ai "), "the main window again", RUN_LIMIT / 2)[0]
        road.shoot("09_restarted.png")
        result["reopened_title"] = open_recent(road, "road")
        # The same tiles as before quitting. (A reference made from a shot's
        # still lives until the program ends; the versions name it.)
        areas = {"strip": (0, rows[0], GEOMETRY["z"] // 2, rows[1])}

        def same_picture():
            img = road.shoot("09_reopened.png")
            d = {k: difference(before_quit, img, box) for k, box in areas.items()}
            return d if max(d.values()) <= 2 else None

        try:
            result["reopened_difference"] = x.wait_until(same_picture, "the reopened project's picture", STEP)
        except AssertionError:
            img = road.shoot("09_reopened.png")
            result["reopened_difference"] = {k: difference(before_quit, img, box) for k, box in areas.items()}
        # A change of the selection only (Select All, else a click on a
        # tile), saved: the project holds the same shots and grades.
        with open(project, encoding="utf-8") as f:
            text = f.read()
        for change in (lambda: x.key_in(road.win, "ctrl+a"), lambda: click(centres[0]), lambda: click(centres[1])):
            change()
            try:
                result["grades_reopened"] = x.press_until(road.win, "ctrl+s", lambda: saved_change(project, text),
                                                          "the reopened project saved", 10)[1]
                break
            except AssertionError:
                pass
    except Exception:
        road.shoot("failed.png")
        raise
    finally:
        x.end_run(program, log, out, result)


class MainRoadXvfbTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        x.require_tools("xvfb-run", "xdotool", "import", "ffmpeg", "ffprobe")
        cls.tmp, cls.env, cls.out = vxai_folders.window_folders("vxai_main_road_", GEOMETRY)
        cls.returncode, cls.run_output, cls.result = x.drive_on_display(__file__, cls.out, cls.env, SCREEN,
                                                                        RUN_LIMIT + 120)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_the_main_road(self):
        r = self.result
        self.assertEqual(self.returncode, 0, self.run_output)
        self.assertEqual(r["stand_ins"], [], r)
        # Nothing on the road is left unbuilt ("Implement ..." lines), nothing failed fatally.
        for name in ("program.log", "program_reopen.log"):
            lines = x.log_text(self.out, name).splitlines()
            self.assertEqual([line for line in lines if UNBUILT.search(line)], [], name)
            self.assertEqual([line for line in lines if FATAL.search(line)], [], name)
        self.assertEqual(len(r["tiles"]), 3, r)
        self.assertEqual(r["shots_imported"], ["clip1.mov", "clip2.mov", "clip3.mov"], r)
        # 3: the reference in the match panel, and in the split view's right half.
        self.assertGreater(r["reference_pixels"], 2000, r)
        self.assertGreater(r["split_change"], 2, r)
        # 4: a progress popup; the matched shots have a version and a grade of
        # their own; the reference's shot is as imported.
        self.assertTrue(r["popup"], r)
        self.assertGreater(r["matched_split_change"], 2, r)
        imported, matched = r["grades_imported"], r["grades_matched"]
        self.assertEqual([s["media"] for s in matched], ["clip1.mov", "clip2.mov", "clip3.mov"], r)
        self.assertEqual(matched[0], imported[0], r)
        for before, after in zip(imported[1:], matched[1:]):
            self.assertGreater(after["versions"], before["versions"], r)
            self.assertTrue(after["references"] and after["references"][-1], r)
            self.assertGreater(cdl_distance(before["grade"], after["grade"]), 0.01, r)
        # The viewer shows the frame that the core writes for the active shot.
        self.assertLessEqual(r["viewer_against_frame"], 2, r)
        # 5: both scopes drawn, each its own picture.
        self.assertGreater(r["waveform_traces"], 200, r)
        self.assertGreater(r["vectorscope_traces"], 30, r)
        self.assertGreater(r["scopes_differ"], 1, r)
        # 6: the mouse changed the saturation and the lift; two undos give the match's grades back.
        adjusted = [s["grade"] for s in r["grades_adjusted"]]
        self.assertGreater(max(cdl_distance(a["grade"], b) for a, b in zip(matched, adjusted)), 0.01, r)
        self.assertTrue(any(g["saturation"] == 2 for g in adjusted), r)
        self.assertTrue(any(cdl_distance(a["grade"]["liftValue"], b["liftValue"]) > 0.001
                            for a, b in zip(matched, adjusted)), r)
        for a, b in zip(matched, r["grades_undone"]):
            self.assertLessEqual(cdl_distance(a["grade"], b["grade"]), 1e-6, r)
        # 7: playing changes the picture and the time code.
        self.assertGreater(r["playing_picture_change"], 1, r)
        self.assertGreater(r["playing_time_change"], 0.5, r)
        # 8: ffprobe reads the whole timeline (three 3 s shots at 24 fps) at the clips' size, in H.264.
        self.assertEqual(r["movie"]["codec"], "h264", r)
        self.assertEqual((r["movie"]["width"], r["movie"]["height"]), (640, 360), r)
        self.assertEqual(r["movie"]["frames"], 3 * 3 * 24, r)
        self.assertTrue(r["render_note"], r)
        # 9: a clean quit; the reopened project shows the same tiles and
        # reference (within 2/255 mean), and saves the same shots and grades.
        self.assertEqual(r["quit_exit"], 0, r)
        self.assertIn("road", r["reopened_title"], r)
        for area, d in r["reopened_difference"].items():
            self.assertLessEqual(d, 2, (area, r["reopened_difference"]))
        self.assertEqual([s["media"] for s in r["grades_reopened"]], [s["media"] for s in r["grades_undone"]], r)
        for a, b in zip(r["grades_undone"], r["grades_reopened"]):
            self.assertLessEqual(cdl_distance(a["grade"], b["grade"]), 1e-6, r)
            self.assertEqual(a["versions"], b["versions"], r)
            self.assertEqual(a["references"], b["references"], r)


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--drive":
        drive(sys.argv[2])
    else:
        unittest.main()
