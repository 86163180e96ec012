"""Every program of the build (the vxai-* tools, the desktop application, the
match server and its menu-bar helper) answers -h and --help with its usage on
standard output and status 0, and an option it does not know with its usage
on standard error and a non-zero status, at once and before it does anything
else: no file opened, no folder made (the shared folder, its logs, the XDG
folders: all empty folders of the test's own), no fuzzing campaign started,
no port listened on (seen in /proc while it runs), no connection to the
display (seen by the X server, which logs every client). The README's list of tools names every program,
under the heading that matches what its usage says: a tool for users, or a
helper of the tests."""

import concurrent.futures
import glob
import os
import re
import subprocess
import tempfile
import time
import unittest

import vxai_xvfb

BIN = os.environ["VXAI_BIN_DIR"]
SOURCE = os.environ["VXAI_SOURCE_DIR"]
TESTING_LINE = "This program is a helper of the project's tests and builds, not a tool for users."

# Programs every build has (the fuzzers and the model tools only where their libraries are built).
ALWAYS = {"vxai-codec", "vxai-desktop-match", "vxai-effecthost", "vxai-extract-cdl", "vxai-fxplughost",
          "vxai-info", "vxai-looklib", "vxai-net-echo", "vxai-ofxarchive", "vxai-ofxhost", "vxai-probe",
          "vxai-project", "vxai-rawprobe", "vxai-values", "vxai-x01", "vxai-hostfmt", "vxai-avtimecode",
          "vxai-versions-project", "vxai-ofx-balance-gen", "vxai-ofx-kernel-gen", "vxai-fuzz-cube",
          "vxai-fuzz-look", "vxai-fuzz-archive"}
# The programs that are not tools: they run until they are ended, so asked
# for their usage they must not start.
APPLICATIONS = ("VexmereV3", "vxaiserver", "vxaiserverhelper")
# A program with no options of its own but help that ends at once on this platform.
ENDS_AT_ONCE = ("VexmereAiFxPlug-XPC-Service",)
# "At once", on a loaded machine and in the sanitised builds.
AT_ONCE_S = 30


def programs():
    found = {}
    for path in glob.glob(os.path.join(BIN, "vxai-*")):
        if os.path.isfile(path) and os.access(path, os.X_OK):
            found[os.path.basename(path)] = path
    return found


def applications():
    return {name: os.path.join(BIN, name) for name in APPLICATIONS + ENDS_AT_ONCE
            if os.access(os.path.join(BIN, name), os.X_OK)}


def run(path, *args):
    # Standard input closed: a program that waits for input would hang, not answer.
    return subprocess.run([path, *args], capture_output=True, text=True, timeout=60, stdin=subprocess.DEVNULL)


def listening_ports(pid):
    """The TCP ports the process listens on now (its sockets in LISTEN state)."""
    inodes = set()
    try:
        for fd in os.listdir("/proc/%d/fd" % pid):
            try:
                target = os.readlink("/proc/%d/fd/%s" % (pid, fd))
            except OSError:
                continue
            if target.startswith("socket:["):
                inodes.add(target[8:-1])
    except OSError:
        return set()
    ports = set()
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            with open(table, encoding="ascii") as f:
                rows = f.read().splitlines()[1:]
        except OSError:
            continue
        for row in rows:
            fields = row.split()
            if len(fields) > 9 and fields[3] == "0A" and fields[9] in inodes:
                ports.add(int(fields[1].rsplit(":", 1)[1], 16))
    return ports


def watch(path, args, env):
    """Runs the program and looks at it from outside until it ends or
    AT_ONCE_S pass: (CompletedProcess, pid, seconds taken, ports it listened
    on, whether it had to be ended)."""
    with tempfile.TemporaryFile("w+") as out, tempfile.TemporaryFile("w+") as err:
        start = time.monotonic()
        proc = subprocess.Popen([path, *args], stdout=out, stderr=err, stdin=subprocess.DEVNULL, env=env, text=True)
        ports, ended = set(), False
        while proc.poll() is None:
            ports |= listening_ports(proc.pid)
            if time.monotonic() - start > AT_ONCE_S:
                proc.kill()
                proc.wait()
                ended = True
                break
            time.sleep(0.005)
        seconds = time.monotonic() - start
        out.seek(0)
        err.seek(0)
        done = subprocess.CompletedProcess(proc.args, proc.returncode, out.read(), err.read())
    return done, proc.pid, seconds, ports, ended


def readme_tools():
    """The README's two lists of tools: {name: "users" | "testing"}."""
    with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as f:
        text = f.read()
    section = text.split("## Command-line tools", 1)[1].split("\n## ", 1)[0]
    users, testing = section.split("Helpers of the tests", 1)
    listed = {}
    for kind, part in (("users", users), ("testing", testing)):
        for line in part.splitlines():
            if line.startswith("- "):
                for name in re.findall(r"`(vxai-[a-z0-9-]+)`", line.split(":", 1)[0]):
                    listed[name] = kind
    return listed


ARGUMENTS = (("--help",), ("-h",), ("info", "--help"), ("--no-such-option",))


class ToolUsage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # Every program with every argument list, a few at a time (each start
        # loads large libraries), on a display of their own that logs who
        # connects to it, with folders of their own.
        cls.scratch = tempfile.TemporaryDirectory(prefix="vxai-usage-")
        env = dict(os.environ)
        for name in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
            env.pop(name, None)
        # Every folder a program may make its own in is there and empty, as on
        # a first day: whatever a program asked for its usage makes in them shows.
        for name in ("XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "VXAI_SHARED_DIR"):
            env[name] = os.path.join(cls.scratch.name, name.lower())
            os.mkdir(env[name])
        cls.audit = tempfile.TemporaryFile("w+")
        display = vxai_xvfb.VirtualDisplay((640, 480), audit=cls.audit)
        try:
            env["DISPLAY"] = display.display
            jobs = [(name, path, args) for name, path in programs().items() for args in ARGUMENTS]
            jobs += [(name, path, args) for name, path in applications().items() for args in ARGUMENTS]
            with concurrent.futures.ThreadPoolExecutor(max_workers=6) as pool:
                watched = list(pool.map(lambda job: watch(job[1], job[2], env), jobs))
            # A client of our own, so that the display's log is shown to name those it sees.
            probe = subprocess.run(["xdotool", "getdisplaygeometry"], env=env, capture_output=True, timeout=60)
            cls.probe = probe.returncode
            time.sleep(0.5)
        finally:
            display.close()
        cls.answers = {(name, args): w[0] for (name, _, args), w in zip(jobs, watched)}
        cls.watched = {(name, args): w for (name, _, args), w in zip(jobs, watched)}
        cls.audit.seek(0)
        cls.connected = [int(pid) for pid in re.findall(r"client \d+ connected from .*pid=(\d+)", cls.audit.read())]
        cls.made = sorted(os.path.relpath(os.path.join(top, entry), cls.scratch.name)
                          for top, folders, files in os.walk(cls.scratch.name) for entry in folders + files
                          if top != cls.scratch.name)

    @classmethod
    def tearDownClass(cls):
        cls.audit.close()
        cls.scratch.cleanup()

    def test_every_program_is_there(self):
        self.assertLessEqual(ALWAYS, set(programs()))
        self.assertLessEqual(set(APPLICATIONS), set(applications()))

    def test_help_starts_nothing(self):
        # No program asked for its usage (or given an unknown option) stays,
        # listens on a port, talks to the display or makes a folder or file.
        self.assertEqual(self.probe, 0, "no client could reach the display")
        self.assertTrue(self.connected, "the display's log names no client, not even ours")
        for (name, args), (done, pid, seconds, ports, ended) in sorted(self.watched.items()):
            with self.subTest(program=name, args=args):
                self.assertFalse(ended, "%s %s still ran after %d s" % (name, " ".join(args), AT_ONCE_S))
                self.assertEqual(ports, set(), "%s %s listened on ports" % (name, " ".join(args)))
                self.assertNotIn(pid, self.connected, "%s %s connected to the display" % (name, " ".join(args)))
                if args in (("--help",), ("-h",)):
                    self.assertEqual(done.returncode, 0, "%s %s: %s" % (name, " ".join(args), done.stderr))
        self.assertEqual(self.made, [], "programs asked for their usage made these in their folders")
        self.assertEqual(len(self.connected), 1, "programs' children connected to the display")

    def test_help_and_unknown_options(self):
        for name in sorted(programs()) + sorted(applications()):
            with self.subTest(program=name):
                for flag in ("--help", "-h"):
                    r = self.answers[name, (flag,)]
                    self.assertEqual(r.returncode, 0, "%s %s: %s" % (name, flag, r.stderr))
                    self.assertTrue(r.stdout.startswith("usage: %s" % name), r.stdout)
                    self.assertEqual(r.stderr, "", "%s %s wrote to standard error" % (name, flag))
                    purpose = r.stdout.split("\n\n", 1)
                    self.assertEqual(len(purpose), 2, "%s: no line of purpose" % name)
                # Help wins wherever it stands among other arguments.
                r = self.answers[name, ("info", "--help")]
                self.assertEqual((r.returncode, r.stdout.startswith("usage: %s" % name)), (0, True), name)
                r = self.answers[name, ("--no-such-option",)]
                self.assertNotEqual(r.returncode, 0, name)
                self.assertIn("usage: %s" % name, r.stderr)
                self.assertEqual(r.stdout, "", "%s wrote to standard output" % name)

    def test_log_lines_in_the_systems_pattern(self):
        # vxai-fxplughost never sets the log up itself: the plug-in's lines go
        # out through the default logger, which must speak like every other.
        r = run(programs()["vxai-fxplughost"], "params")
        self.assertEqual(r.returncode, 0, r.stderr)
        lines = [line for line in r.stderr.splitlines() if line.strip()]
        self.assertTrue(lines, "the plug-in logged nothing to look at")
        for line in lines:
            self.assertRegex(line, r"^\d\d:\d\d:\d\d\.\d{3}: (trace|debug|info|warning|error|critical) *: ")
        # SPDLOG_LEVEL sets the plug-in's level there too.
        quiet = subprocess.run([programs()["vxai-fxplughost"], "params"], capture_output=True, text=True, timeout=60,
                               stdin=subprocess.DEVNULL, env=dict(os.environ, SPDLOG_LEVEL="warn"))
        self.assertEqual(quiet.returncode, 0, quiet.stderr)
        self.assertNotRegex(quiet.stderr, r"(?m)^[\d:.]+: info")

    def test_readme_lists_every_program_by_audience(self):
        listed = readme_tools()
        for name in sorted(programs()):
            with self.subTest(program=name):
                usage = self.answers[name, ("--help",)].stdout
                kind = "testing" if TESTING_LINE in usage else "users"
                self.assertEqual(listed.get(name), kind, "%s is not listed under its audience" % name)


if __name__ == "__main__":
    unittest.main()
