"""Loading the RAW import plug-in library, in fresh processes (the library is
loaded once per process): a missing, incomplete, failing or unsafe library gives
the fallback media and an error line, never a crash."""

import json
import os
import shutil
import stat
import subprocess
import tempfile
import unittest

BIN = os.environ.get("VXAI_BIN_DIR", "")
LIB = os.path.join(os.path.dirname(BIN), "lib")
PROBE = os.path.join(BIN, "vxai-rawprobe")
PLUGIN_NAME = "NXCalibratedImportFile.so"

CLIP = "width=48\nheight=20\nframes=7\nrate=25/1\n"


class RawPluginLoading(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="vxai_rawload_")
        os.chmod(self.tmp, 0o700)
        self.placeholder = os.path.join(self.tmp, "placeholder.png")
        subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                        "color=green:s=16x8", "-frames:v", "1", self.placeholder], check=True)
        self.clip = os.path.join(self.tmp, "clip.braw")
        with open(self.clip, "w") as f:
            f.write(CLIP)

    def tearDown(self):
        for root, dirs, _ in os.walk(self.tmp):
            for d in dirs:
                os.chmod(os.path.join(root, d), 0o700)
        shutil.rmtree(self.tmp, ignore_errors=True)

    def plugin_folder(self, variant, name="plugins"):
        folder = os.path.join(self.tmp, name)
        os.makedirs(folder, mode=0o700)
        os.chmod(folder, 0o700)
        if variant:
            dst = os.path.join(folder, PLUGIN_NAME)
            shutil.copyfile(os.path.join(LIB, variant, PLUGIN_NAME), dst)
            os.chmod(dst, 0o755)
        return folder

    def probe(self, folder, path=None):
        r = subprocess.run([PROBE, "--plugin-dir", folder, "--fallback", self.placeholder, path or self.clip],
                           capture_output=True, text=True, timeout=60)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        line = [l for l in r.stdout.splitlines() if l.startswith("{")][-1]
        return json.loads(line), r.stdout + r.stderr

    def test_working_library_opens_the_clip(self):
        result, log = self.probe(self.plugin_folder("rawplugin-testdouble"))
        self.assertFalse(result["fallback"], log)
        self.assertEqual(result["engine"], "MediaEngineRavUzu")
        self.assertEqual((result["width"], result["height"], result["frames"]), (48, 20, 7))
        self.assertEqual(result["rate"], [25, 1])
        self.assertIn("Loaded calibrated library version: 9.8.7", log)

    def test_failures_give_the_fallback_media_and_an_error_line(self):
        def missing_folder():
            return os.path.join(self.tmp, "does-not-exist")

        def empty_folder():
            return self.plugin_folder(None)

        def lacking_entry_point():
            return self.plugin_folder("rawplugin-noload")

        def load_returns_error():
            folder = self.plugin_folder("rawplugin-testdouble")
            with open(os.path.join(folder, "load-error"), "w") as f:
                f.write("777\n")
            return folder

        def not_a_library():
            folder = self.plugin_folder(None)
            with open(os.path.join(folder, PLUGIN_NAME), "w") as f:
                f.write("not an ELF file")
            return folder

        def library_writable_by_others():
            folder = self.plugin_folder("rawplugin-testdouble")
            os.chmod(os.path.join(folder, PLUGIN_NAME), 0o757)
            return folder

        def library_writable_by_group():
            folder = self.plugin_folder("rawplugin-testdouble")
            os.chmod(os.path.join(folder, PLUGIN_NAME), 0o775)
            return folder

        def folder_writable_by_others():
            folder = self.plugin_folder("rawplugin-testdouble")
            os.chmod(folder, 0o777)
            return folder

        cases = [
            (missing_folder, "RavUzu folder not found"),
            (empty_folder, "RAW plug-in library not found"),
            (lacking_entry_point, "Failed to Load RavUzu SDK, error code is: -2"),
            (load_returns_error, "Failed to Load RavUzu SDK, error code is: 777"),
            (not_a_library, "Failed to load RAW plug-in library"),
            (library_writable_by_others, "the library is writable by other users"),
            (library_writable_by_group, "the library is writable by other users"),
            (folder_writable_by_others, "its folder is writable by other users"),
        ]
        for i, (make, expected) in enumerate(cases):
            with self.subTest(case=make.__name__):
                # Each case in its own folder.
                sub = os.path.join(self.tmp, "case%d" % i)
                os.makedirs(sub)
                os.chmod(sub, 0o700)
                saved = self.tmp
                self.tmp = sub
                try:
                    folder = make()
                finally:
                    self.tmp = saved
                result, log = self.probe(folder)
                self.assertTrue(result["fallback"], log)
                self.assertEqual((result["width"], result["height"]), (16, 8))
                self.assertIn(expected, log)
                self.assertIn("Failed to initialize Tin Man library!", log)

    def test_engine_errors_after_loading_give_the_fallback_media(self):
        folder = self.plugin_folder("rawplugin-testdouble")
        cases = [
            ("open_error=4321\n", "error code is: 4321"),
            ("formats0=20524742\n", "Image Format not supported"),
            ("start_error=55\n", "Failed to create streaming session, error code: 55"),
            ("zero_tracks=1\n", "No video track found"),
            ("read_error_frame=0\n", "Failed to read the first frame"),
            ("no_video=1\n", "No video information found!"),
            ("width=0\n", "Unsupported picture size"),
            ("width=100000\nheight=100000\n", "Unsupported picture size"),
        ]
        for i, (extra, expected) in enumerate(cases):
            with self.subTest(extra=extra):
                clip = os.path.join(self.tmp, "bad%d.braw" % i)
                with open(clip, "w") as f:
                    f.write(CLIP + extra)
                result, log = self.probe(folder, clip)
                self.assertTrue(result["fallback"], log)
                self.assertIn(expected, log)

    def test_red_clips_fall_back_with_the_stand_in(self):
        folder = self.plugin_folder("rawplugin")
        clip = os.path.join(self.tmp, "A001_C001.R3D")
        with open(clip, "wb") as f:
            f.write(b"RED2" + bytes(1024))
        result, log = self.probe(folder, clip)
        self.assertTrue(result["fallback"], log)


if __name__ == "__main__":
    unittest.main()
