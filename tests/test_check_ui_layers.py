"""The desktop application's layer check: the tree passes it, and a small
made-up tree with each kind of fault fails it with one line per fault."""

import os
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.environ["VXAI_SOURCE_DIR"]
SCRIPT = os.path.join(SOURCE, "scripts", "check_ui_layers.py")
sys.path.insert(0, os.path.dirname(SCRIPT))
import check_ui_layers  # noqa: E402


class TheTree(unittest.TestCase):
    def test_every_system_includes_only_itself_the_widgets_and_its_listed_exceptions(self):
        r = subprocess.run([sys.executable, SCRIPT, SOURCE], capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertRegex(r.stdout, r"\d+ files checked, 0 faults")


class MadeUpTree(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.root = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def write(self, rel, *includes):
        path = os.path.join(self.root, "src", "apps", "Vexmere", rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write("".join(f'#include "{inc}"\n' for inc in includes))

    def test_each_fault_is_one_line_and_what_is_allowed_is_none(self):
        # allowed: own files, widgets, app-context, the shell including a system
        self.write("src/ui/grading/Wheel.cpp", "ui/grading/Wheel.h", "ui/widgets/ToolButton.h",
                   "app-context/facade/AppToUI.h")
        self.write("src/ui/widgets/tools/Tool.cpp", "ui/widgets/ToolButton.h")
        self.write("src/ui/shell/Window.cpp", "ui/grading/Wheel.h", "ui/match/Panel.h")
        self.write("src/root/Startup.cpp", "ui/shell/dispatch/Handler.h", "app-context/context/UI.h")
        self.write("src/ui/match/Listed.cpp", "ui/viewer/Player.h")
        self.write("tests/ui/grading/WheelTest.cpp", "ui/match/Panel.h")
        # faults
        self.write("src/ui/Loose.cpp")
        self.write("src/ui/grading/Panel.cpp", "ui/match/Panel.h")
        self.write("src/ui/widgets/Button.cpp", "ui/grading/Wheel.h")
        self.write("src/app-context/context/Startup.cpp", "ui/shell/dispatch/Handler.h")
        self.write("src/project-state/State.cpp", "root/Startup.h")
        self.write("src/ui/viewer/Player.cpp", "root/Startup.h")
        self.write("tests/ui/popups/PopupTest.cpp")
        checked, faults = check_ui_layers.check(self.root, exceptions={
            ("ui/match/Listed.cpp", "ui/viewer/Player.h"): "listed",
            ("ui/library/Gone.cpp", "ui/match/Panel.h"): "stale",
        })
        self.assertEqual(checked, 11)
        self.assertEqual(sorted(faults), sorted([
            "ui/Loose.cpp: not in a system's folder of ui/ (shell, viewer, timeline, scopes, grading, lookbuilder, "
            "match, library, dialogs, widgets)",
            "ui/grading/Panel.cpp: ui/grading includes ui/match/Panel.h, another system's file",
            "ui/widgets/Button.cpp: ui/widgets includes ui/grading/Wheel.h, another system's file",
            "app-context/context/Startup.cpp: includes ui/shell/dispatch/Handler.h, above app-context/",
            "project-state/State.cpp: includes root/Startup.h, above project-state/",
            "ui/viewer/Player.cpp: includes root/Startup.h: the composition root is above the UI",
            "tests/ui/popups: tests no system of ui/ (shell, viewer, timeline, scopes, grading, lookbuilder, "
            "match, library, dialogs, widgets)",
            "ui/library/Gone.cpp: no longer includes ui/match/Panel.h: remove it from the exceptions",
        ]))
        r = subprocess.run([sys.executable, SCRIPT, self.root], capture_output=True, text=True)
        self.assertEqual(r.returncode, 1)


if __name__ == "__main__":
    unittest.main()
