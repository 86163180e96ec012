#!/usr/bin/env python3
"""Start-up of the desktop application: the time from starting VexmereV3 to
its main window's first paint (the milestone "Main window painted" in its
log), over several starts on one virtual X display, with a private set of
folders and the built-in look library installed. The first start fills the
system's file cache; the figures are of the others.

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

PAINTED = re.compile(r"^(\d\d):(\d\d):(\d\d)\.(\d\d\d): info\s*: markEvent at T\+\S+: Main window painted")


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


def painted_after(log_path, started):
    """Seconds from `started` (a wall-clock datetime) to the logged first paint, or None."""
    with open(log_path, encoding="utf-8", errors="replace") as f:
        for line in f:
            m = PAINTED.match(line)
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


def inside(program, env_file, runs):
    import json
    with open(env_file, encoding="utf-8") as f:
        env = json.load(f)
    for name in ("DISPLAY", "XAUTHORITY"):  # the virtual display's, from xvfb-run
        if name in os.environ:
            env[name] = os.environ[name]
    folder = os.path.dirname(env_file)
    times = [one_start(program, env, folder, i) for i in range(runs)]
    print(json.dumps(times))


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
                                               env_file], env, (1920, 1200), 300 + 60 * args.runs)
        if r.returncode != 0:
            sys.exit(r.stdout + r.stderr)
        times = json.loads(r.stdout.strip().splitlines()[-1])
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


if __name__ == "__main__":
    main()
