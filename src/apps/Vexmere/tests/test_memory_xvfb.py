"""What a large project costs in memory in VexmereV3's real window, on a
virtual X display driven with xdotool; the resident size is read from outside
(VmRSS and VmHWM of /proc/<pid>/status) while the program is idle between the
steps.

- Project: a generated project of 20,000 shots in 2,000 scenes on 100 media
  files (hard links of one small clip) is opened with Ctrl+O, one clip is
  imported (a change, kept in the recovery copy once it settles) and the
  project is saved under a new name with Ctrl+Shift+S. After each step the
  resident size above the idle window is bounded in multiples of the file's
  size: the file's text and tree and the save's tree are not kept, and
  neither the change nor the save keeps a further copy of the project; the
  saved file's project is the opened one plus the imported clip.
- Fetch: a host timeline of 20,000 clips (about 5 MB) comes through the
  link program's stand-in (tests/hostlinks/doubles/quayline_double.py) from
  the toolbar's Fetch From Resolve, then the project is saved: the fetch and
  the first save keep bounded multiples of the document's size.
The figures go to the run's result.json and the test's output.
Run under xvfb-run by the test itself (the --drive-... modes)."""

import json
import os
import shutil
import sys
import time
import unittest
import uuid as uuidlib

sys.path.insert(0, os.path.join(os.environ.get("VXAI_SOURCE_DIR", "."), "tests", "pysupport"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vxai_folders  # noqa: E402
import vxai_xvfb as x  # noqa: E402
from test_file_actions_xvfb import shot_template  # noqa: E402
from test_laptop_window_xvfb import centre, reach  # noqa: E402
from test_main_road_xvfb import GEOMETRY, SCREEN  # noqa: E402
from test_quit_xvfb import PROGRAM, RUN_LIMIT, clip  # noqa: E402

SHOTS = 20000
PER_SCENE = 10
MEDIA = 100
MB = 1 << 20
LINK_DOUBLE = os.path.join(os.environ.get("VXAI_SOURCE_DIR", "."), "src", "apps", "Vexmere", "tests", "hostlinks",
                           "doubles", "quayline_double.py")


def status(pid):
    """VmRSS, VmHWM and RssAnon (the heap's part of VmRSS) of the process, in bytes."""
    found = {}
    with open("/proc/%d/status" % pid, encoding="ascii") as f:
        for line in f:
            name, _, value = line.partition(":")
            if name in ("VmRSS", "VmHWM", "RssAnon"):
                found[name] = int(value.split()[0]) * 1024
    return found


def reset_peak(pid):
    """From here on VmHWM counts from the resident size now."""
    with open("/proc/%d/clear_refs" % pid, "w", encoding="ascii") as f:
        f.write("5")


def settled(pid, seconds=60):
    """The resident size once it stays within 2 MB for two seconds (the
    program idle), in bytes, the peak since the last reset_peak and the
    anonymous part of the resident size."""
    end = time.monotonic() + seconds
    last = status(pid)["VmRSS"]
    steady_since = time.monotonic()
    while time.monotonic() < end:
        time.sleep(0.25)
        now = status(pid)["VmRSS"]
        if abs(now - last) > 2 * MB:
            last, steady_since = now, time.monotonic()
        elif time.monotonic() - steady_since >= 2.0:
            break
    s = status(pid)
    return s["VmRSS"], s["VmHWM"], s["RssAnon"]


def media_files(out):
    one = clip(os.path.join(out, "clip.mov"), "64x36", 1)
    folder = os.path.join(out, "media")
    os.makedirs(folder, exist_ok=True)
    paths = []
    for i in range(MEDIA):
        path = os.path.join(folder, "A%03d_C%03d.mov" % (i // 10 + 1, i % 10 + 1))
        os.link(one, path)
        paths.append(path)
    return paths


def large_project(path, media):
    """SHOTS shots in scenes of PER_SCENE, each on one of the media files, each
    with a grade of its own; the file's size."""
    base = shot_template()
    assets = {}
    for m in media:
        u = str(uuidlib.uuid4()).upper()
        assets[u] = {"path": m, "uuid": u}
    asset_ids = list(assets)
    scenes = []
    for s in range(SHOTS // PER_SCENE):
        shots = []
        for i in range(PER_SCENE):
            n = s * PER_SCENE + i
            shot = json.loads(json.dumps(base))
            shot.update(uuid=str(uuidlib.uuid4()).upper(), name="shot %d" % (n + 1), assetUUID=asset_ids[n % MEDIA])
            shots.append(shot)
        scenes.append({"name": str(s + 1), "shots": shots})
    doc = {"timeline": {"scenes": scenes}, "projectUUID": str(uuidlib.uuid4()).upper(), "assets": assets,
           "nextSceneNumber": len(scenes) + 1, "currentDocIsFCPXML": False, "currentDocIsPremiere": False,
           "currentDocIsResolveSync": False}
    with open(path, "w", encoding="utf-8") as f:
        json.dump(doc, f)
    return os.path.getsize(path)


def timecode(frame, rate):
    return "%02d:%02d:%02d:%02d" % (frame // (3600 * rate), frame // (60 * rate) % 60, frame // rate % 60,
                                    frame % rate)


def host_timeline(path, media):
    """A fetched host timeline of SHOTS clips over the media files, a scene
    marker every PER_SCENE clips; the document's size."""
    rate, start, track = 25, 3600 * 25, {}
    for i in range(SHOTS):
        cut, length = i % 7, 10 + i % 13
        m = media[i % len(media)]
        track["%05d" % (i + 1)] = {"Clip Name": os.path.basename(m), "Clip ID": "%x" % (0x5a17 + i), "File Path": m,
                                   "FPS": "25", "In": timecode(cut, rate), "Out": timecode(cut + length, rate),
                                   "In Frame Count": cut, "Timeline In": timecode(start, rate),
                                   "Timeline Out": timecode(start + length, rate), "Tag": i % 3}
        start += length
    markers = {track["%05d" % (i + 1)]["Timeline In"]: "Scene %d" % (i // PER_SCENE + 1)
               for i in range(0, SHOTS, PER_SCENE)}
    doc = {"Project Global": {"Created By": "Resolve", "Project FPS": "25", "Project Name": "Feature"},
           "Timeline": {"V1": track}, "Scene Markers": markers}
    with open(path, "w", encoding="utf-8") as f:
        json.dump(doc, f, separators=(",", ":"))
    return os.path.getsize(path)


def shot_names(path):
    doc = vxai_folders.read_json(path)
    if not doc:
        return None
    return [s.get("name") for sc in doc["timeline"]["scenes"] for s in sc["shots"]]


def wait_log(out, text, start, what, seconds):
    return x.wait_until(lambda: text in x.log_text(out)[start:], what, seconds)


def save_as(win, out, target, result, key):
    """Ctrl+Shift+S to `target`.vx_ai; the resident size after it and its peak."""
    pid = result["pid"]
    before = len(x.log_text(out))
    reset_peak(pid)
    x.save_project_as(win, target)
    wait_log(out, "Project file saved as:", before, "the save", RUN_LIMIT)
    result[key], result[key + "_peak"], result[key + "_anon"] = settled(pid)


def idle_window(pid, result):
    """The main window once it shows; the idle program's sizes go into `result`."""
    win = x.wait_until(lambda: x.visible("^Vexmere Ai "), "the main window", RUN_LIMIT / 2)[0]
    time.sleep(2)
    result["pid"] = pid
    result["idle"], _, result["idle_anon"] = settled(pid)
    return win


def drive_project(out):
    media = media_files(out)
    project = os.path.join(out, "Large.vx_ai")
    result = {"file_bytes": large_project(project, media)}
    extra = clip(os.path.join(out, "extra.mov"), "64x36", 1, "smptebars")
    program, log = x.start_program(PROGRAM, out, RUN_LIMIT * 3)
    pid = program.pid
    try:
        win = idle_window(pid, result)
        reset_peak(pid)
        before = len(x.log_text(out))
        x.press_until(win, "ctrl+o", lambda: x.visible("^Open Project$"), "the open panel")
        x.type_into_dialog("Open Project", project)
        wait_log(out, "Project file loaded:", before, "the open", RUN_LIMIT)
        result["open"], result["open_peak"], result["open_anon"] = settled(pid)
        x.shoot(os.path.join(out, "opened.png"))
        # One change: an imported clip, kept in the recovery copy once it settles.
        before = len(x.log_text(out))
        reset_peak(pid)
        x.import_media(win, [extra])
        wait_log(out, "The unsaved project is kept in", before, "the recovery copy of the change", RUN_LIMIT)
        result["change"], result["change_peak"], result["change_anon"] = settled(pid)
        x.shoot(os.path.join(out, "changed.png"))
        saved = os.path.join(out, "Saved")
        save_as(win, out, saved, result, "save")
        result["saved_shots"] = shot_names(saved + ".vx_ai")
        result["opened_shots"] = shot_names(project)
        x.shoot(os.path.join(out, "saved.png"))
    finally:
        x.end_run(program, log, out, result)


def drive_fetch(out):
    media = media_files(out)
    vxx = os.path.join(out, "timeline.vxx")
    result = {"document_bytes": host_timeline(vxx, media)}
    link = os.path.join(os.environ["VXAI_SHARED_DIR"], "vxai-shared", "vexmere-resolve-link")
    os.makedirs(os.path.dirname(link), exist_ok=True)
    shutil.copy(LINK_DOUBLE, link)
    os.chmod(link, 0o755)
    os.environ.update(VXAI_QUAYLINE_MODE="ok", VXAI_QUAYLINE_VXX=vxx,
                      VXAI_QUAYLINE_RECORD=os.path.join(out, "link_argv.jsonl"),
                      VXAI_UI_LAYOUT_FILE=os.path.join(out, "layout.json"))
    program, log = x.start_program(PROGRAM, out, RUN_LIMIT * 3)
    pid = program.pid
    try:
        win = idle_window(pid, result)
        rect = x.wait_until(lambda: reach(out, SCREEN, "_fetchResolveToolButton"), "the fetch button")
        before = len(x.log_text(out))
        reset_peak(pid)
        x.xdo("mousemove", *centre(rect))
        x.xdo("click", "1")
        wait_log(out, "The unsaved project is kept in", before, "the fetched project's recovery copy", RUN_LIMIT)
        result["fetch"], result["fetch_peak"], result["fetch_anon"] = settled(pid)
        result["fetched"] = "Timeline fetch was successful" in x.log_text(out)[before:] or None
        x.shoot(os.path.join(out, "fetched.png"))
        saved = os.path.join(out, "Feature")
        save_as(win, out, saved, result, "save")
        result["saved_shots"] = len(shot_names(saved + ".vx_ai") or [])
        result["saved_bytes"] = os.path.getsize(saved + ".vx_ai")
        x.shoot(os.path.join(out, "saved.png"))
    finally:
        x.end_run(program, log, out, result)


def figures(result, size_key):
    """The run's resident sizes in MB and as multiples of the file's size."""
    size = result[size_key]
    keys = [k for k in ("idle", "open", "open_peak", "change", "change_peak", "fetch", "fetch_peak", "save",
                        "save_peak", "idle_anon", "open_anon", "change_anon", "fetch_anon", "save_anon")
            if k in result]
    return "%s %.1f MB; " % (size_key, size / MB) + ", ".join("%s %.0f MB" % (k, result[k] / MB) for k in keys)


# AddressSanitizer keeps freed blocks in quarantine and shadows every byte, so
# a sanitised window's resident size measures the sanitiser (and opening the
# 20,000-shot project there takes many minutes): the test runs in the plain build.
@unittest.skipIf(vxai_folders.sanitised("address"), "resident sizes under AddressSanitizer measure the sanitiser")
class MemoryXvfbTest(unittest.TestCase):
    def run_mode(self, mode):
        x.require_tools("xvfb-run", "xdotool", "import", "ffmpeg")
        tmp, env, out = vxai_folders.window_folders("vxai_memory_", GEOMETRY, mode)
        self.addCleanup(tmp.cleanup)
        code, output, result = x.drive_on_display(__file__, out, env, SCREEN, RUN_LIMIT * 4, mode)
        self.assertEqual(code, 0, output)
        return result, output

    def test_a_large_project_costs_a_bounded_multiple_of_its_file(self):
        result, output = self.run_mode("--drive-project")
        size = result["file_bytes"]
        told = figures(result, "file_bytes")
        print(told, file=sys.stderr)
        self.assertEqual(result["saved_shots"], result["opened_shots"] + ["extra.mov"], output)
        # The window with the project open: the project and its last-saved
        # state, the timeline's rows, the media's first probe. The file's
        # text and tree are gone (they stayed resident: 12 times the file).
        self.assertLess(result["open"] - result["idle"], 5 * size, told)
        # A change keeps its undo step and the recovery copy's tree goes; the
        # copy's text is never held whole (a change cost 1.2 times the file,
        # and peaked at 14 times it, while the text was made whole first and
        # each pool thread's allocator arena kept its remains).
        self.assertLess(result["change"] - result["open"], size * 6 // 10, told)
        self.assertLess(result["change_peak"] - result["idle"], 12 * size, told)
        # The save leaves no tree nor copy of the project behind (it kept
        # 12 times the file, 6 after the change), and peaks at its tree, not
        # its text too (9 times the file).
        self.assertLess(result["save"] - result["idle"], 5 * size, told)
        self.assertLess(result["save"] - result["change"], size // 2, told)
        self.assertLess(result["save_peak"] - result["idle"], 7 * size, told)

    def test_a_fetched_timeline_costs_a_small_multiple_of_its_size(self):
        result, output = self.run_mode("--drive-fetch")
        size = result["document_bytes"]
        told = figures(result, "document_bytes")
        print(told, file=sys.stderr)
        self.assertTrue(result["fetched"], output)
        self.assertEqual(result["saved_shots"], SHOTS, output)
        # The fetched project with its host document, its rows and the first
        # shot's player, scopes and looks (about 45 MB of it whatever the
        # size): 30 times the document. It was 52 times while each pool
        # thread's allocator arena kept the remains of the fetch's tree, and
        # the timeline's tiles room for marks they never showed, 33 while a
        # look's table stayed beside its texture, 26 while every shot held
        # look parameters of its own and every clip its text beside the
        # document's (22 now); the reviews saw 177 times before the shots
        # shared their probes. The document names the media by their paths
        # in the output folder: the multiples are those of the test command's
        # folders (a shorter folder makes a smaller document of the same clips).
        self.assertLess(result["fetch"] - result["idle"], 24.5 * size, told)
        # At its peak the fetch held its tree and the recovery copy's text
        # (124 times the document, 73 once the copy's text went to the file
        # as it was made), then the copy's tree of every clip record's fields
        # and a thumbnail decoder of a thread per core, up to seven at once
        # (71 times); 47 now that a clip record goes into the tree as its text
        # and a thumbnail decodes on two threads, three at once.
        self.assertLess(result["fetch_peak"] - result["idle"], 60 * size, told)
        # The first save adds the last-saved state, not a tree nor copies
        # (it kept 83 times the document), and its text is never held whole
        # (the save peaked at 105 times the document, 62 with the fields of
        # every clip record in its tree, 47 now). The last-saved state shares
        # the shots' look parameters (the save kept 32 times the document
        # while each copy of a shot held its own, 26 now).
        self.assertLess(result["save"] - result["fetch"], 12 * size, told)
        self.assertLess(result["save"] - result["idle"], 29 * size, told)
        self.assertLess(result["save_peak"] - result["idle"], 55 * size, told)

if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--drive-project":
        drive_project(sys.argv[2])
    elif len(sys.argv) == 3 and sys.argv[1] == "--drive-fetch":
        drive_fetch(sys.argv[2])
    else:
        unittest.main()
