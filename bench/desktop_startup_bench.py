#!/usr/bin/env python3
"""Start-up of the desktop application, over several starts on one virtual X
display, with a private set of folders and the built-in look library
installed:
- from starting VexmereV3 to its main window's first paint (the milestone
  "Main window painted" in its log);
- a reopened project: a project of three 1080p clips is made by the program
  itself (imported through "Import Media", saved through "Save Project"),
  then each start opens it ("Open Project", its path typed) as soon as the
  window is painted; the figures are from the confirming key to the viewer's
  first painted graded frame (the milestone "First graded frame"), and that
  time added to the start-up to the window (start-up to the first graded
  frame without the user's typing).
The first start fills the system's file cache; the figures are of the others.

    bench/desktop_startup_bench.py [--build build] [--runs 6]

Prints the processor, its widest vector instruction set and the figures
(minimum, median, maximum)."""

import argparse
import datetime
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "pysupport"))
import vxai_folders  # noqa: E402
import vxai_xvfb  # noqa: E402

MILESTONE = r"^(\d\d):(\d\d):(\d\d)\.(\d\d\d): info\s*: markEvent at T\+\S+: %s, "
PAINTED = re.compile(MILESTONE % "Main window painted")
GRADED = re.compile(MILESTONE % "First graded frame")
CLIPS = (("a.mp4", "colorchannelmixer=rr=1.15:bb=0.8"), ("b.mp4", "colorchannelmixer=rr=0.85:bb=1.2"),
         ("c.mp4", "colorchannelmixer=gg=1.1"))
WAIT = 120.0  # bound of one wait for the program on a loaded machine


def machine():
    model, flags = "unknown", set()
    with open("/proc/cpuinfo", encoding="utf-8") as f:
        for line in f:
            if line.startswith("model name") and model == "unknown":
                model = line.split(":", 1)[1].strip()
            elif line.startswith("flags"):
                flags = set(line.split(":", 1)[1].split())
    width = "AVX-512" if "avx512f" in flags else "AVX2" if "avx2" in flags else "SSE"
    return model, width, os.cpu_count()


def painted_after(log_path, started, milestone=PAINTED):
    """Seconds from `started` (a wall-clock datetime) to the logged milestone, or None."""
    with open(log_path, encoding="utf-8", errors="replace") as f:
        for line in f:
            m = milestone.match(line)
            if m:
                h, mi, s, ms = map(int, m.groups())
                t = started.replace(hour=h, minute=mi, second=s, microsecond=ms * 1000)
                return (t - started).total_seconds()
    return None


def one_start(program, env, folder, index):
    log_path = os.path.join(folder, "start%d.log" % index)
    env = dict(env, VXAI_HEADLESS_QUIT_AFTER_MS="4000")
    with open(log_path, "w", encoding="utf-8") as log:
        started = datetime.datetime.now()
        p = subprocess.Popen([program], env=env, stdout=log, stderr=subprocess.STDOUT)
        p.wait(timeout=300)
    return painted_after(log_path, started)


def started_program(program, env, log_path):
    """The program on the display, quitting by itself after WAIT seconds; (process, log file)."""
    log = open(log_path, "w", encoding="utf-8")
    started = datetime.datetime.now()
    p = subprocess.Popen([program], env=dict(env, VXAI_HEADLESS_QUIT_AFTER_MS=str(int(WAIT * 1000))), stdout=log,
                         stderr=subprocess.STDOUT)
    return p, log, started


def logged(log_path, milestone):
    with open(log_path, encoding="utf-8", errors="replace") as f:
        return any(milestone.match(line) for line in f)


def make_project(program, env, folder):
    """The project of the three clips, imported and saved by the program; its path."""
    for name, tint in CLIPS:
        subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                        "testsrc2=s=1920x1080:r=24:d=2", "-vf", tint, "-c:v", "libx264", "-preset", "veryfast",
                        "-pix_fmt", "yuv420p", os.path.join(folder, name)], check=True, timeout=300)
    project = os.path.join(folder, "reopened.vx_ai")
    log_path = os.path.join(folder, "make_project.log")
    p, log, _ = started_program(program, env, log_path)
    try:
        vxai_xvfb.wait_until(lambda: logged(log_path, PAINTED), "the main window", WAIT)
        win = vxai_xvfb.wait_until(lambda: vxai_xvfb.visible("^Vexmere Ai "), "the main window", WAIT)[0]
        for name, _ in CLIPS:
            # The next import question opens once the previous import has ended.
            vxai_xvfb.import_media(win, [os.path.join(folder, name)], WAIT)
        vxai_xvfb.press_until(win, "ctrl+shift+s", lambda: vxai_xvfb.visible("^Save Project$"), "Save Project", WAIT)
        vxai_xvfb.type_into_dialog("Save Project", project[:-len(".vx_ai")])

        def has_every_clip():
            try:
                with open(project, encoding="utf-8") as f:
                    text = f.read()
            except OSError:
                return False
            return all(name in text for name, _ in CLIPS)
        vxai_xvfb.press_until(win, "ctrl+s", has_every_clip, "the saved project with three clips", WAIT)
    finally:
        vxai_xvfb.stop(p)
        log.close()
    return project


def one_reopen(program, env, folder, project, index):
    """(start to window painted, open confirmed to first graded frame) in seconds, either None when missed."""
    log_path = os.path.join(folder, "reopen%d.log" % index)
    p, log, started = started_program(program, env, log_path)
    confirmed = None
    try:
        vxai_xvfb.wait_until(lambda: logged(log_path, PAINTED), "the main window", WAIT)
        win = vxai_xvfb.wait_until(lambda: vxai_xvfb.visible("^Vexmere Ai "), "the main window", WAIT)[0]
        # The dialog found by the wait itself: a second search right after can
        # come while the dialog is being mapped and find nothing.
        dialog = vxai_xvfb.press_until(win, "ctrl+o", lambda: vxai_xvfb.visible("^Open Project$"), "Open Project",
                                       WAIT)[0]
        vxai_xvfb.xdo("windowfocus", "--sync", dialog)
        vxai_xvfb.xdo("type", "--delay", "20", project)
        confirmed = datetime.datetime.now()
        vxai_xvfb.xdo("key", "Return")
        vxai_xvfb.wait_until(lambda: logged(log_path, GRADED), "the first graded frame", WAIT)
    except AssertionError as e:
        print("reopen %d: %s" % (index, e), file=sys.stderr)
    finally:
        vxai_xvfb.stop(p)
        log.close()
    window = painted_after(log_path, started)
    graded = painted_after(log_path, confirmed, GRADED) if confirmed else None
    return window, graded


def inside(program, env_file, runs):
    import json
    with open(env_file, encoding="utf-8") as f:
        env = json.load(f)
    for name in ("DISPLAY", "XAUTHORITY"):  # the virtual display's, from xvfb-run
        if name in os.environ:
            env[name] = os.environ[name]
    folder = os.path.dirname(env_file)
    times = [one_start(program, env, folder, i) for i in range(runs)]
    project = make_project(program, env, folder)
    reopens = [one_reopen(program, env, folder, project, i) for i in range(runs)]
    print(json.dumps({"window": times, "reopen": reopens}))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(HERE, "..", "build"))
    parser.add_argument("--runs", type=int, default=6)
    parser.add_argument("--inside", nargs=2, help=argparse.SUPPRESS)
    args = parser.parse_args()
    program = os.path.abspath(os.path.join(args.build, "bin", "VexmereV3"))
    if args.inside:
        inside(args.inside[0], args.inside[1], args.runs)
        return
    import json
    os.environ.setdefault("VXAI_BIN_DIR", os.path.join(os.path.abspath(args.build), "bin"))
    os.environ.setdefault("VXAI_BUILD_RESOURCE_DIR", os.path.join(os.path.abspath(args.build), "share", "vexmere"))
    with tempfile.TemporaryDirectory(prefix="vxai_startup_bench_") as root:
        env = vxai_folders.display_env(root, {"lastGeometry": {"x": 0, "y": 0, "z": 1900, "w": 1150},
                                              "showMaximized": False})
        env_file = os.path.join(root, "env.json")
        with open(env_file, "w", encoding="utf-8") as f:
            json.dump(env, f)
        t0 = time.monotonic()
        r = vxai_xvfb.run_on_display(__file__, ["--build", args.build, "--runs", str(args.runs), "--inside", program,
                                               env_file], env, (1920, 1200), 900 + 300 * args.runs)
        if r.returncode != 0:
            sys.exit(r.stdout + r.stderr)
        figures = json.loads(r.stdout.strip().splitlines()[-1])
        times, reopens = figures["window"], figures["reopen"]
    model, width, cores = machine()
    print("cpu_model: %s" % model)
    print("vector_width: %s, %d cores" % (width, cores))
    warm = [t for t in times[1:] if t is not None]
    print("runs: %d (%.0f s in all), first (cold file cache): %s s" % (
        len(times), time.monotonic() - t0, "%.3f" % times[0] if times[0] is not None else "none"))
    if warm:
        print("start to first painted main window: min %.3f s, median %.3f s, max %.3f s"
              % (min(warm), statistics.median(warm), max(warm)))
    else:
        print("no start painted its main window")
    warm = [(w, g) for w, g in reopens[1:] if w is not None and g is not None]
    print("reopened project (three 1080p H.264 clips), first (cold file cache): %s" % (
        "%.3f s + %.3f s" % tuple(reopens[0]) if None not in reopens[0] else "missed"))
    if warm:
        for what, values in (("open confirmed to first graded frame", [g for _, g in warm]),
                             ("start to first graded frame (window + open)", [w + g for w, g in warm])):
            print("%s: min %.3f s, median %.3f s, max %.3f s" % (what, min(values), statistics.median(values),
                                                                  max(values)))
    else:
        print("no reopened project painted a graded frame")


if __name__ == "__main__":
    main()
