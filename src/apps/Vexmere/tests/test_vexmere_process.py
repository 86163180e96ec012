"""VexmereV3 as a real process without a display (QT_QPA_PLATFORM=offscreen), in a
private folder tree. The headless shell quits on its own through
VXAI_HEADLESS_QUIT_AFTER_MS, or fails a fatal assertion through
VXAI_HEADLESS_ASSERT_AFTER_MS; without either it runs until it is signalled.
VXAI_HEADLESS_FETCH_AFTER_MS asks for a fetch from Resolve, as the toolbar would."""

import os
import re
import shutil
import signal
import subprocess
import tempfile
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.environ.get("VXAI_SOURCE_DIR", "."), "tests", "pysupport"))
import vxai_folders  # noqa: E402

BIN = os.environ.get("VXAI_BIN_DIR", "")
RES = os.environ.get("VXAI_BUILD_RESOURCE_DIR", "")
PROGRAM = os.path.join(BIN, "VexmereV3")
LOOKLIB = os.path.join(BIN, "vxai-looklib")
RUN_LIMIT = 120  # seconds; only keeps a broken build from hanging the suite

LINK_DOUBLE = os.path.join(os.environ.get("VXAI_SOURCE_DIR", "."), "src", "apps", "Vexmere", "tests", "hostlinks",
                           "doubles", "quayline_double.py")
MILESTONES = ["Default X01 dir found", "GPU initialized", "LUT cache initialized", "About to call UI::exec()",
              "FirstMessage received", "UI::exec() completed"]
FIRST_LINE = "===== Application started; logging initialized. ==="


class App:
    """One private HOME / XDG / shared folder tree for the program."""

    def __init__(self, looks="installed"):
        self.tmp = tempfile.TemporaryDirectory(prefix="vxai_app_test_")
        root = self.tmp.name
        runtime = os.path.join(root, "runtime")
        os.makedirs(runtime, mode=0o700)
        self.env = vxai_folders.private_env(root)
        self.env.update({"XDG_RUNTIME_DIR": runtime, "QT_QPA_PLATFORM": "offscreen"})
        for name in ("VXAI_HEADLESS_QUIT_AFTER_MS", "VXAI_HEADLESS_ASSERT_AFTER_MS"):
            self.env.pop(name, None)
        self.look_folder = os.path.join(root, "shared", "vxai-shared", "Vexmere_X01s")
        self.log_folder = os.path.join(root, "shared", "Logs")
        if looks == "installed":
            subprocess.run([LOOKLIB, "install", os.path.join(RES, "Vexmere_X01s")], env=self.env, check=True,
                           stdout=subprocess.DEVNULL, timeout=RUN_LIMIT)
        elif looks == "empty":
            os.makedirs(self.look_folder)

    def run(self, **env):
        e = dict(self.env, **env)
        return subprocess.run([PROGRAM], env=e, capture_output=True, text=True, timeout=RUN_LIMIT)

    def log(self):
        with open(os.path.join(self.log_folder, "vexmere.log"), encoding="utf-8") as f:
            return f.read()

    def close(self):
        self.tmp.cleanup()


def milestones(text):
    """The start-up milestones in order; the main window's first paint, which
    a run that quits at once may end before, is left out."""
    return [m for m in re.findall(r"markEvent at T\+\S+: (.+?), \S+ after ", text)
            if m not in ("Main window painted", "Splash screen painted")]


class StartupFailureTest(unittest.TestCase):
    def test_missing_and_empty_look_folder(self):
        for looks, line in (("none", "error  : Failed to find shared x01 folder in: {}"),
                            ("empty", "error  : Failed to get LUT cache entries from {}")):
            with self.subTest(looks=looks):
                app = App(looks)
                try:
                    r = app.run(VXAI_HEADLESS_QUIT_AFTER_MS="0")
                    self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
                    log = app.log()
                    self.assertIn(line.format(app.look_folder), log)
                    self.assertNotIn("GPU initialized", log)
                    self.assertNotIn("About to call UI::exec()", log)
                finally:
                    app.close()

    def test_missing_kernel_library_is_named(self):
        app = App()
        try:
            empty_resources = os.path.join(app.tmp.name, "resources")
            os.makedirs(empty_resources)
            r = app.run(VXAI_HEADLESS_QUIT_AFTER_MS="0", VXAI_RESOURCE_DIR=empty_resources)
            self.assertEqual(r.returncode, 1)
            self.assertIn("error  : Failed to find shaders.metallib in the bundle", app.log())
            self.assertNotIn("GPU initialized", app.log())
        finally:
            app.close()


class RunTest(unittest.TestCase):
    def setUp(self):
        self.app = App()

    def tearDown(self):
        self.app.close()

    def test_clean_quit_logs_the_milestones_in_order(self):
        r = self.app.run(VXAI_HEADLESS_QUIT_AFTER_MS="50")
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        log = self.app.log()
        lines = log.splitlines()
        self.assertRegex(lines[0], r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}: info   : " + re.escape(FIRST_LINE) + "$")
        self.assertIn("info   : Found shared x01 folder: " + self.app.look_folder, log)
        self.assertEqual(milestones(log), MILESTONES)
        self.assertLess(log.index("Found shared x01 folder"), log.index("Default X01 dir found"))
        self.assertNotIn("Assertion failed", log)

    def test_the_splash_screen_paints_before_the_main_window(self):
        r = self.app.run(VXAI_HEADLESS_QUIT_AFTER_MS="3000")
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        painted = re.findall(r"markEvent at T\+\S+: (Splash screen painted|Main window painted),", self.app.log())
        self.assertEqual(painted[:2], ["Splash screen painted", "Main window painted"], self.app.log()[-3000:])

    def test_debug_lines_reach_the_console_only(self):
        r = self.app.run(VXAI_HEADLESS_QUIT_AFTER_MS="0", SPDLOG_LEVEL="debug")
        self.assertEqual(r.returncode, 0)
        console_debug = [l for l in r.stdout.splitlines() if ": debug  : " in l]
        self.assertTrue(console_debug, r.stdout)
        self.assertRegex(console_debug[0], r"^\d\d:\d\d:\d\d\.\d{3}: debug  : ")
        self.assertNotIn("debug", self.app.log())
        self.assertEqual(milestones(self.app.log()), MILESTONES)

    def test_fatal_assertion_line_reaches_the_log(self):
        r = self.app.run(VXAI_HEADLESS_ASSERT_AFTER_MS="0")
        self.assertEqual(r.returncode, 1)
        log = self.app.log()
        self.assertRegex(log, r"critical: Assertion failed: .*VXAI_HEADLESS_ASSERT_AFTER_MS.* in .*HeadlessShell\.cpp:\d+")
        self.assertNotIn("UI::exec() completed", log)
        reports = [f for f in os.listdir(self.app.log_folder) if f.startswith("crash_")]
        self.assertEqual(len(reports), 1)
        with open(os.path.join(self.app.log_folder, reports[0])) as f:
            self.assertIn("(SIGABRT)", f.read())

    def test_sigsegv_ends_the_process_with_1_and_a_report(self):
        p = subprocess.Popen([PROGRAM], env=self.app.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                             text=True)
        try:
            deadline = time.monotonic() + RUN_LIMIT
            for line in p.stdout:  # the console is flushed line by line
                if "FirstMessage received" in line or time.monotonic() > deadline:
                    break
            os.kill(p.pid, signal.SIGSEGV)
            rest = p.stdout.read()
            self.assertEqual(p.wait(timeout=RUN_LIMIT), 1)
        finally:
            if p.poll() is None:
                p.kill()
                p.wait()
            p.stdout.close()
        self.assertEqual(rest, "")  # no further log line
        # The file keeps the run's lines up to the signal: the periodic flush of every
        # 5 s has not come round yet when the first message arrives.
        log = self.app.log()
        self.assertIn(FIRST_LINE, log)
        self.assertEqual(milestones(log), MILESTONES[:-1])
        self.assertNotIn("UI::exec() completed", log)
        reports = [f for f in os.listdir(self.app.log_folder) if f.startswith("crash_")]
        self.assertEqual(len(reports), 1)
        with open(os.path.join(self.app.log_folder, reports[0])) as f:
            report = f.read()
        self.assertIn("fatal signal 11 (SIGSEGV) in process {}".format(p.pid), report)
        self.assertIn("Backtrace:", report)


def processes_running(path):
    """The ids of the processes whose command line names `path`."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/{}/cmdline".format(pid), "rb") as f:
                words = f.read().split(b"\0")
        except OSError:
            continue
        if os.fsencode(path) in words:
            found.append(int(pid))
    return found


class QuitDuringLongWorkTest(unittest.TestCase):
    def setUp(self):
        self.app = App()

    def tearDown(self):
        self.app.close()

    def test_quitting_during_a_fetch_stops_it_and_its_link_program(self):
        # The link program sleeps for a minute before it answers; the user quits
        # while it runs.
        link = os.path.join(os.path.dirname(self.app.look_folder), "vexmere-resolve-link")
        shutil.copy(LINK_DOUBLE, link)
        os.chmod(link, 0o755)
        record = os.path.join(self.app.tmp.name, "argv.jsonl")
        # The sanitised builds run every step several times slower: on a loaded
        # machine their link program may not have started two seconds in.
        sanitised = vxai_folders.sanitised()
        env = dict(self.app.env, VXAI_HEADLESS_FETCH_AFTER_MS="0",
                   VXAI_HEADLESS_QUIT_AFTER_MS="8000" if sanitised else "2000",
                   VXAI_QUAYLINE_MODE="sleep", VXAI_QUAYLINE_SLEEP="60", VXAI_QUAYLINE_RECORD=record,
                   TMPDIR=os.path.join(self.app.tmp.name, "runtime"))
        p = subprocess.Popen([PROGRAM], env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        try:
            quit_at = None
            started = []
            for line in p.stdout:  # the console is flushed line by line
                if "path task" in line and not started:  # the link program is being started
                    deadline = time.monotonic() + 10
                    while not started and time.monotonic() < deadline:
                        started = processes_running(link)
                if "UI::exec() completed" in line:
                    quit_at = time.monotonic()
                    break
            self.assertIsNotNone(quit_at, "the program quit")
            p.stdout.read()
            code = p.wait(timeout=RUN_LIMIT)
            took = time.monotonic() - quit_at
        finally:
            if p.poll() is None:
                p.kill()
                p.wait()
            p.stdout.close()
        # It sleeps for a minute: it still ran when the user quit.
        self.assertTrue(started, "the link program ran")
        self.assertEqual(code, 0)
        limit = 6.0 if sanitised else 2.0
        self.assertLess(took, limit)
        self.assertEqual(processes_running(link), [])
        with open(record, encoding="utf-8") as f:
            self.assertIn("fetch", f.read())
        log = self.app.log()
        self.assertIn("Starting Fetch from Resolve", log)
        self.assertEqual(milestones(log)[-1], "UI::exec() completed")


if __name__ == "__main__":
    unittest.main()
