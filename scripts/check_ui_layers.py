#!/usr/bin/env python3
"""The desktop application's house rules, held to what its files include.

    scripts/check_ui_layers.py [SOURCE_DIR]

Below src/apps/Vexmere/src (docs/ARCHITECTURE.md, "The desktop application's
folders"):
- every file of the UI sits in the folder of its system, src/ui/<system>/;
- a file of a UI system includes only its own system's files and ui/widgets/;
  ui/shell/, which builds the window from every system's panels, may include
  every system, and ui/widgets/ only itself;
- nothing below the UI (app-context/, app-util/, project-state/) includes
  ui/ or root/, and ui/ does not include root/: the composition root is on
  top;
- the UI's tests mirror its folders: every folder of tests/ui is a system's.
The few includes that cross a system on purpose are listed in EXCEPTIONS with
their reason; one that no longer occurs is a fault as well, so the list stays
true. Prints one line per fault and "N files checked, M faults"; exits 1 on a
fault.
"""

import os
import re
import sys

APP = os.path.join("src", "apps", "Vexmere", "src")

SYSTEMS = ("shell", "viewer", "timeline", "scopes", "grading", "lookbuilder", "match", "library", "dialogs",
           "widgets")
TOP = "shell"        # may include every system
BOTTOM = "widgets"   # every system may include it; it includes only itself
BELOW_UI = ("app-context", "app-util", "project-state")

# (including file below src/, included path): why the include crosses a system.
EXCEPTIONS = {
    # Every system's buttons and menus call the commands, whose bodies open the
    # dialogs and so sit in the shell.
    **{(f, "ui/shell/UIActions.h"): "the commands" for f in (
        "ui/dialogs/ExportAsLutPopup.cpp",
        "ui/dialogs/ProjectSettingsDialog.cpp",
        "ui/grading/GradeViewPanel.cpp",
        "ui/library/NeuralContextMenu.cpp",
        "ui/library/NeuralLookControl.cpp",
        "ui/library/NeuralLookPanel.cpp",
        "ui/library/ThumbnailWidget.cpp",
        "ui/lookbuilder/Chromaloom.cpp",
        "ui/lookbuilder/ChromaloomListWidget.cpp",
        "ui/lookbuilder/ColorTunePreviewListWidget.cpp",
        "ui/match/MatchControlPanel.cpp",
        "ui/match/VersionsPanel.cpp",
        "ui/timeline/TimelineItemDelegate.cpp",
        "ui/timeline/TimelinePanel.cpp",
        "ui/viewer/GpuViewportDialog.cpp",
        "ui/viewer/MediaPlayer.cpp",
        "ui/viewer/VideoContentsLabel.cpp",
    )},
    # The one main window, through which these reach the facade, the tool
    # manager, the window's drop handling or its viewport scale.
    **{(f, "ui/shell/MainWindow.h"): "the main window" for f in (
        "ui/dialogs/ExportAsLutPopup.cpp",
        "ui/dialogs/ImportCubeDialog.cpp",
        "ui/dialogs/ImportReferencesPopup.cpp",
        "ui/viewer/GpuViewportDialog.cpp",
        "ui/viewer/MediaPlayer.cpp",
        "ui/viewer/VideoContentsLabel.cpp",
        "ui/widgets/GpuWidget.cpp",
        "ui/widgets/tools/ToolWidget.cpp",
    )},
    # A host panel includes the panel of another system that it shows.
    ("ui/grading/GradeViewPanel.cpp", "ui/lookbuilder/Chromaloom.h"): "the look-building page of the grade view",
    ("ui/library/NeuralLooksAndReferencePanel.cpp", "ui/match/MatchControlPanel.h"): "the Match page of the tab container",
    ("ui/viewer/MediaPlayer.cpp", "ui/match/MatchReferenceListWidget.h"): "the candidate strip under the viewer",
    ("ui/scopes/ScopesAndShotSettingsPanel.cpp", "ui/match/VersionsPanel.h"): "the Snapshots page of the scopes area",
    ("ui/timeline/TimelinePanel.h", "ui/lookbuilder/ColorTunePopup.h"): "the colour-tune popup the timeline opens",
    ("ui/timeline/TimelinePanel.cpp", "ui/lookbuilder/ColorTunePopup.h"): "the colour-tune popup the timeline opens",
    # The prompter runs the metadata editor as one of its modal windows.
    ("ui/widgets/Prompter.cpp", "ui/dialogs/EditX01MetaDataPopup.h"): "the metadata editor of the prompter",
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def system_of(rel):
    """The UI system of a path below src/ ("ui/<system>/..."), else None."""
    parts = rel.split("/")
    return parts[1] if parts[0] == "ui" and len(parts) > 2 else None


def check(source_dir, exceptions=None):
    exceptions = EXCEPTIONS if exceptions is None else exceptions
    root = os.path.join(source_dir, APP)
    faults, used, checked = [], set(), 0
    for dirpath, dirnames, filenames in os.walk(root):
        dirnames.sort()
        for name in sorted(filenames):
            if not name.endswith((".h", ".cpp")):
                continue
            rel = os.path.relpath(os.path.join(dirpath, name), root).replace(os.sep, "/")
            top = rel.split("/")[0]
            checked += 1
            own = None
            if top == "ui":
                own = system_of(rel)
                if own not in SYSTEMS:
                    faults.append(f"{rel}: not in a system's folder of ui/ ({', '.join(SYSTEMS)})")
                    continue
            with open(os.path.join(dirpath, name), encoding="utf-8", errors="replace") as f:
                includes = INCLUDE.findall(f.read())
            for inc in includes:
                first = inc.split("/")[0]
                if first not in ("ui", "root"):
                    continue
                fault = None
                if top in BELOW_UI:
                    fault = f"{rel}: includes {inc}, above {top}/"
                elif top == "ui" and first == "root":
                    fault = f"{rel}: includes {inc}: the composition root is above the UI"
                elif top == "ui":
                    other = system_of(inc)
                    if other != own and other != BOTTOM and own != TOP:
                        fault = f"{rel}: ui/{own} includes {inc}, another system's file"
                if fault:
                    if (rel, inc) in exceptions:
                        used.add((rel, inc))
                    else:
                        faults.append(fault)
    tests = os.path.join(source_dir, "src", "apps", "Vexmere", "tests", "ui")
    if os.path.isdir(tests):
        for name in sorted(os.listdir(tests)):
            if os.path.isdir(os.path.join(tests, name)) and name not in SYSTEMS:
                faults.append(f"tests/ui/{name}: tests no system of ui/ ({', '.join(SYSTEMS)})")
    for rel, inc in sorted(set(exceptions) - used):
        faults.append(f"{rel}: no longer includes {inc}: remove it from the exceptions")
    return checked, faults


def main(argv):
    source_dir = argv[1] if len(argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    checked, faults = check(source_dir)
    for fault in faults:
        print(fault)
    print(f"{checked} files checked, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
