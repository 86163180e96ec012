"""VexmereV3 driven like a user on a virtual X display (Xvfb, xdotool): every
menu opens; Ctrl+O shows "Open Project"; a clip is imported by typing its path
into "Import Media"; the project is saved as T (T.vx_ai is written and the title
names it) and Open Recent lists it; after a further change, closing the window
asks "Do you want to save your changes?" with Save, Discard and Cancel, and
Discard ends the program cleanly. Screenshots (each menu, the toolbar, the
dialogs, the question) are kept in $VXAI_UI_SCREENSHOT_DIR when that is set, else in
the test's output folder ($VXAI_TEST_OUTPUT_DIR)."""

import os
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.environ.get("VXAI_SOURCE_DIR", "."), "tests", "pysupport"))
import vxai_folders  # noqa: E402
from vxai_xvfb import VirtualDisplay, close_window, menu_titles, require_tools, type_into_dialog  # noqa: E402

from PIL import Image  # noqa: E402

BIN = os.environ.get("VXAI_BIN_DIR", "")
PROGRAM = os.path.join(BIN, "VexmereV3")
WAIT = 60.0  # the longest wait for one thing to appear; a loaded machine is slow
GEOMETRY = {"x": 0, "y": 0, "z": 1600, "w": 1000}
MENUS = ["File", "Edit", "Timeline", "References", "Showlooks", "Grading", "Preview", "Export", "View", "Help"]


class UiActionsTest(unittest.TestCase):
    def setUp(self):
        require_tools("Xvfb", "xdotool", "import", "ffmpeg")
        self.tmp = tempfile.TemporaryDirectory(prefix="vxai_ui_actions_")
        root = self.tmp.name
        self.env = vxai_folders.display_env(root, {"lastGeometry": GEOMETRY, "showMaximized": False})
        # Ends by itself should the test lose it.
        self.env["VXAI_HEADLESS_QUIT_AFTER_MS"] = "600000"
        self.work = os.path.join(root, "work")
        os.makedirs(self.work)
        self.clip = os.path.join(self.work, "a.mov")
        subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=320x180:rate=25",
                        "-t", "1", "-pix_fmt", "yuv420p", self.clip], check=True, timeout=120)
        self.out = vxai_folders.output_dir(root)
        os.makedirs(self.out, exist_ok=True)
        self.xvfb = None
        self.program = None

    def tearDown(self):
        if self.program and self.program.poll() is None:
            self.program.kill()
            self.program.wait(timeout=30)
        if self.xvfb:
            self.xvfb.close()
        self.tmp.cleanup()

    # ---- helpers ----

    def start_display(self):
        self.xvfb = VirtualDisplay((1920, 1200), WAIT)
        self.display = self.xvfb.display
        self.env["DISPLAY"] = self.display
        os.environ["DISPLAY"] = self.display  # the shared helpers' display

    def xdo(self, *args, check=True):
        r = subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True, timeout=WAIT)
        if check:
            self.assertEqual(r.returncode, 0, "xdotool %s: %s" % (" ".join(args), r.stderr))
        return r.stdout.strip()

    def wait_for(self, what, test):
        deadline = time.monotonic() + WAIT
        while time.monotonic() < deadline:
            value = test()
            if value:
                return value
            self.assertIsNone(self.program.poll(), "the program ended while waiting for " + what + self.log())
            time.sleep(0.1)
        self.fail("no " + what + " within %d s" % WAIT + self.log())

    def window_named(self, pattern):
        def find():
            ids = self.xdo("search", "--onlyvisible", "--name", pattern, check=False).split()
            return int(ids[0]) if ids else None
        return self.wait_for("window " + pattern, find)

    def title(self, window):
        return self.xdo("getwindowname", str(window), check=False)

    def key(self, *keys):
        self.xdo("key", "--clearmodifiers", *keys)

    def shot(self, name, window=None):
        path = os.path.join(self.out, name + ".png")
        subprocess.run(["import", "-window", str(window) if window else "root", path], env=self.env, check=True,
                       timeout=WAIT)
        return Image.open(path).convert("RGB")

    def log(self):
        path = os.path.join(self.out, "actions-program.log")
        if os.path.exists(path):
            with open(path, encoding="utf-8", errors="replace") as f:
                return "\n--- program log ---\n" + f.read()[-6000:]
        return ""

    def visible(self, pattern):
        return self.xdo("search", "--onlyvisible", "--name", pattern, check=False) != ""

    def press_until(self, keys, done):
        """Presses `keys` in the main window, again each second, until `done()` holds."""
        deadline = time.monotonic() + WAIT
        while time.monotonic() < deadline:
            self.xdo("windowfocus", "--sync", str(self.main))
            self.key(keys)
            pressed = time.monotonic()
            while time.monotonic() - pressed < 1.0:
                if done():
                    return
                time.sleep(0.05)
        self.fail("pressing %s had no effect within %d s" % (keys, WAIT) + self.log())

    # ---- the test ----

    def test_a_user_session(self):
        self.start_display()
        with open(os.path.join(self.out, "actions-program.log"), "w") as log:
            self.program = subprocess.Popen([PROGRAM], env=self.env, stdout=log, stderr=subprocess.STDOUT,
                                            cwd=self.work)
        main = self.main = self.window_named("^Vexmere Ai ")
        # Start-up has run once the media formats are registered (after the start-up request).
        self.wait_for("the end of start-up", lambda: "Registering supported formats" in self.log())
        self.xdo("windowfocus", "--sync", str(main))
        # Each menu of the bar opens on a click (once the bar is painted).
        runs = self.wait_for("the menu titles", lambda: (lambda r: r if len(r) == len(MENUS) else None)(
            menu_titles(self.shot("actions-window", main).crop((0, 0, GEOMETRY["z"], 22)))))
        self.shot("actions-window", main).crop((0, 22, GEOMETRY["z"], 22 + 64)).save(
            os.path.join(self.out, "actions-toolbar.png"))
        for (start, end), name in zip(runs, MENUS):
            before = self.shot("actions-before-" + name)
            self.xdo("mousemove", "--sync", str((start + end) // 2), "10", "click", "1")
            # An open menu is a new picture below its title.
            self.wait_for("the " + name + " menu", lambda: self.shot("actions-menu-" + name).crop(
                (start, 24, start + 150, 120)).tobytes() != before.crop((start, 24, start + 150, 120)).tobytes())
            self.key("Escape")
            self.wait_for("the " + name + " menu to close", lambda: self.shot("actions-closed").crop(
                (start, 24, start + 150, 120)).tobytes() == before.crop((start, 24, start + 150, 120)).tobytes())

        # Ctrl+O shows the project question; cancelled, it leaves nothing behind.
        self.xdo("windowfocus", "--sync", str(main))
        self.key("ctrl+o")
        dialog = self.window_named("^Open Project$")
        self.shot("actions-open-project", dialog)
        self.xdo("windowfocus", "--sync", str(dialog))
        self.key("Escape")
        self.wait_for("the open question to close",
                      lambda: not self.xdo("search", "--onlyvisible", "--name", "^Open Project$", check=False))

        # Import the clip by typing its path. Save As is enabled once the
        # project has changed, that is once the import has completed: until
        # then the key does nothing, and it is pressed again.
        self.xdo("windowfocus", "--sync", str(main))
        self.key("ctrl+i")
        type_into_dialog("Import Media", self.clip)
        target = os.path.join(self.work, "T.vx_ai")
        self.press_until("ctrl+shift+s", lambda: self.visible("^Save Project$"))
        type_into_dialog("Save Project", os.path.join(self.work, "T"))
        self.wait_for("T.vx_ai", lambda: os.path.isfile(target))
        self.wait_for("the title T", lambda: self.title(main) == "Vexmere Ai  -  T")
        with open(target, encoding="utf-8") as f:
            saved = f.read()
        self.assertIn("a.mov", saved)

        # Open Recent lists it: the submenu opens to the right of the File menu.
        start, end = runs[0]
        self.xdo("windowfocus", "--sync", str(main))
        self.xdo("mousemove", "--sync", str((start + end) // 2), "10", "click", "1")
        self.key("Down", "Down", "Down")
        highlighted = self.shot("actions-file-menu")
        self.key("Right")
        self.wait_for("the Open Recent submenu",
                      lambda: self.shot("actions-open-recent").tobytes() != highlighted.tobytes())
        self.key("Escape", "Escape", "Escape")
        prefs = os.path.join(self.env["XDG_DATA_HOME"], "VexmereAi", "vexmere_3_0.pref")
        self.wait_for("the recent project in the preferences", lambda: target in open(prefs, encoding="utf-8").read())

        # A second import, saved once it has completed (Save is enabled by the
        # change); its undo is an unsaved change, and closing asks about it.
        self.xdo("windowfocus", "--sync", str(main))
        self.key("ctrl+i")
        type_into_dialog("Import Media", self.clip)
        self.press_until("ctrl+s", lambda: open(target, encoding="utf-8").read() != saved)
        with open(target, encoding="utf-8") as f:
            saved = f.read()
        self.key("ctrl+z")
        close_window(main, self.display)
        question = self.window_named("^Do you want to save your changes\\?$")
        self.shot("actions-save-question", question)
        self.xdo("windowfocus", "--sync", str(question))
        self.key("Tab", "space")  # from Save to Discard
        code = self.program.wait(timeout=WAIT)
        self.assertEqual(code, 0, self.log())
        with open(target, encoding="utf-8") as f:
            self.assertEqual(f.read(), saved, "Discard leaves the saved file as it was")


if __name__ == "__main__":
    unittest.main()
