#!/bin/sh
# Runs VexmereV3 on an X display and saves PNG screenshots of it. Meant to run
# on a virtual display:
#
#   xvfb-run -a -s "-screen 0 1920x1200x24" scripts/ui_screenshot.sh OUT_DIR [PROGRAM]
#
# PROGRAM defaults to build/bin/VexmereV3. The program finds its folders in the
# environment as always: point them at a private tree with an installed look
# library (see src/apps/Vexmere/tests/test_ui_screenshot.py). Writes into OUT_DIR:
#   screen.png   the whole display        window.png   the main window
#   window.txt   xdotool's geometry of the main window (WINDOW, X, Y, WIDTH, HEIGHT, SCREEN)
#   title.txt    the main window's title  program.log  the program's console
# The program quits by itself (VXAI_HEADLESS_QUIT_AFTER_MS, 15 s unless set);
# the script ends with its exit code, or 2 when no main window appeared.
set -eu

out=${1:?usage: ui_screenshot.sh OUT_DIR [PROGRAM]}
program=${2:-$(dirname "$0")/../build/bin/VexmereV3}
mkdir -p "$out"

VXAI_HEADLESS_QUIT_AFTER_MS=${VXAI_HEADLESS_QUIT_AFTER_MS:-15000} "$program" >"$out/program.log" 2>&1 &
pid=$!

# The main window's title begins "Vexmere Ai " (the splash screen has none).
win=$(timeout 60 xdotool search --sync --onlyvisible --name '^Vexmere Ai ' 2>/dev/null | head -n 1 || true)
if [ -z "$win" ]; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    echo "no main window appeared" >&2
    exit 2
fi
sleep 2  # painted once the start-up request has been handled
xdotool getwindowgeometry --shell "$win" >"$out/window.txt"
xdotool getwindowname "$win" >"$out/title.txt"
import -window root "$out/screen.png"
import -window "$win" "$out/window.png"

status=0
wait "$pid" || status=$?
exit "$status"
