"""scripts/setup.sh: "run" after "test" (and the other way round) finds the
build folder configured as it left it, so that nothing is built again. The
script runs in a copy of itself with stand-ins for the tools it calls
(cmake, ctest, npm, the package query), which record their arguments."""

import os
import shutil
import stat
import subprocess
import tempfile
import unittest

SOURCE = os.environ.get("VXAI_SOURCE_DIR", os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

RECORDER = """#!/bin/sh
echo "$(basename "$0") $*" >> "%s"
"""


def executable(path, text):
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    os.chmod(path, os.stat(path).st_mode | stat.S_IEXEC)


class SetupCommands(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="vxai-setup-")
        os.makedirs(os.path.join(self.root, "scripts"))
        shutil.copy(os.path.join(SOURCE, "scripts", "setup.sh"), os.path.join(self.root, "scripts"))
        self.calls = os.path.join(self.root, "calls.log")
        tools = os.path.join(self.root, "tools")
        os.makedirs(tools)
        for tool in ("cmake", "ctest", "npm"):
            executable(os.path.join(tools, tool), RECORDER % self.calls)
        executable(os.path.join(tools, "dpkg-query"), "#!/bin/sh\necho 'install ok installed'\n")
        executable(os.path.join(tools, "locale"), "#!/bin/sh\necho de_DE.utf8\n")
        # The programs "run" starts, and the S3 server "test" would install.
        bin_dir = os.path.join(self.root, "build", "bin")
        os.makedirs(bin_dir)
        for program in ("vxai-looklib", "VexmereV3", "vxaiserver"):
            executable(os.path.join(bin_dir, program), RECORDER % self.calls)
        os.makedirs(os.path.join(self.root, "build", "s3rver", "node_modules", "s3rver"))
        self.env = {k: v for k, v in os.environ.items()
                    if k not in ("DISPLAY", "WAYLAND_DISPLAY", "VXAI_BUILD_DIR", "VXAI_WERROR")}
        self.env["PATH"] = tools + os.pathsep + self.env["PATH"]

    def tearDown(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def configure_lines(self, mode):
        """The cmake configure lines of the main build folder that `mode` ran."""
        if os.path.exists(self.calls):
            os.remove(self.calls)
        r = subprocess.run(["bash", os.path.join(self.root, "scripts", "setup.sh"), mode], env=self.env,
                           capture_output=True, text=True, timeout=120)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        with open(self.calls, encoding="utf-8") as f:
            calls = f.read().splitlines()
        return [c for c in calls if c.startswith("cmake -S . -B build ")]

    def test_every_command_configures_the_build_folder_alike(self):
        lines = {mode: self.configure_lines(mode) for mode in ("test", "run", "build")}
        for mode, found in lines.items():
            self.assertEqual(len(found), 1, (mode, found))
        self.assertEqual(lines["run"], lines["test"])
        self.assertEqual(lines["build"], lines["test"])
        self.assertIn("-DVXAI_WERROR=ON", lines["test"][0], "the test command treats warnings as errors")

    def test_the_test_command_ends_only_what_its_runs_started(self):
        # The stand-in ctest leaves two programs running: one as a test would
        # (it inherits the run's environment) and one started beside the run by
        # somebody else (as a user's session of the application would be).
        # Both run a program of the checkout's build folder.
        pids = os.path.join(self.root, "pids")
        program = os.path.join(self.root, "build", "bin", "vxai-sleep")
        shutil.copy(shutil.which("sleep"), program)
        executable(os.path.join(self.root, "tools", "ctest"), """#!/bin/sh
echo "ctest $*" >> "%s"
"%s" 300 </dev/null >/dev/null 2>&1 &
echo "test $!" >> "%s"
env -u VXAI_TEST_RUN "%s" 300 </dev/null >/dev/null 2>&1 &
echo "user $!" >> "%s"
""" % (self.calls, program, pids, program, pids))
        r = subprocess.run(["bash", os.path.join(self.root, "scripts", "setup.sh"), "test"], env=self.env,
                           capture_output=True, text=True, timeout=180)
        with open(pids, encoding="utf-8") as f:
            started = [line.split() for line in f.read().splitlines()]
        users = [int(pid) for kind, pid in started if kind == "user"]
        self.addCleanup(lambda: [os.kill(pid, 9) for pid in users if alive(pid)])
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertEqual(len(started), 6, "one pair for each of the three runs")
        for kind, pid in started:
            self.assertEqual(alive(int(pid)), kind == "user", (kind, r.stderr))
        self.assertIn("left running after the tests", r.stderr)


def alive(pid):
    """True while the process runs (a zombie, ended but not yet reaped, counts as ended)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


if __name__ == "__main__":
    unittest.main()
