"""The shot versions of VexmereV3 on a virtual X display, driven with xdotool.

A project (written by vxai-versions-project) holds one shot of an ffmpeg-made
clip with two versions: a style match with a stored fine LUT (the active
version) and a match with versions (five grades). Once the project is open:

- the scopes area's "Snapshots" tab shows the versions panel: its rows with
  their previews, the active one outlined blue rgb(50, 90, 204);
- Delete on the marked row removes that version from the saved project, and
  Ctrl+Z brings it back;
- the row's context menu "Export Fine LUT" copies the stored .cube to the
  file typed into the save panel, byte for byte (cmp);
- the viewer's strip ("_cdlListWidget", hosted by the media player): after
  "W" (without a reference it shows the latest version's candidates) five
  previews with "Original" outlined cyan, and a click on "Version 3" saves the
  shot's grade equal to that candidate. These steps are skipped while the
  program holds no such strip (its object name is not in the program).

Screenshots (ImageMagick's import) stay in $VXAI_UI_SCREENSHOT_DIR when that
is set. Run under xvfb-run by the test itself (the --drive mode)."""

import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.environ.get("VXAI_SOURCE_DIR", "."), "tests", "pysupport"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vxai_folders  # noqa: E402
import vxai_xvfb  # noqa: E402
import test_grading_xvfb as g  # noqa: E402  (the xdotool and screenshot helpers)

BIN = os.environ.get("VXAI_BIN_DIR", "")
PROGRAM = os.path.join(BIN, "VexmereV3")
MAKE_PROJECT = os.path.join(BIN, "vxai-versions-project")
SCREEN = (1920, 1200)
GEOMETRY = {"x": 0, "y": 40, "z": 1900, "w": 960}
RUN_LIMIT = 300
LUT_ID = "0F1E2D3C-4B5A-4968-8776-A5B4C3D2E1F0"
BLUE = (50, 90, 204)
CYAN = (16, 224, 224)
STRIP = (34, 30, 27)


def near(p, colour, tolerance=10):
    return all(abs(a - b) <= tolerance for a, b in zip(p, colour))


def bbox_of(img, colour, tolerance=10, region=None):
    """(left, top, right, bottom) of the pixels near `colour`, with their count."""
    w, h = img.size
    x0, y0, x1, y1 = region or (0, 0, w, h)
    px = img.load()
    found = [(x, y) for y in range(y0, y1) for x in range(x0, x1) if near(px[x, y], colour, tolerance)]
    if not found:
        return None, 0
    xs, ys = [p[0] for p in found], [p[1] for p in found]
    return (min(xs), min(ys), max(xs), max(ys)), len(found)


def coloured_pixels(img, box):
    px = img.load()
    left, top, right, bottom = box
    return sum(1 for y in range(top, bottom, 2) for x in range(left, right, 2)
               if max(px[x, y]) - min(px[x, y]) > 80)


def scopes_underline(img):
    """(left, right, y) of the scopes area's checked tab's underline: the
    topmost (of those the rightmost) run of pure cyan 40 px or longer in the
    window's lower right part (the grade view's tabs are left of it, the
    library's above, the scope's full-range traces below)."""
    w, h = img.size
    px = img.load()
    best = None
    for y in range(GEOMETRY["y"] + GEOMETRY["w"] // 2, min(h, GEOMETRY["y"] + GEOMETRY["w"])):
        run = 0
        for x in range(w):
            run = run + 1 if px[x, y] == (0, 255, 255) else 0
            if run >= 40 and (x + 1 == w or px[x + 1, y] != (0, 255, 255)) and x - run > GEOMETRY["z"] // 3:
                if best is None or (y == best[2] and x > best[1]):
                    best = (x - run + 1, x, y)
    return best


def versions_of(project):
    """The shot's version UUIDs in the saved project, or None while unreadable."""
    doc = vxai_folders.read_json(project)
    if doc is None:
        return None
    return [v.get("uuid") for r in vxai_folders.json_records(doc) if isinstance(r.get("versions"), list)
            for v in r["versions"] if isinstance(v, dict)]


def save_as(win, out, name):
    """The versions in the project saved as <out>/<name>.vx_ai through Save As."""
    path = os.path.join(out, name + ".vx_ai")
    vxai_xvfb.save_project_as(win, os.path.join(out, name))
    return g.wait_until(lambda: versions_of(path), path)


def shot_grade_and_candidates(project):
    """(the shot's own grade, its last version's candidate grades) in a saved project."""
    doc = vxai_folders.read_json(project)
    shots = [r for r in vxai_folders.json_records(doc) if isinstance(r.get("versions"), list)]
    shot = shots[0]
    grade = next(v for k, v in shot.items() if isinstance(v, dict) and "saturation" in v and "liftValue" in v)
    last = shot["versions"][-1]
    candidates = next(v for v in last.values() if isinstance(v, list) and v and isinstance(v[0], dict)
                      and "saturation" in v[0])
    return grade, candidates


def drive_strip(out, project):
    """The viewer's strip after "W": five previews, "Original" outlined cyan;
    a click on "Version 3" grades the shot with that candidate."""
    program, log = vxai_xvfb.start_program(PROGRAM, out, RUN_LIMIT)
    result = {}
    try:
        win = g.wait_until(lambda: g.visible("^Vexmere Ai "), "the main window", RUN_LIMIT / 2)[0]
        g.key_in(win, "ctrl+o")
        vxai_xvfb.type_into_dialog("Open Project", project)
        g.wait_until(lambda: scopes_underline(g.shoot(os.path.join(out, "strip_opened.png"))), "the open project")

        pressed = [None]  # when "W" was last pressed

        def dismiss_notices():
            # Without a reference "W" shows the latest version's candidates and
            # then says that no reference is set. That notice comes after the
            # strip, late on a loaded machine, and takes the clicks meant for
            # the strip until it is dismissed.
            for box in g.visible("^Unable to run action$"):
                g.xdo("windowfocus", "--sync", box)
                g.xdo("key", "Return")

        def strip():
            # Each press brings one more notice: "W" is pressed again only long
            # after the last press, not at every look.
            dismiss_notices()
            img = g.shoot(os.path.join(out, "strip.png"))
            # The viewer pane only (left half, above the timeline, whose active tile is outlined cyan too).
            viewer_pane = (0, GEOMETRY["y"], GEOMETRY["z"] // 2, GEOMETRY["y"] + GEOMETRY["w"] * 42 // 100)
            box, count = bbox_of(img, CYAN, 8, viewer_pane)
            if not box or count < 40 or not 80 <= box[3] - box[1] <= 110 or not 120 <= box[2] - box[0] <= 140:
                if pressed[0] is None or time.monotonic() - pressed[0] > 20:
                    g.key_in(win, "w")
                    pressed[0] = time.monotonic()
                return None
            return img, box

        img, first = g.wait_until(strip, "the strip with Original outlined cyan", RUN_LIMIT / 3)
        width = first[2] - first[0] + 1
        pitch = width + 5  # the entries lie 5 px apart
        result["original_box"] = list(first)
        result["previews_colourful"] = [coloured_pixels(img, (first[0] + i * pitch + 4, first[1] + 20,
                                                             first[2] + i * pitch - 4, first[3] - 4))
                                        for i in range(5)]
        clicked = [None]

        def version3():
            dismiss_notices()
            box = bbox_of(g.shoot(os.path.join(out, "strip_version3.png")), CYAN, 8,
                          (0, first[1] - 4, GEOMETRY["z"], first[3] + 4))[0]
            if box and box[0] > first[0] + 2 * pitch:
                return box
            # Clicked again (a notice may have taken the click) only well past
            # a double click's interval; choosing the chosen entry again
            # changes nothing.
            if clicked[0] is None or time.monotonic() - clicked[0] > 10:
                g.xdo("mousemove", first[0] + 3 * pitch + width // 2, (first[1] + first[3]) // 2)
                g.xdo("click", "1")
                clicked[0] = time.monotonic()
            return None

        result["version3_box"] = list(g.wait_until(version3, "the mark on Version 3"))
        result["pitch"] = pitch
        saved = os.path.join(out, "strip.vx_ai")
        vxai_xvfb.save_project_as(win, os.path.join(out, "strip"))
        g.wait_until(lambda: versions_of(saved), saved)
        grade, candidates = shot_grade_and_candidates(saved)
        result["grade"] = grade
        result["candidate3"] = candidates[3]
    finally:
        g.end_run(program, log, out, result)


def _try(step):
    try:
        return step()
    except AssertionError:
        return None


def drive(out, project, style, five):
    program, log = vxai_xvfb.start_program(PROGRAM, out, RUN_LIMIT)
    result = {}
    try:
        win = g.wait_until(lambda: g.visible("^Vexmere Ai "), "the main window", RUN_LIMIT / 2)[0]
        g.key_in(win, "ctrl+o")
        vxai_xvfb.type_into_dialog("Open Project", project)

        # The versions page: the tab right of the scopes area's checked "Scopes".
        line = g.wait_until(lambda: scopes_underline(g.shoot(os.path.join(out, "opened.png"))),
                            "the scopes tab's underline", RUN_LIMIT / 3)
        result["underline"] = list(line)
        g.xdo("mousemove", line[1] + 6 + 40, line[2] - 8)
        g.xdo("click", "1")

        def marked_row():
            img = g.shoot(os.path.join(out, "versions.png"))
            box, count = bbox_of(img, BLUE, 6)
            if not box or count < 200 or box[3] - box[1] < 140:
                return None
            return box, coloured_pixels(img, box)

        box, colourful = g.wait_until(marked_row, "the versions panel with its blue outline", RUN_LIMIT / 3)
        result["marked_box"] = list(box)
        result["marked_colourful"] = colourful
        result["rows_below"] = bbox_of(g.shoot(os.path.join(out, "versions.png")), (0, 0, 0), 0,
                                       (box[0], box[3] + 4, box[2], min(box[3] + 200, SCREEN[1])))[1]

        # Delete on the marked row (a click on it posts nothing and focuses the list).
        row_point = (box[2] - 60, (box[1] + box[3]) // 2)
        g.xdo("mousemove", *row_point)
        g.xdo("click", "1")
        g.key_in(win, "Delete")
        result["after_delete"] = save_as(win, out, "deleted")
        g.shoot(os.path.join(out, "after_delete.png"))
        g.key_in(win, "ctrl+z")
        result["after_undo"] = save_as(win, out, "undone")
        g.shoot(os.path.join(out, "after_undo.png"))

        # Export Fine LUT: the row's menu (Delete, Export Fine LUT), its last entry.
        target = os.path.join(out, "exported.cube")
        def export_panel():
            # The menu's last entry. Keys that reach the program before the
            # menu is up do nothing; the next try closes whatever is open and
            # opens the menu again.
            g.xdo("key", "Escape")
            g.xdo("mousemove", *row_point)
            g.xdo("click", "3")
            g.xdo("key", "Up")
            g.xdo("key", "Return")
            return g.wait_until(lambda: g.visible("^Export as .cube$"), "the export panel")

        g.wait_until(lambda: _try(export_panel), "the export panel", RUN_LIMIT / 3)
        vxai_xvfb.type_into_dialog("Export as .cube", target, replace=True)
        g.wait_until(lambda: os.path.exists(target) and os.path.getsize(target) > 0, "the exported LUT")
        result["exported"] = target
    finally:
        g.end_run(program, log, out, result)


class VersionsXvfbTest(unittest.TestCase):
    def setUp(self):
        vxai_xvfb.require_tools("xvfb-run", "xdotool", "import", "ffmpeg")
        self.tmp, self.env, self.out = vxai_folders.window_folders("vxai_versions_xvfb_", GEOMETRY)
        root = self.tmp.name
        work = os.path.join(root, "work")
        os.makedirs(work)
        self.clip = os.path.join(work, "clip01.mov")
        subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                        "testsrc2=size=320x180:rate=24", "-t", "2", "-pix_fmt", "yuv420p", self.clip],
                       check=True, timeout=120)
        self.project = os.path.join(work, "V.vx_ai")
        made = subprocess.run([MAKE_PROJECT, self.project, self.clip, LUT_ID], env=self.env,
                              check=True, capture_output=True, text=True, timeout=120)
        self.style, self.five = made.stdout.split()[-2:]  # after the log lines
        luts = os.path.join(self.env["VXAI_SHARED_DIR"], "User-lut")
        os.makedirs(luts, exist_ok=True)
        self.lut = os.path.join(luts, LUT_ID + ".cube")
        with open(self.lut, "w", encoding="utf-8") as f:
            f.write("TITLE \"fine\"\nLUT_3D_SIZE 2\n" + "".join(
                "%d %d %d\n" % (r, gr, b) for b in (0, 1) for gr in (0, 1) for r in (0, 1)))

    def tearDown(self):
        self.tmp.cleanup()

    def run_drive(self, mode="--drive"):
        code, output, result = vxai_xvfb.drive_on_display(__file__, self.out, self.env, SCREEN, RUN_LIMIT + 60,
                                                          mode, (self.project, self.style, self.five))
        self.assertEqual(code, 0, output)
        return result

    def test_versions_panel_lists_deletes_restores_and_exports(self):
        result = self.run_drive()
        # The active version's row: outlined blue, its preview in colour.
        self.assertGreater(result["marked_colourful"], 200, result)
        # Delete removed the marked (style) version; Ctrl+Z brought it back.
        self.assertEqual(result["after_delete"], [self.five], result)
        self.assertEqual(sorted(result["after_undo"]), sorted([self.style, self.five]), result)
        # The export is the stored LUT byte for byte.
        self.assertEqual(subprocess.run(["cmp", self.lut, result["exported"]]).returncode, 0, result)

    def test_strip_shows_the_five_candidates(self):
        with open(PROGRAM, "rb") as f:
            if b"_cdlListWidget" not in f.read():
                self.skipTest("the viewer's strip \"_cdlListWidget\" is not in this program yet")
        result = self.run_drive("--strip")
        # Five previews, each in colour; the mark moved to the fourth.
        self.assertEqual(len(result["previews_colourful"]), 5, result)
        for count in result["previews_colourful"]:
            self.assertGreater(count, 100, result)
        self.assertLessEqual(abs(result["version3_box"][0] - (result["original_box"][0] + 3 * result["pitch"])), 4,
                             result)
        # The shot's saved grade is the fourth candidate.
        self.assertEqual(result["grade"], result["candidate3"], result)


if __name__ == "__main__":
    if len(sys.argv) == 6 and sys.argv[1] == "--drive":
        drive(*sys.argv[2:])
    elif len(sys.argv) == 6 and sys.argv[1] == "--strip":
        drive_strip(sys.argv[2], sys.argv[3])
    else:
        unittest.main()
