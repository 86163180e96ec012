"""The fuzzers' limit on one input holds a reader to its own cost, not to how
busy the machine is: an input passes a limit of twice its processor time on a
processor that six busy programs share with it (where it takes four or five
times as long on the clock), and fails a limit below its cost.

The reader is the OpenFX plug-in's three doors on a legacy look document whose
table is resampled to 0..1 (the slowest fixture of the in-CI campaign)."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

BIN = os.environ.get("VXAI_BIN_DIR", "")
FUZZ = os.path.join(BIN, "vxai-fuzz-ofxdoc")
SOURCE = os.environ.get("VXAI_SOURCE_DIR", ".")
FIXTURE = os.path.join(SOURCE, "src", "libs", "Shared", "tests", "fixtures", "X2_legacy_17pt_aniso_domain.x01")
SLOWEST = re.compile(r"the slowest in ([0-9.]+) s")


@unittest.skipUnless(os.path.exists(FUZZ) and os.path.exists(FIXTURE), "vxai-fuzz-ofxdoc is not built")
class InputLimitTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="fuzz-limit-")
        self.addCleanup(shutil.rmtree, self.folder, True)
        shutil.copy(FIXTURE, self.folder)
        # One processor of those this test may use, for the fuzzer and the busy programs alike.
        self.cpu = str(min(os.sched_getaffinity(0)))

    def fuzz(self, limit):
        run = subprocess.run(["taskset", "-c", self.cpu, FUZZ, "--runs", "0", "--seconds", "300",
                              "--input-seconds", "%.3f" % limit, "--fixtures", self.folder],
                             capture_output=True, text=True, timeout=600)
        return run.returncode, run.stdout + run.stderr

    def test_a_busy_processor_does_not_fail_an_input_and_a_slow_input_fails(self):
        rc, out = self.fuzz(60)
        self.assertEqual(rc, 0, out)
        alone = float(SLOWEST.search(out).group(1))
        busy = [subprocess.Popen(["taskset", "-c", self.cpu, sys.executable, "-c", "while True: pass"])
                for _ in range(6)]
        try:
            rc, shared = self.fuzz(2 * alone)
        finally:
            for p in busy:
                p.kill()
                p.wait()
        took = float(SLOWEST.search(shared).group(1))
        print("alone %.2f s, beside six busy programs %.2f s" % (alone, took))
        self.assertGreater(took, 2 * alone, "the busy programs did not share the processor")
        self.assertEqual(rc, 0, shared)

        rc, out = self.fuzz(alone / 4)
        self.assertEqual(rc, 1, out)
        self.assertIn("of processor time), more than the", out)


if __name__ == "__main__":
    unittest.main()
