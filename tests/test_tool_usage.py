"""Every vxai-* program of the build answers -h and --help with its usage on
standard output and status 0, and an option it does not know with its usage
on standard error and a non-zero status, before it does anything else (no
file opened, no fuzzing campaign started, no server listening). The README's
list of tools names every program, under the heading that matches what its
usage says: a tool for users, or a helper of the tests."""

import concurrent.futures
import glob
import os
import re
import subprocess
import unittest

BIN = os.environ["VXAI_BIN_DIR"]
SOURCE = os.environ["VXAI_SOURCE_DIR"]
TESTING_LINE = "This program is a helper of the project's tests and builds, not a tool for users."

# Programs every build has (the fuzzers and the model tools only where their libraries are built).
ALWAYS = {"vxai-codec", "vxai-desktop-match", "vxai-effecthost", "vxai-extract-cdl", "vxai-fxplughost",
          "vxai-info", "vxai-looklib", "vxai-net-echo", "vxai-ofxarchive", "vxai-ofxhost", "vxai-probe",
          "vxai-project", "vxai-rawprobe", "vxai-values", "vxai-x01", "vxai-hostfmt", "vxai-avtimecode",
          "vxai-versions-project", "vxai-ofx-balance-gen", "vxai-ofx-kernel-gen", "vxai-fuzz-cube",
          "vxai-fuzz-look", "vxai-fuzz-archive"}


def programs():
    found = {}
    for path in glob.glob(os.path.join(BIN, "vxai-*")):
        if os.path.isfile(path) and os.access(path, os.X_OK):
            found[os.path.basename(path)] = path
    return found


def run(path, *args):
    # Standard input closed: a program that waits for input would hang, not answer.
    return subprocess.run([path, *args], capture_output=True, text=True, timeout=60, stdin=subprocess.DEVNULL)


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
        # Every program with every argument list, a few at a time (each start loads large libraries).
        jobs = [(name, path, args) for name, path in programs().items() for args in ARGUMENTS]
        with concurrent.futures.ThreadPoolExecutor(max_workers=6) as pool:
            answers = pool.map(lambda job: run(job[1], *job[2]), jobs)
            cls.answers = {(name, args): r for (name, _, args), r in zip(jobs, answers)}

    def test_every_program_is_there(self):
        self.assertLessEqual(ALWAYS, set(programs()))

    def test_help_and_unknown_options(self):
        for name in sorted(programs()):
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

    def test_readme_lists_every_program_by_audience(self):
        listed = readme_tools()
        for name in sorted(programs()):
            with self.subTest(program=name):
                usage = self.answers[name, ("--help",)].stdout
                kind = "testing" if TESTING_LINE in usage else "users"
                self.assertEqual(listed.get(name), kind, "%s is not listed under its audience" % name)


if __name__ == "__main__":
    unittest.main()
