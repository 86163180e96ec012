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

    def run_test_command(self, ctest, extra_env=None):
        executable(os.path.join(self.root, "tools", "ctest"), ctest)
        return subprocess.run(["bash", os.path.join(self.root, "scripts", "setup.sh"), "test"],
                              env=dict(self.env, **(extra_env or {})), capture_output=True, text=True, timeout=180)

    def test_the_test_command_ends_only_what_its_runs_started(self):
        # The stand-in ctest leaves programs of the checkout's build folder
        # running as tests might: one inheriting the run's environment, one
        # started with an emptied environment, one with an emptied
        # environment in a session of its own whose starter has ended. A
        # user's session of the same program, started beside the run, must
        # be left alone.
        pids = os.path.join(self.root, "pids")
        program = os.path.join(self.root, "build", "bin", "vxai-sleep")
        shutil.copy(shutil.which("sleep"), program)
        user = subprocess.Popen([program, "300"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, env={k: v for k, v in os.environ.items()
                                                                if k != "VXAI_TEST_RUN"})
        self.addCleanup(user.wait)
        self.addCleanup(user.kill)
        r = self.run_test_command("""#!/bin/sh
echo "ctest $*" >> "%(calls)s"
"%(program)s" 300 </dev/null >/dev/null 2>&1 &
echo "$!" >> "%(pids)s"
env -i "%(program)s" 300 </dev/null >/dev/null 2>&1 &
echo "$!" >> "%(pids)s"
env -i setsid -f sh -c 'echo $$ >> "%(pids)s"; exec "%(program)s" 301' </dev/null >/dev/null 2>&1
sleep 0.2
""" % dict(calls=self.calls, program=program, pids=pids))
        with open(pids, encoding="utf-8") as f:
            started = [int(pid) for pid in f.read().split()]
        self.addCleanup(lambda: [os.kill(pid, 9) for pid in started if alive(pid)])
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertEqual(len(started), 9, "three for each of the three runs")
        for pid in started:
            self.assertFalse(alive(pid), (pid, r.stderr))
        # The ones in sessions of their own are found by parentage alone: 3 runs, 3 programs each.
        self.assertEqual(r.stderr.count("left running after the tests: "), 9, r.stderr)
        self.assertEqual(r.stderr.count("vxai-sleep 301 (started by the run)"), 3, r.stderr)
        self.assertTrue(alive(user.pid), "the user's program was ended")

    def test_the_end_of_the_log_names_the_tests_that_passed_on_their_repeat(self):
        # The stand-in ctest writes the log CTest writes: "flaky" failed once
        # and passed on its repeat, "steady" passed at once.
        log = """Start testing: Dec 31 10:42 UTC
----------------------------------------------------------
1/2 Testing: flaky
1/2 Test: flaky
Output:
----------------------------------------------------------
Failure: the window did not come up
<end of output>
Test Failed.
1/2 Test: flaky
Output:
----------------------------------------------------------
<end of output>
Test Passed.
2/2 Test: steady
Output:
----------------------------------------------------------
<end of output>
Test Passed.
End testing: Dec 31 10:43 UTC
"""
        with open(os.path.join(self.root, "LastTest.log"), "w", encoding="utf-8") as f:
            f.write(log)
        r = self.run_test_command("""#!/bin/sh
echo "ctest $*" >> "%s"
dir=$2
mkdir -p "$dir/Testing/Temporary"
cp "%s" "$dir/Testing/Temporary/LastTest.log"
""" % (self.calls, os.path.join(self.root, "LastTest.log")))
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        tail = r.stderr[r.stderr.index("time taken:"):]
        for d in ("build", "build-tsan", "build-asan"):
            self.assertIn("retried in %s: 1 test(s) failed once and passed on the repeat:\n  flaky\n"
                          "    Failure: the window did not come up\n" % d, tail)
        self.assertNotIn("steady", tail)

    def test_object_files_go_only_when_the_disk_is_short(self):
        objects = os.path.join(self.root, "build", "src", "a.o")
        os.makedirs(os.path.dirname(objects))
        for keep_gb, kept in (("0", True), ("100000000", False)):
            with self.subTest(keep_gb=keep_gb):
                with open(objects, "w", encoding="utf-8") as f:
                    f.write("object")
                r = self.run_test_command(RECORDER % self.calls, {"VXAI_KEEP_OBJECTS_GB": keep_gb})
                self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
                self.assertEqual(os.path.exists(objects), kept, r.stderr)

def alive(pid):
    """True while the process runs (a zombie, ended but not yet reaped, counts as ended)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


if __name__ == "__main__":
    unittest.main()
