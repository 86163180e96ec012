"""Opening, importing, saving and being ended by the system, in VexmereV3's
real window on a virtual X display driven with xdotool; every saved file is
read from outside (Python's json, byte compares).

- Open: a project of a newer version with a shot of a newer value type gives
  one box that says so; a save after an edit keeps the unread shot and every
  unknown member. When the file changes on disk (another program), Ctrl+S
  asks first and Cancel leaves the other program's file as it is. After an
  FCPXML import the project has no file: Ctrl+S asks for a name and the
  previous project's file stays. Save As with the bare name of an existing
  project asks before replacing it; answered Yes, the save also removes the
  temporary file a crashed save left beside it. A damaged clip gives one box
  naming it.
- Signal: SIGTERM with an unsaved import ends the program with exit code 0,
  the project's own file untouched and the unsaved project in the recovery
  folder; the next start offers it, Restore brings it back, and Ctrl+S
  writes it into the project's file, after which the recovery files go.
- Folder: with Documents unusable and no recent folder, Save As says why and
  lets the user choose another folder, where the project is saved.
Run under xvfb-run by the test itself (the --drive-... modes)."""

import json
import os
import shutil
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
from test_main_road_xvfb import GEOMETRY, SCREEN, tiles  # noqa: E402
from test_quit_xvfb import PROGRAM, RUN_LIMIT, clip, prepare  # noqa: E402
from test_viewer_xvfb import strip_rows  # noqa: E402
from vxai_road import project_shots  # noqa: E402

RECOVERY = ("Recovered project.vx_ai", "recovery.json")


def read(path):
    with open(path, "rb") as f:
        return f.read()


def box(title, seconds=x.WAIT):
    """The visible window titled exactly `title`, once it shows."""
    return x.wait_until(lambda: x.visible("^" + title + "$"), "the box " + title, seconds)[0]


def answer(win, *keys):
    x.xdo("windowfocus", "--sync", win)
    x.xdo("key", *keys)
    x.wait_until(lambda: win not in x.visible("."), "the box to close")


def shot_template():
    out = subprocess.run([os.path.join(os.environ.get("VXAI_BIN_DIR", ""), "vxai-project"), "shot-template"],
                         capture_output=True, check=True, timeout=60).stdout
    return json.loads(out)


def newer_project(path, media):
    """A project of a newer version: two readable shots around one whose
    exposure has a newer type, members this version does not know."""
    base = shot_template()
    asset = str(uuidlib.uuid4()).upper()
    shots = []
    for name in ("a", "odd", "b"):
        s = json.loads(json.dumps(base))
        s.update(uuid=str(uuidlib.uuid4()).upper(), name=name, assetUUID=asset)
        shots.append(s)
    shots[1]["exposure"] = {"ev": 1.5}
    shots[0]["laterShotKey"] = "kept"
    doc = {"version": 99, "laterTopKey": {"a": 1},
           "timeline": {"scenes": [{"name": "1", "shots": shots, "laterSceneKey": 1}], "laterTimelineKey": True},
           "projectUUID": str(uuidlib.uuid4()).upper(),
           "assets": {asset: {"path": media, "uuid": asset}},
           "nextSceneNumber": 1, "currentDocIsFCPXML": False, "currentDocIsPremiere": False,
           "currentDocIsResolveSync": False}
    with open(path, "w", encoding="utf-8") as f:
        json.dump(doc, f, indent=2)
    return shots[1]


def open_project(win, path):
    x.press_until(win, "ctrl+o", lambda: x.visible("^Open Project$"), "the open panel")
    x.type_into_dialog("Open Project", path)


def import_fcpxml(out, win, path):
    """File > Import from FCPXML... (the fifth entry of the File menu), the file typed into its panel."""
    runs = x.wait_until(lambda: x.menu_titles(x.shoot(os.path.join(out, "bar.png")).crop((0, 0, GEOMETRY["z"], 22))),
                        "the menu bar")
    start, end = runs[0]
    for _ in range(5):
        x.xdo("windowfocus", "--sync", win)
        x.xdo("mousemove", "--sync", (start + end) // 2, 10, "click", 1)
        time.sleep(1)
        x.xdo("key", "Down", "Down", "Down", "Down", "Down", "Return")
        try:
            x.wait_until(lambda: x.visible("^Import fcpxml$"), "the FCPXML panel", 10)
            break
        except AssertionError:
            x.xdo("key", "Escape", "Escape")
    x.type_into_dialog("Import fcpxml", path)


FCPXML = """<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE fcpxml>
<fcpxml version="1.10">
  <resources>
    <format id="r1" name="FFVideoFormat1080p24" frameDuration="1/24s" width="320" height="180"/>
    <asset id="r2" name="f" uid="UID-F" start="0s" duration="2s" hasVideo="1" format="r1">
      <media-rep kind="original-media" src="{media}"/>
    </asset>
  </resources>
  <library><event name="Event"><project name="Project">
    <sequence format="r1" duration="2s" tcStart="0s" tcFormat="NDF"><spine>
      <asset-clip ref="r2" offset="0s" name="fcp clip" start="0s" duration="1s" format="r1"/>
    </spine></sequence>
  </project></event></library>
</fcpxml>
"""


def drive_open(out):
    media = clip(os.path.join(out, "m.mov"), "320x180", 2)
    extra = clip(os.path.join(out, "extra.mov"), "320x180", 1, "smptebars")
    project = os.path.join(out, "R.vx_ai")
    odd = newer_project(project, media)
    result = {}
    program, log = x.start_program(PROGRAM, out, RUN_LIMIT)
    try:
        win = x.wait_until(lambda: x.visible("^Vexmere Ai "), "the main window", RUN_LIMIT / 2)[0]
        rows = x.wait_until(lambda: strip_rows(x.shoot(os.path.join(out, "start.png"))), "the timeline strip")
        open_project(win, project)
        # One box says what was kept and why.
        note = box("Parts of the project not read")
        x.shoot(os.path.join(out, "unread-box.png"))
        answer(note, "Return")
        result["opened_title"] = x.wait_until(lambda: (lambda t: t if t.endswith("R") else None)(
            x.window_name(win)), "the title R")
        # An edit, then Ctrl+S over the same file.
        x.import_media(win, [extra])
        x.wait_until(lambda: (lambda t: t if len(t) == 3 else None)(tiles(x.shoot(os.path.join(out, "t.png")), rows)),
                     "the imported thumbnail")
        x.press_until(win, "ctrl+s", lambda: "extra.mov" in (project_shots(project) or []), "the save")
        result["saved"] = vxai_folders.read_json(project)
        result["odd"] = odd
        # Another program writes the file: the next save asks, Cancel keeps its text.
        doc = json.loads(read(project))
        doc["writtenElsewhere"] = True
        with open(project, "w", encoding="utf-8") as f:
            json.dump(doc, f)
        outside = read(project)
        x.import_media(win, [media])
        x.wait_until(lambda: (lambda t: t if len(t) == 4 else None)(tiles(x.shoot(os.path.join(out, "t.png")), rows)),
                     "the second import")
        x.press_until(win, "ctrl+s", lambda: x.visible("^Project file changed on disk$"), "the changed-file question")
        x.shoot(os.path.join(out, "changed-box.png"))
        answer(box("Project file changed on disk"), "Escape")
        time.sleep(2)
        result["outside_kept"] = read(project) == outside
        # An FCPXML import leaves the project without a file: Ctrl+S asks for a name.
        fcpxml = os.path.join(out, "in.fcpxml")
        with open(fcpxml, "w", encoding="utf-8") as f:
            f.write(FCPXML.format(media="file://" + media))
        import_fcpxml(out, win, fcpxml)
        question = box("Do you want to save your changes\\?")
        answer(question, "Tab", "space")  # Discard
        x.wait_until(lambda: (lambda t: t if len(t) == 1 else None)(tiles(x.shoot(os.path.join(out, "t.png")), rows)),
                     "the imported FCPXML clip")
        result["title_after_fcpxml"] = x.window_name(win)
        x.press_until(win, "ctrl+s", lambda: x.visible("^Save Project$"), "the save panel after the FCPXML import")
        x.shoot(os.path.join(out, "fcpxml-save-panel.png"))
        answer(box("Save Project"), "Escape")
        result["outside_kept_after_fcpxml"] = read(project) == outside
        # Save As with the bare name of the existing R: asked first; No keeps R.
        x.save_project_as(win, os.path.join(out, "R"))
        replace = box("Replace Project")
        x.shoot(os.path.join(out, "replace-box.png"))
        answer(replace, "Return")  # No, the default
        time.sleep(2)
        result["kept_after_no"] = read(project) == outside
        # Yes replaces it, and the save removes what a crashed save left.
        dead = 4194000
        while os.path.exists("/proc/%d" % dead):
            dead -= 1
        leftover = os.path.join(out, ".R.vx_ai.tmp-%d-0-00000000" % dead)
        live = os.path.join(out, ".R.vx_ai.tmp-%d-0-00000000" % os.getpid())
        for path in (leftover, live):
            with open(path, "w") as f:
                f.write("{")
        x.save_project_as(win, os.path.join(out, "R"))
        answer(box("Replace Project"), "alt+y")
        x.wait_until(lambda: "m.mov" in (project_shots(project) or []) and read(project) != outside, "the replaced R")
        result["replaced"] = vxai_folders.read_json(project)
        result["leftover_removed"] = not os.path.exists(leftover)
        result["live_temporary_kept"] = os.path.exists(live)
        # A damaged clip: one box names it.
        damaged = os.path.join(out, "noise.mov")
        with open(damaged, "wb") as f:
            f.write(os.urandom(3000))
        x.import_media(win, [damaged])
        media_box = box("Some media cannot be read")
        x.shoot(os.path.join(out, "media-box.png"))
        answer(media_box, "Return")
    finally:
        x.end_run(program, log, out, result)


def recovery_files(env):
    """The kept project and its note: those of the first instance's folder in
    the recovery folder that holds them, else the names the last version used."""
    root = os.path.join(env["XDG_DATA_HOME"], "VexmereAi", "Recovery")
    folders = [os.path.join(root, n) for n in sorted(os.listdir(root))] if os.path.isdir(root) else []
    for folder in folders:
        files = [os.path.join(folder, n) for n in RECOVERY]
        if all(os.path.exists(f) for f in files):
            return files
    return [os.path.join(root, n) for n in RECOVERY]


def drive_signal(out):
    env = dict(os.environ)
    long_clip = clip(os.path.join(out, "a.mov"), "320x180", 2)
    program, log, win, project, saved, rows = prepare(out, [long_clip])
    result = {}
    try:
        sent = time.monotonic()
        os.kill(program.pid, signal.SIGTERM)
        result["exit"] = program.wait(timeout=60)
        result["seconds_to_exit"] = time.monotonic() - sent
        result["project_untouched"] = read(project) == saved.encode("utf-8")
        files = recovery_files(env)
        result["recovery_written"] = [os.path.exists(f) for f in files]
        result["recovered_shots"] = project_shots(files[0])
    finally:
        x.stop(program)
        log.close()
    program, log = x.start_program(PROGRAM, out, RUN_LIMIT, "second.log")
    try:
        offer = box("Restore unsaved changes\\?", RUN_LIMIT / 2)
        x.shoot(os.path.join(out, "restore-box.png"))
        answer(offer, "space")  # Restore, the first button
        win = x.wait_until(lambda: x.visible("^Vexmere Ai "), "the main window")[0]
        x.press_until(win, "ctrl+s", lambda: "extra.mov" in (project_shots(project) or []), "the save of the restored project")
        result["saved_after_restore"] = project_shots(project)
        # Kept until saved, then removed.
        x.wait_until(lambda: not any(os.path.exists(f) for f in recovery_files(env)), "the recovery files to go")
    finally:
        x.end_run(program, log, out, result)


def drive_folder(out):
    documents = os.path.join(os.environ["HOME"], "Documents")
    shutil.rmtree(documents, ignore_errors=True)
    with open(documents, "w") as f:
        f.write("not a folder")
    elsewhere = os.path.join(out, "elsewhere")
    os.makedirs(elsewhere)
    media = clip(os.path.join(out, "a.mov"), "320x180", 1)
    result = {}
    program, log = x.start_program(PROGRAM, out, RUN_LIMIT)
    try:
        win = x.wait_until(lambda: x.visible("^Vexmere Ai "), "the main window", RUN_LIMIT / 2)[0]
        rows = x.wait_until(lambda: strip_rows(x.shoot(os.path.join(out, "start.png"))), "the timeline strip")
        x.import_media(win, [media])
        x.wait_until(lambda: tiles(x.shoot(os.path.join(out, "t.png")), rows), "the imported thumbnail")
        x.press_until(win, "ctrl+shift+s", lambda: x.visible("^Folder not available$"), "the folder box")
        x.shoot(os.path.join(out, "folder-box.png"))
        answer(box("Folder not available"), "Return")  # Yes: choose another folder
        target = os.path.join(elsewhere, "S")
        x.type_into_dialog("Save Project", target)
        x.wait_until(lambda: project_shots(target + ".vx_ai"), "S.vx_ai")
        result["saved"] = project_shots(target + ".vx_ai")
    finally:
        x.end_run(program, log, out, result)


def run_mode(test, script, prefix, mode, seconds):
    """Runs `script` in `mode` on a display and in folders of its own:
    (its result, its output); `test` fails when the run does."""
    x.require_tools("xvfb-run", "xdotool", "import", "ffmpeg")
    tmp, env, out = vxai_folders.window_folders(prefix, GEOMETRY, mode)
    test.addCleanup(tmp.cleanup)
    code, output, result = x.drive_on_display(script, out, env, SCREEN, seconds, mode)
    test.assertEqual(code, 0, output)
    return result, output


class FileActionsXvfbTest(unittest.TestCase):
    def run_mode(self, mode):
        return run_mode(self, __file__, "vxai_file_actions_", mode, RUN_LIMIT * 2 + 120)

    def test_open_save_and_import_keep_every_file(self):
        result, output = self.run_mode("--drive-open")
        saved = result["saved"]
        self.assertEqual(saved["version"], 99, output)
        self.assertEqual(saved["laterTopKey"], {"a": 1})
        self.assertTrue(saved["timeline"]["laterTimelineKey"])
        scene = saved["timeline"]["scenes"][0]
        self.assertEqual(scene["laterSceneKey"], 1)
        self.assertEqual([s["name"] for s in scene["shots"]], ["a", "odd", "b"])
        self.assertEqual(scene["shots"][1], result["odd"], "the unread shot is saved as it was read")
        self.assertEqual(scene["shots"][0]["laterShotKey"], "kept")
        self.assertTrue(result["outside_kept"], "Cancel leaves the file the other program wrote")
        self.assertTrue(result["outside_kept_after_fcpxml"], "the FCPXML import does not save over R")
        self.assertNotIn(" R", result["title_after_fcpxml"])
        self.assertTrue(result["kept_after_no"], "No to the replace question keeps R")
        self.assertEqual([s["name"] for sc in result["replaced"]["timeline"]["scenes"] for s in sc["shots"]],
                         ["fcp clip"])
        self.assertTrue(result["leftover_removed"], "the crashed save's temporary file is removed")
        self.assertTrue(result["live_temporary_kept"], "a running save's temporary file stays")

    def test_sigterm_keeps_the_unsaved_project_for_the_next_start(self):
        result, output = self.run_mode("--drive-signal")
        self.assertEqual(result.get("exit"), 0, output)
        self.assertLess(result["seconds_to_exit"], 30.0, result)
        self.assertTrue(result["project_untouched"], "the project's own file is not written")
        self.assertEqual(result["recovery_written"], [True, True], output)
        self.assertEqual(result["recovered_shots"], ["a.mov", "extra.mov"])
        self.assertEqual(result["saved_after_restore"], ["a.mov", "extra.mov"], output)

    def test_an_unusable_documents_folder_lets_the_user_choose_another(self):
        result, output = self.run_mode("--drive-folder")
        self.assertEqual(result.get("saved"), ["a.mov"], output)


if __name__ == "__main__":
    modes = {"--drive-open": drive_open, "--drive-signal": drive_signal, "--drive-folder": drive_folder}
    if len(sys.argv) == 3 and sys.argv[1] in modes:
        modes[sys.argv[1]](sys.argv[2])
    else:
        unittest.main()
