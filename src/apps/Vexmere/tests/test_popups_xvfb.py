"""The popups of VexmereV3 on a virtual X display, opened through the
program's own controls (xdotool, words found on screen with tesseract), over
an ffmpeg-made clip imported with File > Import and the project saved as T.
Each is photographed (ImageMagick's import) and read from the picture:

1. the Print stage's variation popup (the Print chevron of the grading
   tab's Chromaloom page chooses a print document, then a double click on
   the Print picture opens the popup): its tiles show rendered pictures
   (many colours each, no two alike) and the tile of the chosen document,
   not "Off", has the cyan outline;
2. the colour tune (Return, the Timeline menu's "Open Color Tune"): its
   strip, scrolled to either end, holds 11 rendered tiles with tile 5 (the
   unchanged grade) outlined; closed with Cancel;
3. the progress popup of an AI match (R makes the shown frame the
   reference, A matches the selected shot): its label, its bar's
   percentage and its Cancel button while it shows, then gone once the
   match has ended (left to the plain build: under AddressSanitizer the
   match does not start within the run's bounds);
4. About (the Help menu): the name, "Build: ..." and "Date: ..." of
   assets/Misc/shared_version.json;
5. the metadata editor of the reference the match used ("Edit Metadata..."
   of its menu in the References page), closed with Cancel.

A step that fails is noted and its popup closed, so that the steps after it
still run. Screenshots are named by step in the test's output folder
($VXAI_UI_SCREENSHOT_DIR when that is set). Run under xvfb-run by the test
itself (the --drive mode)."""

import json
import os
import re
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.environ.get("VXAI_SOURCE_DIR", "."), "tests", "pysupport"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vxai_folders  # noqa: E402
import vxai_road  # noqa: E402
import vxai_xvfb as x  # noqa: E402
from test_chromaloom_xvfb import grooves, subtractive_shown  # noqa: E402

BIN = os.environ.get("VXAI_BIN_DIR", "")
SOURCE = os.environ.get("VXAI_SOURCE_DIR", ".")
PROGRAM = os.path.join(BIN, "VexmereV3")
SCREEN = (1920, 1200)
GEOMETRY = {"x": 0, "y": 40, "z": 1900, "w": 1100}
RUN_LIMIT = 360  # a bound of the whole run, far above its usual time
TILE_CYAN = (16, 224, 224)  # the outline of the tile in force
SCROLL_HANDLE = (128, 128, 128)
BUTTON_OUTLINE = (128, 128, 128)  # the popups' outlined buttons
TILE_PITCH = 133  # a tile of 128 px and the strip's spacing


def near(p, colour, tolerance):
    return all(abs(a - b) <= tolerance for a, b in zip(p, colour))


def changed_box(a, b):
    """The bounding box of the pixels that differ between two screenshots, or None."""
    from PIL import ImageChops
    return ImageChops.difference(a, b).getbbox()


def cyan_runs(img, box, least=100):
    """(y, left, right) of the rows' runs of the outline's cyan (anti-aliased
    on the 1.5 px pen) inside box, at least `least` long."""
    x0, y0, x1, y1 = box
    px = img.load()
    found = []
    for v in range(y0, y1):
        run = 0
        for u in range(x0, x1 + 1):
            if u < x1 and near(px[u, v], TILE_CYAN, 60):
                run += 1
                continue
            if run >= least:
                found.append((v, u - run, u - 1))
            run = 0
    return found


def cyan_frames(img, box):
    """(left, top, right, bottom) of every tile outline inside box: a top and a
    bottom cyan edge as wide as each other, a tile's height apart (80 to 100
    px: a filled cyan button has its rows in between too), with cyan at both
    ends of the row half way down. The pictures' own cyan (a colour bar) is
    never 100 px wide in a tile."""
    runs = cyan_runs(img, box)
    px = img.load()
    frames = []
    for top, a, b in runs:
        for bottom, c, e in runs:
            if 80 <= bottom - top <= 100 and abs(a - c) <= 4 and abs(b - e) <= 4:
                middle = (top + bottom) // 2
                inside = [r for r in runs if top + 4 < r[0] < bottom - 4 and abs(r[1] - a) <= 4]
                sides = [any(near(px[u, middle], TILE_CYAN, 60) for u in range(s - 3, s + 4)) for s in (a, b)]
                if not inside and all(sides):
                    frames.append((min(a, c), top, max(b, e), bottom))
    # Each outline's edges are 2 px thick: the frames found twice are one.
    merged = []
    for f in sorted(frames):
        if not merged or any(abs(f[i] - merged[-1][i]) > 4 for i in range(4)):
            merged.append(f)
    return merged


def colourful_share(img, box):
    """The share of the pixels in box whose channels differ by more than 80
    (a picture of the colour bars, not a grey ground or a black placeholder)."""
    pixels = list(img.crop(box).getdata())
    return sum(1 for p in pixels if max(p) - min(p) > 80) / max(1, len(pixels))


def tiles(img, box, frame):
    """The tiles in the row of `frame` (the outlined tile), TILE_PITCH apart
    on either side of it inside box, that show a colourful picture below
    their 16 px label line; each as (left, right, colours, picture bytes)."""
    centre = (frame[0] + frame[2]) // 2
    top, bottom = frame[1] + 20, frame[3] - 3
    found = []
    k = -((centre - box[0]) // TILE_PITCH)
    while centre + k * TILE_PITCH + 60 <= box[2]:
        c = centre + k * TILE_PITCH
        k += 1
        picture = (c - 58, top, c + 58, bottom)
        if picture[0] < box[0] or colourful_share(img, picture) < 0.3:
            continue
        crop = img.crop(picture)
        found.append((c - 64, c + 63, len(set(crop.getdata())), crop.tobytes()))
    return found


def tile_summary(found, frame):
    """What the test checks of a row of tiles: their count, their colours,
    how many differ, which one the outline holds."""
    centres = [(a + b) / 2 for a, b, _, _ in found]
    return {"count": len(found), "colours": [n for _, _, n, _ in found],
            "distinct": len({data for _, _, _, data in found}),
            "outlined": [i for i, c in enumerate(centres) if frame[0] <= c <= frame[2]],
            "spans": [[a, b] for a, b, _, _ in found], "frame": list(frame)}


def read_tiles(img, box, least):
    """tile_summary of the row of tiles in box once exactly one outline and
    at least `least` tiles of many colours show, else None."""
    frames = cyan_frames(img, box)
    if len(frames) != 1:
        return None
    s = tile_summary(tiles(img, box, frames[0]), frames[0])
    return s if s["count"] >= least and min(s["colours"]) >= 20 and len(s["outlined"]) == 1 else None


def scroll_handle(img, box, below):
    """The middle of a list's horizontal scroll bar handle: the first run of
    its grey, 50 px or longer, in the 30 rows below `below`."""
    px = img.load()
    for v in range(below + 1, below + 30):
        run = 0
        for u in range(box[0], box[2] + 1):
            if u < box[2] and px[u, v] == SCROLL_HANDLE:
                run += 1
                continue
            if run >= 50:
                return u - run // 2, v + 3
            run = 0
    raise AssertionError("no scroll bar below the tiles")


def project_saved(path):
    doc = vxai_folders.read_json(path)
    return doc is not None and any(isinstance(v, str) and v.endswith(".mov")
                                   for r in vxai_folders.json_records(doc) for v in r.values())


def print_uid(path):
    """The Print stage's document of the saved project's shot, or None."""
    doc = vxai_folders.read_json(path)
    found = [rec["printGamutUID"] for rec in vxai_folders.json_records(doc) if rec.get("printGamutUID")]
    return found[0] if found else None


def readings_of(img, box, drop=()):
    """The words tesseract reads in box at three enlargements, inverted and
    with a threshold (a word it misses in one reading it mostly reads in
    another), the colours `drop` (outlined buttons' outlines) dropped: one
    list of words per reading."""
    return [[w for w, _ in x.read_words(img, box, scale, drop, threshold)]
            for scale in (2, 3, 4) for threshold in (None, 110)]


def not_blank(img, box):
    """How many distinct colours the window's area holds."""
    return len(set(img.crop(box).getdata()))


class Driver:
    def __init__(self, out, result, win):
        self.out, self.result, self.win = out, result, win
        self.project = os.path.join(out, "T.vx_ai")

    def shot(self, name):
        return x.shoot(os.path.join(self.out, name + ".png"))

    def click_word(self, shot_name, word, box, button=1, what=None, drop=()):
        """Clicks the centre of `word` as tesseract reads it inside box of a
        fresh screenshot (waiting for it to show)."""
        at = x.wait_until(lambda: x.find_word(self.shot(shot_name), word, box, drop), what or '"%s"' % word)
        x.xdo("mousemove", *at)
        x.xdo("click", button)
        return at

    def step(self, name, action):
        """Runs one step; its failure is noted, and the next steps still run."""
        try:
            action(self)
        except Exception as e:  # noqa: BLE001 - reported in the result
            self.result[name + "_error"] = "%s: %s" % (type(e).__name__, e)
            self.shot(name + "_failed")
            self.close_others()

    def close_others(self):
        """Closes what a failed step left open: a press above the main window
        (it ends a Qt popup window), then Escape and Cancel to every named
        window but the main window."""
        x.xdo("mousemove", SCREEN[0] // 2, 10)
        x.xdo("click", "1")
        for _ in range(5):
            others = [w for w in x.visible(".") if w != self.win and x.window_name(w)]
            if not others:
                return
            for w in others:
                try:
                    x.xdo("windowfocus", "--sync", w)
                    x.xdo("key", "Escape")
                    gx, gy, gw, gh = x.window_geometry(w)
                    at = x.find_word(self.shot("closing"), "Cancel", (gx, gy, gx + gw, gy + gh), (BUTTON_OUTLINE,))
                    if at:
                        x.xdo("mousemove", *at)
                        x.xdo("click", "1")
                except subprocess.CalledProcessError:
                    pass  # the window went meanwhile
            time.sleep(0.5)


def print_popup(d):
    r = d.result
    wx, wy, ww, wh = x.window_geometry(d.win)
    # The grading tab's page buttons are below the timeline, on the left.
    d.click_word("tabs", "Chromaloom", (wx, wy + wh // 2, wx + ww // 2, wy + wh), what="the Chromaloom page button")
    line = x.wait_until(lambda: (lambda img: x.find_underline(img) if subtractive_shown(img) else None)(
        d.shot("chromaloom")), "the Chromaloom page")
    found = x.wait_until(lambda: (lambda g: g if len(g) >= 2 else None)(
        [g for g in grooves(d.shot("chromaloom")) if g[2] > line[2]]), "the slider grooves")
    left_x = found[0][0]
    column = sorted([g for g in found if abs(g[0] - left_x) <= 30], key=lambda g: g[2])
    print_ = column[1]
    # The Print picture: the row above its slider, its next chevron at the
    # row's right end (see test_chromaloom_xvfb.py). The chevron chooses a
    # print document; saved, the project names it.
    picture = ((print_[0] + print_[1]) // 2, print_[2] - 63)
    picture_box = (print_[0] + 45, print_[2] - 80, print_[1] - 45, print_[2] - 46)
    shown = d.shot("chromaloom").crop(picture_box).tobytes()
    for dy in (0, -10, 10, -20, 20):
        x.xdo("mousemove", print_[1] - 15, print_[2] - 63 + dy)
        x.xdo("click", "1")
        time.sleep(0.5)
        if d.shot("print_chosen").crop(picture_box).tobytes() != shown:
            break
    else:
        raise AssertionError("the Print chevron chose nothing")
    r["print_uid"] = x.press_until(d.win, "ctrl+s", lambda: print_uid(d.project), "the chosen print saved")
    before = d.shot("print_chosen")
    x.xdo("mousemove", *picture)
    x.xdo("click", "--repeat", "2", "--delay", "80", "1")

    def rendered():
        img = d.shot("print_popup")
        box = changed_box(before, img)
        return read_tiles(img, box, 3) if box else None

    r["print"] = x.settled(rendered, "the rendered tiles of the variation popup")
    # Closed by a press outside it (above the main window: it takes nothing there).
    x.xdo("mousemove", ww // 2, max(1, wy // 2))
    x.xdo("click", "1")
    x.wait_until(lambda: read_tiles(d.shot("print_closed"), (0, 0, SCREEN[0], SCREEN[1]), 1) is None,
                 "the variation popup closed")


def colour_tune(d):
    r = d.result
    x.key_in(d.win, "Return")
    popup = x.wait_until(lambda: x.visible("^Color Tune$"), "the colour tune")[0]
    gx, gy, gw, gh = x.window_geometry(popup)
    box = (gx, gy, gx + gw, gy + gh)
    r["tune_box"] = list(box)
    r["tune"] = x.settled(lambda: read_tiles(d.shot("colour_tune"), box, 5), "the rendered tiles of the colour tune")
    # The strip's scroll bar (its grey handle below the tiles) dragged to
    # either end shows the first and the last tiles, the outline on tile 5 of them.
    ends = {}
    for name, dx in (("tune_left", -SCREEN[0]), ("tune_right", SCREEN[0])):
        handle = scroll_handle(d.shot(name), box, r["tune"]["frame"][3])
        x.xdo("mousemove", *handle)
        x.xdo("mousedown", "1")
        for k in range(1, 11):
            x.xdo("mousemove", max(0, min(SCREEN[0] - 1, handle[0] + dx * k // 10)), handle[1])
        x.xdo("mouseup", "1")
        ends[name] = x.settled(lambda n=name: read_tiles(d.shot(n), box, 5), "the colour tune scrolled to its end")
    r["tune_left"], r["tune_right"] = ends["tune_left"], ends["tune_right"]
    # Its strip takes every key, Escape too: Cancel closes it.
    d.click_word("tune_cancel", "Cancel", box, drop=(BUTTON_OUTLINE,))
    x.wait_until(lambda: not x.visible("^Color Tune$"), "the colour tune closed")


def progress(d):
    r = d.result
    # The shown frame becomes the reference (Set as Match), then the match of the selected shot.
    wx, wy, ww, wh = x.window_geometry(d.win)
    view = (wx + ww * 62 // 100, wy + 130, wx + ww - 10, wy + 450)  # the match panel's reference view
    # The colour tune popup, closed just before, may still show over the
    # view's lower part until the window repaints there: the view is empty
    # first, so the reference seen after R is the new one.
    x.wait_until(lambda: not_blank(d.shot("reference_empty"), view) < 20, "the match panel's empty reference view")
    x.key_in(d.win, "r")
    x.wait_until(lambda: not_blank(d.shot("reference"), view) > 50, "the reference in the match panel")
    # A is taken once the machine-learning runtime has started: pressed
    # again each second until the popup shows.
    popup = x.press_until(d.win, "a", lambda: x.visible("^Matching (Shot|Frame)$"), "the match's progress popup",
                          RUN_LIMIT / 3)[0]
    r["progress_title"] = x.window_name(popup)
    gx, gy, gw, gh = x.window_geometry(popup)
    img = d.shot("progress")
    box = (gx, gy, gx + gw, gy + gh)
    r["progress_box"] = list(box)
    r["progress_words"] = sum(readings_of(img, box), [])
    # The Cancel button's grey fill, its bar's frame.
    r["progress_cancel_fill"] = sum(1 for p in img.crop(box).getdata() if p == (80, 80, 80))
    r["progress_colours"] = not_blank(img, box)
    x.wait_until(lambda: not x.visible("^Matching (Shot|Frame)$"), "the match's end", RUN_LIMIT / 3)
    r["progress_ended"] = True


def about(d):
    r = d.result
    wx, wy, ww, wh = x.window_geometry(d.win)
    d.click_word("help_menu", "Help", (wx, wy, wx + ww, wy + 30), what="the Help menu")
    d.click_word("help_menu", "About", (wx, wy + 20, wx + ww, wy + wh), what="About in the Help menu")
    popup = x.wait_until(lambda: x.visible("^About Vexmere Ai$"), "the About window")[0]
    gx, gy, gw, gh = x.window_geometry(popup)
    box = (gx, gy, gx + gw, gy + gh)

    def text():
        words = sum(readings_of(d.shot("about"), box), [])
        return words if "Build:" in words else None

    r["about_words"] = x.wait_until(text, "the About window's text")
    r["about_colours"] = not_blank(d.shot("about"), box)
    x.key_in(popup, "Escape")
    x.wait_until(lambda: not x.visible("^About Vexmere Ai$"), "the About window closed")


def red_bar(img, box):
    """The middle of the colour bars' red (the clip's first bar) inside box, or None."""
    px = img.load()
    pts = [(u, v) for v in range(box[1], box[3], 2) for u in range(box[0], box[2], 2)
           if px[u, v][0] > 200 and max(px[u, v][1:]) < 80]
    if len(pts) < 50:
        return None
    return sorted(p[0] for p in pts)[len(pts) // 2], sorted(p[1] for p in pts)[len(pts) // 2]


def metadata(d):
    r = d.result
    wx, wy, ww, wh = x.window_geometry(d.win)
    # The References page (top right) lists the reference the match used,
    # made from the shot's frame: its thumbnail shows the colour bars.
    d.click_word("references", "References", (wx + ww // 2, wy + 60, wx + ww, wy + wh // 3),
                 what="the References page button")
    browser = (wx + ww * 62 // 100, wy + 150, wx + ww - 5, wy + wh // 3)
    tile = x.wait_until(lambda: red_bar(d.shot("references"), browser), "the reference's thumbnail")
    # The menu opens once the thumbnail has loaded: the right press is tried
    # again (the menu shut with Escape) until the menu shows.
    menu = (tile[0] - 10, tile[1] - 10, min(SCREEN[0], tile[0] + 400), min(SCREEN[1], tile[1] + 500))

    def entry():
        x.xdo("mousemove", *tile)
        x.xdo("click", "3")
        try:
            return x.wait_until(lambda: x.find_word(d.shot("reference_menu"), "Metadata...", menu), "the menu", 5)
        except AssertionError:
            x.xdo("key", "Escape")
            return None

    at = x.wait_until(entry, "Edit Metadata... in the reference's menu", RUN_LIMIT / 4)
    x.xdo("mousemove", *at)
    x.xdo("click", "1")
    popup = x.wait_until(lambda: x.visible("^(Ai Reference|Showlook) Metadata$"), "the metadata editor")[0]
    r["metadata_title"] = x.window_name(popup)
    gx, gy, gw, gh = x.window_geometry(popup)
    box = (gx, gy, gx + gw, gy + gh)

    def text():
        readings = readings_of(d.shot("metadata"), box, (BUTTON_OUTLINE,))
        words = sum(readings, [])
        if "Cancel" not in words or "Title" not in words:
            return None
        r["metadata_after_title"] = [w[w.index("Title") + 1] for w in readings if "Title" in w[:-1]]
        return words

    r["metadata_words"] = x.wait_until(text, "the metadata editor's text")
    r["metadata_colours"] = not_blank(d.shot("metadata"), box)
    # Cancel: closed, nothing changed.
    d.click_word("metadata", "Cancel", box, drop=(BUTTON_OUTLINE,))
    x.wait_until(lambda: not x.visible("^(Ai Reference|Showlook) Metadata$"), "the metadata editor closed")


def drive(out):
    """Runs inside the virtual display; writes out/result.json."""
    program, log = x.start_program(PROGRAM, out, RUN_LIMIT)
    result = {}
    try:
        win = x.wait_until(lambda: x.visible("^Vexmere Ai "), "the main window", RUN_LIMIT / 2)[0]
        d = Driver(out, result, win)
        clip, project = os.path.join(out, "a.mov"), os.path.join(out, "T.vx_ai")
        x.wait_until(lambda: x.find_underline(d.shot("start")), "the grade view's tabs")
        x.import_media(win, [clip])
        # Save As is enabled once the import has ended (slow in a sanitised build).
        x.save_project_as(win, os.path.join(out, "T"), RUN_LIMIT / 3)
        x.wait_until(lambda: project_saved(project), "T.vx_ai", RUN_LIMIT / 4)
        d.shot("imported")
        for name, action in (("print", print_popup), ("tune", colour_tune), ("progress", progress),
                             ("about", about), ("metadata", metadata)):
            d.step(name, action)
        result["alive"] = program.poll() is None
    finally:
        x.end_run(program, log, out, result)


class PopupsXvfbTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        x.require_tools("xvfb-run", "xdotool", "import", "ffmpeg", "tesseract")
        cls.tmp, env, cls.out = vxai_folders.window_folders("vxai_popups_xvfb_", GEOMETRY)
        vxai_road.fresh_clip(cls.out, "640x360", 2)
        cls.returncode, cls.run_output, cls.result = x.drive_on_display(__file__, cls.out, env, SCREEN,
                                                                        RUN_LIMIT + 60)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def check(self, step, *keys):
        """The run ended cleanly and the step left no error and its findings."""
        self.assertEqual(self.returncode, 0, self.run_output)
        self.assertTrue(self.result.get("alive"), self.run_output)
        self.assertNotIn(step + "_error", self.result, self.result.get(step + "_error"))
        for key in keys:
            self.assertIn(key, self.result, self.result)

    def test_print_variations_show_rendered_tiles_and_the_tile_in_force_outlined(self):
        self.check("print", "print")
        tiles = self.result["print"]
        # "Off" and the print documents, each a picture of many colours, no two alike.
        self.assertGreaterEqual(tiles["count"], 3, tiles)
        self.assertEqual(tiles["distinct"], tiles["count"], tiles)
        self.assertGreaterEqual(min(tiles["colours"]), 100, tiles)
        # The print chosen before is in force: its tile, not "Off" (the first), is outlined.
        self.assertIsNotNone(self.result["print_uid"])
        self.assertEqual(len(tiles["outlined"]), 1, tiles)
        self.assertGreater(tiles["outlined"][0], 0, tiles)

    def test_colour_tune_shows_eleven_rendered_tiles_with_tile_5_chosen(self):
        self.check("tune", "tune", "tune_left", "tune_right")
        opened, left, right = self.result["tune"], self.result["tune_left"], self.result["tune_right"]
        for row in (opened, left, right):
            self.assertEqual(row["distinct"], row["count"], row)
            self.assertGreaterEqual(min(row["colours"]), 100, row)
        # Scrolled to its start the strip shows tiles 0, 1, ...: the outline on
        # the sixth; scrolled to its end it shows tile 10 last, and the
        # outline has moved left by the tiles that came in on the right.
        self.assertEqual(left["outlined"], [5], left)
        self.assertEqual(left["count"], right["count"], (left, right))
        self.assertEqual(left["count"] + left["outlined"][0] - right["outlined"][0], 11, (left, right))
        # Opened, the chosen tile is in the middle of what shows.
        self.assertEqual(opened["outlined"], [opened["count"] // 2], opened)

    def test_progress_popup_shows_during_a_match_and_goes_when_it_ends(self):
        self.check("progress", "progress_title", "progress_words", "progress_ended")
        r = self.result
        self.assertIn(r["progress_title"], ("Matching Shot", "Matching Frame"))
        # The label, the bar's percentage, the button.
        words = r["progress_words"]
        self.assertIn("Progress:", words, words)
        self.assertTrue(any(re.fullmatch(r"\d{1,3}%", w) for w in words), words)
        self.assertIn("Cancel", words, words)
        # The Cancel button's grey fill (80 x 24 less its rounded corners).
        self.assertGreater(r["progress_cancel_fill"], 1200, r)
        self.assertTrue(r["progress_ended"])

    def test_about_names_the_application_and_its_build(self):
        self.check("about", "about_words", "about_colours")
        with open(os.path.join(SOURCE, "src", "apps", "Vexmere", "assets", "Misc", "shared_version.json"),
                  encoding="utf-8") as f:
            version = json.load(f)
        words = self.result["about_words"]
        for word in version["AppName"].split():
            self.assertIn(word, words, words)
        self.assertIn("Build:", words, words)
        self.assertIn(version["Build"], words, words)
        self.assertIn(version["Date"], words, words)
        self.assertGreater(self.result["about_colours"], 20, self.result)

    def test_metadata_editor_of_the_matched_reference(self):
        self.check("metadata", "metadata_title", "metadata_words")
        r = self.result
        self.assertEqual(r["metadata_title"], "Ai Reference Metadata")
        words = r["metadata_words"]
        # A reference's editor: its picture and swatch (no cover choice), its
        # details with the title the shot's clip gave it ("a"), Cancel and Save.
        for word in ("Details", "Title", "Created", "Modified", "Notes", "Cancel"):
            self.assertIn(word, words, words)
        self.assertTrue({"Save", "Changes"} & set(words), words)
        self.assertIn("a", r["metadata_after_title"], r)
        self.assertNotIn("Thumbnail", words, words)
        self.assertGreater(r["metadata_colours"], 1000, r)


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--drive":
        drive(sys.argv[2])
    else:
        unittest.main()
