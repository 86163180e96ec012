"""The real-window tests' shared helpers end what they start, whatever the
outcome: a command run on a virtual display leaves no process behind (also
when it runs past its time limit), and stopping a started program also ends
the programs it started."""

import os
import shutil
import stat
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.environ.get("VXAI_SOURCE_DIR", "."), "tests", "pysupport"))
from vxai_xvfb import require_tools, run_with_display, start_program, stop  # noqa: E402


def alive(pid):
    """True while `pid` runs (a zombie, which only waits for its reaper, has ended)."""
    try:
        with open("/proc/%d/stat" % pid, encoding="utf-8") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def pid_in(path, seconds=30):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            with open(path, encoding="utf-8") as f:
                text = f.read().strip()
            if text:
                return int(text)
        except OSError:
            pass
        time.sleep(0.05)
    raise AssertionError("no process id in " + path)


def gone(pid, seconds=10):
    deadline = time.monotonic() + seconds
    while alive(pid) and time.monotonic() < deadline:
        time.sleep(0.05)
    return not alive(pid)


class HelpersEndWhatTheyStart(unittest.TestCase):
    def setUp(self):
        require_tools("xvfb-run", "Xvfb")
        self.dir = tempfile.mkdtemp(prefix="vxai-helpers-")
        self.child = os.path.join(self.dir, "child")
        self.started = []

    def tearDown(self):
        for pid in self.started:  # never leave a sleeper of our own
            if alive(pid):
                os.kill(pid, 9)
        shutil.rmtree(self.dir, ignore_errors=True)

    def child_pid(self):
        pid = pid_in(self.child)
        self.started.append(pid)
        return pid

    def test_a_run_on_a_display_leaves_nothing(self):
        # The command ends at once, leaving a program of its own behind; then
        # one that outlives its time limit.
        for script, limit in (("sleep 300 & echo $! > %s" % self.child, 60),
                              ("sleep 300 & echo $! > %s; wait" % self.child, 3)):
            with self.subTest(limit=limit):
                if os.path.exists(self.child):
                    os.remove(self.child)
                try:
                    run_with_display(["sh", "-c", script], dict(os.environ), (64, 64), limit)
                except subprocess.TimeoutExpired:
                    self.assertEqual(limit, 3)
                else:
                    self.assertEqual(limit, 60)
                self.assertTrue(gone(self.child_pid(), 0), "a process of the run is still there")

    def test_stopping_a_program_ends_what_it_started(self):
        program = os.path.join(self.dir, "program.sh")
        with open(program, "w", encoding="utf-8") as f:
            f.write("#!/bin/sh\nsleep 300 &\necho $! > %s\nwait\n" % self.child)
        os.chmod(program, os.stat(program).st_mode | stat.S_IEXEC)
        process, log = start_program(program, self.dir, 60)
        try:
            pid = self.child_pid()
            self.assertTrue(alive(pid))
        finally:
            stop(process)
            log.close()
        self.assertTrue(gone(pid), "the program's own child is still running")


if __name__ == "__main__":
    unittest.main()
