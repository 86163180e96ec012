"""A soak of VexmereV3 on a virtual X display: seeded random input from
xdotool on the real program with a three-clip project, then the project is
saved, and reopened by a second start of the program.

The input is a random mix of clicks (left, right, double) and short drags
inside the main window, keys of the application's own shortcut table (read
from the menu table in src/ui/shell/MainMenu.cpp, so that it follows the program)
and entries of the menu bar. Whenever a window other than the main window is
open (a dialog, a question, a chooser, a popup), it only gets Escape, Tab
then Escape (a popup's tile list keeps Escape for itself), or a press on the
main window outside it, so that random input never acts in a file chooser.
Only the random inputs count as the soak's steps: a window that nothing
closes fails the run.

Passes when the program is alive after the soak, its log holds no
assertion (fatal or recoverable), no critical line and no sanitizer report, the final Save As (after a marker clip is
imported) happens and writes the project the program held at the end (its
timeline and assets equal to the copy it keeps of its unsaved changes, read
with Python's json), and the second start opens it and quits cleanly.

    test_soak_xvfb.py                    the short form: 60 s, seed from VXAI_SOAK_SEED or 1
    test_soak_xvfb.py --minutes 10 --seed 7
                                         the long form, run by hand (CTest label "soak")

The seed, the duration and every step are in the program log's folder:
soak.log beside program.log and the screenshots, in the test's output folder."""

import argparse
import json
import os
import random
import re
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.environ.get("VXAI_SOURCE_DIR", "."), "tests", "pysupport"))
import vxai_folders  # noqa: E402
from vxai_road import make_clips, project_shots  # noqa: E402
import vxai_xvfb as x  # noqa: E402

BIN = os.environ.get("VXAI_BIN_DIR", "")
SOURCE = os.environ.get("VXAI_SOURCE_DIR", ".")
PROGRAM = os.path.join(BIN, "VexmereV3")
SCREEN = (1920, 1200)
GEOMETRY = {"x": 0, "y": 0, "z": 1900, "w": 1150}
SETUP_LIMIT = 400  # start, import and first save, slow under the sanitisers on a loaded machine
REOPEN_RUN = 90  # the second start's whole run: start, open the project, quit by itself

# Crash signs in the program's console: every line the program's assertions
# log (the fatal ones, the recoverable ones, a recovery that went on, an
# unreachable line), any line at the log's critical level (the program's
# last words before it ends), and the sanitizers' and the runtime's reports.
BAD_LINES = re.compile(r"Assertion failed|Recoverable assertion failed|ASSERT recovery branch did not bail out|"
                       r"Unreachable line reached|^[\d:.]+: critical|Terminating with (unknown )?exception|"
                       r"ERROR: AddressSanitizer|ERROR: LeakSanitizer|runtime error:|"
                       r"ThreadSanitizer|terminate called|Segmentation fault")
# Shortcuts that would end the soak's own set-up rather than test the program
# (Ctrl+Q ends the program itself).
SKIPPED_KEYS = {"Ctrl+N", "Ctrl+O", "Ctrl+Q"}
# The File menu's title on the bar, and the most Down presses in it that stay
# above its last entry, Quit (six entries before it are always enabled).
FILE_MENU_TITLE = 40
FILE_MENU_DOWNS = 6


def shortcut_table():
    """The keys of the menu table, in xdotool's spelling."""
    with open(os.path.join(SOURCE, "src", "apps", "Vexmere", "src", "ui", "shell", "MainMenu.cpp"), encoding="utf-8") as f:
        text = f.read()
    keys = sorted(set(re.findall(r'\{"action\w+", "[^"]*", "([^"]+)"', text)) - SKIPPED_KEYS)
    names = {"Ctrl": "ctrl", "Shift": "shift", "Alt": "alt", "Up": "Up", "Down": "Down", "Left": "Left",
             "Right": "Right", "Space": "space", "Tab": "Tab", ",": "comma", "Del": "Delete", "Delete": "Delete"}

    def spell(k):
        return "+".join(names.get(p, p.lower() if len(p) == 1 else p) for p in k.split("+"))

    return [spell(k) for k in keys]


class Soak:
    def __init__(self, out, seed, seconds, keys):
        self.out, self.seed, self.seconds, self.keys = out, seed, seconds, keys
        self.rng = random.Random(seed)
        self.tries = 0
        self.log = open(os.path.join(out, "soak.log"), "w", encoding="utf-8")
        self.note("seed %d, %d s, %d shortcut keys" % (seed, seconds, len(keys)))

    def note(self, text):
        self.log.write("%8.2f %s\n" % (time.monotonic(), text))
        self.log.flush()

    def others(self, main):
        """Visible named windows other than the main window (dialogs, questions)."""
        return [w for w in x.visible(".") if w != main and x.window_name(w)]

    def dismiss(self, main, geo, others):
        """One try at closing the other windows. Escape does not close every
        window: a popup whose tile list has the focus keeps every key, so the
        third try moves the focus on with Tab first, and the fourth presses
        on the main window outside them (which closes a popup window)."""
        self.tries += 1
        if self.tries % 4:
            self.note("escape (%s is open)" % ", ".join(repr(x.window_name(w)) for w in others))
            # The keys go to the open window: a press outside it may have
            # left the focus on the main window, which it blocks.
            try:
                x.xdo("windowfocus", others[-1])
            except subprocess.CalledProcessError:
                pass  # closed meanwhile
            if self.tries % 4 == 3:
                x.xdo("key", "Tab")
            x.xdo("key", "Escape")
            return
        gx, gy, gw, gh = geo
        boxes = []
        for w in others:
            try:
                boxes.append(x.window_geometry(w))
            except subprocess.CalledProcessError:
                pass  # closed meanwhile
        corners = [(gx + gw - 8, gy + gh - 8), (gx + 8, gy + gh - 8), (gx + gw - 8, gy + 8)]
        point = next((p for p in corners if not any(bx <= p[0] < bx + bw and by <= p[1] < by + bh
                                                    for bx, by, bw, bh in boxes)), corners[0])
        # The display has no window manager: the press gives the main window
        # the focus as a click-to-focus desktop would.
        self.note("press outside the open window at %d,%d" % point)
        x.xdo("mousemove", *point)
        x.xdo("windowfocus", main)
        x.xdo("click", "1")

    def step(self, main, geo):
        """One random input; False when the step only tried to close another window."""
        gx, gy, gw, gh = geo
        others = self.others(main)
        if others:
            self.dismiss(main, geo, others)
            return False
        self.tries = 0
        pick = self.rng.random()
        px, py = gx + self.rng.randrange(gw), gy + 30 + self.rng.randrange(max(1, gh - 30))
        if pick < 0.35:
            button = self.rng.choice([1, 1, 1, 3])
            self.note("click %d at %d,%d" % (button, px, py))
            x.xdo("mousemove", px, py)
            x.xdo("click", button)
        elif pick < 0.45:
            self.note("double click at %d,%d" % (px, py))
            x.xdo("mousemove", px, py)
            x.xdo("click", "--repeat", "2", "--delay", "80", "1")
        elif pick < 0.6:
            dx, dy = self.rng.randint(-200, 200), self.rng.randint(-120, 120)
            self.note("drag from %d,%d by %d,%d" % (px, py, dx, dy))
            x.xdo("mousemove", px, py)
            x.xdo("mousedown", "1")
            for i in range(1, 6):
                x.xdo("mousemove", min(max(px + dx * i // 5, 0), SCREEN[0] - 1),
                      min(max(py + dy * i // 5, 0), SCREEN[1] - 1))
            x.xdo("mouseup", "1")
        elif pick < 0.9:
            key = self.rng.choice(self.keys + ["Escape", "space", "Left", "Right"])
            self.note("key " + key)
            x.xdo("windowfocus", main)
            x.xdo("key", key)
        else:
            # A menu of the bar (the window's top 22 px), then an entry by the keyboard.
            mx = gx + self.rng.randrange(min(gw, 420))
            downs = self.rng.randrange(1, FILE_MENU_DOWNS + 1 if mx - gx < FILE_MENU_TITLE else 12)
            self.note("menu at x %d, entry %d" % (mx, downs))
            x.xdo("mousemove", mx, gy + 10)
            x.xdo("click", "1")
            time.sleep(0.2)
            for _ in range(downs):
                x.xdo("key", "Down")
            x.xdo("key", self.rng.choice(["Return", "Return", "Escape"]))
        time.sleep(self.rng.uniform(0.05, 0.4))
        return True

    def run(self, main, program):
        geo = x.window_geometry(main)
        end = time.monotonic() + self.seconds
        steps = inputs = 0
        while time.monotonic() < end and program.poll() is None:
            inputs += self.step(main, geo)
            steps += 1
            if steps % 100 == 0:
                x.shoot(os.path.join(self.out, "soak_%04d.png" % steps))
        self.note("%d steps, %d of them random input; program %s" % (
            steps, inputs, "alive" if program.poll() is None else "ended with %s" % program.returncode))
        return inputs


def close_others(soak, main):
    geo = x.window_geometry(main)
    # A menu the last step opened (it has the keyboard and no name) first.
    x.xdo("key", "Escape")
    for _ in range(12):
        others = soak.others(main)
        if not others:
            return
        soak.dismiss(main, geo, others)
        time.sleep(0.5)


def drawn_over(path, before, box):
    """The display (saved at `path`) once a window has been drawn inside `box`
    over what `before` showed there, and stands still; else None."""
    a = x.shoot(path)
    if x.difference(a, before, box) < 5.0:
        return None
    time.sleep(0.5)
    return a if x.difference(a, x.shoot(path), box) < 0.5 else None


def soft_wait(done, seconds):
    """What `done()` gives within `seconds`, else None: for waits that only
    make a screenshot better."""
    try:
        return x.wait_until(done, "", seconds)
    except AssertionError:
        return None


def kept_copy(clip):
    """The project the program keeps of its unsaved changes (its recovery
    copy), once it holds `clip`; else None."""
    root = os.path.join(os.environ["XDG_DATA_HOME"], "VexmereAi", "Recovery")
    for name in sorted(os.listdir(root)) if os.path.isdir(root) else []:
        path = os.path.join(root, name, "Recovered project.vx_ai")
        if clip in (project_shots(path) or []):
            return vxai_folders.read_json(path)
    return None


def settled_copy(clip):
    """kept_copy(clip) when it stays the same for 3 s; else None."""
    first = kept_copy(clip)
    time.sleep(3)
    return first if first is not None and kept_copy(clip) == first else None


def drive(out, seed, seconds):
    """Runs inside the virtual display; writes out/result.json."""
    result = {"seed": seed, "seconds": seconds}
    clips = make_clips(out)
    project, saved = os.path.join(out, "T.vx_ai"), os.path.join(out, "T2.vx_ai")
    for p in (project, saved):
        if os.path.exists(p):
            os.remove(p)
    soak = Soak(out, seed, seconds, shortcut_table())
    marker = os.path.join(out, "marker.mov")
    subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "smptebars=size=320x180:rate=24",
                    "-t", "1", "-pix_fmt", "yuv420p", marker], check=True, timeout=300)
    env = dict(os.environ)
    log = open(os.path.join(out, "program.log"), "w", encoding="utf-8")
    program = subprocess.Popen([PROGRAM], env=env, stdout=log, stderr=subprocess.STDOUT)
    try:
        main = x.wait_until(lambda: x.visible("^Vexmere Ai "), "the main window", SETUP_LIMIT / 2)[0]
        # The three clips, imported at once, and the project saved as T.
        x.import_media(main, clips)
        x.save_project_as(main, os.path.join(out, "T"), SETUP_LIMIT)
        result["shots_before"] = x.wait_until(lambda: project_shots(project), "T.vx_ai with its clips",
                                              SETUP_LIMIT / 4)
        x.shoot(os.path.join(out, "soak_start.png"))

        result["steps"] = soak.run(main, program)
        result["alive"] = program.poll() is None
        x.shoot(os.path.join(out, "soak_end.png"))
        if result["alive"]:
            # The soak's last state is known from outside: a marker clip
            # imported after it, and the copy the program keeps of its unsaved
            # project once that has settled. The Save As under a new name must
            # then happen, and write exactly that project: a box the soak left
            # that nothing closes, or a save that writes something else, fails.
            close_others(soak, main)
            x.import_media(main, [marker])
            x.wait_until(lambda: kept_copy("marker.mov"), "the kept copy with the marker clip", SETUP_LIMIT / 4)
            kept = x.wait_until(lambda: settled_copy("marker.mov"), "the kept copy to settle", SETUP_LIMIT / 4)
            x.save_project_as(main, os.path.join(out, "T2"), SETUP_LIMIT / 4)
            result["saved_name"] = os.path.splitext(os.path.basename(saved))[0]
            result["saved_json"] = x.wait_until(lambda: "marker.mov" in (project_shots(saved) or []),
                                                os.path.basename(saved) + " with the marker clip", SETUP_LIMIT / 4)
            doc = vxai_folders.read_json(saved)
            result["shots_saved"] = project_shots(saved)
            result["saved_is_last_state"] = all(doc.get(k) == kept.get(k) for k in ("timeline", "assets"))
    finally:
        x.stop(program)
        log.close()

    if result.get("saved_json"):
        # The second start opens the saved project (Open Project) and quits by itself.
        env["VXAI_HEADLESS_QUIT_AFTER_MS"] = str(REOPEN_RUN * 1000)
        log = open(os.path.join(out, "program_reopen.log"), "w", encoding="utf-8")
        again = subprocess.Popen([PROGRAM], env=env, stdout=log, stderr=subprocess.STDOUT)
        try:
            main = x.wait_until(lambda: x.visible("^Vexmere Ai "), "the main window again", SETUP_LIMIT / 2)[0]
            shot = os.path.join(out, "reopened.png")
            before = x.shoot(shot)
            x.key_in(main, "ctrl+o")
            dialog = x.wait_until(lambda: x.visible("^Open Project$"), "the Open dialog", REOPEN_RUN)[0]
            gx, gy, gw, gh = x.window_geometry(dialog)
            box = (gx, gy, gx + gw, gy + gh)
            drawn = soft_wait(lambda: drawn_over(shot, before, box), REOPEN_RUN / 4)
            x.type_into_dialog("Open Project", saved)
            # The reopened project's window: its title names the project and the
            # Open dialog has closed (no other window), and the display no longer
            # holds the dialog's picture (the program repaints there once it is
            # free), so the shot shows the project.
            result["reopened_title"] = x.wait_until(
                lambda: next((x.window_name(w) for w in x.visible("Ai  -  %s$" % result["saved_name"]) if w == main and not soak.others(main)),
                             None),
                "the reopened project's window", REOPEN_RUN)
            if drawn:
                result["reopened_repainted"] = soft_wait(lambda: x.difference(x.shoot(shot), drawn, box) > 5.0,
                                                         REOPEN_RUN / 3)
            x.shoot(shot)
        finally:
            # The program quits by itself (a normal exit, so that the sanitizers report at exit).
            try:
                result["reopen_exit"] = again.wait(timeout=SETUP_LIMIT)
            except subprocess.TimeoutExpired:
                again.kill()
                result["reopen_exit"] = again.wait()
            log.close()
    with open(os.path.join(out, "result.json"), "w", encoding="utf-8") as f:
        json.dump(result, f)


class SoakXvfbTest(unittest.TestCase):
    minutes = 1.0
    seed = int(os.environ.get("VXAI_SOAK_SEED", "1"))

    def setUp(self):
        x.require_tools("xvfb-run", "xdotool", "import", "ffmpeg")
        self.tmp, self.env, self.out = vxai_folders.window_folders("vxai_soak_", GEOMETRY)

    def tearDown(self):
        self.tmp.cleanup()

    def test_random_input_leaves_the_program_whole(self):
        seconds = int(self.minutes * 60)
        r = x.run_on_display(__file__, ["--drive", self.out, str(self.seed), str(seconds)], self.env, SCREEN,
                             SETUP_LIMIT * 3 + seconds)
        logs = ""
        for name in ("program.log", "program_reopen.log"):
            path = os.path.join(self.out, name)
            if os.path.exists(path):
                with open(path, encoding="utf-8", errors="replace") as f:
                    text = f.read()
                bad = [line for line in text.splitlines() if BAD_LINES.search(line)]
                self.assertEqual(bad, [], "%s (seed %d): %s" % (name, self.seed, text[-4000:]))
                logs += text[-2000:]
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr + logs)
        with open(os.path.join(self.out, "result.json"), encoding="utf-8") as f:
            result = json.load(f)
        msg = "seed %d: %s" % (self.seed, result)
        self.assertEqual(result["shots_before"], ["clip1.mov", "clip2.mov", "clip3.mov"], msg)
        self.assertTrue(result["alive"], msg)
        self.assertGreater(result["steps"], 20 * self.minutes, msg)
        self.assertTrue(result["saved_json"], msg)
        self.assertTrue(result["saved_is_last_state"], "the final save does not hold the soak's last state: " + msg)
        self.assertIn(result["saved_name"], result["reopened_title"], msg)
        self.assertEqual(result["reopen_exit"], 0, msg)


if __name__ == "__main__":
    if len(sys.argv) == 5 and sys.argv[1] == "--drive":
        drive(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
    else:
        parser = argparse.ArgumentParser()
        parser.add_argument("--minutes", type=float, default=None)
        parser.add_argument("--seed", type=int, default=None)
        args, rest = parser.parse_known_args()
        if args.minutes is not None:
            SoakXvfbTest.minutes = args.minutes
        if args.seed is not None:
            SoakXvfbTest.seed = args.seed
        unittest.main(argv=[sys.argv[0]] + rest)
