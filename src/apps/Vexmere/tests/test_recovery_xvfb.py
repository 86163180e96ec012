"""The unsaved project kept in the recovery folder and offered at the next
start, in VexmereV3's real window on a virtual X display driven with xdotool;
the kept and saved files are read from outside (Python's json).

- Restore: after SIGTERM with an unsaved import the next start asks "Restore
  unsaved changes?". Restore keeps the program running, and the restored
  work stays in the recovery folder while it is unsaved: the program killed
  right after the answer loses nothing, and the start after that offers it
  again. Discard there keeps the program running too and removes it.
- Crash: with no signal at all (SIGSEGV) the work of a few seconds before is
  kept, because the copy follows the project while the user works; the next
  start restores it and Ctrl+S writes it into the project's file.
- Two instances ended together keep one copy each; the next start offers the
  newest first, one box each, and then the file the last version kept
  ("Recovery/Recovered project.vx_ai", no folder of its own).
Run under xvfb-run by the test itself (the --drive-... modes)."""

import json
import os
import signal
import subprocess
import sys
import time
import unittest
import uuid as uuidlib

sys.path.insert(0, os.path.join(os.environ.get("VXAI_SOURCE_DIR", "."), "tests", "pysupport"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vxai_folders  # noqa: E402
import vxai_xvfb as x  # noqa: E402
from test_file_actions_xvfb import answer, box, run_mode, shot_template  # noqa: E402
from test_main_road_xvfb import tiles  # noqa: E402
from test_quit_xvfb import PROGRAM, RUN_LIMIT, clip, prepare  # noqa: E402
from test_viewer_xvfb import strip_rows  # noqa: E402
from vxai_road import project_shots  # noqa: E402

OFFER = "Restore unsaved changes\\?"
ALIVE_FOR = 8.0  # seconds the program must live on after an answer


def recovery_root():
    return os.path.join(os.environ["XDG_DATA_HOME"], "VexmereAi", "Recovery")


def kept():
    """The shots of every kept project in the recovery folder: the last
    version's file directly in it, and each instance's in a folder of its own."""
    root = recovery_root()
    found = []
    candidates = [root] + [os.path.join(root, n) for n in sorted(os.listdir(root))] if os.path.isdir(root) else []
    for folder in candidates:
        project = os.path.join(folder, "Recovered project.vx_ai")
        note = vxai_folders.read_json(os.path.join(folder, "recovery.json"))
        if os.path.isdir(folder) and os.path.exists(project) and note is not None:
            found.append(project_shots(project))
    return found


def until_kept(expected, seconds=30):
    """What kept() shows once it is `expected`, or after `seconds`."""
    end = time.monotonic() + seconds
    while kept() != expected and time.monotonic() < end:
        time.sleep(0.2)
    return kept()


def lives_on(program, seconds=ALIVE_FOR):
    """Whether `program` is still running `seconds` from now."""
    try:
        program.wait(timeout=seconds)
        return False
    except subprocess.TimeoutExpired:
        return True


def end_by(program, log, sig):
    """Sends `sig` to the program and waits for its end: (its exit status,
    what the recovery folder keeps then)."""
    try:
        os.kill(program.pid, sig)
        return program.wait(timeout=60), kept()
    finally:
        x.stop(program)
        log.close()


def quit_program(program, win):
    """Ctrl+Q in `win` (again, while the program has not ended: a slow build
    may drop the first), and the program's end."""
    for _ in range(6):
        try:
            x.key_in(win, "ctrl+q")
        except subprocess.CalledProcessError:
            pass  # the window went meanwhile
        try:
            return program.wait(timeout=20)
        except subprocess.TimeoutExpired:
            continue
    raise AssertionError("Ctrl+Q never ended the program")


def start(out, name):
    program, log = x.start_program(PROGRAM, out, RUN_LIMIT, name + ".log")
    return program, log


def offered(out, name):
    offer = box(OFFER, RUN_LIMIT / 2)
    x.shoot(os.path.join(out, name + ".png"))
    return offer


def main_window(other=()):
    """The main window, when several run the one not in `other`."""
    return x.wait_until(lambda: [w for w in x.visible("^Vexmere Ai ") if w not in other], "the main window",
                        RUN_LIMIT / 2)[0]


def drive_restore(out):
    result = {}
    program, log, _, project, saved, _ = prepare(out, [clip(os.path.join(out, "a.mov"), "320x180", 2)])
    result["exit"], result["kept_at_signal"] = end_by(program, log, signal.SIGTERM)
    # Restore: the program lives on, and the work stays kept until it is saved.
    program, log = start(out, "restore")
    try:
        answer(offered(out, "restore-box"), "space")  # Restore, the first button
        result["alive_after_restore"] = lives_on(program)
        result["kept_after_restore"] = kept()
        if result["alive_after_restore"]:
            x.shoot(os.path.join(out, "restored.png"))
            program.send_signal(signal.SIGKILL)
        program.wait(timeout=60)
    finally:
        x.stop(program)
        log.close()
    # Offered again after the kill; Discard removes it and the program lives on.
    program, log = start(out, "discard")
    try:
        answer(offered(out, "offered-again"), "Tab", "space")  # Discard
        result["alive_after_discard"] = lives_on(program)
        result["kept_after_discard"] = kept()
    finally:
        x.end_run(program, log, out, result)


def drive_crash(out):
    result = {}
    program, log, _, project, saved, _ = prepare(out, [clip(os.path.join(out, "a.mov"), "320x180", 2)])
    try:
        # A few seconds after the import has settled the copy holds it.
        result["kept_while_working"] = x.wait_until(lambda: (lambda k: k if k and "extra.mov" in str(k) else None)(
            kept()), "the copy kept while working", 60)
    finally:
        _, result["kept_after_crash"] = end_by(program, log, signal.SIGSEGV)
    program, log = start(out, "after-crash")
    try:
        answer(offered(out, "offer-after-crash"), "space")  # Restore
        win = main_window()
        x.press_until(win, "ctrl+s", lambda: "extra.mov" in (project_shots(project) or []),
                      "the save of the restored project")
        result["saved_after_restore"] = project_shots(project)
        result["kept_after_save"] = until_kept([])
    finally:
        x.end_run(program, log, out, result)


def one_clip_project(path, media):
    """A project file as the last version wrote it: one shot of `media`."""
    shot = shot_template()
    asset = str(uuidlib.uuid4()).upper()
    shot.update(uuid=str(uuidlib.uuid4()).upper(), name=os.path.basename(media), assetUUID=asset)
    doc = {"timeline": {"scenes": [{"name": "1", "shots": [shot]}]}, "projectUUID": str(uuidlib.uuid4()).upper(),
           "assets": {asset: {"path": media, "uuid": asset}}, "nextSceneNumber": 2, "currentDocIsFCPXML": False,
           "currentDocIsPremiere": False, "currentDocIsResolveSync": False}
    with open(path, "w", encoding="utf-8") as f:
        json.dump(doc, f, indent=2)


def save_as(win, path):
    x.save_project_as(win, path)
    return x.wait_until(lambda: project_shots(path + ".vx_ai"), path)


def keep_as_last_version(out):
    """What the last version kept, older than anything else in the folder."""
    root = recovery_root()
    os.makedirs(root, exist_ok=True)
    project = os.path.join(root, "Recovered project.vx_ai")
    one_clip_project(project, clip(os.path.join(out, "old.mov"), "320x180", 1))
    with open(os.path.join(root, "recovery.json"), "w", encoding="utf-8") as f:
        json.dump({"projectPath": "", "title": "", "signal": 15}, f)
    past = time.time() - 3600
    os.utime(project, (past, past))


def drive_two(out):
    result = {}
    programs = []
    windows = []
    try:
        for name in ("first", "second"):
            media = clip(os.path.join(out, name + ".mov"), "320x180", 1)
            program, log = start(out, name)
            programs.append((program, log))
            # Each window maps over the one before.
            win = main_window(windows)
            windows.append(win)
            rows = x.wait_until(lambda: strip_rows(x.shoot(os.path.join(out, name + "-start.png"))),
                                "the timeline strip")
            x.import_media(win, [media])
            x.wait_until(lambda: tiles(x.shoot(os.path.join(out, name + "-imported.png")), rows), "the import")
        keep_as_last_version(out)
        # Ended together, as at a logout: the second half a second after the first.
        for program, _ in programs:
            os.kill(program.pid, signal.SIGTERM)
            time.sleep(0.5)
        result["exits"] = [p.wait(timeout=60) for p, _ in programs]
        result["kept_after_logout"] = sorted(map(str, kept()))
    finally:
        for program, log in programs:
            x.stop(program)
            log.close()
    # The newest first: Discard the second's, Restore the first's and save it.
    program, log = start(out, "offers")
    try:
        answer(offered(out, "offer-1"), "Tab", "space")
        answer(offered(out, "offer-2"), "space")
        result["restored_first"] = save_as(main_window(), os.path.join(out, "F"))
        result["kept_after_first"] = until_kept([["old.mov"]])
        # Quit: the last version's file is offered at the next start.
        quit_program(program, main_window())
    finally:
        x.stop(program)
        log.close()
    program, log = start(out, "legacy")
    try:
        answer(offered(out, "offer-legacy"), "space")
        result["restored_legacy"] = save_as(main_window(), os.path.join(out, "L"))
        result["kept_at_end"] = until_kept([])
    finally:
        x.end_run(program, log, out, result)


class RecoveryXvfbTest(unittest.TestCase):
    def run_mode(self, mode):
        return run_mode(self, __file__, "vxai_recovery_", mode, RUN_LIMIT * 3 + 120)

    def test_restore_and_discard_keep_the_program_and_the_work(self):
        result, output = self.run_mode("--drive-restore")
        self.assertEqual(result["exit"], 0, output)
        self.assertEqual(result["kept_at_signal"], [["a.mov", "extra.mov"]])
        self.assertTrue(result["alive_after_restore"], "Restore ends the program\n" + output)
        self.assertEqual(result["kept_after_restore"], [["a.mov", "extra.mov"]],
                         "the restored, unsaved work is kept until it is saved")
        self.assertTrue(result["alive_after_discard"], "Discard ends the program\n" + output)
        self.assertEqual(result["kept_after_discard"], [])

    def test_a_crash_loses_only_the_last_moments(self):
        result, output = self.run_mode("--drive-crash")
        self.assertEqual(result["kept_while_working"], [["a.mov", "extra.mov"]], output)
        self.assertEqual(result["kept_after_crash"], [["a.mov", "extra.mov"]])
        self.assertEqual(result["saved_after_restore"], ["a.mov", "extra.mov"])
        self.assertEqual(result["kept_after_save"], [])

    def test_instances_ended_together_keep_one_copy_each(self):
        result, output = self.run_mode("--drive-two")
        self.assertEqual(result["exits"], [0, 0], output)
        self.assertEqual(result["kept_after_logout"], sorted(map(str, [["old.mov"], ["first.mov"], ["second.mov"]])),
                         output)
        self.assertEqual(result["restored_first"], ["first.mov"], "the second box offers the older instance's work")
        self.assertEqual(result["kept_after_first"], [["old.mov"]], "the last version's file waits")
        self.assertEqual(result["restored_legacy"], ["old.mov"], output)
        self.assertEqual(result["kept_at_end"], [])


if __name__ == "__main__":
    modes = {"--drive-restore": drive_restore, "--drive-crash": drive_crash, "--drive-two": drive_two}
    if len(sys.argv) == 3 and sys.argv[1] in modes:
        modes[sys.argv[1]](sys.argv[2])
    else:
        unittest.main()
