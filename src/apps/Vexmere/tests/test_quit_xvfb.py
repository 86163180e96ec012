"""Quitting VexmereV3 while a render or a match runs, on a virtual X display,
driven with xdotool as a user would: the long task's progress popup is up and
blocks the window, Ctrl+Q in it asks "Do you want to save your changes?"
(the project has an unsaved import), and the answer ends the program.

- A render of a long clip: Ctrl+Q once its unfinished movie is on disk, then
  Save. The program exits with 0, the project file holds the unsaved import
  (read with Python's json), the output folder holds no movie, finished or
  unfinished, and the log says the render was stopped.
- A match of several shots: Ctrl+Q while its popup is up, then Discard. The
  program exits with 0, the project file is as it was saved (no version was
  written into it), and the log says the match was stopped.

The seconds from the answer to the end of the process are kept in the
result (result.json of the test's output folder) and printed; the test only
bounds them generously, to prove that the program ends rather than waiting
for the task. Run under xvfb-run by the test itself (the --drive-... modes)."""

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
from test_main_road_xvfb import GEOMETRY, SCREEN, click, open_render_options, others, tiles  # noqa: E402
from test_viewer_xvfb import strip_rows  # noqa: E402
from vxai_road import project_shots  # noqa: E402

BIN = os.environ.get("VXAI_BIN_DIR", "")
PROGRAM = os.path.join(BIN, "VexmereV3")
RUN_LIMIT = 300  # a bound of one run, far above its usual time
ENDS_WITHIN = 30.0  # seconds: only proves that quitting does not wait for the task
QUESTION = "^Do you want to save your changes\\?$"


def clip(path, size, seconds, pattern="testsrc2"):
    subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                    "%s=size=%s:rate=24" % (pattern, size), "-t", str(seconds), "-pix_fmt", "yuv420p", path],
                   check=True, timeout=300)
    return path


def movies(folder):
    """Every file below `folder` whose name holds a movie extension, finished or not."""
    return sorted(os.path.relpath(os.path.join(root, n), folder) for root, _, names in os.walk(folder)
                  for n in names if any(ext in n.lower() for ext in (".mp4", ".mov", ".m4v")))


def versions(path):
    """The number of versions of every shot of a saved project."""
    doc = vxai_folders.read_json(path)
    return [len(r["versions"]) for r in vxai_folders.json_records(doc) if isinstance(r.get("versions"), list)]


def popup_of(main):
    """The visible named window other than the main window (the progress popup)."""
    found = [w for w in x.visible(".") if w != main and x.window_name(w)]
    return found[0] if found else None


def prepare(out, clips):
    """The program with `clips` imported and saved as out/T.vx_ai, then one
    more clip imported and left unsaved: (program, log, main window, project
    path, saved text, timeline rows)."""
    program, log = x.start_program(PROGRAM, out, RUN_LIMIT)
    win = x.wait_until(lambda: x.visible("^Vexmere Ai "), "the main window", RUN_LIMIT / 2)[0]
    rows = x.wait_until(lambda: strip_rows(x.shoot(os.path.join(out, "start.png"))), "the timeline strip")
    x.import_media(win, clips)
    x.wait_until(lambda: (lambda t: t if len(t) == len(clips) else None)(
        tiles(x.shoot(os.path.join(out, "imported.png")), rows)), "the imported thumbnails")
    project = os.path.join(out, "T.vx_ai")
    x.save_project_as(win, os.path.join(out, "T"))
    x.wait_until(lambda: project_shots(project), "T.vx_ai")
    with open(project, encoding="utf-8") as f:
        saved = f.read()
    extra = clip(os.path.join(out, "extra.mov"), "320x180", 1, "smptebars")
    x.import_media(win, [extra])
    x.wait_until(lambda: (lambda t: t if len(t) == len(clips) + 1 else None)(
        tiles(x.shoot(os.path.join(out, "unsaved.png")), rows)), "the unsaved import's thumbnail")
    return program, log, win, project, saved, rows


def quit_and_answer(out, program, win, answer_keys, result):
    """Ctrl+Q in the progress popup, the save question answered with
    `answer_keys`; the exit code and the seconds from the answer to the end
    of the process go into `result`."""
    popup = x.wait_until(lambda: popup_of(win), "the progress popup")
    x.shoot(os.path.join(out, "working.png"))
    result["popup"] = x.window_name(popup)
    x.key_in(popup, "ctrl+q")
    question = x.wait_until(lambda: x.visible(QUESTION), "the save question", 30)[0]
    x.shoot(os.path.join(out, "question.png"))
    x.xdo("windowfocus", "--sync", question)
    answered = time.monotonic()
    x.xdo("key", *answer_keys)
    try:
        result["exit"] = program.wait(timeout=RUN_LIMIT)
    except subprocess.TimeoutExpired:
        result["exit"] = None
    result["seconds_to_exit"] = time.monotonic() - answered


def drive_render(out):
    long_clip = clip(os.path.join(out, "long.mov"), "1280x720", 40)
    program, log, win, project, _, _ = prepare(out, [long_clip])
    result = {}
    documents = os.path.join(os.environ["HOME"], "Documents")
    try:
        popup = open_render_options()
        px, py, pw, ph = x.window_geometry(popup)
        click((px + pw * 221 // 720, py + ph * 161 // 546))  # H264, the codec row's first
        time.sleep(0.5)
        click((px + pw // 2, py + ph * 513 // 546))  # Render, at the bottom
        # The render is under way: its unfinished movie is on disk.
        result["while_rendering"] = x.wait_until(lambda: [m for m in movies(documents) if ".partial" in m],
                                                 "the unfinished movie", 120)
        quit_and_answer(out, program, win, ["space"], result)  # Save, the question's first button
        result["movies_after"] = movies(documents)
        result["shots_after"] = project_shots(project)
    finally:
        x.end_run(program, log, out, result)


def drive_match(out):
    clips = [clip(os.path.join(out, "m%d.mov" % i), "640x360", 2) for i in range(8)]
    program, log, win, project, saved, rows = prepare(out, clips)
    result = {}
    try:
        # The first shot made the reference ("R"), every shot selected, Match Selected ("A").
        first = tiles(x.shoot(os.path.join(out, "tiles.png")), rows)[0]
        click(((first[0] + first[1]) // 2, (rows[0] + rows[1]) // 2))
        time.sleep(1)
        x.key_in(win, "r")
        time.sleep(2)
        x.key_in(win, "ctrl+a")
        x.key_in(win, "a")
        quit_and_answer(out, program, win, ["Tab", "space"], result)  # from Save to Discard
        with open(project, encoding="utf-8") as f:
            result["project_unchanged"] = f.read() == saved
        result["versions_after"] = versions(project)
    finally:
        x.end_run(program, log, out, result)


class QuitDuringLongWorkXvfbTest(unittest.TestCase):
    def run_mode(self, mode):
        x.require_tools("xvfb-run", "xdotool", "import", "ffmpeg")
        tmp, env, out = vxai_folders.window_folders("vxai_quit_xvfb_", GEOMETRY, mode)
        self.addCleanup(tmp.cleanup)
        code, output, result = x.drive_on_display(__file__, out, env, SCREEN, RUN_LIMIT + 120, mode)
        print(mode, json.dumps({k: result.get(k) for k in ("popup", "exit", "seconds_to_exit")}), file=sys.stderr)
        self.assertEqual(code, 0, output)
        self.assertEqual(result.get("exit"), 0, output)
        self.assertLess(result["seconds_to_exit"], ENDS_WITHIN, result)
        return result, x.log_text(out)

    def test_quitting_during_a_render_saves_and_leaves_no_movie(self):
        result, log = self.run_mode("--drive-render")
        self.assertTrue(result["while_rendering"], result)
        self.assertEqual(result["movies_after"], [], result)
        self.assertEqual(result["shots_after"], ["extra.mov", "long.mov"], result)
        self.assertIn("Render stopped by quitting", log)

    def test_quitting_during_a_match_discards_and_writes_nothing(self):
        result, log = self.run_mode("--drive-match")
        self.assertTrue(result["project_unchanged"], result)
        self.assertEqual(result["versions_after"], [0] * 8, result)
        self.assertRegex(log, r"Match stopped after \d+ of \d+ shot")


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--drive-render":
        drive_render(sys.argv[2])
    elif len(sys.argv) == 3 and sys.argv[1] == "--drive-match":
        drive_match(sys.argv[2])
    else:
        unittest.main()
